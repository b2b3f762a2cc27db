/*
 * Runs the patchwork dialog: it sizes an empty picture from the settings, has a background batch
 * make the cells, and pastes them one by one. A change of setting goes through CalculerTailles,
 * which replaces image_; DessinerClick then fills cases_ and starts lot_, whose Fin signal pastes
 * a cell and whose Termine signal leads to FinDessin. cases_, cellules_, illisibles_ and raisons_
 * share one index per cell and must keep their size while the batch runs. Closing stops the batch
 * and waits for it before the settings are saved.
 */
#include "tools/patchwork/fen_patchwork.h"

#include "app/choix_fichiers.h"
#include "app/fichiers_modifies.h"
#include "app/messages.h"
#include "platform/form_storage.h"
#include "tools/sortie_photo/traitement_lot.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using namespace vistarel::patchwork;

namespace {
// Serves as the settings section, the placement key and the object name; with another text, the
// settings already stored would no longer be found.
const QString kSection = QStringLiteral("Fen_Patchwork");
}

// The order matters: Construire creates the widgets that RestaurerReglages fills, and as the
// restoring blocks their signals, CalculerTailles must follow to make the first picture from the
// restored values.
TFen_Patchwork::TFen_Patchwork(QWidget *parent, vistarel::platform::FormStorage *stockage)
    : QDialog(parent), stockage_(stockage),
      lot_(std::make_unique<vistarel::outils::TTraitementLot>()) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Création d'un Patchwork"));
    Construire();
    RestaurerReglages();
    CalculerTailles();
    connect(lot_.get(), &vistarel::outils::TTraitementLot::Fin, this, [this](int i) {
        // The worker made the cell; it is pasted here, on the thread that owns the picture.
        QImage &cellule = cellules_[size_t(i)];
        // A null cell has nothing to paste and is left out of both counts.
        if (!cellule.isNull()) {
            QPainter p(&image_);
            p.drawImage(cases_[size_t(i)].PosX, cases_[size_t(i)].PosY, cellule);
            // Frees the cell's pixels once they are in the picture, so that a large grid is not
            // held in memory twice.
            cellule = QImage();
            ++dessinees_;
            // A white cell standing for an unreadable photo counts as drawn but not as read;
            // FinDessin relies on lues_ to decide whether the picture is worth saving.
            if (!illisibles_[size_t(i)])
                ++lues_;
        }
        Progression->setValue(i);
        // Each refresh rescales the whole picture. From 100 cells on, it is done only when i ends
        // in 9 (9, 19, 29 and so on); FinDessin shows whatever came after the last refresh.
        if (cases_.size() < 100 || i % 10 == 9)
            Afficher();
    });
    connect(lot_.get(), &vistarel::outils::TTraitementLot::Termine, this,
            &TFen_Patchwork::FinDessin);
}

// Defined here because the header only declares TTraitementLot, and the unique_ptr needs the
// complete type to destroy it.
TFen_Patchwork::~TFen_Patchwork() = default;

