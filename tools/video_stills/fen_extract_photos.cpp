/*
 * Shows the stills of a video in a dialog and saves the selected one. Showing the window arms a
 * timer, Extraire then runs ffmpeg on a worker, and the worker's end signal leads to Lister, which
 * fills the list and requests the thumbnails. FichierVideo must be set before the timer fires,
 * since the extraction and the proposed name both read it. The positions in noms_, the list rows
 * and the thumbnail indices are one numbering, rebuilt together by Lister.
 */
#include "tools/video_stills/fen_extract_photos.h"

#include "app/choix_fichiers.h"
#include "app/fichiers_modifies.h"
#include "app/utilitaires.h"
#include "platform/form_storage.h"
#include "platform/thumbnailer.h"
#include "tools/sortie_photo/traitement_lot.h"
#include "tools/video_stills/extraction_video.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Also the key under which the window's placement and list width are stored: changing it loses the
// saved values.
const QString kSection = QStringLiteral("Fen_ExtractPhotos");
constexpr int kIcone = 120;
// One still every this many seconds, after the first frame.
constexpr int kSecondesEntreImages = 2;
} // namespace

// Besides building the widgets, the constructor empties the work folder, so stills of an earlier
// dialog are gone as soon as a new one is created.
TFen_ExtractPhotos::TFen_ExtractPhotos(QWidget *parent, vistarel::platform::FormStorage *stockage)
    : QDialog(parent), stockage_(stockage),
      vignettes_(std::make_unique<vistarel::platform::Thumbnailer>(
          vistarel::platform::ThumbnailWorkerCount())),
      extraction_(std::make_unique<vistarel::outils::TTraitementLot>()) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Extraire des photos de la vidéo"));
    auto *principal = new QHBoxLayout(this);
    auto *separateur = new QSplitter;
    principal->addWidget(separateur);
    ListView1 = new QListWidget;
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(kIcone, kIcone));
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setMovement(QListView::Static);
    ListView1->setGridSize(QSize(kIcone + 20, kIcone + 30));
    separateur->addWidget(ListView1);
    auto *droite = new QWidget;
    auto *d = new QVBoxLayout(droite);
    Lb_Infos = new QLabel;
    Lb_Infos->setWordWrap(true);
    d->addWidget(Lb_Infos);
    Image = new QLabel;
    Image->setAlignment(Qt::AlignCenter);
    // The ignored width keeps a wide pixmap from pushing the splitter; the fixed height is set by
    // resizeEvent.
    Image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Image->setStyleSheet(QStringLiteral("background: black"));
    d->addWidget(Image);
    d->addStretch();
    auto *boutons = new QHBoxLayout;
    Bt_Enregistrer = new QPushButton(QStringLiteral("Enregistrer l'image sélectionnée"));
    Bt_Enregistrer->setEnabled(false);
    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    boutons->addStretch();
    boutons->addWidget(Bt_Enregistrer);
    boutons->addWidget(fermer);
    d->addLayout(boutons);
    separateur->addWidget(droite);
    separateur->setStretchFactor(1, 1);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFen_ExtractPhotos::Extraire);
    // Many resize steps come in a row: the list is made again once they stop.
    relister_ = new QTimer(this);
    relister_->setSingleShot(true);
    relister_->setInterval(250);
    // Before the first extraction has ended there is nothing to list again, and during one the
    // folder is still being filled.
    connect(relister_, &QTimer::timeout, this, [this] {
        if (DejaCharge && !extraction_->EnCours())
            Lister();
    });

    // The index is the row Lister passed with the file name. The range test drops an index the
    // present list does not have. The picture is fitted into the icon square: a 4:3 still becomes
    // 120 by 90.
    connect(vignettes_.get(), &vistarel::platform::Thumbnailer::ThumbnailArrived, this,
            [this](std::uint64_t, int index, const QImage &image) {
                if (index < 0 || index >= ListView1->count() || image.isNull())
                    return;
                ListView1->item(index)->setIcon(QIcon(QPixmap::fromImage(
                    image.scaled(kIcone, kIcone, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
                ++recues_;
            });
    connect(ListView1, &QListWidget::currentRowChanged, this, &TFen_ExtractPhotos::Selection);
    connect(Bt_Enregistrer, &QPushButton::clicked, this, [this] {
        QFileDialog dialogue(this, QStringLiteral("Enregistrer la photo extraite"), NomPropose());
        DefinirFiltres(dialogue, QStringLiteral("Image JPEG (*.jpg *.jpeg);;Tous fichiers (*)"));
        dialogue.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets ".jpg".
        dialogue.setDefaultSuffix(QStringLiteral("jpg"));
        if (dialogue.exec() == QDialog::Accepted && !dialogue.selectedFiles().isEmpty())
            EnregistrerSous(dialogue.selectedFiles().constFirst());
    });
    connect(fermer, &QPushButton::clicked, this, &QDialog::close);
    // Runs after a failed extraction too: DejaCharge means that a run has ended, not that it
    // succeeded, so showing the window again does not start another.
    connect(extraction_.get(), &vistarel::outils::TTraitementLot::Termine, this, [this] {
        unsetCursor();
        DejaCharge = true;
        Lister();
    });

    RepPhotosExtraites = vistarel::video::RepertoireExtraction();
    // When this is false the window still opens, but showEvent and Extraire both refuse to start.
    dossierPret_ = vistarel::video::PreparerRepertoire(RepPhotosExtraites);
    if (!dossierPret_)
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Impossible de créer le dossier temporaire pour "
                                            "extraire les photos de la vidéo. Abandon de la "
                                            "procédure."));
    resize(1000, 600);
    separateur->setSizes({440, 560});
    // The geometry is restored before the splitter because the right side is computed from the
    // window's width: at 1000 wide, a stored 440 leaves 560. A width of 0 means none was stored,
    // and the default split stays.
    if (stockage_) {
        if (const auto p = stockage_->readPlacement(kSection))
            setGeometry(p->geometry);
        const int largeur = stockage_->readInt(kSection, QStringLiteral("ListView1_Width"), 0);
        if (largeur > 0)
            separateur->setSizes({largeur, width() - largeur});
    }
}

TFen_ExtractPhotos::~TFen_ExtractPhotos() {
    // The order counts: the stop request comes before the worker object is destroyed, so that
    // ffmpeg is killed at the next poll instead of being waited for to its end. The worker's task
    // holds a plain pointer to that object and must not outlive it.
    vignettes_.reset();
    extraction_->Interrompre();
    extraction_.reset();
}

void TFen_ExtractPhotos::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A window hidden and shown again does not extract twice.
    if (!DejaCharge && dossierPret_ && !extraction_->EnCours())
        Timer1->start();
}

