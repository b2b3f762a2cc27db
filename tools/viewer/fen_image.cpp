// The viewer's window: its controls, keys, mouse, zoom, comparison, display transforms,
// slideshow and lifecycle. Loading, navigation, marking and the EXIF menu are in
// fen_image_photo.cpp.
#include "tools/viewer/fen_image.h"

#include "app/placement_fenetre.h"
#include "app/presse_papier_alpha.h"
#include "app/utilitaires.h"
#include "browser/dialogs/fen_aide.h"
#include "browser/dialogs/sujets_aide.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/main_window/horloge.h"
#include "metadata/light/img_data.h"
#include "platform/form_storage.h"
#include "tools/viewer/bouton_application.h"
#include "tools/viewer/textes_visionneuse.h"
#include "tools/viewer/vue_image.h"

#include "tools/viewer/gestion_couleurs.h"
#include "tools/viewer/histogramme.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

using vistarel::bitmap32::Noyau;
namespace vv = vistarel::visionneuse;

// Starts null. The constructor and destructor below do not touch it, so setting it is up to the
// code that creates the window.
TFen_Image *Fen_Image = nullptr;

namespace {

// The normal background of both views. The slideshow turns the main view black, and FinDiaporama
// puts this colour back.
const QColor CouleurFond(70, 70, 70);

// The mark button's ticks, drawn rather than shipped.
QPixmap DessinerCoche(const QColor &couleur) {
    QPixmap p(20, 20);
    // A new pixmap's content is undefined, so it is cleared before the tick is drawn. The points
    // run from 3 to 17, which leaves room for the 3.2-pixel pen inside the 20 x 20 square.
    p.fill(Qt::transparent);
    QPainter peintre(&p);
    peintre.setRenderHint(QPainter::Antialiasing);
    QPen stylo(couleur, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    peintre.setPen(stylo);
    QPainterPath trace;
    trace.moveTo(3, 11);
    trace.lineTo(8, 16);
    trace.lineTo(17, 4);
    peintre.drawPath(trace);
    return p;
}

// Builds a tool button owned by its parent. NoFocus matters: a focused button would take the space
// bar as a click, and the key would not reach keyPressEvent. The tag is a free number kept as a
// property; for the rotation and flip buttons of the left bar it is read back on a click and
// handed to TransformerAffichage.
QToolButton *BoutonOutil(QWidget *parent, const char *nom, const QString &texte,
                         const QString &indication, int tag = 0) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(nom));
    b->setText(texte);
    b->setToolTip(indication);
    b->setProperty("tag", tag);
    b->setFocusPolicy(Qt::NoFocus);
    // At least the classic 36 x 36, and as wide as the caption needs: the bar takes the
    // widest button's width and every button fills it.
    b->setMinimumSize(36, 36);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// The push-button counterpart of BoutonOutil, without the size rules. It refuses the focus for the
// same reason, so that the window keeps the arrows and the space bar after a click on the bottom
// bar.
QPushButton *Bouton(QWidget *parent, const char *nom, const QString &texte,
                    const QString &indication, int tag = 0) {
    auto *b = new QPushButton(texte, parent);
    b->setObjectName(QString::fromLatin1(nom));
    b->setToolTip(indication);
    b->setProperty("tag", tag);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TFen_Image::TFen_Image(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Fen_Image"));
    setWindowTitle(QStringLiteral("Vistarel"));
    setMinimumSize(900, 625);
    // The window itself takes the keyboard focus, since the buttons and views are set to refuse
    // it; keyPressEvent depends on this.
    setFocusPolicy(Qt::StrongFocus);
    horloge_ = std::make_shared<vistarel::browser::THorlogeSysteme>();
    ImgDatas = std::make_unique<lightexif::TimgData>(255);
    CocheVerte = DessinerCoche(QColor(0, 160, 0));
    CocheGrise = DessinerCoche(QColor(150, 150, 150));
    // The order of these three calls counts. CreerMenus attaches a menu to Bt_Exif and connects to
    // both views, and CreerPalette puts its frame in PanelImage, so the controls must exist first.
    // Bt_MarquerPalette comes from CreerPalette, which is why its icon is set after that.
    CreerControles();
    CreerMenus();
    CreerPalette();
    couleurs_ = std::make_shared<TGestionCouleurs>();
    Bt_MarquerPalette->setIcon(CocheGrise);
}

TFen_Image::~TFen_Image() {
    // Writes through fenetre_, so the main window must still be alive here, or fenetre_ must be
    // null.
    EnregistrerPlacement();
    ImgDatas->reset();
}

// Builds the left bar, the picture panel and the bottom bar, then connects them. The widgets
// belong to their Qt parents and go away with the window, so the plain pointers need no delete.
// Called once, before the menus and the palette.
void TFen_Image::CreerControles() {
    auto *principal = new QVBoxLayout(this);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(0);
    auto *milieu = new QHBoxLayout;
    milieu->setSpacing(0);
    principal->addLayout(milieu, 1);

    // Left bar
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *gauche = new QVBoxLayout(Panel3);
    gauche->setContentsMargins(4, 4, 4, 4);
    Bt_Histogramme = BoutonOutil(Panel3, "Bt_Histogramme", QStringLiteral("Histo"),
                                 QStringLiteral("Affiche ou masque l'histogramme de la photo"));
    Bt_Histogramme->setCheckable(true);
    Bt_Exif = BoutonOutil(Panel3, "Bt_Exif", QStringLiteral("Exif"),
                          QStringLiteral("Gestion des données Exif"));
    Bt_Exif->setPopupMode(QToolButton::InstantPopup);
    Bt_InfosPhotos = BoutonOutil(
        Panel3, "Bt_InfosPhotos", QStringLiteral("Infos"),
        QStringLiteral("Ouvre le logiciel de traitement choisi dans la page des préférences."));
    Bt_InfosPhotos->setAutoRaise(true);
    Bt_Diaporama = BoutonOutil(Panel3, "Bt_Diaporama", QStringLiteral("Diapo"),
                               QStringLiteral("Lance un diaporama avec les photos du répertoire"));
    Bt_Diaporama->setCheckable(true);
    // The tag is what TransformerAffichage expects: 90 and 270 are clockwise angles, so 270 is a
    // quarter turn to the left; 2 flips left to right and 1 flips top to bottom.
    BtRotAntihoraire =
        BoutonOutil(Panel3, "BtRotAntihoraire", QStringLiteral("↺"),
                    QStringLiteral("Rotation anti-horaire, uniquement à l'affichage."), 270);
    BtRotHoraire =
        BoutonOutil(Panel3, "BtRotHoraire", QStringLiteral("↻"),
                    QStringLiteral("Rotation sens horaire, uniquement à l'affichage."), 90);
    Bt_FilpH = BoutonOutil(Panel3, "Bt_FilpH", QStringLiteral("⇔"),
                           QStringLiteral("Flip horizontal, uniquement à l'affichage."), 2);
    Bt_FilpV = BoutonOutil(Panel3, "Bt_FilpV", QStringLiteral("⇕"),
                           QStringLiteral("Flip vertical, uniquement à l'affichage."), 1);
    for (QWidget *w :
         {static_cast<QWidget *>(Bt_Histogramme), static_cast<QWidget *>(Bt_Exif),
          static_cast<QWidget *>(Bt_InfosPhotos), static_cast<QWidget *>(Bt_Diaporama),
          static_cast<QWidget *>(BtRotAntihoraire), static_cast<QWidget *>(BtRotHoraire),
          static_cast<QWidget *>(Bt_FilpH), static_cast<QWidget *>(Bt_FilpV)})
        gauche->addWidget(w);
    auto *lbJpg = new QLabel(QStringLiteral("JPG ..."), Panel3);
    gauche->addWidget(lbJpg);
    // The editor buttons are created hidden and without a path. Four exist for each kind of photo,
    // so an editor list longer than four needs larger arrays as well as these loops.
    for (int i = 0; i < 4; ++i) {
        BtLogicielTraitement[i] = new TBoutonApplication(Panel3);
        BtLogicielTraitement[i]->setObjectName(QStringLiteral("BtLogicielTraitement%1").arg(i + 1));
        BtLogicielTraitement[i]->hide();
        gauche->addWidget(BtLogicielTraitement[i]);
    }
    SeparateurRaw = new QFrame(Panel3);
    SeparateurRaw->setFrameShape(QFrame::HLine);
    gauche->addWidget(SeparateurRaw);
    Lb_Raw = new QLabel(QStringLiteral("RAW"), Panel3);
    gauche->addWidget(Lb_Raw);
    for (int i = 0; i < 4; ++i) {
        BtLogicielTraitementR[i] = new TBoutonApplication(Panel3);
        BtLogicielTraitementR[i]->setObjectName(
            QStringLiteral("BtLogicielTraitementR%1").arg(i + 1));
        BtLogicielTraitementR[i]->hide();
        gauche->addWidget(BtLogicielTraitementR[i]);
    }
    SeparateurRaw->hide();
    Lb_Raw->hide();
    gauche->addStretch(1);
    for (TBoutonApplication *b : BtLogicielTraitement)
        b->OnApplicationClick = [this](TBoutonApplication *bt, const QString &a) {
            OuvrirDansEditeur(bt, a);
        };
    for (TBoutonApplication *b : BtLogicielTraitementR)
        b->OnApplicationClick = [this](TBoutonApplication *bt, const QString &a) {
            OuvrirDansEditeur(bt, a);
        };
    milieu->addWidget(Panel3);

    // Picture panel: the memorised view (left or top) and the main view.
    PanelImage = new QWidget(this);
    PanelImage->setObjectName(QStringLiteral("PanelImage"));
    // Must stay a QBoxLayout: Memoriser casts the panel's layout to that type and changes its
    // direction to put the memorised view on the left or on top.
    auto *images = new QBoxLayout(QBoxLayout::LeftToRight, PanelImage);
    images->setContentsMargins(0, 0, 0, 0);
    images->setSpacing(1);
    ImgView1 = new TVueImage(Noyau::Boite, PanelImage);
    ImgView1->setObjectName(QStringLiteral("ImgView1"));
    ImgView1->hide();
    ImgView = new TVueImage(Noyau::Lanczos3, PanelImage);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    images->addWidget(ImgView1);
    // The stretch of 1 gives the main view whatever room the memorised view leaves, which is all
    // of it while ImgView1 is hidden.
    images->addWidget(ImgView, 1);
    for (TVueImage *v : {ImgView, ImgView1}) {
        v->setFocusPolicy(Qt::NoFocus);
        v->setCouleurFond(CouleurFond);
        // In a Qt scroll area the mouse and wheel events go to the viewport, not to the view, so
        // the filter for dragging and zooming sits there. ImgView gets a second filter of its own
        // below, for its Resize events.
        v->viewport()->installEventFilter(this);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    ImgView->installEventFilter(this);
    milieu->addWidget(PanelImage, 1);

    // Bottom bar
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *bas = new QHBoxLayout(Panel1);
    Label1 = new QLabel(QStringLiteral("Échelle : "), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(QStringLiteral(
        "Changement de l'échelle de visualisation par les clicks droits et gauches de la souris "
        "ou avec la roulette de la souris ou avec les touche + et - du pavé numérique. "));
    // A QLabel has no click signal; the event filter turns presses on it into zoom steps.
    Label1->installEventFilter(this);
    Label1->setMinimumWidth(110);
    Bt_Precedent = Bouton(Panel1, "Bt_Precedent", QStringLiteral("Précédent"),
                          QStringLiteral("Même action avec la flèche gauche du clavier"), -1);
    Bt_Suivant = Bouton(Panel1, "Bt_Suivant", QStringLiteral("       Suivant"),
                        QStringLiteral("Même action avec la flèche droite du clavier"), 1);
    Bt_Marquer =
        Bouton(Panel1, "Bt_Marquer", QString(),
               QStringLiteral("Appuyer sur la barre d'espace pour marquer ou démarquer la photo"));
    Bt_Marquer->setMinimumWidth(100);
    NaviguerDansSelection =
        new QCheckBox(QStringLiteral("Naviguer dans la liste sélectionnée"), Panel1);
    NaviguerDansSelection->setObjectName(QStringLiteral("NaviguerDansSelection"));
    NaviguerDansSelection->setFocusPolicy(Qt::NoFocus);
    NaviguerDansSelection->hide();
    Bt_Aide = Bouton(Panel1, "Bt_Aide", QStringLiteral("Aide..."), QString());
    Bt_Fermer = Bouton(Panel1, "Bt_Fermer", QStringLiteral("Fermer"), QString());
    bas->addWidget(Label1);
    bas->addStretch(1);
    bas->addWidget(Bt_Precedent);
    bas->addWidget(Bt_Suivant);
    bas->addWidget(Bt_Marquer);
    bas->addWidget(NaviguerDansSelection);
    bas->addStretch(1);
    bas->addWidget(Bt_Aide);
    bas->addWidget(Bt_Fermer);
    principal->addWidget(Panel1);
    // The enabled state of these buttons is more than looks. The keys, the slideshow timer and
    // PauseDiaporama read it to know whether there is a previous or next photo and whether marking
    // is allowed, so code that moves through the photos must keep it up to date, even while the
    // bottom bar is hidden.
    Bt_Precedent->setEnabled(false);
    Bt_Suivant->setEnabled(false);
    Bt_Marquer->setEnabled(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(false);

    // Outside the panel's layout on purpose: it floats over the top left corner of the picture,
    // and no layout moves or resizes it. It is a sibling of the views, hence the raise() when it
    // is shown.
    Histogramme = new THistogramme(PanelImage);
    Histogramme->move(0, 0);
    Histogramme->hide();

    connect(Bt_Precedent, &QPushButton::clicked, this, [this] { PrecedentSuivant(-1); });
    connect(Bt_Suivant, &QPushButton::clicked, this, [this] { PrecedentSuivant(1); });
    connect(Bt_Marquer, &QPushButton::clicked, this, &TFen_Image::BasculerMarque);
    connect(Bt_Fermer, &QPushButton::clicked, this, &QWidget::close);
    connect(Bt_Aide, &QPushButton::clicked, this,
            [this] { OuvrirAide(this, vistarel::aide::SujetVisionneuse()); });
    connect(Bt_Histogramme, &QToolButton::toggled, this, [this](bool visible) {
        Histogramme->setVisible(visible);
        Histogramme->raise();
    });
    // The photo's facts in a window of their own: a hint shown on a click vanishes as soon
    // as the pointer moves, or never shows at all.
    connect(Bt_InfosPhotos, &QToolButton::clicked, this, [this] {
        // Created on the first click and used again afterwards. The text is read from the button's
        // tooltip on each click, so it follows the photo as long as the tooltip does; a window
        // left open keeps its old text until the next click.
        if (!InfosPhoto) {
            InfosPhoto = new QMessageBox(QMessageBox::Information, QStringLiteral("Vistarel"),
                                         QString(), QMessageBox::Close, this);
            InfosPhoto->setObjectName(QStringLiteral("InfosPhoto"));
            InfosPhoto->setWindowModality(Qt::NonModal);
        }
        InfosPhoto->setText(Bt_InfosPhotos->toolTip());
        InfosPhoto->show();
        InfosPhoto->raise();
    });
    // Connected to clicked, not toggled: DemarrerDiaporama and FinDiaporama call setChecked on
    // this button, which emits toggled but not clicked, so they do not call themselves again
    // through it. The tests on DiaporamaEnCours leave alone a slideshow already in the state asked
    // for.
    connect(Bt_Diaporama, &QToolButton::clicked, this, [this](bool enfonce) {
        if (enfonce && !DiaporamaEnCours)
            DemarrerDiaporama();
        else if (!enfonce && DiaporamaEnCours)
            FinDiaporama();
    });
    for (QToolButton *b : {BtRotAntihoraire, BtRotHoraire, Bt_FilpH, Bt_FilpV})
        connect(b, &QToolButton::clicked, this,
                [this, b] { TransformerAffichage(b->property("tag").toInt()); });
    connect(Timer1, &QTimer::timeout, this, &TFen_Image::Timer1Timer);
}

// Needs the buttons and views made by CreerControles. Three menus are built: the Exif one under
// its button, one for the main view and one for the memorised view. The last two set their texts
// and enabled states just before they open, because the photo and its mark may have changed since.
void TFen_Image::CreerMenus() {
    PopupExifs = new QMenu(this);
    AffichertotaliteExif =
        PopupExifs->addAction(QStringLiteral("Afficher la totalité des données Exif"));
    MettrejourExif = PopupExifs->addAction(
        QStringLiteral("Mettre à jour les données Exif (vignette et taille)"));
    SupprimerExif = PopupExifs->addAction(QStringLiteral("Supprimer les données Exif"));
    InsererExif = PopupExifs->addAction(QStringLiteral("Insérer des données Exif minimales"));
    AffichertotaliteExif->setObjectName(QStringLiteral("AffichertotaliteExif"));
    MettrejourExif->setObjectName(QStringLiteral("MettrejourExif"));
    SupprimerExif->setObjectName(QStringLiteral("SupprimerExif"));
    InsererExif->setObjectName(QStringLiteral("InsererExif"));
    Bt_Exif->setMenu(PopupExifs);
    connect(AffichertotaliteExif, &QAction::triggered, this, &TFen_Image::AfficherTotaliteExif);
    connect(MettrejourExif, &QAction::triggered, this, &TFen_Image::MettreAJourExif);
    // Inserting minimal data and updating existing data share one handler, so MettreAJourExif has
    // to cope with both cases.
    connect(InsererExif, &QAction::triggered, this, &TFen_Image::MettreAJourExif);
    connect(SupprimerExif, &QAction::triggered, this, &TFen_Image::SupprimerDonneesExif);
    MettreAJourActionsExif();

    PopupMenu1 = new QMenu(this);
    QMenu *memoriser = PopupMenu1->addMenu(QStringLiteral("Mémoriser cette image"));
    QAction *gauche = memoriser->addAction(QStringLiteral("Dans la partie gauche de la fenêtre"));
    QAction *haut = memoriser->addAction(
        QStringLiteral("Dans la partie haute de la fenêtre (adapté aux panoramiques)"));
    AfficherImageMemorisee = PopupMenu1->addAction(QStringLiteral("Afficher l'image mémorisée"));
    MarquerDemarquerImageActive = PopupMenu1->addAction(QStringLiteral("Marquer cette Image"));
    QAction *copier = PopupMenu1->addAction(QStringLiteral("Copier l'image dans le presse-papier"));
    // Memoriser's argument is the place of the copy: 1 on the left, 2 on top, and 0, used by the
    // other menu, to change the picture and leave the layout as it is.
    connect(gauche, &QAction::triggered, this, [this] { Memoriser(1); });
    connect(haut, &QAction::triggered, this, [this] { Memoriser(2); });
    connect(AfficherImageMemorisee, &QAction::triggered, this, &TFen_Image::AfficherMemorisee);
    connect(MarquerDemarquerImageActive, &QAction::triggered, this, &TFen_Image::BasculerMarque);
    connect(copier, &QAction::triggered, this, &TFen_Image::CopierPressePapier);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        MarquerDemarquerImageActive->setText(EstMarque(FFichierImage)
                                                 ? QStringLiteral("Démarquer cette Image")
                                                 : QStringLiteral("Marquer cette Image"));
        // Marking needs both a photo and the main window, so the entry is greyed until
        // DefinirFenetrePrincipale has been given a window.
        MarquerDemarquerImageActive->setEnabled(!FFichierImage.isEmpty() && fenetre_);
        // Offered when a picture was memorised and then hidden. CacherImageMemorisee keeps the
        // bitmap, and that is what makes this possible.
        AfficherImageMemorisee->setEnabled(ImgView1->isHidden() && !ImgView1->Vide());
    });

    PopupImageMem = new QMenu(this);
    QAction *cacher = PopupImageMem->addAction(QStringLiteral("Cacher cette image"));
    QAction *memoriserDroite =
        PopupImageMem->addAction(QStringLiteral("Mémoriser l'image de droite"));
    MarquerDemarquerImageMemorisee =
        PopupImageMem->addAction(QStringLiteral("Marquer cette Image"));
    connect(cacher, &QAction::triggered, this, &TFen_Image::CacherImageMemorisee);
    connect(memoriserDroite, &QAction::triggered, this, [this] { Memoriser(0); });
    connect(MarquerDemarquerImageMemorisee, &QAction::triggered, this, [this] {
        // The menu greys this entry without a memorised photo; the test repeats the rule for a
        // trigger that does not come through the menu.
        if (FichierMemorise.isEmpty())
            return;
        MarquerFichier(FichierMemorise, !EstMarque(FichierMemorise));
        AfficherEtatMarque();
    });
    connect(PopupImageMem, &QMenu::aboutToShow, this, [this] {
        MarquerDemarquerImageMemorisee->setText(EstMarque(FichierMemorise)
                                                    ? QStringLiteral("Démarquer cette Image")
                                                    : QStringLiteral("Marquer cette Image"));
        MarquerDemarquerImageMemorisee->setEnabled(!FichierMemorise.isEmpty() && fenetre_);
    });
    connect(ImgView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(ImgView->mapToGlobal(p)); });
    connect(ImgView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupImageMem->popup(ImgView1->mapToGlobal(p)); });
}

// The small bar used in the slideshow, when both normal bars are hidden. It is a child of
// PanelImage but not in its layout, so it floats over the picture and has to be sized with
// adjustSize, again whenever the set of visible buttons changes its width.
void TFen_Image::CreerPalette() {
    PaletteDiaporama = new QFrame(PanelImage);
    PaletteDiaporama->setObjectName(QStringLiteral("PaletteDiaporama"));
    PaletteDiaporama->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PaletteDiaporama->setAutoFillBackground(true);
    auto *l = new QHBoxLayout(PaletteDiaporama);
    l->setContentsMargins(4, 4, 4, 4);
    Bt_DiapoArriere =
        BoutonOutil(PaletteDiaporama, "Bt_DiapoArriere", QStringLiteral("◀"), QString(), -1);
    Bt_DiapoPause = BoutonOutil(PaletteDiaporama, "Bt_DiapoPause", QStringLiteral("❚❚"),
                                QStringLiteral("Mettre le diaporama en pause"));
    Bt_DiapoMarche = BoutonOutil(PaletteDiaporama, "Bt_DiapoMarche", QStringLiteral("▶"),
                                 QStringLiteral("Lancer le diaporama"));
    Bt_DiapoAvant =
        BoutonOutil(PaletteDiaporama, "Bt_DiapoAvant", QStringLiteral("▶|"), QString(), 1);
    Bt_MarquerPalette = BoutonOutil(
        PaletteDiaporama, "Bt_MarquerPalette", QString(),
        QStringLiteral(
            "Coche verte la photo est marquée, coche grise la photo n'est pas marquéee."));
    Bt_RotAntiHoraire =
        BoutonOutil(PaletteDiaporama, "Bt_RotAntiHoraire", QStringLiteral("↺"), QString(), 270);
    Bt_RotHoraire =
        BoutonOutil(PaletteDiaporama, "Bt_RotHoraire", QStringLiteral("↻"), QString(), 90);
    Bt_DiapoFin = BoutonOutil(PaletteDiaporama, "Bt_DiapoFin", QStringLiteral("✕"),
                              QStringLiteral("Quitter le mode Diaporama"));
    for (QWidget *w :
         {static_cast<QWidget *>(Bt_DiapoArriere), static_cast<QWidget *>(Bt_DiapoPause),
          static_cast<QWidget *>(Bt_DiapoMarche), static_cast<QWidget *>(Bt_DiapoAvant),
          static_cast<QWidget *>(Bt_MarquerPalette), static_cast<QWidget *>(Bt_RotAntiHoraire),
          static_cast<QWidget *>(Bt_RotHoraire), static_cast<QWidget *>(Bt_DiapoFin)})
        l->addWidget(w);
    PaletteDiaporama->adjustSize();
    PaletteDiaporama->hide();
    connect(Bt_DiapoArriere, &QToolButton::clicked, this, [this] { PrecedentSuivant(-1); });
    connect(Bt_DiapoAvant, &QToolButton::clicked, this, [this] { PrecedentSuivant(1); });
    connect(Bt_DiapoPause, &QToolButton::clicked, this, &TFen_Image::PauseDiaporama);
    connect(Bt_DiapoMarche, &QToolButton::clicked, this, &TFen_Image::ReprendreDiaporama);
    connect(Bt_DiapoFin, &QToolButton::clicked, this, &TFen_Image::FinDiaporama);
    connect(Bt_MarquerPalette, &QToolButton::clicked, this, &TFen_Image::BasculerMarque);
    connect(Bt_RotAntiHoraire, &QToolButton::clicked, this, [this] { TransformerAffichage(270); });
    connect(Bt_RotHoraire, &QToolButton::clicked, this, [this] { TransformerAffichage(90); });
}

// Ties the viewer to the main window and takes its settings from it. A null window is stored too,
// and then nothing is restored: the stored placement, the editor buttons and the slideshow delay
// are left alone.
void TFen_Image::DefinirFenetrePrincipale(TFen_VisuApercus *fenetre) {
    fenetre_ = fenetre;
    if (!fenetre)
        return;
    const auto placement = fenetre->StockageIni().readPlacement(QStringLiteral("Fen_Image\\"));
    if (placement) {
        // The geometry goes first and the maximized state second, so that leaving the maximized
        // state returns to the stored size.
        setGeometry(placement->geometry);
        if (placement->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    // Set even when no placement was stored, so that a first one can be saved. Before this point
    // EnregistrerPlacement does nothing, which keeps the default geometry from overwriting the
    // stored one.
    placementRestaure_ = true;
    ConstruireBoutonsEditeurs();
    ImgView->setToolTipDuration(fenetre->AfficherInfos && fenetre->AfficherInfos->isChecked() ? -1
                                                                                              : 0);
    // Seconds to milliseconds, with one second as the least: 5 gives 5000 and 0 gives 1000. An
    // interval of 0 would make the timer fire as fast as the event loop allows.
    Timer1->setInterval(std::max(1, fenetre->DureeDioparama->value()) * 1000);
}

// Replaces the system clock that the constructor installed. The pointer is shared, so the caller
// may keep its own and go on controlling the clock.
void TFen_Image::DefinirHorloge(std::shared_ptr<vistarel::browser::THorloge> horloge) {
    horloge_ = std::move(horloge);
}

void TFen_Image::EnregistrerPlacement() {
    if (!fenetre_ || !placementRestaure_)
        return;
    vistarel::platform::WindowPlacement p;
    // For a maximized window the size to go back to is saved, not the full-screen one; geometry()
    // serves when Qt has no valid normal geometry yet.
    p.geometry = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.maximized = isMaximized();
    fenetre_->StockageIni().writePlacement(QStringLiteral("Fen_Image\\"), p);
}

// Fits the main picture into its view and gives the memorised view the same scale, so that the two
// can be compared at equal magnification. Runs on each resize of ImgView and after a display
// transform, so a zoom chosen by hand is lost at those moments.
void TFen_Image::Ajuster() {
    if (ImgView->Vide())
        return;
    const double echelle =
        vv::EchelleAjustee(ImgView->viewport()->size(), ImgView->Bitmap().size());
    // No usable scale, so both views and the label keep what they had.
    if (echelle <= 0)
        return;
    ImgView->setEchelle(echelle, 0);
    ImgView1->setEchelle(echelle, 0);
    Label1->setText(vv::TexteEchelle(echelle, DiviseurResolution));
    // The memorised view gets half of the room beside the left bar or above the bottom bar: a
    // 1300-pixel window with a 100-pixel bar gives 600. This can resize ImgView and so bring us
    // back here through the event filter. It settles because the size depends on the window and
    // the bars alone, and setting the same fixed size again changes nothing.
    if (!ImgView1->isHidden()) {
        if (Type2Images == CoteACote)
            ImgView1->setFixedWidth((width() - Panel3->width()) / 2);
        else
            ImgView1->setFixedHeight((height() - Panel1->height()) / 2);
    }
}

// The shared zoom step for the wheel, the keys and the scale label. The delta is in Qt's wheel
// units, where one notch of a common mouse is 120; the keys and the label therefore pass 120 or
// -120 to act like one notch. Both views change together.
void TFen_Image::Zoomer(int delta) {
    if (ImgView->Vide())
        return;
    const double echelle = vv::EchelleApresMolette(ImgView->Echelle(), delta);
    ImgView->setEchelle(echelle);
    ImgView1->setEchelle(echelle);
    Label1->setText(vv::TexteEchelle(echelle, DiviseurResolution));
}

// Reached when the wheel turns over the window outside the two views. Over a view, the event
// filter zooms and consumes the event, so one notch does not zoom twice or scroll the picture as
// well.
void TFen_Image::wheelEvent(QWheelEvent *event) {
    Zoomer(event->angleDelta().y());
    event->accept();
}

// Handles three sources: clicks on the scale label, resizes of the main view, and the mouse over
// either viewport. True means that the event stops here; the other events go on to their widget.
bool TFen_Image::eventFilter(QObject *objet, QEvent *event) {
    if (objet == Label1 && event->type() == QEvent::MouseButtonPress) {
        const auto *souris = static_cast<QMouseEvent *>(event);
        if (souris->button() == Qt::LeftButton)
            Zoomer(120);
        else if (souris->button() == Qt::RightButton)
            Zoomer(-120);
        return true;
    }
    if (objet == ImgView && event->type() == QEvent::Resize) {
        Ajuster();
        // False lets the view go on with its own handling of the resize.
        return false;
    }
    if (objet == ImgView->viewport() || objet == ImgView1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *souris = static_cast<QMouseEvent *>(event);
            // The right button is left to Qt, which turns it into the request for the context
            // menu. Other buttons start a drag and are consumed.
            if (souris->button() == Qt::RightButton)
                break;
            SourisX = int(souris->position().x());
            SourisY = int(souris->position().y());
            SourisCliquee = true;
            return true;
        }
        case QEvent::MouseMove: {
            // Moves without a press recorded here are not a drag. SourisCliquee is shared by both
            // viewports and cleared on release.
            if (!SourisCliquee)
                break;
            const auto *souris = static_cast<QMouseEvent *>(event);
            const int x = int(souris->position().x());
            const int y = int(souris->position().y());
            const double e = ImgView1->Echelle();
            // Old position minus new one, so that the picture follows the pointer: moving from x =
            // 200 to 210 at scale 1 scrolls by -10. The start point is then moved to the current
            // one, because each event must add just the distance since the last.
            ImgView->Defiler(int((SourisX - x) * e), int((SourisY - y) * e));
            SourisX = x;
            SourisY = y;
            return true;
        }
        case QEvent::MouseButtonRelease:
            SourisCliquee = false;
            break;
        case QEvent::Wheel:
            Zoomer(static_cast<QWheelEvent *>(event)->angleDelta().y());
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(objet, event);
}

void TFen_Image::keyPressEvent(QKeyEvent *event) {
    // While AffichageEnCours is set, keys are dropped, not kept for later. Otherwise a held arrow
    // key could ask for another photo while one is still being shown.
    if (AffichageEnCours) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // In a slideshow the first Escape goes back to the normal window, and a second one hides
        // it.
        if (DiaporamaEnCours)
            FinDiaporama();
        else
            hide();
        return;
    case Qt::Key_Space:
        // The button's enabled state decides for the key as well, so a key cannot do what the
        // button refuses. The two navigation cases below follow the same rule.
        if (Bt_Marquer->isEnabled())
            BasculerMarque();
        return;
    // The left arrow and the key left of "!" on a French keyboard step back; the right
    // arrow and "!" step forward.
    case Qt::Key_Left:
    case Qt::Key_Colon:
    // On a French keyboard the slash is the same key as the colon with Shift held; likewise
    // Key_section is the shifted "!" key below.
    case Qt::Key_Slash:
        if (Bt_Precedent->isEnabled())
            PrecedentSuivant(-1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Exclam:
    case Qt::Key_section:
        if (Bt_Suivant->isEnabled())
            PrecedentSuivant(1);
        return;
    case Qt::Key_Plus:
        Zoomer(120);
        return;
    case Qt::Key_Minus:
        Zoomer(-120);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TFen_Image::closeEvent(QCloseEvent *event) {
    // The viewer lives for the whole run: closing hides it.
    if (DiaporamaEnCours)
        FinDiaporama();
    // Undoes a disabled bottom bar, so that the window is usable when it is shown again.
    Panel1->setEnabled(true);
    // Comes after FinDiaporama, which leaves the maximized state of the slideshow; saved earlier,
    // that state would be taken for the user's own.
    EnregistrerPlacement();
    // Must follow FinDiaporama too, because its showNormal makes the window visible again.
    // Ignoring the event then tells Qt not to close the window itself.
    hide();
    event->ignore();
}

void TFen_Image::showEvent(QShowEvent *event) {
    VisuImageActive = true;
    AjusterDansEcran(this);
    // The native handles exist only once a window has been created, hence the tests. The transient
    // parent tells the window manager that the viewer belongs to the main window.
    if (fenetre_ && windowHandle() && fenetre_->windowHandle())
        windowHandle()->setTransientParent(fenetre_->windowHandle());
    QWidget::showEvent(event);
}

void TFen_Image::hideEvent(QHideEvent *event) {
    VisuImageActive = false;
    QWidget::hideEvent(event);
}

void TFen_Image::changeEvent(QEvent *event) {
    // Switching to another window ends a running slideshow. A paused one stays, as its timer is
    // stopped; so does one between a tick and the next start of the timer, when a photo is being
    // changed.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && DiaporamaEnCours &&
        Timer1->isActive())
        FinDiaporama();
    QWidget::changeEvent(event);
}

// --- Comparison

void TFen_Image::Memoriser(int tag) {
    // Freezes the photo now on screen for comparison, with its picture, scale and tooltip. The
    // bitmap is taken as displayed, so rotations and flips made on screen are kept, and the photos
    // shown next do not alter it.
    FichierMemorise = FichierAffiche;
    setWindowTitle(vv::TitreSansDimensions(FichierMemorise, FichierAffiche));
    ImgView1->setBitmap(ImgView->Bitmap());
    ImgView1->setEchelle(ImgView->Echelle(), 0);
    ImgView1->setToolTip(ImgView->toolTip());
    auto *disposition = static_cast<QBoxLayout *>(PanelImage->layout());
    // Changing sides means undoing the other layout's limit first. setFixedHeight sets both the
    // minimum and the maximum height, so both are released before the width is fixed; the branch
    // for 2 does the reverse. Type2Images then records the side for Ajuster and AfficherMemorisee.
    // With tag 0 neither branch runs, and the view stays where it is, shown or hidden.
    if (tag == 1) {
        disposition->setDirection(QBoxLayout::LeftToRight);
        ImgView1->setMinimumHeight(0);
        ImgView1->setMaximumHeight(QWIDGETSIZE_MAX);
        ImgView1->show();
        ImgView1->setFixedWidth((width() - Panel3->width()) / 2 - 1);
        Type2Images = CoteACote;
    } else if (tag == 2) {
        disposition->setDirection(QBoxLayout::TopToBottom);
        ImgView1->setMinimumWidth(0);
        ImgView1->setMaximumWidth(QWIDGETSIZE_MAX);
        ImgView1->show();
        ImgView1->setFixedHeight((height() - Panel1->height()) / 2 - 1);
        Type2Images = Superposes;
    }
}

void TFen_Image::CacherImageMemorisee() {
    setWindowTitle(FichierAffiche);
    // The bitmap, FichierMemorise and Type2Images are kept, so AfficherMemorisee can bring the
    // picture back in the same place.
    ImgView1->hide();
}

void TFen_Image::AfficherMemorisee() {
    if (ImgView1->Vide())
        return;
    setWindowTitle(vv::TitreSansDimensions(FichierMemorise, FichierAffiche));
    ImgView1->show();
    // The window may have been resized while the view was hidden, when Ajuster leaves its size
    // alone, so the half is worked out again here.
    if (Type2Images == CoteACote)
        ImgView1->setFixedWidth((width() - Panel3->width()) / 2 - 1);
    else
        ImgView1->setFixedHeight((height() - Panel1->height()) / 2 - 1);
}

// --- Display transforms

void TFen_Image::TransformerAffichage(int tag) {
    if (ImgView->Vide())
        return;
    // Works on the bitmap shown, not on the photo file, and the effects add up: two clicks on 90
    // turn the picture upside down. An unknown tag leaves the pixels as they are.
    QImage image = ImgView->Bitmap();
    if (tag == 90 || tag == 270)
        image = image.transformed(QTransform().rotate(tag));
    else if (tag == 2)
        image = image.mirrored(true, false);
    else if (tag == 1)
        image = image.mirrored(false, true);
    ImgView->setBitmap(image);
    // A quarter turn swaps width and height, 6000 x 4000 becoming 4000 x 6000, so the old scale
    // may no longer fit.
    Ajuster();
}

void TFen_Image::CopierPressePapier() {
    if (!ImgView->Vide())
        CopyBitmap32ToClipboard(ImgView->Bitmap());
}

// --- Slideshow

void TFen_Image::DemarrerDiaporama() {
    // Read again at each start, so a delay changed in the main window since then takes effect.
    // Without a main window the timer keeps the interval it had.
    if (fenetre_)
        Timer1->setInterval(std::max(1, fenetre_->DureeDioparama->value()) * 1000);
    Timer1->start();
    Panel3->hide();
    Panel1->hide();
    DiaporamaEnCours = true;
    Bt_Diaporama->setChecked(true);
    // The manual buttons are off while the timer drives the photos; PauseDiaporama gives them
    // back.
    Bt_DiapoAvant->setEnabled(false);
    Bt_DiapoArriere->setEnabled(false);
    Bt_RotAntiHoraire->setEnabled(false);
    Bt_RotHoraire->setEnabled(false);
    Bt_DiapoMarche->hide();
    Bt_DiapoPause->show();
    PaletteDiaporama->adjustSize();
    PaletteDiaporama->move(8, 8);
    PaletteDiaporama->show();
    PaletteDiaporama->raise();
    ImgView->setCouleurFond(Qt::black);
    ImgView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ImgView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    showMaximized();
}

void TFen_Image::PauseDiaporama() {
    // The bottom bar is hidden now, but its buttons still know whether there is a previous or next
    // photo. DiaporamaEnCours stays true in a pause, so Escape still ends the slideshow.
    Bt_DiapoArriere->setEnabled(Bt_Precedent->isEnabled());
    Bt_DiapoAvant->setEnabled(Bt_Suivant->isEnabled());
    Bt_RotAntiHoraire->setEnabled(true);
    Bt_RotHoraire->setEnabled(true);
    Bt_DiapoPause->hide();
    Bt_DiapoMarche->show();
    Timer1->stop();
}

void TFen_Image::ReprendreDiaporama() {
    Bt_DiapoArriere->setEnabled(false);
    Bt_DiapoAvant->setEnabled(false);
    Bt_RotAntiHoraire->setEnabled(false);
    Bt_RotHoraire->setEnabled(false);
    Bt_DiapoMarche->hide();
    Bt_DiapoPause->show();
    // start() begins a full interval, so the photo on screen gets its whole delay again after a
    // pause.
    Timer1->start();
}

// The one way out of the slideshow, from the keys, the palette, the timer, closing or loss of
// focus. It undoes what DemarrerDiaporama changed; a setting added there needs its reverse here.
// The timer stops and the flag falls first, so that the events caused by the later calls, such as
// changeEvent, no longer see a running slideshow.
void TFen_Image::FinDiaporama() {
    Timer1->stop();
    DiaporamaEnCours = false;
    ImgView->unsetCursor();
    Bt_InfosPhotos->setDown(false);
    Bt_Diaporama->setChecked(false);
    Bt_Exif->setDown(false);
    Panel1->show();
    Panel3->show();
    PaletteDiaporama->hide();
    ImgView->setCouleurFond(CouleurFond);
    ImgView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ImgView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    showNormal();
}

void TFen_Image::Timer1Timer() {
    // Stopped before the next photo is asked for, so a slow load cannot be overtaken by another
    // tick. The timer therefore has to be started again for the slideshow to go on.
    Timer1->stop();
    // The last photo ends the slideshow; it does not start over from the first.
    if (Bt_Suivant->isEnabled())
        PrecedentSuivant(1);
    else
        FinDiaporama();
}