// Starting values are set before the signals are connected at the end; otherwise the first
// setValue would call CalculerTailles while other widgets are still null.
void TFen_Patchwork::Construire() {
    auto *principal = new QHBoxLayout(this);
    auto *panneau = new QVBoxLayout;
    principal->addLayout(panneau);

    auto *taille = new QGroupBox(QStringLiteral("Taille du Patchwork : "));
    auto *ft = new QFormLayout(taille);
    const auto compte = [](const QString &bulle) {
        auto *s = new QSpinBox;
        s->setRange(1, 30);
        s->setValue(10);
        s->setToolTip(bulle);
        return s;
    };
    NbColl = compte(QStringLiteral("Le nombre de colonnes est compris entre 5 et 30."));
    NBLignes = compte(QStringLiteral("Le nombre de lignes est compris entre 5 et 30."));
    CouleurFond = new QPushButton;
    CouleurFond->setFixedSize(60, 22);
    Infos = new QLabel(QStringLiteral("Infos"));
    Infos->setWordWrap(true); // the drawing's account is longer than the panel is wide
    ft->addRow(QStringLiteral("Nombre de colonnes : "), NbColl);
    ft->addRow(QStringLiteral("Nombre de lignes :"), NBLignes);
    ft->addRow(QStringLiteral("Couleur du fond : "), CouleurFond);
    ft->addRow(Infos);
    panneau->addWidget(taille);

    auto *vignettes = new QGroupBox(QStringLiteral("Taille des vignettes (pixels) : "));
    auto *fv = new QFormLayout(vignettes);
    FormatVignettes = new QComboBox;
    // The position in this list is what HauteurVignette receives and what the settings store, so
    // the entries cannot be reordered on their own.
    FormatVignettes->addItems(FormatsVignettes());
    const auto cote = [] {
        auto *s = new QSpinBox;
        s->setRange(50, 1000);
        s->setSingleStep(10);
        s->setValue(50);
        s->setToolTip(
            QStringLiteral("La largeur des vignettes est comprise entre 50 et 400 pixels."));
        return s;
    };
    EdLargeurVignette = cote();
    EdHauteurVignettes = cote();
    Gouttiere = new QSpinBox;
    Gouttiere->setRange(0, 100);
    Gouttiere->setToolTip(QStringLiteral("Espace entre les photos en pixels"));
    RetailleImage2Vignette =
        new QCheckBox(QStringLiteral("Retailler l'image pour l'adapter à la vignette"));
    fv->addRow(QStringLiteral("Format vignettes : "), FormatVignettes);
    fv->addRow(QStringLiteral("Largeur vignettes : "), EdLargeurVignette);
    fv->addRow(QStringLiteral("Hauteur vignettes : "), EdHauteurVignettes);
    fv->addRow(QStringLiteral("Gouttière :"), Gouttiere);
    fv->addRow(RetailleImage2Vignette);
    panneau->addWidget(vignettes);
    // groupes_ lists what DessinerClick disables during a drawing and FinDessin enables again.
    groupes_ = {taille, vignettes};

    GroupeFichiers = new QGroupBox(QStringLiteral("Fichiers des vignettes : "));
    auto *ff = new QVBoxLayout(GroupeFichiers);
    LesPhotos = new QListWidget;
    ff->addWidget(LesPhotos);
    SuivreOrdreSaisie = new QCheckBox(QStringLiteral("Suivre l'Ordre de Saisie"));
    SuivreOrdreSaisie->setToolTip(QStringLiteral("Si coché, les photos sont insérées dans l'ordre "
                                                 "de saisie sinon elles sont prises aléatoirement "
                                                 "dans la liste."));
    ff->addWidget(SuivreOrdreSaisie);
    Bt_Dessiner = new QPushButton(QStringLiteral("Dessiner le Patchwork"));
    ff->addWidget(Bt_Dessiner);
    Bt_Arreter = new QPushButton(QStringLiteral("Arrêter"));
    Bt_Arreter->hide();
    ff->addWidget(Bt_Arreter);
    auto *sauvegarde = new QWidget;
    auto *fs = new QHBoxLayout(sauvegarde);
    fs->setContentsMargins(0, 0, 0, 0);
    Bt_Copier = new QPushButton(QStringLiteral("Copier l'image"));
    Bt_Copier->setToolTip(QStringLiteral("Copie l'image dans le Presse-Papier"));
    Bt_Enregistrer = new QPushButton(QStringLiteral("Enregistrer le Patchwork"));
    Bt_Enregistrer->setToolTip(QStringLiteral("Enregistre l'image en JPG "));
    fs->addWidget(Bt_Copier);
    fs->addWidget(Bt_Enregistrer);
    ff->addWidget(sauvegarde);
    // Only the row of save buttons is added from this group: disabling GroupeFichiers itself would
    // also disable Bt_Arreter, which must stay clickable during the drawing.
    groupes_ << sauvegarde;
    panneau->addWidget(GroupeFichiers, 1);
    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    panneau->addWidget(fermer);

    auto *droite = new QVBoxLayout;
    Image = new QLabel;
    Image->setAlignment(Qt::AlignCenter);
    Image->setMinimumSize(400, 300);
    // With its size hint ignored, the label takes the room the layout gives it. Otherwise each new
    // pixmap could change the label's wanted size, and so the layout around it.
    Image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    droite->addWidget(Image, 1);
    Progression = new QProgressBar;
    Progression->hide();
    droite->addWidget(Progression);
    principal->addLayout(droite, 1);

    for (QSpinBox *s : {NbColl, NBLignes, EdLargeurVignette, EdHauteurVignettes, Gouttiere})
        connect(s, &QSpinBox::valueChanged, this, [this] { CalculerTailles(); });
    connect(FormatVignettes, &QComboBox::currentIndexChanged, this, [this] { CalculerTailles(); });
    connect(CouleurFond, &QPushButton::clicked, this, &TFen_Patchwork::ChoisirCouleur);
    connect(Bt_Dessiner, &QPushButton::clicked, this, [this] { DessinerClick(); });
    // Asks the batch to stop; the panel is put back in order by FinDessin when Termine arrives.
    connect(Bt_Arreter, &QPushButton::clicked, this, [this] { lot_->Interrompre(); });
    connect(Bt_Copier, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setImage(image_); });
    connect(Bt_Enregistrer, &QPushButton::clicked, this, [this] {
        const QString nom = ChoisirNomEnregistrement(
            this, QStringLiteral("Enregistrer l'image du Patchwork"), QString(),
            QStringLiteral("Images JPEG (*.jpg *.jpeg);;Tous les fichiers (*)"));
        if (!nom.isEmpty())
            EnregistrerSous(nom);
    });
    connect(fermer, &QPushButton::clicked, this, &QDialog::close);
    resize(1100, 720);
}