// Also callable directly, without the timer: stopping it first prevents a second start from a
// pending timeout.
void TFen_ExtractPhotos::Extraire() {
    Timer1->stop();
    if (!dossierPret_ || extraction_->EnCours())
        return;
    Lb_Infos->setText(QStringLiteral("Extraction des photos, merci de patienter..."));
    setCursor(Qt::BusyCursor);
    // The task gets its own copies of the strings, so the worker does not read members that the
    // window may change meanwhile. The success flag is shared by pointer, which keeps it alive for
    // as long as the task holds it.
    const QString video = FichierVideo;
    const QString dossier = RepPhotosExtraites;
    auto *lot = extraction_.get();
    auto ok = extraitOk_;
    // A batch of one item, whose index is not used. The callback passes the batch's stop request
    // on to the ffmpeg loop, which polls it about every 100 ms.
    extraction_->Lancer(1, [video, dossier, lot, ok](int) {
        // Its failures are in the log; the list shows whatever stills exist, and says when
        // the extraction did not go through.
        *ok = vistarel::video::ExtraireImages(video, dossier, kSecondesEntreImages,
                                              [lot] { return lot->InterruptionDemandee(); });
    });
}

// Rebuilds everything from the folder, so it can be called again at will, as after a resize; the
// selection and the preview are lost each time.
void TFen_ExtractPhotos::Lister() {
    noms_ = vistarel::video::ListerImages(RepPhotosExtraites);
    // Earlier thumbnail requests are dropped before the rows go, because their indices would point
    // at rows of the new list.
    vignettes_->Clear();
    ListView1->clear();
    Image->clear();
    Bt_Enregistrer->setEnabled(false);
    recues_ = 0;
    Lb_Infos->setText(QStringLiteral("Affichage des photos..."));
    for (int i = 0; i < noms_.size(); ++i) {
        ListView1->addItem(noms_.at(i));
        // The index i ties the thumbnail to the row just added.
        vignettes_->AddFileName(QDir(RepPhotosExtraites).filePath(noms_.at(i)), i,
                                QSize(kIcone + 20, kIcone + 20));
    }
    QString infos = QStringLiteral("%1 Photos extraites (1 toutes les %2 secondes).")
                        .arg(noms_.size())
                        .arg(kSecondesEntreImages);
    // The flag starts as true and is written by the worker. An empty ffmpeg path is told apart
    // from a run that failed, since only the latter leaves something in the log.
    if (!*extraitOk_)
        infos += CheminFFMpeg.isEmpty()
                     ? QStringLiteral("\nFFmpeg est introuvable : les photos de la vidéo ne "
                                      "peuvent pas être extraites.")
                     : QStringLiteral("\nFFmpeg n'a pas pu extraire toutes les photos de la "
                                      "vidéo (voir le journal).");
    Lb_Infos->setText(infos);
    emit ListeAffichee();
}

