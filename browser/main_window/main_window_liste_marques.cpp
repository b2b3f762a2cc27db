// Page 2's marked list: its line buttons, clearing it, and saving it to or loading it from a
// ".lst" file. The list box only shows the marked list; every change goes through the model.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/choix_fichiers.h"
#include "app/messages.h"
#include "browser/dialogs/page_dialogues.h"
#include "browser/dialogs/reponses_modales.h"
#include "browser/marking/liste_marques.h"
#include "platform/file_names.h"

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

using vistarel::platform::PathInfo;

namespace {

// Asks for the path of a ".lst" file, to write when enregistrer is true and to read otherwise. A
// cancelled dialogue or an empty selection both come back as an empty string, which the two
// callers take as "do nothing".
QString DemanderFichierListe(QWidget *parent, bool enregistrer) {
    QFileDialog dialogue(parent, enregistrer
                                     ? QStringLiteral("Enregistrement de la liste des fichiers "
                                                      "marqués")
                                     : QStringLiteral("Charger une liste de fichiers marqués"));
    DefinirFiltres(dialogue, QString::fromUtf8(vistarel::browser::FiltreFichiersListes));
    // A name typed without a suffix gets this one, so "vacances" becomes "vacances.lst".
    dialogue.setDefaultSuffix(QStringLiteral("lst"));
    dialogue.setAcceptMode(enregistrer ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet; loading only accepts a file already
    // there.
    dialogue.setFileMode(enregistrer ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialogue.exec() != QDialog::Accepted || dialogue.selectedFiles().isEmpty())
        return {};
    return dialogue.selectedFiles().constFirst();
}

} // namespace

void TFen_VisuApercus::Bt_EffaceLigneClick() {
    const int ligne = LesFichiersMarques->currentRow();
    if (ligne < 0 || !ListeMarques->RetirerLigne(ligne))
        return;
    ActualiserMarquesPage();
}

// One slot serves both directions: the sender's "tag" property is the step added to the row, so -1
// takes row 3 to row 2. Without a sender the step is 1, one row down.
void TFen_VisuApercus::Bt_MonterDescendreClick() {
    const QObject *source = sender();
    const int sens = source ? source->property("tag").toInt() : 1;
    const int ligne = LesFichiersMarques->currentRow();
    if (ligne < 0 || !ListeMarques->Deplacer(ligne, sens))
        return;
    // The selection follows the moved file, so further clicks keep moving the same one. The state
    // of both arrow buttons depends on the current row, hence the update just after.
    LesFichiersMarques->setCurrentRow(ligne + sens);
    LesFichiersMarquesChange();
}

// Only a click on Bt_EffacerListe asks for confirmation; reached any other way, the list is
// emptied at once.
void TFen_VisuApercus::Bt_EffacerListeClick() {
    if (sender() == Bt_EffacerListe) {
        // Lowered before the answer is known: even a user who keeps the list here has decided
        // about it, and the next mark must not ask again.
        PremierClick = false;
        TPageDialogues question(FenetreHote());
        question.setTexte(QStringLiteral(
            "Veuillez confirmer la demande d'effacement de la liste des photos marquées :"));
        question.setBouton1(QStringLiteral(" Effacer la liste "));
        question.setBouton2(QStringLiteral(" Garder la liste "));
        if (question.ShowModal() != ReponseModale::Oui)
            return;
    }
    ListeMarques->Vider();
    ActualiserMarquesPage();
}

void TFen_VisuApercus::Bt_EnregistrerListeClick() {
    if (ListeMarques->Nombre() == 0)
        return;
    QWidget *hote = FenetreHote();
    const QString fichier = DemanderFichierListe(hote, true);
    if (fichier.isEmpty())
        return;
    QString erreur;
    if (!ListeMarques->EnregistrerLst(fichier, &erreur))
        AfficherMessage(hote, erreur);
}

void TFen_VisuApercus::Bt_ChargerListeClick() {
    QWidget *hote = FenetreHote();
    const QString fichier = DemanderFichierListe(hote, false);
    if (fichier.isEmpty() || !PathInfo::exists(fichier))
        return;
    // A null result means the file could not be read, which is distinct from a file read correctly
    // that holds no path.
    const auto chemins = vistarel::browser::LireListeChemins(fichier);
    if (!chemins) {
        // The list stays as it was.
        AfficherMessage(hote, QStringLiteral("Impossible de lire le fichier ") + fichier);
        return;
    }
    // With nothing marked there is nothing to lose, so the paths go in without a question.
    if (ListeMarques->Nombre() == 0) {
        ListeMarques->RemplacerPar(*chemins);
    } else {
        TPageDialogues question(hote);
        question.setTexte(
            QStringLiteral("Il y a déjà une liste de photos sélectionnées.\nVoulez-vous : "));
        question.setBouton1(QStringLiteral(" Remplacer cette liste "));
        question.setBouton2(QStringLiteral(" Fusionner les deux listes "));
        question.setBouton3(QStringLiteral(" Abandonner l'opération "));
        // The first button replaces, the second merges, and any other answer leaves both the list
        // and the thumbnails as they are.
        const int reponse = question.ShowModal();
        if (reponse == ReponseModale::Oui) {
            ListeMarques->RemplacerPar(*chemins);
        } else if (reponse == ReponseModale::Non) {
            if (chemins->isEmpty())
                return;
            // The message gives the count returned by the merge, not the number of paths in the
            // file.
            const int ajoutes = ListeMarques->Fusionner(*chemins);
            AfficherMessage(
                hote,
                QStringLiteral("%1 photos ont été ajoutées à la liste en cours.").arg(ajoutes));
        } else {
            return;
        }
    }
    ActualiserMarquesPage();
}
