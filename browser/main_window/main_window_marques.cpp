// Marking from the thumbnails: the frames' marking events go to the marked list, whose
// changes the list box, the menu caption, the counters and the buttons follow; the page and
// folder selections of the selection row.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/utilitaires.h"
#include "browser/dialogs/dialogue_tache.h"
#include "browser/marking/fichier_photo.h"
#include "browser/marking/liste_marques.h"
#include "browser/marking/selections.h"
#include "browser/preferences/extensions_fichiers.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/remplissage_page.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

// Connects one frame to the window. The marked list is the reference for marks: the frame asks it
// for its state and reports its changes to it through these callbacks. Most of them capture the
// window, which must therefore still exist whenever the frame calls them.
void TFen_VisuApercus::AssigneEvenementsApercu(TApercuImage *apercu) {
    // The answer goes out through marque, a reference. A frame without a file is never marked.
    apercu->OnCallBackMarquage = [this](TApercuImage *, const QString &fichier, bool &marque) {
        marque = !fichier.isEmpty() && ListeMarques->Contient(fichier);
    };
    // Sets a given state, unlike the toggle below, and never asks a question. The size is handed
    // over with the path because the frame already has it.
    apercu->OnAssigneMarquage = [this](TApercuImage *cadre, const QString &fichier, bool marque) {
        if (marque && !fichier.isEmpty())
            ListeMarques->Ajouter(fichier, cadre->TailleFichier());
        else if (!marque)
            ListeMarques->Retirer(fichier);
    };
    // On entry marque is the state the frame shows, on return the one it must show. The list is
    // checked too, since the same file may have been marked elsewhere: an unmarked frame whose
    // file is already listed becomes marked and nothing is added.
    apercu->OnBasculeMarquage = [this](TApercuImage *cadre, const QString &fichier, bool &marque) {
        // The question comes before the toggle, so that a list emptied on request then receives
        // the new mark instead of losing it.
        if (PremierClick && ListeMarques->Nombre() > 0 && !DemanderConserverListe())
            ListeMarques->Vider();
        PremierClick = false;
        if (marque) {
            ListeMarques->Retirer(fichier);
            marque = false;
        } else if (!ListeMarques->Contient(fichier)) {
            ListeMarques->Ajouter(fichier, cadre->TailleFichier());
            marque = true;
        } else {
            // Marked already through another frame: the frame now says so.
            marque = true;
        }
        // A mark makes this frame the start of a possible range; removing one forgets the start.
        PremiereMarque = marque ? cadre : nullptr;
    };
    // Marks a range of frames on the page from the remembered start to the clicked one. With no
    // start, or one no longer on the page, indexOf gives -1 and the clicked frame becomes the
    // start for the next call.
    apercu->OnMarqueGroupe = [this](TApercuImage *cadre) {
        const int premiere = ListeDesAppercus.indexOf(PremiereMarque);
        const int cliquee = ListeDesAppercus.indexOf(cadre);
        if (premiere < 0 || cliquee < 0) {
            PremiereMarque = cadre;
            return;
        }
        for (int i : vistarel::browser::CasesAMarquerEntre(premiere, cliquee))
            if (i >= 0 && i < ListeDesAppercus.size())
                ListeDesAppercus.at(i)->setPhotoMarquee(true);
        // The start is used up, so another range needs a new one.
        PremiereMarque = nullptr;
    };
    // Marks from the given file to the end of the folder's list, beyond the page if need be: at
    // index 2 of 10 files, the eight from 2 to 9 are added. An unknown file changes nothing.
    apercu->OnDemandeSelection = [this](TApercuImage *, const QString &fichier) {
        const int a = int(FileList.indexOf(fichier));
        if (a < 0)
            return;
        ListeMarques->AjouterTous(FileList.mid(a));
        // The files went straight to the list, so the frames on the page have to be brought up to
        // date.
        ActualiserMarquesPage();
    };
    apercu->OnDebutTraitement = [](TApercuImage *) { TraitementEnCours = true; };
    apercu->OnFinTraitement = [this](TApercuImage *) {
        // One frame finishing does not end the busy state while the page is still being filled.
        TraitementEnCours = RemplissagePage && RemplissagePage->EnCours();
    };
    apercu->OnCopiePourRecherche = [this](TApercuImage *cadre) {
        LesElementsRecherche.Nom = cadre->FichierImage().left(255);
        LesElementsRecherche.Appareil = cadre->Appareil().left(255);
        // The EXIF date, whatever the frame shows.
        LesElementsRecherche.Date = TexteDatePriseDeVue(cadre->ExifData());
        LesElementsRecherche.L = cadre->Largeur();
        LesElementsRecherche.H = cadre->Hauteur();
    };
    BrancherActionsCadre(apercu);
    BrancherCommandesCadre(apercu);
}