void TFen_ExtractPhotos::Selection() {
    const int i = ListView1->currentRow();
    // Clearing the list can bring the row to -1, and noms_ has already been replaced by then, so
    // both bounds are checked.
    if (i < 0 || i >= noms_.size()) {
        Bt_Enregistrer->setEnabled(false);
        return;
    }
    // The preview is read from the still itself, not from the small thumbnail. A file that cannot
    // be read gives a null image, an empty preview and a disabled save button.
    QImageReader lecteur(QDir(RepPhotosExtraites).filePath(noms_.at(i)));
    const QImage image = lecteur.read();
    Image->setPixmap(QPixmap::fromImage(
        image.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    Bt_Enregistrer->setEnabled(!image.isNull());
}

QString TFen_ExtractPhotos::NomPropose() const {
    // Without a selection the row is -1 and counts as 0, which proposes the "Extract1" name.
    return vistarel::video::NomPropose(FichierVideo, std::max(0, ListView1->currentRow()));
}

// Returns false without a message when nothing is selected; a failed copy shows its reason first.
bool TFen_ExtractPhotos::EnregistrerSous(const QString &nom) {
    const int i = ListView1->currentRow();
    if (i < 0 || i >= noms_.size())
        return false;
    QString erreur;
    // The save dialog has asked before an existing file is replaced.
    if (!vistarel::video::EnregistrerImage(QDir(RepPhotosExtraites).filePath(noms_.at(i)), nom,
                                           true, &erreur)) {
        QMessageBox::warning(this, windowTitle(), erreur);
        return false;
    }
    // Announced only once the copy has succeeded, so the rest of the program hears of a file that
    // exists.
    AnnoncerFichiersModifies({nom});
    return true;
}

void TFen_ExtractPhotos::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    // 0.5625 is 9/16: a preview 640 wide gets a height of 360. Fractions are cut off.
    Image->setFixedHeight(int(std::trunc(Image->width() * 0.5625)));
    // Each resize step restarts the 250 ms delay, so only the last one leads to a new list.
    if (DejaCharge)
        relister_->start();
}

void TFen_ExtractPhotos::closeEvent(QCloseEvent *event) {
    if (stockage_) {
        // normalGeometry() gives the size outside the maximized state, so a window closed while
        // maximized keeps its ordinary size for the next opening.
        stockage_->writePlacement(kSection, {normalGeometry(), isMaximized()});
        stockage_->writeInt(kSection, QStringLiteral("ListView1_Width"), ListView1->width());
    }
    QDialog::closeEvent(event);
}
