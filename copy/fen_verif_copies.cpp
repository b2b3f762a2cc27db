/*
 * Checks the listed photos against a folder of copies on the window's own thread, a small batch
 * per tick of a zero-interval timer, so that clicks and repaints are handled between batches.
 * Verifier builds the job and starts the timer, Etape advances the job and lists new misses, and
 * Terminer drops the job and tells the outcome. The job pointer doubles as the running state,
 * while interrompre_ is only a request that the next tick honours. The folder and the masks are
 * read from storage when the window is built and written back when it is destroyed.
 */
#include "copy/fen_verif_copies.h"

#include "copy/champ_dossier.h"
#include "platform/form_storage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

using vistarel::copie::TEtatCopie;

namespace {
const QString kSection = QStringLiteral("Fen_VerifCopies");
// The copy window's section: the root name it gives "<Nom>".
const QString kSectionCopie = QStringLiteral("Fen_Enregistrement");
// Handed to Avancer at each tick. A stop request is read only between ticks, so a larger batch
// makes the stop button slower to answer.
constexpr int kPhotosParEtape = 20;
} // namespace

// Both arguments are moved into members, so the body must read ListePhotos and contexte_, never
// the emptied parameters.
TFen_VerifCopies::TFen_VerifCopies(vistarel::copie::TContexteCopie contexte, QStringList photos,
                                   QWidget *parent)
    : QDialog(parent), ListePhotos(std::move(photos)), contexte_(std::move(contexte)) {
    setObjectName(QStringLiteral("Fen_VerifCopies"));
    setWindowTitle(QStringLiteral("Vérification de copie"));
    auto *colonne = new QVBoxLayout(this);
    lb_NbPhotoAVerifier =
        new QLabel(QStringLiteral("Il y a %1 photos à vérifier.").arg(ListePhotos.size()), this);
    lb_NbPhotoAVerifier->setObjectName(QStringLiteral("lb_NbPhotoAVerifier"));
    colonne->addWidget(lb_NbPhotoAVerifier);
    auto *avertissement = new QLabel(
        QStringLiteral("Attention : ce type de contrôle ne peut s'appliquer qu'aux renommages "
                       "faisant intervenir Date et Heure comme informations Exif de la photo."),
        this);
    avertissement->setWordWrap(true);
    colonne->addWidget(avertissement);
    auto *grille = new QGridLayout;
    Rb_CopieAvancee = new QRadioButton(QStringLiteral("Copie avancée"), this);
    Rb_CopieAvancee->setObjectName(QStringLiteral("Rb_CopieAvancee"));
    Rb_CopieSimple = new QRadioButton(QStringLiteral("Copie simple"), this);
    Rb_CopieSimple->setObjectName(QStringLiteral("Rb_CopieSimple"));
    Rb_CopieAvancee->setChecked(true);
    grille->addWidget(Rb_CopieAvancee, 0, 0);
    grille->addWidget(Rb_CopieSimple, 0, 1);
    Lb_FormatNom = new QLabel(QStringLiteral("Formatage du nom : "), this);
    MasqueRenommage = new QComboBox(this);
    MasqueRenommage->setObjectName(QStringLiteral("MasqueRenommage"));
    MasqueRenommage->setEditable(true);
    MasqueRenommage->addItems({QStringLiteral("Photo <d>"), QStringLiteral("Photo <d> <t>"),
                               QStringLiteral("Photo_<d>_<t>_<dd>"),
                               QStringLiteral("Photo_<Idx> <d>")});
    MasqueRenommage->setCurrentText(QStringLiteral("Photo <d> <t>"));
    grille->addWidget(Lb_FormatNom, 1, 0);
    grille->addWidget(MasqueRenommage, 1, 1);
    grille->addWidget(new QLabel(QStringLiteral("Répertoire des photos copiées :"), this), 2, 0);
    EdRacine = new TChampDossier(QStringLiteral("Répertoire des photos copiées"), this);
    EdRacine->setObjectName(QStringLiteral("EdRacine"));
    grille->addWidget(EdRacine, 2, 1);
    colonne->addLayout(grille);
    auto *boutons = new QHBoxLayout;
    Bt_Verifier = new QPushButton(QStringLiteral("Lancer la vérification"), this);
    Bt_Verifier->setObjectName(QStringLiteral("Bt_Verifier"));
    Bt_Interrompre = new QPushButton(QStringLiteral("Interrompre la vérification"), this);
    Bt_Interrompre->setObjectName(QStringLiteral("Bt_Interrompre"));
    Bt_Interrompre->hide();
    boutons->addWidget(Bt_Verifier);
    boutons->addWidget(Bt_Interrompre);
    boutons->addStretch();
    colonne->addLayout(boutons);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    // The top is the count less one, since Etape shows Faits() - 1: five photos give 0 to 4, and
    // the fifth fills the bar. It is at least 1 because Qt draws a bar with a 0 to 0 range as a
    // busy indicator.
    Gauge1->setRange(0, std::max<int>(1, int(ListePhotos.size()) - 1));
    Gauge1->setValue(0);
    colonne->addWidget(Gauge1);
    Label3 = new QLabel(QStringLiteral("Photos non retrouvées : "), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    colonne->addWidget(Label3);
    PhotosAbsentes = new QListWidget(this);
    PhotosAbsentes->setObjectName(QStringLiteral("PhotosAbsentes"));
    colonne->addWidget(PhotosAbsentes, 1);
    Bt_Fermer = new QPushButton(QStringLiteral("Fermer"), this);
    Bt_Fermer->setObjectName(QStringLiteral("Bt_Fermer"));
    auto *bas = new QHBoxLayout;
    bas->addStretch();
    bas->addWidget(Bt_Fermer);
    colonne->addLayout(bas);
    resize(640, 480);

    etapes_ = new QTimer(this);
    // With a zero interval the timer fires whenever the event loop has dealt with its waiting
    // events, which keeps the window alive during a run.
    etapes_->setInterval(0);
    connect(etapes_, &QTimer::timeout, this, &TFen_VerifCopies::Etape);
    // One connection serves both buttons: radio buttons of the same parent exclude each other, so
    // checking the simple copy unchecks this one and hides the mask.
    connect(Rb_CopieAvancee, &QRadioButton::toggled, this, [this](bool avancee) {
        Lb_FormatNom->setVisible(avancee);
        MasqueRenommage->setVisible(avancee);
    });
    connect(Bt_Verifier, &QPushButton::clicked, this, &TFen_VerifCopies::Verifier);
    // The click only leaves a request; the job is dropped by Etape, never from here.
    connect(Bt_Interrompre, &QPushButton::clicked, this, [this] { interrompre_ = true; });
    connect(Bt_Fermer, &QPushButton::clicked, this, [this] {
        // accept() merely hides the dialog. If the object lives on, the next tick sees the flag
        // and ends the run without putting the question.
        interrompre_ = true;
        accept();
    });
    // Closing the box with Escape counts as No, which leaves GarderNonCopiees false.
    DemanderGarder = [this] {
        QMessageBox m(QMessageBox::Warning, QStringLiteral("Vistarel"),
                      QStringLiteral("Vérification de copie"), QMessageBox::Yes | QMessageBox::No,
                      this);
        m.setInformativeText(QStringLiteral("Certaines photos n'ont pas été copiées. Voulez-vous "
                                            "ne garder sélectionnées que les photos non "
                                            "copiées ?"));
        return m.exec() == QMessageBox::Yes;
    };

    // Storage is optional; without it the built-in masks and an empty folder stay.
    if (auto *s = contexte_.Stockage) {
        EdRacine->setText(s->readString(kSection, QStringLiteral("EdRacine_Text")));
        // The destructor saves the whole list, built-in masks included, so known ones must be
        // skipped or they would double at each opening. With the four built-in masks and one of
        // the user's, five are saved and only the fifth is added here.
        for (const QString &m :
             s->readStringList(kSection, QStringLiteral("MasqueRenommage_Items")))
            if (!m.isEmpty() && MasqueRenommage->findText(m) < 0)
                MasqueRenommage->addItem(m);
        // The text already shown serves as the default, so a first use keeps "Photo <d> <t>".
        MasqueRenommage->setCurrentText(s->readString(
            kSection, QStringLiteral("MasqueRenommage_Text"), MasqueRenommage->currentText()));
    }
}

// The widgets can still be read here, as Qt deletes the children after this body. Automatic
// flushing is held back so that the three values go out in one flush, then put back as it was
// found. The storage must therefore outlive the window.
TFen_VerifCopies::~TFen_VerifCopies() {
    if (auto *s = contexte_.Stockage) {
        const bool automatique = s->autoFlush();
        s->setAutoFlush(false);
        s->writeString(kSection, QStringLiteral("EdRacine_Text"), EdRacine->text());
        s->writeString(kSection, QStringLiteral("MasqueRenommage_Text"),
                       MasqueRenommage->currentText());
        QStringList masques;
        for (int i = 0; i < MasqueRenommage->count(); ++i)
            masques << MasqueRenommage->itemText(i);
        s->writeStringList(kSection, QStringLiteral("MasqueRenommage_Items"), masques);
        s->flush();
        s->setAutoFlush(automatique);
    }
}

// Each missing photo once. The list is partial after an interrupted run and is emptied when a new
// run starts.
QStringList TFen_VerifCopies::PhotosNonRetrouvees() const {
    return absentes_;
}

void TFen_VerifCopies::Verifier() {
    if (verification_)
        return;
    vistarel::copie::TOptionsVerification options;
    options.ListePhotos = ListePhotos;
    options.Dossier = EdRacine->text();
    options.CopieAvancee = Rb_CopieAvancee->isChecked();
    options.Masque = MasqueRenommage->currentText().trimmed();
    if (contexte_.Stockage)
        options.Racine = contexte_.Stockage->readString(
            kSectionCopie, QStringLiteral("EdRacine_Text"), options.Racine);
    auto verification = std::make_unique<vistarel::copie::TVerificationCopies>(options);
    // The job stays local until it is accepted: stored earlier, a refused one would make EnCours()
    // true with no timer to end it. Nothing has been cleared yet either, so a refusal leaves the
    // previous results on show.
    const QString refus = verification->Refus();
    if (!refus.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Vistarel"), refus);
        return;
    }
    // A mask joins the list, and thus the saved ones, only after the job has accepted it.
    if (options.CopieAvancee && MasqueRenommage->findText(options.Masque) < 0)
        MasqueRenommage->addItem(options.Masque);
    verification_ = std::move(verification);
    Bt_Verifier->setEnabled(false);
    Bt_Interrompre->show();
    interrompre_ = false;
    GarderNonCopiees = false;
    absentes_.clear();
    PhotosAbsentes->clear();
    Label3->setText(QStringLiteral("Photos non retrouvées : "));
    etapes_->start();
}

void TFen_VerifCopies::Etape() {
    if (!verification_) {
        etapes_->stop();
        return;
    }
    // Tested before the batch, so that no further photo is looked at once a stop was asked.
    if (interrompre_) {
        Terminer();
        return;
    }
    // Only the results added by this batch are read: with 20 before and 40 after, rows 20 to 39.
    // This relies on Avancer appending without touching earlier rows.
    const qsizetype avant = verification_->Resultats().size();
    const bool fini = verification_->Avancer(kPhotosParEtape);
    const auto &resultats = verification_->Resultats();
    for (qsizetype i = avant; i < resultats.size(); ++i) {
        const auto &v = resultats.at(i);
        // Every state but Trouvee counts as missing, and a photo marked twice is listed once.
        if (v.Etat == TEtatCopie::Trouvee || absentes_.contains(v.Photo))
            continue;
        absentes_ << v.Photo;
        auto *element = new QListWidgetItem(v.Photo, PhotosAbsentes);
        element->setToolTip(vistarel::copie::TexteEtatCopie(v.Etat) + QStringLiteral(" : ") +
                            v.Attendu);
        Label3->setText(QStringLiteral("Photos non retrouvées = %1").arg(absentes_.size()));
    }
    Gauge1->setValue(std::max(0, verification_->Faits() - 1));
    if (fini)
        Terminer();
}

void TFen_VerifCopies::Terminer() {
    // Stopped first, because the question below can run an event loop of its own in which ticks
    // would go on.
    etapes_->stop();
    // Must be worked out before the reset, as it asks the job whether it had finished.
    const bool interrompu = interrompre_ && !verification_->Fini();
    verification_.reset();
    Bt_Verifier->setEnabled(true);
    Bt_Interrompre->hide();
    if (absentes_.isEmpty()) {
        // This line of text goes into the view only, so PhotosNonRetrouvees() stays empty.
        PhotosAbsentes->addItem(
            interrompu ? QStringLiteral("Procédure de contrôle interrompue par l'utilisateur.")
                       : QStringLiteral("Toutes les photos sélectionnées ont bien été "
                                        "retrouvées."));
    } else if (!interrompu && DemanderGarder) {
        // Not asked after a stop: the photos not yet looked at are missing from the list, and
        // keeping only the listed ones would lose them.
        GarderNonCopiees = DemanderGarder();
    }
    // Emitted last, when the answer is stored and EnCours() is already false, so a receiver can
    // read both.
    emit VerificationTerminee();
}