namespace {

// Builds the question for both the blocking and the non-blocking caller. They recognise the answer
// by the button's role, not its text, so the clear button must stay the only destructive one. The
// box is on the heap and the caller sees to its deletion.
QMessageBox *QuestionListeRestauree(QWidget *parent) {
    auto *boite =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Vistarel"),
                        QStringLiteral("Photos sélectionnées"), QMessageBox::NoButton, parent);
    boite->setObjectName(QStringLiteral("QuestionListeRestauree"));
    boite->setInformativeText(QStringLiteral(
        "Lors de la dernière utilisation vous aviez marqué des photos.\nSouhaitez-vous ?"));
    boite->addButton(QStringLiteral("Effacer cette liste"), QMessageBox::DestructiveRole)
        ->setObjectName(QStringLiteral("Effacer"));
    // Keeping is the default, so pressing Enter loses no marks.
    boite->setDefaultButton(
        boite->addButton(QStringLiteral("Garder cette liste"), QMessageBox::AcceptRole));
    return boite;
}

} // namespace

// Blocks until answered and returns true to keep the list.
bool TFen_VisuApercus::DemanderConserverListe() {
    QMessageBox *boite = QuestionListeRestauree(this);
    boite->exec();
    // Anything other than the destructive button, even no button at all, counts as keeping. The
    // role is read before the box is deleted.
    const bool garder = boite->buttonRole(boite->clickedButton()) != QMessageBox::DestructiveRole;
    delete boite;
    return garder;
}

void TFen_VisuApercus::DemanderConserverListeAuDemarrage() {
    // Asked as the window first shows, before any click: a question raised by the first
    // mark came in the middle of the user's clicks and took them.
    if (!PremierClick || ListeMarques->Nombre() == 0)
        return;
    QMessageBox *boite = QuestionListeRestauree(this);
    // open() returns at once, so the box outlives this method and frees itself when closed.
    boite->setAttribute(Qt::WA_DeleteOnClose);
    connect(boite, &QMessageBox::finished, this, [this, boite](int) {
        if (!PremierClick)
            return; // answered meanwhile in another way (a list cleared, a selection)
        PremierClick = false;
        // The clicked button can still be read here, because finished is emitted before the box is
        // deleted.
        if (boite->buttonRole(boite->clickedButton()) == QMessageBox::DestructiveRole) {
            ListeMarques->Vider();
            ActualiserMarquesPage();
        }
    });
    boite->open();
}

// The form of the question used when a whole page is selected; true means keep the list.
bool TFen_VisuApercus::DemanderConserverSelection() {
    TDialogueTache dialogue(QStringLiteral("SelectionDeFichiers"), QStringLiteral("Vistarel V6"),
                            QStringLiteral("Sélection de fichiers"),
                            QStringLiteral("Lors de la dernière utilisation vous aviez marqué des "
                                           "fichiers.\r\rVoulez-vous ?"),
                            this);
    // The order of the links matters: the result is compared with 1, the position of the clear
    // link counted from 0.
    dialogue.AjouterLiens({
        {QStringLiteral("Conserver cette liste"),
         QStringLiteral("Les sélections seront ajoutées à la liste.")},
        {QStringLiteral("Effacer cette liste"), QStringLiteral("On repart sur une liste vierge.")},
    });
    // Only the clear link clears: closing the question keeps the list.
    return dialogue.Demander() != 1;
}

// Every frame shows its file's mark as the list has it now.
void TFen_VisuApercus::ActualiserMarquesPage() {
    // Giving a frame the file it already holds makes it take up its mark again. Frames without a
    // file are skipped.
    for (TApercuImage *apercu : std::as_const(ListeDesAppercus))
        if (!apercu->FichierImage().isEmpty())
            apercu->setFichierImage(apercu->FichierImage());
}

// Refills the list box from the model. The current row is kept by number, not by file: with row 4
// current and the list cut to three files, no row is current afterwards.
void TFen_VisuApercus::SynchroniserListeMarques() {
    const int ligne = LesFichiersMarques->currentRow();
    // Clearing, filling and reselecting would otherwise each signal a change of row on a
    // half-built list. The update is made once, by hand, at the end.
    const QSignalBlocker bloque(LesFichiersMarques);
    LesFichiersMarques->clear();
    LesFichiersMarques->addItems(ListeMarques->Chemins());
    if (ligne >= 0 && ligne < LesFichiersMarques->count())
        LesFichiersMarques->setCurrentRow(ligne);
    LesFichiersMarquesChange();
}