// Gives one path per line, the form that setListePhotos takes back.
QString TFen_Patchwork::ListePhotos() const {
    QStringList lignes;
    for (int i = 0; i < LesPhotos->count(); ++i)
        lignes << LesPhotos->item(i)->text();
    return lignes.join(QLatin1Char('\n'));
}

// Replaces the whole list. Empty lines are skipped and the spaces around a path removed. The
// closing CalculerTailles also wipes a finished picture, since it no longer matches the list, and
// enables the drawing button if there are photos.
void TFen_Patchwork::setListePhotos(const QString &texte) {
    LesPhotos->clear();
    for (const QString &l : texte.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        LesPhotos->addItem(l.trimmed());
    GroupeFichiers->setTitle(QStringLiteral("Fichiers vignettes : (%1)").arg(LesPhotos->count()));
    CalculerTailles();
}

// Each successful call starts from a blank picture and hides the copy and save buttons, so a
// finished drawing is lost as soon as a size, the format or the background changes.
bool TFen_Patchwork::CalculerTailles() {
    // During a drawing the cells are pasted into image_ at positions computed for its present
    // size, so it must not be replaced.
    if (lot_->EnCours())
        return false;
    const int w = EdLargeurVignette->value();
    const bool perso = FormatVignettes->currentIndex() == kFormatPersonnalise;
    // The height can be typed only in the custom format; in the others it follows from the width.
    EdHauteurVignettes->setEnabled(perso);
    const int h = HauteurVignette(FormatVignettes->currentIndex(), w, EdHauteurVignettes->value());
    {
        // Without the blocker, writing the computed height would emit valueChanged and enter this
        // method again.
        const QSignalBlocker b(EdHauteurVignettes);
        EdHauteurVignettes->setValue(h);
    }
    vignette_ = QSize(w, std::max(1, h));
    const QSize t =
        TaillePatchwork(NbColl->value(), NBLignes->value(), vignette_, Gouttiere->value());
    Progression->hide();
    Bt_Copier->hide();
    Bt_Enregistrer->hide();
    // The limits are tested first, so an oversized picture is never allocated. A null QImage means
    // that the allocation failed, and it is handled in the same way.
    if (TropGrand(t) || (image_ = QImage(t, QImage::Format_RGB32)).isNull()) {
        image_ = QImage();
        QMessageBox::warning(this, windowTitle(), kMessageTropGrand);
        // Both blockers last until the return, so resetting the counts does not call this method
        // through the signals; the one call below does the work with both counts already at 10.
        const QSignalBlocker b1(NbColl);
        const QSignalBlocker b2(NBLignes);
        NbColl->setValue(10);
        NBLignes->setValue(10);
        CalculerTailles();
        // False even though the sizes were recomputed: DessinerClick must not go on to draw a 10
        // by 10 grid when another was asked for.
        return false;
    }
    // A new QImage holds undefined pixels, so it is filled before anything is shown.
    image_.fill(fond_);
    CouleurFond->setStyleSheet(QStringLiteral("background: %1").arg(fond_.name()));
    Infos->setText(
        QStringLiteral("Image Patchwork = %1 x %2 pixels.").arg(t.width()).arg(t.height()));
    Bt_Dessiner->setEnabled(LesPhotos->count() > 0);
    Afficher();
    return true;
}

// Sizes the picture anew even when no setting changed, which clears the previous drawing and hides
// its save buttons before the new one starts.
bool TFen_Patchwork::DessinerClick() {
    if (lot_->EnCours() || !CalculerTailles())
        return false;
    QStringList photos;
    for (int i = 0; i < LesPhotos->count(); ++i)
        photos << LesPhotos->item(i)->text();
    if (std::any_of(photos.cbegin(), photos.cend(), [](const QString &p) { return !EstJpeg(p); })) {
        QMessageBox question(QMessageBox::NoIcon, QStringLiteral("Création d'un Patchwork"),
                             QStringLiteral("Les Photos sélectionnées :"),
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setInformativeText(QStringLiteral("Certaines photos ne sont pas des JPEG : elles "
                                                   "seront remplacées par un rectangle blanc.\n"
                                                   "Voulez-vous les supprimer ?"));
        // Answering No keeps these files in the list, and Vignette makes a white cell for each
        // place they get. Answering Yes removes them from the visible list too, not just from this
        // drawing.
        if (question.exec() == QMessageBox::Yes) {
            photos.removeIf([](const QString &p) { return !EstJpeg(p); });
            setListePhotos(photos.join(QLatin1Char('\n')));
        }
    }
    GroupeFichiers->setTitle(QStringLiteral("Fichiers vignettes : (%1)").arg(photos.size()));
    // Happens with an empty list, or when the user has just removed the last files because none
    // was a JPEG.
    if (photos.isEmpty())
        return false;
    // bounded(n) gives 0 to n - 1, a valid index in the list. Each cell is drawn independently, so
    // in random order a photo may appear several times and another not at all.
    cases_ = Placer(NbColl->value(), NBLignes->value(), vignette_, Gouttiere->value(), photos,
                    SuivreOrdreSaisie->isChecked(),
                    [](int n) { return int(QRandomGenerator::global()->bounded(n)); });
    // Sized before the start so that the worker only writes to existing elements. illisibles_
    // holds chars because vector<bool> packs neighbours into shared storage, where writing one
    // cell while this thread reads another would be a data race.
    cellules_.assign(cases_.size(), QImage());
    illisibles_.assign(cases_.size(), 0);
    raisons_.assign(cases_.size(), QString());
    illisiblesNommes_.clear();
    dessinees_ = 0;
    lues_ = 0;
    for (QWidget *g : groupes_)
        g->setEnabled(false);
    Bt_Dessiner->setEnabled(false);
    Bt_Arreter->show();
    // The bar is given the index of a cell, not a count, so 100 cells make a range of 0 to 99.
    Progression->setRange(0, int(cases_.size()) - 1);
    Progression->setValue(0);
    Progression->show();
    image_.fill(fond_);
    // The worker gets copies of the placements and options, so it reads no widget, and a change
    // made in the window meanwhile does not reach the drawing under way.
    const auto cases = cases_;
    const QSize v = vignette_;
    const bool retailler = RetailleImage2Vignette->isChecked();
    const QColor fond = fond_;
    // Through this pointer the worker writes the image, the flag and the reason of cell i, which
    // the Fin slot and FinDessin read afterwards. The dialog must therefore live until the batch
    // has ended.
    lot_->Lancer(int(cases.size()), [this, cases, v, retailler, fond](int i) {
        bool lue = false;
        cellules_[size_t(i)] =
            Vignette(cases[size_t(i)].Fichier, v, retailler, fond, &lue, &raisons_[size_t(i)]);
        illisibles_[size_t(i)] = !lue;
    });
    return true;
}

// Ends both a completed drawing and an interrupted one; arret tells them apart. It restores the
// controls first, then builds the account from the per-cell arrays.
void TFen_Patchwork::FinDessin(bool arret) {
    for (QWidget *g : groupes_)
        g->setEnabled(true);
    Bt_Arreter->hide();
    Bt_Dessiner->setEnabled(LesPhotos->count() > 0);
    Progression->hide();
    Afficher();
    // Each file whose cells stayed white, once, with why; and whether any cell shows a photo.
    QSet<QString> vus;
    const bool unePhoto = lues_ > 0;
    // Cells that an interruption left undone still have a zero flag and are passed over. An
    // unreadable file placed in three cells gives one line, with the reason found at its first
    // cell.
    for (size_t i = 0; i < cases_.size(); ++i) {
        if (!illisibles_[i] || raisons_[i].isEmpty() || vus.contains(cases_[i].Fichier))
            continue;
        vus.insert(cases_[i].Fichier);
        illisiblesNommes_ << QStringLiteral("%1 : %2").arg(
            QDir::toNativeSeparators(cases_[i].Fichier), raisons_[i]);
    }
    // An interrupted picture, or one made of white cells alone, is shown but cannot be copied or
    // saved.
    if (!arret && unePhoto) {
        Bt_Copier->show();
        Bt_Enregistrer->show();
    }
    // What the drawing did, under the picture's size.
    QString bilan =
        arret ? QStringLiteral("Dessin interrompu : %1 sur %2.")
                    .arg(Compte(dessinees_, QStringLiteral("case dessinée"),
                                QStringLiteral("cases dessinées")))
                    .arg(cases_.size())
              : QStringLiteral("Patchwork dessiné : %1.")
                    .arg(Compte(dessinees_, QStringLiteral("case"), QStringLiteral("cases")));
    if (!illisiblesNommes_.isEmpty())
        bilan += QLatin1Char('\n') +
                 Compte(illisiblesNommes_.size(), QStringLiteral("photo illisible remplacée"),
                        QStringLiteral("photos illisibles remplacées")) +
                 QStringLiteral(" par un rectangle blanc.");
    Infos->setText(QStringLiteral("Image Patchwork = %1 x %2 pixels.\n")
                       .arg(image_.width())
                       .arg(image_.height()) +
                   bilan);
    // The files that could not be read are named with their reason, as every tool does.
    if (!illisiblesNommes_.isEmpty()) {
        // When no photo could be read, the message explains why saving is not offered; the counts
        // remain in Infos.
        QString texte = unePhoto ? bilan
                                 : QStringLiteral("Aucune photo n'a pu être lue : le patchwork ne "
                                                  "montre que des rectangles blancs et ne peut "
                                                  "pas être enregistré.");
        QString details = QStringLiteral("Ces fichiers n'ont pas pu être lus :\n") +
                          illisiblesNommes_.join(QLatin1Char('\n'));
        // Up to five files are named in the message itself; from six on, the list goes into the
        // separate details so that the message stays short.
        if (illisiblesNommes_.size() <= 5) {
            texte += QStringLiteral("\n\n") + details;
            details.clear();
        }
        AfficherBilan(this, windowTitle(), texte, details, true);
    }
    // Emitted at the end, when the buttons, Infos and Illisibles() already hold the result.
    emit DessinTermine();
}

QString TFen_Patchwork::EnregistrerSous(const QString &nom) {
    QString erreur;
    // The save dialog asked before a file was to be replaced.
    const QString ecrit = Enregistrer(image_, nom, true, &erreur);
    // After a failure the list passed is empty, as no file was written.
    AnnoncerFichiersModifies(ecrit.isEmpty() ? QStringList() : QStringList{ecrit});
    // An empty result is a failure, explained by erreur. Typing "x" and getting "x.jpg" passes
    // silently, since only the extension was added; any other difference means that the name was
    // taken, and the user is told the one used.
    if (ecrit.isEmpty())
        QMessageBox::warning(this, windowTitle(), erreur);
    else if (ecrit != nom && ecrit != nom + QStringLiteral(".jpg"))
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Le patchwork a été enregistré sous « %1 », le "
                                                "nom prévu étant déjà pris.")
                                     .arg(QFileInfo(ecrit).fileName()));
    return ecrit;
}

