// The file operations on the marked photos opened from the main window: the simple copy and
// the copy verification of the copy menu, the numbered copy, the deletion, the shuffle and the
// zip archive.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/messages.h"
#include "app/utilitaires.h"
#include "browser/dialogs/fen_choix_gestion.h"
#include "browser/dialogs/page_dialogues.h"
#include "browser/dialogs/reponses_modales.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "copy/fen_copie_numerotee.h"
#include "copy/fen_copie_simple.h"
#include "copy/fen_effacer_fichiers.h"
#include "copy/fen_melanger_photos.h"
#include "copy/fen_verif_copies.h"
#include "copy/fen_zipper.h"
#include "platform/form_storage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {

// The busy flag for the length of a modal operation, cleared however it ends.
struct Occupe {
    Occupe() { TraitementEnCours = true; }
    // Writes false rather than the former value, so an Occupe created inside another would end the
    // busy state too early.
    ~Occupe() { TraitementEnCours = false; }
};

} // namespace

// ignorerArbre_ stays raised for the whole life of the copy window: the inner block destroys the
// window before the flag is lowered.
void TFen_VisuApercus::OuvrirCopieSimple() {
    const QStringList fichiers = FichiersMarques();
    QWidget *hote = FenetreHote();
    ignorerArbre_ = true;
    {
        TFen_CopieSimple fenetre(ContexteCopie(), hote);
        fenetre.setFichiers(fichiers);
        emit FenetreOperationOuverte(&fenetre);
        fenetre.exec();
    }
    ignorerArbre_ = false;
}

// Can narrow the marked list to the photos not found among the copies, ready for another copy.
void TFen_VisuApercus::OuvrirVerificationCopie() {
    TFen_VerifCopies fenetre(ContexteCopie(), FichiersMarques(), FenetreHote());
    emit FenetreOperationOuverte(&fenetre);
    fenetre.exec();
    const QStringList absentes = fenetre.PhotosNonRetrouvees();
    // Both conditions count: when no photo is missing, the list is left whole instead of being
    // replaced by an empty one.
    if (fenetre.GarderNonCopiees && !absentes.isEmpty()) {
        ListeMarques->RemplacerPar(absentes);
        ActualiserMarquesPage();
    }
}

// Runs the numbered copy, then offers to empty the list. The busy flag lasts until the method
// returns, so it covers the closing question too.
void TFen_VisuApercus::Bt_CopieSpecialeClick() {
    const QStringList fichiers = FichiersMarques();
    if (fichiers.isEmpty())
        return;
    QWidget *hote = FenetreHote();
    Occupe occupe;
    bool copiees = false;
    {
        TFen_CopieSpeciale fenetre(ContexteCopie(), fichiers, hote);
        // Termine may come more than once while the window is open. One run that wrote a file is
        // enough, and a later run that writes nothing does not cancel it.
        connect(&fenetre, &TFen_CopieSpeciale::Termine, this,
                [&] { copiees = copiees || !fenetre.Resultat().Ecrits.isEmpty(); });
        emit FenetreOperationOuverte(&fenetre);
        fenetre.exec();
    }
    // Only asked when photos were really copied.
    if (!copiees)
        return;
    TPageDialogues question(hote);
    question.setTexte(QStringLiteral(
        "Les photos ont été copiées.\nVoulez-vous effacer la liste des photos marquées ?"));
    question.setBouton1(QStringLiteral(" Oui "));
    question.setBouton2(QStringLiteral(" Non "));
    if (question.ShowModal() == ReponseModale::Oui) {
        ListeMarques->Vider();
        ActualiserMarquesPage();
    }
}

void TFen_VisuApercus::Tb_Bt_SupprimerClick() {
    const QStringList fichiers = FichiersMarques();
    if (fichiers.isEmpty())
        return;
    // A copy in progress may still be reading these files, so deletion is refused until no copy
    // thread is left in the list.
    if (!ListeThreadsCopie.isEmpty()) {
        AfficherMessage(FenetreHote(),
                        QStringLiteral("Une opération de copie de photos est actuellement "
                                       "en cours.\nEn raison des risques d'interférence "
                                       "entre les 2 opérations merci d'attendre la fin de "
                                       "la copie."));
        return;
    }
    SupprimerFichiers(fichiers, false);
}