// Recomputes the captions, the button states and the autosave timer from the model and the current
// row. It keeps no state of its own, so it can be called after any change; without a model the
// count is 0 and the size label is left alone.
void TFen_VisuApercus::LesFichiersMarquesChange() {
    const int n = ListeMarques ? ListeMarques->Nombre() : 0;
    MenuGererPhotos->setText(QStringLiteral("Gérer les %1 photos/vidéos marquées").arg(n));
    Lb_NbFichiersMarques->setText(vistarel::browser::TexteNombreMarques(n));
    if (ListeMarques)
        LbTaille->setText(
            vistarel::browser::TexteTailleSelection(ListeMarques->TailleFichiersMarques()));
    const bool nonVide = n > 0;
    // These commands only need one marked file, of whatever kind. A null button is skipped.
    for (QWidget *w : std::initializer_list<QWidget *>{Bt_Copier,
                                                       Tb_Bt_Copier,
                                                       Bt_Supprimer,
                                                       Tb_Bt_Supprimer,
                                                       Bt_Zipper,
                                                       Tb_Bt_Zipper,
                                                       Tb_Bt_Imprimer,
                                                       Tb_Bt_Redimensionner,
                                                       Tb_Bt_Recadrer,
                                                       Tb_Bt_TagPhotos,
                                                       Bt_TagPhotos,
                                                       Tb_Bt_tranferPhotoBox,
                                                       Bt_EnregistrerListe,
                                                       Bt_EffacerListe,
                                                       Bt_Patchwork,
                                                       Bt_InjecterGPS,
                                                       Tb_Bt_InjecterGPS,
                                                       Bt_ToutDeselectionner,
                                                       Bt_DeselectionnerPage,
                                                       Bt_DeselectionPlus,
                                                       Bt_Random})
        if (w)
            w->setEnabled(nonVide);
    // These two buttons need at least one photo: a list holding only videos leaves them disabled.
    // The search stops at the first match, and the extensions are normalised once, before the
    // loop.
    bool photo = false;
    if (ListeMarques) {
        const QStringList photos = vistarel::browser::NormaliserExtensions(ExtensionsPhotos);
        for (const QString &f : ListeMarques->Chemins())
            if (vistarel::browser::ExtensionDansListe(f, photos)) {
                photo = true;
                break;
            }
    }
    for (QWidget *w :
         {static_cast<QWidget *>(Bt_CopieSpeciale), static_cast<QWidget *>(Bt_ImprimerListe)})
        if (w)
            w->setEnabled(photo);
    // With three rows, row 0 can only go down, row 2 only up, and row -1, no selection, disables
    // all three buttons.
    const int ligne = LesFichiersMarques->currentRow();
    Bt_EffaceLigne->setEnabled(ligne >= 0);
    Bt_Descendre->setEnabled(ligne >= 0 && ligne < LesFichiersMarques->count() - 1);
    Bt_Monter->setEnabled(ligne > 0);
    // A timer already running is not restarted: each new mark would push the save back, and steady
    // marking could delay it indefinitely. An empty list or autosave switched off stops it.
    if (nonVide && SauvegardeAutoListe) {
        if (!TimerSauvegarde->isActive())
            TimerSauvegarde->start();
    } else {
        TimerSauvegarde->stop();
    }
    ActualiserEtatCommandes();
}

// Marks or unmarks the current page only. A "tag" of 1, or no sender, means mark; any other value
// means unmark, which never raises the question about the earlier list.
void TFen_VisuApercus::Bt_ToutSelectionnerClick() {
    const QObject *source = sender();
    const bool selectionner = !source || source->property("tag").toInt() == 1;
    if (selectionner && PremierClick && ListeMarques->Nombre() > 0 && !DemanderConserverSelection())
        ListeMarques->Vider();
    PremierClick = false;
    // Frames already in the wanted state are left alone, so they report no needless change to the
    // list.
    for (TApercuImage *apercu : std::as_const(ListeDesAppercus))
        if (!apercu->FichierImage().isEmpty() && apercu->PhotoMarquee() != selectionner)
            apercu->setPhotoMarquee(selectionner);
}

// Takes the whole folder, not just the page. The files enter the list in one call without going
// through the frames, which must then be refreshed.
void TFen_VisuApercus::Bt_SelectRepertoireClick() {
    ListeMarques->AjouterTous(FileList);
    ActualiserMarquesPage();
}

void TFen_VisuApercus::Bt_ToutDeselectionnerClick() {
    ListeMarques->Vider();
    // The earlier list is gone, so the next mark has nothing left to ask about.
    PremierClick = false;
    ActualiserMarquesPage();
}

void TFen_VisuApercus::Bt_InverserSelectionPageClick() {
    // Disabled during the loop, so that a second click cannot start another inversion, which would
    // undo this one.
    Bt_InverserSelectionPage->setEnabled(false);
    // Each frame flips its own state: with A marked and B not, the page ends with B marked and A
    // not.
    for (TApercuImage *apercu : std::as_const(ListeDesAppercus))
        if (!apercu->FichierImage().isEmpty())
            apercu->setPhotoMarquee(!apercu->PhotoMarquee());
    Bt_InverserSelectionPage->setEnabled(true);
}
