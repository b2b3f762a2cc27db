/*
 * Walks the user through a list of photos, cropping and saving them one at a time. Preparer stores
 * the options and entries and loads the first; ChargerEntree decodes a reduced picture for the
 * view and puts the largest frame on it. Enregistrer hands the frame, in full-size pixels, to a
 * worker, whose Termine signal brings FinEnregistrement: it counts the outcome, then loads the
 * next entry or shows the end panel. courant_ says which entry is on screen, and dernier_ carries
 * the result from the worker back to the window.
 */
#include "tools/crop/fen_recadrage_manuel.h"

#include "app/fichiers_modifies.h"
#include "app/journal.h"
#include "app/messages.h"
#include "app/utilitaires.h"
#include "browser/dialogs/fen_aide.h"
#include "browser/dialogs/sujets_aide.h"
#include "platform/form_storage.h"
#include "tools/crop/vue_recadrage.h"
#include "tools/sortie_photo/chargement_photo.h"
#include "tools/sortie_photo/traitement_lot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using namespace vistarel::recadrage;

namespace {
// Serves as the object name and as the key of the stored window placement, so changing the text
// leaves placements already saved unread.
const QString kSection = QStringLiteral("Fen_RacadrageManuel");
// The picture is shown from a reduced decode: enough pixels for a large screen.
constexpr int kTailleAffichage = 1600;
} // namespace

// stockage may be null: the window then opens at its default size and stores no placement on
// closing.
TFen_RacadrageManuel::TFen_RacadrageManuel(QWidget *parent,
                                           vistarel::platform::FormStorage *stockage)
    : QDialog(parent), stockage_(stockage),
      lot_(std::make_unique<vistarel::outils::TTraitementLot>()) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Recadrage manuel"));
    auto *disposition = new QHBoxLayout(this);
    auto *separateur = new QSplitter;
    disposition->addWidget(separateur);

    auto *gauche = new QWidget;
    auto *g = new QVBoxLayout(gauche);
    g->setContentsMargins(0, 0, 0, 0);
    Image = new TVueRecadrage;
    g->addWidget(Image);
    separateur->addWidget(gauche);

    // The end panel is a child of the picture view but sits in no layout, so it floats over the
    // photo and PlacerPanelFin has to centre it by hand.
    Panel_Fin = new QWidget(Image);
    Panel_Fin->setAutoFillBackground(true);
    auto *pf = new QVBoxLayout(Panel_Fin);
    pf->addWidget(new QLabel(QStringLiteral("Toutes les images sélectionnées ont été traitées.")));
    Lb_Bilan = new QLabel;
    Lb_Bilan->setObjectName(QStringLiteral("Lb_Bilan"));
    pf->addWidget(Lb_Bilan);
    auto *terminer = new QPushButton(QStringLiteral("Terminer"));
    pf->addWidget(terminer);
    Panel_Fin->hide();
    connect(terminer, &QPushButton::clicked, this, [this] {
        Panel_Fin->hide();
        close();
    });

    auto *droite = new QWidget;
    auto *d = new QVBoxLayout(droite);
    ListeFichiers = new QListWidget;
    d->addWidget(ListeFichiers, 1);
    d->addWidget(new QLabel(QStringLiteral(" Taille de l'image recadrée : ")));
    auto *formulaire = new QFormLayout;
    // The pointer is taken by reference, so each call fills the member it is given as well as
    // adding the row to the form.
    const auto champ = [&](QLineEdit *&e, const QString &libelle) {
        e = new QLineEdit;
        e->setReadOnly(true);
        e->setToolTip(
            QStringLiteral("Si vous saisissez une valeur valider par la touche <Entrée>."));
        formulaire->addRow(libelle, e);
    };
    champ(EdHaut, QStringLiteral("Haut : "));
    champ(EdGauche, QStringLiteral("Gauche : "));
    champ(EdLargeur, QStringLiteral("Largeur : "));
    champ(EdHauteur, QStringLiteral("Hauteur : "));
    d->addLayout(formulaire);
    LabelTaillePapier = new QLabel(QStringLiteral("Tirages : 0 x 0 cm"));
    LabelTaillePapier->setToolTip(QStringLiteral("Taille maximale du tirage, pour avoir une très "
                                                 "bonne qualité sur une imprimante à 300 points "
                                                 "par pouce."));
    d->addWidget(LabelTaillePapier);
    Bt_MaxFormats = new QPushButton(QStringLiteral("Taille Max possible"));
    Bt_Valider = new QPushButton(QStringLiteral("Enregistrer l'image recadrée"));
    Bt_Valider->setToolTip(QStringLiteral("L'appui sur la barre d'espace ou sur la touche Entrée "
                                          "lance l'enregistrement de l'image recadrée"));
    auto *aide = new QPushButton(QStringLiteral("Aide"));
    aide->setObjectName(QStringLiteral("Bt_Aide"));
    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    // Without default status or keyboard focus, no button here consumes Enter or Space, which
    // keyPressEvent uses to save.
    for (QPushButton *b : {Bt_MaxFormats, Bt_Valider, aide, fermer}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        d->addWidget(b);
    }
    separateur->addWidget(droite);
    separateur->setStretchFactor(0, 1);

    // Clicks are ignored during a save because ChargerEntree would move courant_, from which
    // FinEnregistrement works out the next photo, and would enable Bt_Valider again too early.
    connect(ListeFichiers, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (lot_->EnCours())
            return;
        Panel_Fin->hide();
        ChargerEntree(ListeFichiers->row(item));
    });
    connect(Bt_MaxFormats, &QPushButton::clicked, this, &TFen_RacadrageManuel::CadreMaximum);
    connect(Bt_Valider, &QPushButton::clicked, this, [this] { Enregistrer(); });
    connect(fermer, &QPushButton::clicked, this, &QDialog::close);
    connect(aide, &QPushButton::clicked, this,
            [this] { OuvrirAide(this, vistarel::aide::SujetRecadrageManuel()); });
    // Both connections last as long as the window: the same lot_ serves each save in turn.
    connect(Image, &TVueRecadrage::CadreModifie, this, &TFen_RacadrageManuel::MiseAJourLecture);
    connect(lot_.get(), &vistarel::outils::TTraitementLot::Termine, this,
            &TFen_RacadrageManuel::FinEnregistrement);

    resize(1100, 700);
    if (stockage_)
        if (const auto p = stockage_->readPlacement(kSection))
            setGeometry(p->geometry);
}

