/*
 * Puts the reason and a fixed question in a two-button TPageDialogues and waits for the answer.
 * Only the first button gives true; refusing, Escape and the close box all give false.
 */
#include "browser/dialogs/question_rognage.h"

#include "browser/dialogs/page_dialogues.h"
#include "browser/dialogs/reponses_modales.h"
#include "platform/debug_trace.h"

bool AccepterRognage(QWidget *parent, const QString &raison) {
    Trace(QStringLiteral("Question : ") + raison);
    TPageDialogues question(parent);
    question.setObjectName(QStringLiteral("QuestionRognage"));
    question.setTexte(raison + QStringLiteral("\n\nTourner quand même ?"));
    question.setBouton1(QStringLiteral("Tourner quand même"));
    question.setBouton2(QStringLiteral("Ne pas tourner"));
    return question.ShowModal() == ReponseModale::Oui;
}
