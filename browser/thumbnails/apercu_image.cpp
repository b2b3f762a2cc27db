/*
 * Shows one photo or video as a cell with its picture, name, badges and context menu, and hands
 * the user's gestures to its owner through callbacks. A path enters by setFichierImage or
 * setFichierImageCharge; ChangerFichier empties the cell, then takes a TApercuCharge given ready,
 * loaded on the thread pool or loaded at once, and AppliquerCharge copies it into the fields.
 * generation_ grows whenever the cell is emptied, so a late load for an earlier file is dropped.
 * The owner decides the mark; after a change of mark or print look, Recolorer must run to show it.
 */
#include "browser/thumbnails/apercu_image.h"

#include "app/utilitaires.h"
#include "browser/main_window/ouverture_outils_photo.h"
#include "browser/marking/source_glisser_fichiers.h"
#include "browser/thumbnails/actions_photo.h"
#include "browser/thumbnails/vue_apercu.h"
#include "platform/file_names.h"

#include <QAction>
#include <QApplication>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

using vistarel::platform::PathInfo;

namespace {

// One cell size, in pixels except policeNom, which is in points. The name gets what the picture
// leaves of the height, hauteurCadre - hauteurApercu: 88 - 60 = 28 in the smallest size.
struct TDimensions {
    int largeurCadre, hauteurApercu, hauteurCadre, policeNom, largeurBouton, hauteurBouton,
        gaucheRaw, gaucheGps, hautBoutons;
};

// Indexed directly by TTailleApercu, without a range check: the rows must keep the order of its
// values, and a new value needs a row. Keep gaucheGps + largeurBouton within largeurCadre: 41 + 20
// = 61 of 62 in the first row.
constexpr TDimensions kDimensions[] = {
    {62, 60, 88, 6, 20, 15, 1, 41, 1},     {82, 80, 112, 7, 25, 18, 1, 56, 1},
    {122, 120, 152, 8, 30, 18, 3, 89, 3},  {162, 160, 192, 8, 30, 18, 3, 129, 3},
    {202, 200, 232, 8, 30, 18, 3, 169, 3}, {232, 230, 262, 10, 30, 18, 3, 199, 3},
};

const QColor kGrisNom(0x70, 0x70, 0x70);
const QColor kFondApercu(0x50, 0x50, 0x50);

// Through the label's own style sheet, so that neither the window's style sheet nor the
// style in use can cover the mark's colours.
void Colorer(QLabel *label, const QColor &fond, const QColor &texte) {
    // The palette gets the colours as well, because setVisuelImpression reads them back from
    // there.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, fond);
    palette.setColor(QPalette::WindowText, texte);
    label->setPalette(palette);
    // name() gives "#rrggbb", so kGrisNom becomes #707070; an alpha value would be lost.
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                             .arg(fond.name(), texte.name()));
}

} // namespace