// Works in three steps: choose what to delete if RAW files are handled, let the deletion window
// confirm and act, then bring the list and the page into line. modeUnique keeps the marked list
// from being emptied as a whole when the files given are not the whole list.
void TFen_VisuApercus::SupprimerFichiers(const QStringList &fichiers, bool modeUnique) {
    if (fichiers.isEmpty())
        return;
    // Read before anything is deleted, to find the same place in the folder again at the end.
    const QString premier =
        ListeDesAppercus.isEmpty() ? QString() : ListeDesAppercus.first()->FichierImage();
    const bool seul = fichiers.size() == 1;
    // Only a single file can count as a video here: one whose suffix is not among the photo
    // extensions, upper or lower case. It has no RAW to offer.
    const bool video = seul && !ExtensionsPhotos.contains(QFileInfo(fichiers.first()).suffix(),
                                                          Qt::CaseInsensitive);
    // Without the RAW question, these values stand: the photos or videos go and the RAW files
    // stay.
    bool effacerJpg = true;
    bool effacerRaw = false;
    QWidget *hote = FenetreHote();
    if (TraiterRAW->isChecked()) {
        TFen_ChoixGestion choix(hote);
        if (seul && video) {
            choix.BtCopierLesDeux->setText(QStringLiteral("Supprimer la vidéo"));
            choix.BtJPG->setText(QString());
            choix.BtRaw->setText(QString());
        } else if (seul) {
            choix.BtCopierLesDeux->setText(QStringLiteral("Supprimer la Photo et le RAW (s'il "
                                                          "existe)"));
            choix.BtJPG->setText(QStringLiteral("Supprimer seulement la Photo"));
            choix.BtRaw->setText(QStringLiteral("Supprimer seulement le RAW"));
        } else {
            choix.BtCopierLesDeux->setText(QStringLiteral("Supprimer les Photos, les Vidéos et "
                                                          "les RAW"));
            choix.BtJPG->setText(QStringLiteral("Supprimer seulement les Photos et les vidéos"));
            choix.BtRaw->setText(QStringLiteral("Supprimer seulement les RAW"));
        }
        emit FenetreOperationOuverte(&choix);
        // Choix1 adds the RAW files, except for a single video; Choix3 keeps the starting values;
        // Choix5 takes the RAW files alone. Any other answer leaves before anything is touched.
        switch (choix.ShowModal()) {
        case ReponseModale::Choix1:
            effacerRaw = !(seul && video);
            break;
        case ReponseModale::Choix3:
            break;
        case ReponseModale::Choix5:
            effacerJpg = false;
            effacerRaw = true;
            break;
        default:
            return;
        }
    }
    // Set only once the choice is made, and held through the reloading of the page below.
    Occupe occupe;
    QStringList supprimes;
    bool reussi = false;
    {
        TFen_EffacerFichiers fenetre(hote);
        // Said once the user has confirmed, not while the question is still open.
        connect(&fenetre, &TFen_EffacerFichiers::SuppressionConfirmee, this, [this] {
            StatusPanel0->setText(QStringLiteral("Effacement en cours. Patientez S.V.P."));
        });
        fenetre._ListeFichiers = fichiers;
        fenetre.EffacerJPG = effacerJpg;
        fenetre.EffacerRaw = effacerRaw;
        fenetre.DansLaCorbeille = EffacerCorbeille->isChecked();
        fenetre.RawExtensions = ContexteCopie().RawExtensions;
        emit FenetreOperationOuverte(&fenetre);
        fenetre.exec();
        // The results are copied out before the block ends and destroys the window.
        reussi = fenetre.TraitementReussi;
        supprimes = fenetre.Supprimes();
    }
    // The list is emptied at once only after a complete success that included the photos. After a
    // RAW-only deletion the photos still exist, so the list is trimmed by name; if 3 of 5 marked
    // files went before a failure, the other 2 stay marked.
    if (!modeUnique && reussi && effacerJpg) {
        ListeMarques->Vider();
    } else {
        // Only the files really gone leave the list; those kept stay marked.
        for (const QString &f : supprimes)
            ListeMarques->Retirer(f);
    }
    ActualiserMarquesPage();
    StatusPanel0->clear();
    // The file that opened the page takes precedence; if the page was empty, the displayed folder,
    // if there is one, is loaded again.
    if (!premier.isEmpty())
        TrouveFichier(premier, false);
    else if (!DossierAffiche().isEmpty())
        ChargerDossier(DossierAffiche());
}

// The shuffle works on a copy of the marked paths, and the marked list is not changed here.
void TFen_VisuApercus::Bt_RandomClick() {
    const QStringList fichiers = FichiersMarques();
    if (fichiers.isEmpty())
        return;
    TFen_MelangerPhotos fenetre(ContexteCopie(), fichiers, FenetreHote());
    emit FenetreOperationOuverte(&fenetre);
    fenetre.exec();
}

void TFen_VisuApercus::Tb_Bt_ZipperClick() {
    const QStringList fichiers = FichiersMarques();
    if (fichiers.isEmpty())
        return;
    TFen_Zipper fenetre(fichiers, FenetreHote());
    const QString section = QStringLiteral("Fen_Zipper");
    // Storage is optional: without it the window opens at its default place and nothing is
    // remembered.
    if (stockage_) {
        if (const auto placement = stockage_->readPlacement(section))
            fenetre.setGeometry(placement->geometry);
    }
    emit FenetreOperationOuverte(&fenetre);
    fenetre.exec();
    // Written however the window was closed, and while it still exists, so a cancelled archive
    // also keeps the last size and position.
    if (stockage_)
        stockage_->writePlacement(section, {fenetre.geometry(), false});
}
