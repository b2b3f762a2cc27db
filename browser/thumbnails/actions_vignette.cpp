// The per-photo actions of the thumbnail frame's context menu: the lossless turns (on the
// thread pool, the frame refreshed at the end), the GPS position copied, pasted and removed,
// the rename and the copy under another name. The work itself is in actions_photo.
#include "browser/thumbnails/apercu_image.h"

#include "app/choix_fichiers.h"
#include "app/messages.h"
#include "app/utilitaires.h"
#include "browser/dialogs/fen_renommer_fichier.h"
#include "browser/dialogs/question_rognage.h"
#include "browser/thumbnails/actions_photo.h"
#include "platform/file_names.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

using vistarel::platform::PathInfo;

using vistarel::browser::TResultatAction;

// CreerMenu calls this last: each action must exist before it can be connected. A left turn is
// passed on as 270, the angle TournerPhoto takes for it.
void TApercuImage::BrancherActions() {
    connect(Rotationde90droite1, &QAction::triggered, this, [this] { RotationClick(90); });
    connect(Rotationde90gauche1, &QAction::triggered, this, [this] { RotationClick(270); });
    connect(CopierlesdonnesGPSdelaphoto1, &QAction::triggered, this, &TApercuImage::CopierGPSClick);
    connect(CollerlesdonnesGPSdelaphoto1, &QAction::triggered, this, &TApercuImage::CollerGPSClick);
    connect(SupprimerlesdonnesGPSdelaphoto1, &QAction::triggered, this,
            &TApercuImage::SupprimerGPSClick);
    connect(N1, &QAction::triggered, this, &TApercuImage::RenommerClick);
    connect(Enregistrersous2, &QAction::triggered, this, &TApercuImage::EnregistrerSousClick);
}

// The turn runs on the thread pool, and the watcher's finished handler brings its result back to
// the GUI thread. A turn that would lose pixels comes back refused; if the user agrees, the
// handler calls this method again with rognageAccepte true. A request stopped by the tests below
// calls no callback and emits no rotationTerminee.
void TApercuImage::RotationClick(int angle, bool rognageAccepte) {
    if (rotationEnCours_ || FFichierImage.isEmpty() || !FExifsMAJPossible)
        return;
    if (!vistarel::browser::RotationProposee(FFichierImage)) {
        AfficherMessage(this, QStringLiteral("Seules les photos JPEG peuvent être tournées sans "
                                             "perte."));
        return;
    }
    // Set before the job starts and cleared in the finished handler, so a second click on this
    // cell meanwhile is ignored.
    rotationEnCours_ = true;
    if (OnDebutTraitement)
        OnDebutTraitement(this);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The cell may show another photo when the job ends, so the path is kept apart: the worker
    // gets its own copy and the handler compares it with FFichierImage.
    const QString fichier = FFichierImage;
    // A child of the cell: if the cell is destroyed during the turn, the handler never runs, and
    // the destructor gives the cursor back instead.
    auto *attente = new QFutureWatcher<TResultatAction>(this);
    connect(attente, &QFutureWatcher<TResultatAction>::finished, this,
            [this, attente, fichier, angle] {
                const TResultatAction resultat = attente->result();
                // Deferred, because this code runs inside the watcher's own signal.
                attente->deleteLater();
                // Override cursors are stacked, so each setOverrideCursor needs one restore. It
                // comes before the question, which would otherwise appear under a wait cursor.
                QGuiApplication::restoreOverrideCursor();
                // Must be cleared before the second pass below, which would otherwise stop at its
                // first test.
                rotationEnCours_ = false;
                if (OnFinTraitement)
                    OnFinTraitement(this);
                if (resultat.RognageNecessaire) {
                    // The edges would lose pixels: only when the user agrees.
                    if (FFichierImage == fichier && AccepterRognage(this, resultat.Erreur)) {
                        // The second pass makes its own pair of OnDebutTraitement and
                        // OnFinTraitement calls and emits its own rotationTerminee, so this one
                        // returns without emitting.
                        RotationClick(angle, true);
                        return;
                    }
                    emit rotationTerminee(false);
                    return;
                }
                if (!resultat.Reussi)
                    AfficherMessage(this, resultat.Erreur);
                // Reloaded after a failure too, but not when the cell has moved on to another
                // photo.
                if (FFichierImage == fichier)
                    MAJ_Apercu();
                emit rotationTerminee(resultat.Reussi);
            });
    // Captures values and not `this`: the worker touches no member of the cell.
    attente->setFuture(QtConcurrent::run([fichier, angle, rognageAccepte] {
        return vistarel::browser::TournerPhoto(fichier, angle, rognageAccepte);
    }));
}

// A photo without a readable position leaves the earlier copy in place, so it can still be pasted.
void TApercuImage::CopierGPSClick() {
    if (FFichierImage.isEmpty())
        return;
    const auto position = vistarel::browser::LirePositionGPS(FFichierImage);
    if (!position) {
        AfficherMessage(this, QStringLiteral("La photo « %1 » n'a pas de position GPS lisible.")
                                  .arg(PathInfo(FFichierImage).fileName()));
        return;
    }
    PositionGPSCopiee = *position;
    GPSCopieDisponible = true;
}