// The order matters: setExifsMAJPossible uses the menu's actions, and setTailleApercu places the
// labels and badges, so both come after everything is created. The callbacks are tested when they
// are used, so the owner may set them after construction.
TApercuImage::TApercuImage(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ApercuImage"));
    FExifData = std::make_shared<orvex::TExifData>();

    Image = new TVueApercu(this);
    // Presses, moves and double clicks on the picture and on the name thus reach eventFilter
    // before the widgets themselves.
    Image->installEventFilter(this);
    // An empty cell has no menu; ChangerFichier turns it on once a file is shown.
    Image->setContextMenuPolicy(Qt::NoContextMenu);

    _PanelNomFichier = new QLabel(this);
    _PanelNomFichier->setObjectName(QStringLiteral("_PanelNomFichier"));
    _PanelNomFichier->setAlignment(Qt::AlignCenter);
    // One line: a long name is shortened in its middle, where names differ least.
    _PanelNomFichier->setWordWrap(false);
    _PanelNomFichier->setAutoFillBackground(true);
    _PanelNomFichier->setTextFormat(Qt::PlainText);
    _PanelNomFichier->installEventFilter(this);

    // A child of the picture, so that it is drawn over it.
    MarqueurRecherche = new QLabel(Image);
    MarqueurRecherche->setObjectName(QStringLiteral("MarqueurRecherche"));
    MarqueurRecherche->setFixedSize(12, 12);
    MarqueurRecherche->setStyleSheet(QStringLiteral(
        "QLabel { background: #30e030; border: 1px solid #104010; border-radius: 6px; }"));

    Bt_RAW = new QPushButton(QStringLiteral("RAW"), this);
    Bt_RAW->setObjectName(QStringLiteral("Bt_RAW"));
    Bt_RAW->setFocusPolicy(Qt::NoFocus);
    Bt_GPS = new QPushButton(QStringLiteral("GPS"), this);
    Bt_GPS->setObjectName(QStringLiteral("Bt_GPS"));
    Bt_GPS->setFocusPolicy(Qt::NoFocus);
    Bt_GPS->setToolTip(QStringLiteral("Si GPS est barré, il y a des données GPS mais votre PC "
                                      "n'est connecté à Internet."));
    // Badges as small as their captions: no style's button padding may eat the letters.
    for (QPushButton *badge : {Bt_RAW, Bt_GPS})
        badge->setStyleSheet(
            QStringLiteral("QPushButton { padding: 0px; margin: 0px; border: 1px solid #9aa4b1; "
                           "border-radius: 2px; background: #202630; color: #ffffff; }"
                           "QPushButton:hover { border-color: #ffffff; }"));
    connect(Bt_RAW, &QPushButton::clicked, this, [this] {
        if (OnDemandeTraiteRaW)
            OnDemandeTraiteRaW(this, LeFichierRAW());
    });
    connect(Bt_GPS, &QPushButton::clicked, this, [this] {
        if (OnDemandeAfficheGPS)
            OnDemandeAfficheGPS(this, FFichierImage, FLatitude, Flongitude);
    });

    DropFileSource1 = new TSourceGlisserFichiers(this);
    CreerMenu();
    // Qt emits this signal only under CustomContextMenu, hence only while a file is shown. popup()
    // returns at once, so the item states are set before it.
    connect(Image, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        PopupMenu2Popup();
        PopupMenu2->popup(Image->mapToGlobal(position));
    });

    // A sample name for the layout; the first change of file clears it through ViderCadre.
    AfficherNom(QStringLiteral("123456789012345.jpg"));
    Bt_RAW->hide();
    Bt_GPS->hide();
    MarqueurRecherche->show();
    setExifsMAJPossible(false);
    setTailleApercu(ApMoyen);
    Recolorer();
}

// The watcher of a running turn dies with the cell, so its handler cannot restore the cursor;
// without this the whole application would keep the wait cursor.
TApercuImage::~TApercuImage() {
    if (rotationEnCours_)
        QGuiApplication::restoreOverrideCursor();
}

void TApercuImage::CreerMenu() {
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // The object name lets code find an action whatever its French caption.
    const auto element = [this](const char *nom, const QString &legende) {
        QAction *action = PopupMenu2->addAction(legende);
        action->setObjectName(QString::fromLatin1(nom));
        return action;
    };
    Ouvrirlimage2 = element("Ouvrirlimage2", QStringLiteral("&Ouvrir l'image"));
    PopupMenu2->addSeparator();
    Slectionnercefichierettouslessuivantsdurpertoire1 =
        element("Slectionnercefichierettouslessuivantsdurpertoire1",
                QStringLiteral("Sélectionner ce fichier et tous les suivants du répertoire"));
    ExtraireUnepPhotodelaVideo =
        element("ExtraireUnepPhotodelaVideo", QStringLiteral("Extraire une photo de la vidéo"));
    PopupMenu2->addSeparator();
    CopierlesdonnesGPSdelaphoto1 = element("CopierlesdonnesGPSdelaphoto1",
                                           QStringLiteral("Copier les données GPS de la photo"));
    CollerlesdonnesGPSdelaphoto1 = element("CollerlesdonnesGPSdelaphoto1",
                                           QStringLiteral("Coller les données GPS de la photo"));
    SupprimerlesdonnesGPSdelaphoto1 = element(
        "SupprimerlesdonnesGPSdelaphoto1", QStringLiteral("Supprimer les données GPS de la photo"));
    PopupMenu2->addSeparator();
    N1 = element("N1", QStringLiteral("Renommer ce fichier..."));
    Enregistrersous2 = element("Enregistrersous2", QStringLiteral("Enregistrer sous..."));
    Supprimercefichier1 = element("Supprimercefichier1", QStringLiteral("&Supprimer ce fichier"));
    PopupMenu2->addSeparator();
    Rotationde90droite1 =
        element("Rotationde90droite1", QStringLiteral("Rotation de 90° à droite"));
    Rotationde90droite1->setData(90);
    Rotationde90gauche1 =
        element("Rotationde90gauche1", QStringLiteral("Rotation de 90° à &gauche"));
    Rotationde90gauche1->setData(270);
    PopupMenu2->addSeparator();
    Copierlesdonnesdecettephotospourfaireunerechercheavance2 = element(
        "Copierlesdonnesdecettephotospourfaireunerechercheavance2",
        QStringLiteral("&Copier les données de cette photo pour faire une recherche avancée"));

    connect(Ouvrirlimage2, &QAction::triggered, this, [this] {
        if (!FFichierImage.isEmpty() && OnDemandeAffichage)
            OnDemandeAffichage(this, FFichierImage);
    });
    connect(Slectionnercefichierettouslessuivantsdurpertoire1, &QAction::triggered, this, [this] {
        if (OnDemandeSelection)
            OnDemandeSelection(this, FFichierImage);
    });
    connect(Supprimercefichier1, &QAction::triggered, this, [this] {
        if (OnDemandeSupprimer)
            OnDemandeSupprimer(this, FFichierImage);
    });
    // FCestUneVideo is tested again here, because the item's state dates from the last popup and
    // the cell may have changed since.
    connect(ExtraireUnepPhotodelaVideo, &QAction::triggered, this, [this] {
        if (FCestUneVideo && OuvertureOutilsPhoto().ExtrairePhotosVideo)
            OuvertureOutilsPhoto().ExtrairePhotosVideo(this, FFichierImage);
    });
    connect(Copierlesdonnesdecettephotospourfaireunerechercheavance2, &QAction::triggered, this,
            [this] {
                if (OnCopiePourRecherche)
                    OnCopiePourRecherche(this);
            });
    // Last, once the actions it connects exist.
    BrancherActions();
}

