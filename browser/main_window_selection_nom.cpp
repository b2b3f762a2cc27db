// Marking the folder's files whose name holds a text: the dialog collects the rule, the
// marked list replaced or completed with the files that follow it.
#include "browser/fen_visu_apercus.h"

#include "app/utilitaires.h"
#include "browser/fen_selection_par_nom.h"
#include "browser/liste_marques.h"
#include "browser/selections.h"
#include "platform/form_storage.h"

#include <QCommandLinkButton>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// `Abandon` covers a dialog closed without a choice; the caller must then leave the list
// untouched.
enum class Completion { Abandon, Remplacer, Completer };

// Runs a modal question and returns only once it is closed, which is why the link handlers may
// write to a local variable by reference.
Completion DemanderRemplacerOuCompleter(QWidget *parent) {
    QDialog dialogue(parent);
    dialogue.setObjectName(QStringLiteral("SelectionDesPhotos"));
    dialogue.setWindowTitle(QStringLiteral("Vistarel"));
    auto *colonne = new QVBoxLayout(&dialogue);
    auto *titre = new QLabel(QStringLiteral("Sélection des photos"), &dialogue);
    QFont gras = titre->font();
    gras.setBold(true);
    titre->setFont(gras);
    colonne->addWidget(titre);
    colonne->addWidget(new QLabel(QStringLiteral("Il y a déjà des fichiers sélectionnés.\r"
                                                 "Voulez remplacer cette sélection ou la "
                                                 "compléter"),
                                  &dialogue));
    Completion reponse = Completion::Abandon;
    const std::pair<Completion, std::pair<QString, QString>> liens[] = {
        {Completion::Remplacer,
         {QStringLiteral("Remplacer"), QStringLiteral("Effacer la liste actuelle.")}},
        {Completion::Completer,
         {QStringLiteral("Compléter"), QStringLiteral("Compléter la liste actuelle.")}},
    };
    for (const auto &[choix, textes] : liens) {
        auto *lien = new QCommandLinkButton(textes.first, textes.second, &dialogue);
        lien->setObjectName(textes.first);
        colonne->addWidget(lien);
        // The init-capture copies `choix`, since C++17 does not let a lambda capture a structured
        // binding by name. The answer is stored before `accept()` ends the dialog.
        QObject::connect(lien, &QCommandLinkButton::clicked, &dialogue,
                         [&dialogue, &reponse, choix = choix] {
                             reponse = choix;
                             dialogue.accept();
                         });
    }
    // Closing the question marks nothing: the list stays as it was.
    return dialogue.exec() == QDialog::Accepted ? reponse : Completion::Abandon;
}

} // namespace

// Restores the dialog's settings, runs it, then applies its rule to `FileList`. The marked list
// changes only after every early return has been passed.
void TFen_VisuApercus::SelectionParNomClick() {
    TFen_SelectionParNom fenetre(ExtensionsPhotos, this);
    // With an empty folder there is no first file to take the path from, so the label keeps its
    // initial text.
    if (!FileList.isEmpty())
        fenetre.Lb_repertoire->setText(QFileInfo(FileList.first()).absolutePath());
    fenetre.RestaurerReglages(*stockage_);
    const bool confirme = fenetre.exec() == QDialog::Accepted;
    // Settings are saved before the answer is tested, so what was typed is kept even when the
    // dialog is cancelled.
    fenetre.EnregistrerReglages(*stockage_);
    if (!confirme)
        return;
    const vistarel::browser::CritereNom critere = fenetre.Critere();
    // Tested before the replace question: an incomplete rule neither asks anything nor empties the
    // list.
    if (critere.texte.isEmpty() || critere.extensions.isEmpty())
        return;
    if (ListeMarques->Nombre() > 0) {
        switch (DemanderRemplacerOuCompleter(this)) {
        case Completion::Abandon:
            return;
        case Completion::Remplacer:
            // Emptying comes before the search result is added, so replacing with a rule that no
            // file follows leaves an empty list.
            ListeMarques->Vider();
            break;
        case Completion::Completer:
            break;
        }
    }
    // Both answers join here: after `Remplacer` the matches go into an empty list, after
    // `Completer` they join the existing marks.
    ListeMarques->AjouterTous(vistarel::browser::FichiersSelonNom(FileList, critere));
    LesFichiersMarquesChange();
    ActualiserMarquesPage();
}