// Runs on the GUI thread, unlike the turn. The cell is reloaded even after an error, so that it
// shows what the file holds now.
void TApercuImage::CollerGPSClick() {
    if (FFichierImage.isEmpty() || !GPSCopieDisponible)
        return;
    const TResultatAction resultat =
        vistarel::browser::CollerPositionGPS(FFichierImage, PositionGPSCopiee);
    if (!resultat.Reussi)
        AfficherMessage(this, resultat.Erreur);
    MAJ_Apercu();
}

void TApercuImage::SupprimerGPSClick() {
    if (FFichierImage.isEmpty())
        return;
    const TResultatAction resultat = vistarel::browser::SupprimerPositionGPS(FFichierImage);
    if (!resultat.Reussi)
        AfficherMessage(this, resultat.Erreur);
    MAJ_Apercu();
}

void TApercuImage::RenommerClick() {
    if (FFichierImage.isEmpty())
        return;
    // Both paths are copied before the modal dialog: its event loop lets the cell change
    // meanwhile, and setFichierImage clears the members.
    const QString ancien = FFichierImage;
    const QString raw = FNomFichierRaw;
    TFen_RenommerFichier fenetre(window());
    fenetre.setNomDeDepart(PathInfo(ancien).completeBaseName());
    fenetre.RenommerRAW->setVisible(FFichierRawExiste && !raw.isEmpty());
    if (fenetre.ShowModal() != QDialog::Accepted)
        return;
    // The dialog is closed by now, so isVisible() would be false whatever the choice; isVisibleTo
    // tells whether the box was shown within it. A hidden box never counts as ticked.
    const bool avecRaw =
        fenetre.RenommerRAW->isVisibleTo(&fenetre) && fenetre.RenommerRAW->isChecked();
    // An empty RAW path means that the photo is renamed without its companion.
    const auto resultat = vistarel::browser::RenommerPhoto(ancien, fenetre.NouveauNom->text(),
                                                           avecRaw ? raw : QString());
    if (!resultat.Reussi) {
        AfficherMessage(this, resultat.Erreur);
        return;
    }
    if (resultat.NouvellePhoto != ancien) {
        // The lists learn the new name first: the frame then shows it with its mark (and its
        // RAW companion is found again).
        if (OnFichierRenomme)
            OnFichierRenomme(this, ancien, resultat.NouvellePhoto);
        // The path differs from the one shown, so ChangerFichier empties the cell and loads it
        // afresh.
        setFichierImage(resultat.NouvellePhoto);
    }
    // Comes only after a successful rename, when a companion did not follow; the cell already
    // shows the new name.
    if (!resultat.Avertissement.isEmpty())
        AfficherMessage(this, resultat.Avertissement);
}

// Created at the first use and kept for the next ones. EnregistrerSousClick sets the suffix,
// filter, folder and name again each time, so nothing of the previous photo remains.
QFileDialog *TApercuImage::DialogueEnregistrer() {
    if (!SavePictureDialog1) {
        SavePictureDialog1 = new QFileDialog(this, QStringLiteral("Enregistrer la photo"));
        SavePictureDialog1->setObjectName(QStringLiteral("SavePictureDialog1"));
        SavePictureDialog1->setAcceptMode(QFileDialog::AcceptSave);
        SavePictureDialog1->setDefaultSuffix(QStringLiteral("jpg"));
    }
    return SavePictureDialog1;
}

void TApercuImage::EnregistrerSousClick() {
    if (FFichierImage.isEmpty())
        return;
    DialogueEnregistrer();
    // The last extension without its dot, cut to 10 characters: "plage.JPG" gives "JPG" and the
    // filter "Fichiers JPG (*.JPG)". The case is kept.
    const QString extension = PathInfo(FFichierImage).suffix().left(10);
    SavePictureDialog1->setDefaultSuffix(extension);
    DefinirFiltres(*SavePictureDialog1, QStringLiteral("Fichiers %1 (*.%1)").arg(extension));
    // The copy never replaces a file; it says so itself.
    SavePictureDialog1->setOption(QFileDialog::DontConfirmOverwrite, true);
    SavePictureDialog1->setDirectory(PathInfo(FFichierImage).absolutePath());
    // The photo's own name is proposed; accepted unchanged, it is a taken name, which
    // EnregistrerCopieSous refuses.
    SavePictureDialog1->selectFile(PathInfo(FFichierImage).fileName());
    if (SavePictureDialog1->exec() != QDialog::Accepted ||
        SavePictureDialog1->selectedFiles().isEmpty())
        return;
    const TResultatAction resultat = vistarel::browser::EnregistrerCopieSous(
        FFichierImage, SavePictureDialog1->selectedFiles().constFirst());
    if (!resultat.Reussi)
        AfficherMessage(this, resultat.Erreur);
}