// Sets the items from the cell's present state, at the right press and again when the menu is
// asked for. isHidden() tells whether the badge itself was hidden, whereas isVisible() would also
// be false in a window not yet shown.
void TApercuImage::PopupMenu2Popup() {
    const bool gps = !Bt_GPS->isHidden();
    CopierlesdonnesGPSdelaphoto1->setEnabled(gps);
    SupprimerlesdonnesGPSdelaphoto1->setEnabled(gps);
    CollerlesdonnesGPSdelaphoto1->setEnabled(GPSCopieDisponible);
    ExtraireUnepPhotodelaVideo->setEnabled(FCestUneVideo);
    // Lossless turns exist for JPEG photos only.
    const bool tourner = FExifsMAJPossible && !rotationEnCours_ &&
                         vistarel::browser::RotationProposee(FFichierImage);
    Rotationde90droite1->setEnabled(tourner);
    Rotationde90gauche1->setEnabled(tourner);
}

// Gathers the settings into one value on the GUI thread, so that a load on the thread pool works
// from its own copy and reads no member that may change meanwhile.
TOptionsApercu TApercuImage::OptionsChargement() const {
    TOptionsApercu options;
    for (const QString &extension : ExtensionsPhotos)
        options.ExtensionsPhotos.append(extension.trimmed());
    options.ExtensionsRaw = FExtensionRaw;
    options.AfficheQueSiApercu = FAfficheQueSiApercu;
    options.ApercuVideo = FApercuVideo;
    options.UtiliserPIV = FUtiliserPIV;
    options.IconeSansExif = BmpIconeSansExif;
    options.IconeFilm = BmpIconeFilm;
    options.IconeEndommagee = BmpIconeEndommagee;
    // A missing icon is replaced by a plain coloured picture, so the loader never receives a null
    // one.
    if (options.IconeFilm.isNull()) {
        options.IconeFilm = QImage(158, 150, QImage::Format_ARGB32_Premultiplied);
        options.IconeFilm.fill(QColor(0x1b, 0x1b, 0x1f));
    }
    if (options.IconeSansExif.isNull()) {
        options.IconeSansExif = QImage(160, 120, QImage::Format_ARGB32_Premultiplied);
        options.IconeSansExif.fill(QColor(0x30, 0x30, 0x30));
    }
    if (options.IconeEndommagee.isNull()) {
        options.IconeEndommagee = QImage(160, 120, QImage::Format_ARGB32_Premultiplied);
        options.IconeEndommagee.fill(QColor(0x60, 0x20, 0x20));
    }
    return options;
}

