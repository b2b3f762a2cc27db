// Marking the folder's files whose name holds a text: the dialog collects the rule, the
// marked list replaced or completed with the files that follow it.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/utilitaires.h"
#include "browser/marking/fen_selection_par_nom.h"
#include "browser/marking/liste_marques.h"
#include "browser/marking/selections.h"
#include "platform/file_names.h"
#include "platform/form_storage.h"

#include "browser/dialogs/dialogue_tache.h"

#include <QLabel>

namespace {

// Turns a rule on file names into marks on the files of FileList. The click handler runs the
// dialog, stores its settings, checks the rule and asks this question only when marks already
// exist; the marked list is not touched before those steps have passed. Filling the list and
// refreshing the page's marks come last.
enum class Completion { Abandon, Remplacer, Completer };

Completion DemanderRemplacerOuCompleter(QWidget *parent) {
    TDialogueTache dialogue(
        QStringLiteral("SelectionDesPhotos"), QStringLiteral("Vistarel"),
        QStringLiteral("Sélection des photos"),
        QStringLiteral("Il y a déjà des fichiers sélectionnés.\r"
                       "Voulez-vous remplacer cette sélection ou la compléter ?"),
        parent);
    // The answer is the position of the link in this list: 0 replaces, 1 completes, and any other
    // value gives up. Changing the order here means changing the cases below.
    dialogue.AjouterLiens({
        {QStringLiteral("Remplacer"), QStringLiteral("Effacer la liste actuelle.")},
        {QStringLiteral("Compléter"), QStringLiteral("Compléter la liste actuelle.")},
    });
    // Closing the question marks nothing: the list stays as it was.
    switch (dialogue.Demander()) {
    case 0:
        return Completion::Remplacer;
    case 1:
        return Completion::Completer;
    default:
        return Completion::Abandon;
    }
}

} // namespace

void TFen_VisuApercus::SelectionParNomClick() {
    TFen_SelectionParNom fenetre(ExtensionsPhotos, this);
    // The folder label is derived from the first listed file; with an empty list it keeps its
    // initial text.
    if (!FileList.isEmpty())
        fenetre.Lb_repertoire->setText(vistarel::platform::DisplayPath(
            vistarel::platform::PathInfo(FileList.first()).absolutePath()));
    fenetre.RestaurerReglages(*stockage_);
    const bool confirme = fenetre.exec() == QDialog::Accepted;
    // Stored before the result is looked at, so what was typed is kept after a cancel too.
    fenetre.EnregistrerReglages(*stockage_);
    if (!confirme)
        return;
    const vistarel::browser::CritereNom critere = fenetre.Critere();
    // An empty rule stops here, ahead of the question, so it can never empty the existing marks.
    if (critere.texte.isEmpty() || critere.extensions.isEmpty())
        return;
    if (ListeMarques->Nombre() > 0) {
        switch (DemanderRemplacerOuCompleter(this)) {
        case Completion::Abandon:
            return;
        case Completion::Remplacer:
            // Replacing is emptying first, then sharing the adding step below with the completing
            // case.
            ListeMarques->Vider();
            break;
        case Completion::Completer:
            break;
        }
    }
    ListeMarques->AjouterTous(vistarel::browser::FichiersSelonNom(FileList, critere));
    LesFichiersMarquesChange();
    ActualiserMarquesPage();
}