bool TFen_Patchwork::EnCours() const {
    return lot_->EnCours();
}

// Scales a copy to the label, with the fast method because this runs repeatedly during a drawing
// and a resize. image_ keeps its full size for copying and saving.
void TFen_Patchwork::Afficher() {
    if (image_.isNull()) {
        Image->clear();
        return;
    }
    Image->setPixmap(QPixmap::fromImage(
        image_.scaled(Image->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
}

void TFen_Patchwork::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    Afficher();
}

void TFen_Patchwork::ChoisirCouleur() {
    const QColor c = QColorDialog::getColor(fond_, this);
    // The colour is invalid when the dialog was cancelled.
    if (!c.isValid())
        return;
    fond_ = c;
    CalculerTailles();
}

void TFen_Patchwork::closeEvent(QCloseEvent *event) {
    // The worker writes into members of this window, which may be deleted once closed. Stopping
    // only asks, so the wait must follow before the closing goes on.
    lot_->Interrompre();
    lot_->Attendre();
    EnregistrerReglages();
    QDialog::closeEvent(event);
}

// Without storage the values set by Construire and the black background remain.
void TFen_Patchwork::RestaurerReglages() {
    if (!stockage_)
        return;
    auto s = stockage_->window(kSection);
    if (const auto p = s.storage().readPlacement(kSection))
        setGeometry(p->geometry);
    // With the signals on, each value would trigger CalculerTailles on a half-restored mix of old
    // and new sizes, possibly with the warning about a picture too large.
    const QSignalBlocker b1(NbColl), b2(NBLignes), b3(FormatVignettes), b4(EdLargeurVignette),
        b5(EdHauteurVignettes), b6(Gouttiere);
    // A stored number outside a spin box's range is brought to the nearest limit by setValue.
    NbColl->setValue(s.readInt(QStringLiteral("NbColl_Value"), 10));
    NBLignes->setValue(s.readInt(QStringLiteral("NBLignes_Value"), 10));
    // Keeps the index within the eight formats: a stored 12 becomes 7, the custom one.
    FormatVignettes->setCurrentIndex(
        std::clamp(s.readInt(QStringLiteral("FormatVignettes_ItemIndex"), 0), 0, 7));
    EdLargeurVignette->setValue(s.readInt(QStringLiteral("EdLargeurVignette_Value"), 50));
    EdHauteurVignettes->setValue(s.readInt(QStringLiteral("EdHauteurVignettes_Value"), 50));
    // Stored as the Windows program stores colours: red in the low byte.
    const int couleur = s.readInt(QStringLiteral("CouleurFond_Color"), 0);
    // For example, 255 gives pure red and 32768 (128 times 256) gives a green of 128.
    fond_ = QColor(couleur & 0xFF, (couleur >> 8) & 0xFF, (couleur >> 16) & 0xFF);
    SuivreOrdreSaisie->setChecked(s.readBool(QStringLiteral("SuivreOrdreSaisie_Checked"), false));
    Gouttiere->setValue(s.readInt(QStringLiteral("Gouttiere_Value"), 0));
    RetailleImage2Vignette->setChecked(
        s.readBool(QStringLiteral("RetailleImage2Vignette_Checked"), false));
}

void TFen_Patchwork::EnregistrerReglages() {
    if (!stockage_)
        return;
    auto s = stockage_->window(kSection);
    // The normal geometry is the size outside the maximized state, so a maximized window does not
    // store the screen's size as its own.
    s.storage().writePlacement(kSection, {normalGeometry(), isMaximized()});
    s.writeInt(QStringLiteral("NbColl_Value"), NbColl->value());
    s.writeInt(QStringLiteral("NBLignes_Value"), NBLignes->value());
    s.writeInt(QStringLiteral("FormatVignettes_ItemIndex"), FormatVignettes->currentIndex());
    s.writeInt(QStringLiteral("EdLargeurVignette_Value"), EdLargeurVignette->value());
    s.writeInt(QStringLiteral("EdHauteurVignettes_Value"), EdHauteurVignettes->value());
    // Packs the colour in the layout that RestaurerReglages unpacks; the two must change together.
    s.writeInt(QStringLiteral("CouleurFond_Color"),
               fond_.red() | (fond_.green() << 8) | (fond_.blue() << 16));
    s.writeBool(QStringLiteral("SuivreOrdreSaisie_Checked"), SuivreOrdreSaisie->isChecked());
    s.writeInt(QStringLiteral("Gouttiere_Value"), Gouttiere->value());
    s.writeBool(QStringLiteral("RetailleImage2Vignette_Checked"),
                RetailleImage2Vignette->isChecked());
}