// Marked cells are yellow on blue and the others white on grey. The print look uses black text on
// light grey when marked, on white otherwise. It reads FVisuelImpression and FStatutMArquage, so
// set them before calling it.
void TApercuImage::Recolorer() {
    if (FVisuelImpression) {
        Colorer(_PanelNomFichier, FStatutMArquage ? QColor(Qt::lightGray) : QColor(Qt::white),
                Qt::black);
        return;
    }
    if (FStatutMArquage)
        Colorer(_PanelNomFichier, Qt::blue, Qt::yellow);
    else
        Colorer(_PanelNomFichier, kGrisNom, Qt::white);
}

// Without a callback the file counts as unmarked. The answer goes straight into the field:
// OnAssigneMarquage is not called, since the owner already knows, and the caller must run
// Recolorer afterwards.
void TApercuImage::DemanderMarquage() {
    bool marque = false;
    if (OnCallBackMarquage)
        OnCallBackMarquage(this, FFichierImage, marque);
    FStatutMArquage = marque;
}

// Also gives the fields the values an empty cell must have, so that no fact of the previous file
// shows beside the next one while it loads.
void TApercuImage::ViderCadre() {
    // Makes a load still under way out of date: its handler finds another generation and drops the
    // result.
    ++generation_;
    Image->setImage(QImage());
    FFichierImage.clear();
    FStatutMArquage = false;
    _PanelNomFichier->clear();
    // Cleared with the label, otherwise setTailleApercu would write the old name back.
    nom_.clear();
    Colorer(_PanelNomFichier, kGrisNom, Qt::white);
    setToolTip(QString());
    FHauteur = FLargeur = 0;
    FTailleFichier = 0;
    FAppareil.clear();
    FDate.clear();
    FLatitude.clear();
    Flongitude.clear();
    FCestUneVideo = false;
    FFichierIllisible = false;
    // A new object rather than the old one emptied: whoever still shares the previous data keeps
    // it intact, and FExifData is never null.
    FExifData = std::make_shared<orvex::TExifData>();
    Image->setContextMenuPolicy(Qt::NoContextMenu);
    FFichierRawExiste = false;
    FNomFichierRaw.clear();
    Bt_RAW->hide();
    Bt_GPS->hide();
}

void TApercuImage::setFichierImage(const QString &chemin) {
    ChangerFichier(chemin, nullptr);
}

// The address is used only during the call, so the caller may let go of the charge afterwards.
void TApercuImage::setFichierImageCharge(const TApercuCharge &charge) {
    ChangerFichier(charge.Fichier, &charge);
}

// The same path keeps the picture unless a charge comes with it, and only asks for the mark again.
// Another path empties the cell first. An empty path, or one that no longer exists, leaves it
// empty.
void TApercuImage::ChangerFichier(const QString &chemin, const TApercuCharge *charge) {
    Recolorer();
    if (!chemin.isEmpty() && chemin == FFichierImage) {
        // Loaded again for the file shown (the page filled anew after the file changed): its
        // picture, facts and badges follow the file; a load still under way is older.
        if (charge) {
            ++generation_;
            AppliquerCharge(*charge);
        }
        DemanderMarquage();
        Recolorer();
        MarqueurRecherche->hide();
        return;
    }
    ViderCadre();
    // A missing file leaves FFichierImage empty, so asking for the same path later is a fresh
    // attempt and not the same-file case above.
    if (!chemin.isEmpty() && PathInfo::exists(chemin)) {
        FFichierImage = chemin;
        QFont police = _PanelNomFichier->font();
        police.setBold(false);
        police.setItalic(false);
        _PanelNomFichier->setFont(police);
        AfficherNom(PathInfo(chemin).fileName());
        if (charge) {
            AppliquerCharge(*charge);
        } else if (ChargementAsynchrone) {
            // Read after ViderCadre has raised it. From 4, showing A makes it 5 and its load keeps
            // 5; showing B makes it 6, so A's result arrives with 5 and is dropped.
            const std::uint64_t generation = generation_;
            auto *attente = new QFutureWatcher<TApercuCharge>(this);
            connect(attente, &QFutureWatcher<TApercuCharge>::finished, this,
                    [this, attente, generation, chemin] {
                        // The path alone would not do: after A, B and A again, the first load of A
                        // has the right path but an old generation.
                        if (generation == generation_ && chemin == FFichierImage)
                            AppliquerCharge(attente->result());
                        // Outside the test, so that the watcher of a dropped load is freed too.
                        attente->deleteLater();
                    });
            // Path and options are copied into the job when it starts; a setting changed later
            // counts from the next load.
            attente->setFuture(QtConcurrent::run(ChargerApercu, chemin, OptionsChargement()));
        } else {
            MAJ_Apercu();
        }
        // The menu works as soon as the path is known, even while the picture is still loading.
        Image->setContextMenuPolicy(Qt::CustomContextMenu);
        DemanderMarquage();
        Recolorer();
    }
    // The search marker belongs to the previous file, so a change of file hides it, even when the
    // cell stays empty.
    MarqueurRecherche->hide();
}