// Defined here, where TTraitementLot is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
TFen_RacadrageManuel::~TFen_RacadrageManuel() = default;

void TFen_RacadrageManuel::Preparer(const TOptions &options, std::vector<TEntree> entrees,
                                    const QString &titre) {
    // Options and entries are replaced before anything is loaded, because ChargerEntree and
    // CadreMaximum read them from the members.
    options_ = options;
    entrees_ = std::move(entrees);
    ListeFichiers->clear();
    for (const TEntree &e : entrees_)
        ListeFichiers->addItem(e.source);
    // The view is given the same ratio that CadreMaximum uses, so dragging the frame and resetting
    // it work from one value.
    Image->DefinirRapport(options_.rapport);
    if (!titre.isEmpty())
        setWindowTitle(titre);
    if (!entrees_.empty())
        ChargerEntree(0);
}

// Makes one entry current and shows it. An index outside the list is ignored and leaves the
// current photo in place. The decode runs in the calling thread, hence the wait cursor.
void TFen_RacadrageManuel::ChargerEntree(int index) {
    if (index < 0 || index >= int(entrees_.size()))
        return;
    courant_ = index;
    ListeFichiers->setCurrentRow(index);
    const QString source = entrees_[size_t(index)].source;
    setWindowTitle(QStringLiteral("Recadrage manuel de %1  %2/%3")
                       .arg(QFileInfo(source).fileName())
                       .arg(index + 1)
                       .arg(entrees_.size()));
    vistarel::outils::TPhotoChargee photo;
    QString erreur;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool lu = vistarel::outils::ChargerPhotoRedressee(source, photo, &erreur, [](QSize t) {
        return vistarel::outils::DiviseurPour(t, QSize(kTailleAffichage, kTailleAffichage) / 2);
    });
    // Override cursors stack in Qt, so this one is removed before the outcome is tested, and both
    // paths below leave the cursor as it was.
    QApplication::restoreOverrideCursor();
    if (!lu) {
        // courant_ stays on the unreadable entry with both buttons disabled, so Enregistrer
        // refuses it and the walk pauses here until the user clicks another row.
        Image->Vider(QStringLiteral("Impossible de lire l'image « %1 ».\n%2")
                         .arg(QFileInfo(source).fileName(), erreur));
        Bt_Valider->setEnabled(false);
        Bt_MaxFormats->setEnabled(false);
        MiseAJourLecture();
        return;
    }
    // The view gets the reduced pixels together with the full upright size. The frame is kept in
    // full-size pixels, which is why it can be saved without any scaling.
    Image->DefinirImage(photo.image, photo.tailleRedressee);
    Bt_Valider->setEnabled(true);
    Bt_MaxFormats->setEnabled(true);
    CadreMaximum();
}

// Puts the largest frame of the chosen ratio on the photo. It needs the real size held by the
// view, so ChargerEntree calls it after DefinirImage.
void TFen_RacadrageManuel::CadreMaximum() {
    if (!Image->AUneImage())
        return;
    const QSize t = Image->TailleReelle();
    Image->DefinirCadre(CadreMaxi(t.width(), t.height(), options_.rapport));
}