// Loads on the calling thread even when ChargementAsynchrone is set, so the cell is up to date on
// return. The turn and the GPS actions use it after changing the file under an unchanged path,
// which setFichierImage would not reload.
void TApercuImage::MAJ_Apercu() {
    if (FFichierImage.isEmpty())
        return;
    AppliquerCharge(ChargerApercu(FFichierImage, OptionsChargement()));
}

// The one place where a loaded file reaches the cell, whichever way it was loaded. It leaves the
// path, the name and the mark to ChangerFichier.
void TApercuImage::AppliquerCharge(const TApercuCharge &charge) {
    Image->setImage(charge.Image);
    FCestUneVideo = charge.CestUneVideo;
    FFichierIllisible = charge.Source == TSourceApercu::IconeEndommagee;
    // A load without EXIF data gives an empty object, so readers need no null test.
    FExifData = charge.ExifData ? charge.ExifData : std::make_shared<orvex::TExifData>();
    FLargeur = charge.Largeur;
    FHauteur = charge.Hauteur;
    FAppareil = charge.Appareil;
    FDate = charge.Date;
    FTailleFichier = charge.TailleFichier;
    FNomFichierRaw = charge.FichierRaw;
    FFichierRawExiste = !charge.FichierRaw.isEmpty();
    FLatitude = charge.Latitude;
    Flongitude = charge.Longitude;
    setToolTip(charge.Conseil);
    const bool impression = FVisuelImpression;
    // A video gets no RAW badge, even when a RAW file was found for it.
    const bool rawVisible = FFichierRawExiste && !FCestUneVideo;
    const bool gpsVisible = charge.GPSExiste;
    // The print look keeps the badges hidden, so their new state is only remembered;
    // setVisuelImpression shows them when the look ends.
    if (impression) {
        MemEtatPourImpression.VisuBtRaw = rawVisible;
        MemEtatPourImpression.VisuBtGPS = gpsVisible;
    } else {
        Bt_RAW->setVisible(rawVisible);
        Bt_GPS->setVisible(gpsVisible);
    }
    QFont police = Bt_GPS->font();
    // A struck-out caption tells that the position exists but the PC has no Internet connection,
    // as the badge's tooltip says.
    police.setStrikeOut(!PCConnecteInternet);
    Bt_GPS->setFont(police);
    FDureeDernierChargement = charge.Duree;
}

// The layout comes first, as the name's width depends on it, then the fonts, then the name,
// shortened again for the new letters. OnChangeTailleApercu comes last, so the owner finds the
// cell finished.
void TApercuImage::setTailleApercu(TTailleApercu taille) {
    FTailleApercu = taille;
    Disposer();
    const TDimensions &d = kDimensions[taille];
    QFont police(QStringLiteral("Tahoma"));
    police.setPointSize(d.policeNom);
    _PanelNomFichier->setFont(police);
    for (QPushButton *bouton : {Bt_RAW, Bt_GPS}) {
        QFont policeBouton = bouton->font();
        // The badges are one point smaller than the name, 6 giving 5; the floor of 1 keeps a valid
        // size, since Qt rejects zero or less.
        policeBouton.setPointSize(std::max(d.policeNom - 1, 1));
        policeBouton.setStrikeOut(false);
        bouton->setFont(policeBouton);
    }
    if (!nom_.isEmpty())
        AfficherNom(nom_);
    if (OnChangeTailleApercu)
        OnChangeTailleApercu(this);
}

// Places everything for the current size and leaves the fonts alone. setFixedSize can lead back
// here through resizeEvent; that stops by itself, because the same size set again causes no
// further resize.
void TApercuImage::Disposer() {
    const TDimensions &d = kDimensions[FTailleApercu];
    hauteurApercu_ = d.hauteurApercu;
    setFixedSize(d.largeurCadre, d.hauteurCadre);
    Image->setGeometry(0, 0, d.largeurCadre, d.hauteurApercu);
    _PanelNomFichier->setGeometry(0, d.hauteurApercu, d.largeurCadre,
                                  d.hauteurCadre - d.hauteurApercu);
    Bt_RAW->setGeometry(d.gaucheRaw, d.hautBoutons, d.largeurBouton, d.hauteurBouton);
    Bt_GPS->setGeometry(d.gaucheGps, d.hautBoutons, d.largeurBouton, d.hauteurBouton);
    // Bottom left of the picture, 2 pixels from the edges: in the smallest size its top is at 60 -
    // 12 - 2 = 46.
    MarqueurRecherche->move(2, d.hauteurApercu - MarqueurRecherche->height() - 2);
    // The width may have changed, so the name is shortened again, unless the cell has been
    // emptied.
    if (!nom_.isEmpty() && !_PanelNomFichier->text().isEmpty())
        AfficherNom(nom_);
}

// nom_ keeps the whole name while the label holds the shortened one; shortening the label's own
// text again could never bring letters back in a wider cell.
void TApercuImage::AfficherNom(const QString &nom) {
    nom_ = nom;
    // Leaves 4 pixels free, so a width of 62 gives the text 58; never negative, even before any
    // layout.
    const int place = std::max(0, _PanelNomFichier->contentsRect().width() - 4);
    _PanelNomFichier->setText(
        _PanelNomFichier->fontMetrics().elidedText(nom, Qt::ElideMiddle, place));
}

void TApercuImage::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    Disposer();
}

// Does nothing for an empty cell or an unchanged mark. The field is set before the callback, so an
// owner that sets the same mark again from inside it returns at once instead of looping.
void TApercuImage::setPhotoMarquee(bool valeur) {
    if (valeur == FStatutMArquage || FFichierImage.isEmpty())
        return;
    FStatutMArquage = valeur;
    if (OnAssigneMarquage)
        OnAssigneMarquage(this, FFichierImage, valeur);
    Recolorer();
}

// Uses the two actions, so it needs CreerMenu to have run. PopupMenu2Popup later narrows this
// state by the file's type and by a turn under way.
void TApercuImage::setExifsMAJPossible(bool valeur) {
    FExifsMAJPossible = valeur;
    Rotationde90droite1->setEnabled(valeur);
    Rotationde90gauche1->setEnabled(valeur);
}

void TApercuImage::setExtensionRaw(const QString &texte) {
    QStringList extensions;
    for (QString ligne : texte.split(QLatin1Char('\n'))) {
        // One extension per line, without spaces or its first dot; blank lines are skipped.
        // ".cr2", " nef " and an empty line give "cr2" and "nef". The case is kept.
        ligne = ligne.trimmed();
        if (ligne.startsWith(QLatin1Char('.')))
            ligne.remove(0, 1);
        if (!ligne.isEmpty())
            extensions.append(ligne);
    }
    if (extensions == FExtensionRaw)
        return;
    FExtensionRaw = extensions;
    setFichierImage(FFichierImage);
}

void TApercuImage::setVisuelImpression(bool valeur) {
    // More than a shortcut: entering the print look twice would save its own white background and
    // hidden badges as the state to restore.
    if (valeur == FVisuelImpression)
        return;
    if (valeur) {
        MemEtatPourImpression.CouleurImage = Image->couleurFond();
        MemEtatPourImpression.CouleurPanelNom = _PanelNomFichier->palette().color(QPalette::Window);
        MemEtatPourImpression.CouleurFont = _PanelNomFichier->palette().color(QPalette::WindowText);
        MemEtatPourImpression.VisuBtRaw = !Bt_RAW->isHidden();
        MemEtatPourImpression.VisuBtGPS = !Bt_GPS->isHidden();
        MemEtatPourImpression.VisuBtPano = false;
        // Set before Recolorer, which chooses the colours by it; the same holds on the way out.
        FVisuelImpression = true;
        Image->setCouleurFond(Qt::white);
        Recolorer();
        Bt_RAW->hide();
        Bt_GPS->hide();
    } else {
        FVisuelImpression = false;
        Image->setCouleurFond(MemEtatPourImpression.CouleurImage);
        // The name's colours come from the present mark and not from the saved ones, since the
        // mark may have changed during the print look.
        Recolorer();
        // These may differ from the state on entry: a file loaded during the print look has put
        // its own badges there.
        Bt_RAW->setVisible(MemEtatPourImpression.VisuBtRaw);
        Bt_GPS->setVisible(MemEtatPourImpression.VisuBtGPS);
    }
}