// Refreshes the readouts from the frame, or empties them when the view holds no picture. The
// failed load in ChargerEntree calls it directly.
void TFen_RacadrageManuel::MiseAJourLecture() {
    if (!Image->AUneImage()) {
        for (QLineEdit *e : {EdHaut, EdGauche, EdLargeur, EdHauteur})
            e->clear();
        LabelTaillePapier->setText(QStringLiteral("Tirages : 0 x 0 cm"));
        return;
    }
    const TCadre &c = Image->Cadre();
    EdGauche->setText(QString::number(Proche(c.L)));
    EdHaut->setText(QString::number(Proche(c.T)));
    EdLargeur->setText(QString::number(Proche(c.R - c.L)));
    EdHauteur->setText(QString::number(Proche(c.B - c.T)));
    const QLocale francais(QLocale::French, QLocale::France);
    // Centimetres per pixel at 300 pixels per inch, 2.54 / 300. A frame 3000 pixels wide reads
    // "25,4", with a decimal comma whatever the system's locale.
    constexpr double kCmParPixel = 0.00846667;
    LabelTaillePapier->setText(
        QStringLiteral("Tirages Max : ") + francais.toString(c.Largeur() * kCmParPixel, 'f', 1) +
        QStringLiteral(" x ") + francais.toString(c.Hauteur() * kCmParPixel, 'f', 1) +
        QStringLiteral(" cm"));
}

// Starts the save and returns at once: true means that the worker was launched, while the outcome
// arrives in dernier_ through FinEnregistrement.
bool TFen_RacadrageManuel::Enregistrer() {
    if (!Bt_Valider->isEnabled() || lot_->EnCours() || courant_ < 0 || !Image->AUneImage())
        return false;
    // Disabled until ChargerEntree shows a readable photo again, so a second key press cannot save
    // the same crop twice.
    Bt_Valider->setEnabled(false);
    setCursor(Qt::WaitCursor);
    // The entry, the rectangle and the options are copied and captured by value, so the worker
    // does not touch the window's members for its input.
    const TEntree entree = entrees_[size_t(courant_)];
    const QRect crop = RectangleSauvegarde(Image->Cadre());
    EcrireLog(QStringLiteral("Recadrage de ") + entree.source);
    const TOptions options = options_;
    // A batch of one item. The worker writes dernier_ and the window reads it once Termine has
    // arrived, so nothing else should use it while lot_->EnCours() is true.
    lot_->Lancer(1, [this, options, entree, crop](int) {
        dernier_ = EnregistrerRecadrage(options, entree.source, entree.LeNouveauNom, crop);
    });
    return true;
}

void TFen_RacadrageManuel::FinEnregistrement() {
    unsetCursor();
    // A photo left as it was or not reached counts as a failure too, since no new crop was written
    // for it.
    if (dernier_.issue == TIssue::Echec || dernier_.issue == TIssue::Ignore ||
        dernier_.issue == TIssue::NonAtteint) {
        ++echecs_;
        QMessageBox::warning(this, windowTitle(), dernier_.message);
    } else {
        ++enregistrees_;
        AnnoncerFichiersModifies({dernier_.sortie});
        // Shown when the user asked to replace files, because the new name is then unexpected.
        // Without that option a numbered name is the normal result.
        if (dernier_.Renomme() && options_.ecraser)
            QMessageBox::information(
                this, windowTitle(),
                QStringLiteral("L'image recadrée a été enregistrée sous « %1 » : "
                               "le fichier du nom prévu n'est pas remplacé.")
                    .arg(QFileInfo(dernier_.sortie).fileName()));
    }
    // Emitted after success and failure alike, before the next photo loads; DernierResultat still
    // describes the save just ended.
    emit Enregistre();
    if (courant_ + 1 < int(entrees_.size())) {
        ChargerEntree(courant_ + 1);
    } else {
        // The text comes before PlacerPanelFin because its length changes the size the panel is
        // centred with.
        Lb_Bilan->setText(Compte(enregistrees_, QStringLiteral("image enregistrée"),
                                 QStringLiteral("images enregistrées")) +
                          QStringLiteral(", ") +
                          Compte(echecs_, QStringLiteral("échec"), QStringLiteral("échecs")) +
                          QLatin1Char('.'));
        PlacerPanelFin();
        Panel_Fin->show();
        Panel_Fin->raise();
    }
}

// The size is adjusted first, since the offsets depend on it. They are relative to Image, the
// panel's parent.
void TFen_RacadrageManuel::PlacerPanelFin() {
    Panel_Fin->adjustSize();
    Panel_Fin->move((Image->width() - Panel_Fin->width()) / 2,
                    (Image->height() - Panel_Fin->height()) / 2);
}

void TFen_RacadrageManuel::keyPressEvent(QKeyEvent *event) {
    // While saving is disabled, these keys go on to QDialog like any other.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space) &&
        Bt_Valider->isEnabled()) {
        Enregistrer();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFen_RacadrageManuel::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    PlacerPanelFin();
}

void TFen_RacadrageManuel::closeEvent(QCloseEvent *event) {
    // A save under way finishes first: its file is either whole or absent.
    lot_->Attendre();
    // normalGeometry gives the size outside the maximised state, so a maximised window does not
    // store the whole screen as its size.
    if (stockage_)
        stockage_->writePlacement(kSection, {normalGeometry(), isMaximized()});
    QDialog::closeEvent(event);
}