void TApercuImage::setMarquerIdentification(bool valeur) {
    MarqueurRecherche->setVisible(valeur);
    update();
}

// Straight to the action: the menu item may still be disabled from a popup on another file.
void TApercuImage::TournerDroite() {
    // Only a marked cell turns, so the owner can send the command to a whole group of cells and
    // reach just the chosen photos.
    if (FStatutMArquage && FExifsMAJPossible)
        RotationClick(90);
}

void TApercuImage::TournerGauche() {
    if (FStatutMArquage && FExifsMAJPossible)
        RotationClick(270);
}

void TApercuImage::DemarrerGlisser() {
    // Cleared first, so that further moves of the same press do not start a second drag.
    glisserPossible_ = false;
    if (FFichierImage.isEmpty())
        return;
    try {
        // An owner's onDrag replaces the cell's own drag source; the two never both run.
        if (onDrag)
            onDrag(this, FFichierImage);
        else
            DropFileSource1->Glisser(this, {FFichierImage});
    } catch (const std::exception &) {
        // A failed drag leaves the cell as it was.
    }
}

// Watches the picture and the name only. Returning true ends the event here; what breaks out of
// the switch goes on to the widget and may then reach the frame's own handlers.
bool TApercuImage::eventFilter(QObject *objet, QEvent *event) {
    if (objet != Image && objet != _PanelNomFichier)
        return QFrame::eventFilter(objet, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (objet == Image && !FFichierImage.isEmpty() && OnDemandeAffichage) {
            OnDemandeAffichage(this, FFichierImage);
            // Consumed, otherwise the frame's mouseDoubleClickEvent could ask for the display a
            // second time.
            return true;
        }
        break;
    case QEvent::MouseButtonPress: {
        auto *souris = static_cast<QMouseEvent *>(event);
        if (souris->button() == Qt::RightButton) {
            // The items are updated, then the press goes on its way, so that Qt can still ask for
            // the context menu.
            PopupMenu2Popup();
            break;
        }
        if (souris->button() != Qt::LeftButton || FFichierImage.isEmpty())
            break;
        // In the coordinates of the widget pressed, which also receives the moves while the button
        // is held, so both points compare directly.
        pointAppui_ = souris->position().toPoint();
        glisserPossible_ = true;
        // A press on the name changes the mark, while one on the picture only reports a click.
        // With Shift or Ctrl, OnMarqueGroupe is called first and OnBasculeMarquage still follows.
        if (objet == _PanelNomFichier) {
            if ((souris->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && OnMarqueGroupe)
                OnMarqueGroupe(this);
            if (OnBasculeMarquage)
                OnBasculeMarquage(this, FFichierImage, FStatutMArquage);
            Recolorer();
        } else if (OnClick)
            OnClick(this);
        // Consumed, so the frame's mousePressEvent does not call OnClick as well.
        return true;
    }
    case QEvent::MouseMove: {
        auto *souris = static_cast<QMouseEvent *>(event);
        // The distance is the sum of both offsets: with a threshold of 10, a move of 6 across and
        // 4 down starts the drag, while a smaller tremor stays a click.
        if (glisserPossible_ && (souris->buttons() & Qt::LeftButton) &&
            (souris->position().toPoint() - pointAppui_).manhattanLength() >=
                QApplication::startDragDistance()) {
            DemarrerGlisser();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // Ends the possible drag but lets the event through.
        glisserPossible_ = false;
        break;
    default:
        break;
    }
    return QFrame::eventFilter(objet, event);
}

// For presses that reach the frame itself; with a file shown, a left press on the picture or the
// name already ends in eventFilter.
void TApercuImage::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !FFichierImage.isEmpty() && OnClick)
        OnClick(this);
    QFrame::mousePressEvent(event);
}

// A double click on the name arrives here, because eventFilter takes only those on the picture.
// The base class then calls mousePressEvent, so with the left button OnClick follows the display
// request.
void TApercuImage::mouseDoubleClickEvent(QMouseEvent *event) {
    if (!FFichierImage.isEmpty() && OnDemandeAffichage)
        OnDemandeAffichage(this, FFichierImage);
    QFrame::mouseDoubleClickEvent(event);
}
