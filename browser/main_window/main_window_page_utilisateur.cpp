// Page 0 of the main window (folder tree, copy display, paging, thumbnail area, toolbar,
// slider, status bar), the selection row above the pages, the menus and the timers.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/molette_controles.h"
#include "browser/thumbnails/modele_dossiers.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Sets the object name and gives the same pointer back with its own type, so that a widget is
// created, named and stored in one expression. The name is read as Latin-1: keep it to plain
// ASCII. findChild and style sheets reach objects by this name, so changing one can break a lookup
// elsewhere.
template <class T> T *Nomme(T *objet, const char *nom) {
    objet->setObjectName(QLatin1String(nom));
    return objet;
}

// The parent owns the button. Without a bulle no tooltip is set at all.
QPushButton *Bouton(QWidget *parent, const char *nom, const QString &texte,
                    const QString &bulle = {}) {
    auto *b = Nomme(new QPushButton(texte, parent), nom);
    if (!bulle.isEmpty())
        b->setToolTip(bulle);
    return b;
}

// The icon comes from the parent's style, so parent must not be null. 74 pixels is a minimum, not
// a fixed width: short captions get buttons of the same size and a longer one may still widen its
// own.
QToolButton *BoutonOutil(QWidget *parent, const char *nom, const QString &texte,
                         const QString &bulle, QStyle::StandardPixmap icone) {
    auto *b = Nomme(new QToolButton(parent), nom);
    b->setText(texte);
    b->setToolTip(bulle);
    b->setIcon(parent->style()->standardIcon(icone));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(74);
    return b;
}

} // namespace

// The order matters. PageControl1 must exist before the pages, since they are added to it, and
// page 0 must come before CreerMenus, which hangs actions on Panel2. The order of the pages also
// sets their indexes, which are used as plain numbers: 0 for the photos, 1 for the preferences.
void TFen_VisuApercus::CreerPages() {
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("ZoneCentrale"));
    auto *colonne = new QVBoxLayout(central);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    // The row is created as a child of the window; adding it to this layout makes it a child of
    // the central widget.
    CreerRangeeSelection();
    colonne->addWidget(Panel_BoutonsSelection);

    PageControl1 = Nomme(new QTabWidget(central), "PageControl1");
    PageControl1->setDocumentMode(true);
    // The pages are chosen by the menus and buttons, not by tabs.
    PageControl1->tabBar()->hide();
    // The stretch of 1 gives the pages all the height that the fixed row above them leaves.
    colonne->addWidget(PageControl1, 1);
    setCentralWidget(central);

    CreerPageUtilisateur();
    CreerPagePreferences();
    CreerPageListe();
    CreerPageControle();
    CreerPageFavoris();
    CreerMenus();
    BrancherAide();
    CreerTimers();

    // The selection row starts where the thumbnail area starts (see eventFilter).
    Panel1->installEventFilter(this);

    // The selection buttons serve page 0 only.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // This connection is made after the pages are added: adding the first tab already emits
        // currentChanged, and the lambda uses widgets that would not exist yet.
        Panel_BoutonsSelection->setVisible(index == 0);
        // isHidden() tells whether the box itself was hidden, whereas isVisible() would also be
        // false whenever another page is in front. So the button is enabled just when the
        // favourites were put away, whatever the page.
        Bt_AfficherFavoris->setEnabled(GB_Favoris->isHidden());
    });
}

// Builds page 0 from left to right: the left panel from top to bottom, then the toolbar, the
// thumbnail area and the slider, and the status bar under both. The widgets start in their resting
// state (paging disabled, no copy running, one page); other methods bring them to life.
void TFen_VisuApercus::CreerPageUtilisateur() {
    // Created without a parent: addTab takes ownership of it.
    PageUtilisateur = Nomme(new QWidget, "PageUtilisateur");
    PageControl1->addTab(PageUtilisateur, QStringLiteral("Photos"));
    auto *page = new QVBoxLayout(PageUtilisateur);
    page->setContentsMargins(2, 2, 2, 0);
    page->setSpacing(2);

    SeparateurPanel1 = Nomme(new QSplitter(Qt::Horizontal, PageUtilisateur), "SeparateurPanel1");
    // Dragging the handle can then not fold a side away: each side stops at its minimum size, 185
    // pixels for the left panel.
    SeparateurPanel1->setChildrenCollapsible(false);
    page->addWidget(SeparateurPanel1, 1);

    // Left panel
    Panel1 = Nomme(new QWidget(SeparateurPanel1), "Panel1");
    Panel1->setMinimumWidth(185);
    auto *gauche = new QVBoxLayout(Panel1);
    gauche->setContentsMargins(0, 0, 0, 0);
    gauche->setSpacing(4);

    GB_Favoris = Nomme(new QGroupBox(QStringLiteral("Favoris"), Panel1), "GB_Favoris");
    auto *favoris = new QGridLayout(GB_Favoris);
    favoris->setContentsMargins(4, 4, 4, 4);
    Lb_ChoisirFavori =
        Nomme(new QLabel(QStringLiteral("Choisir un favori  : "), GB_Favoris), "Lb_ChoisirFavori");
    Lb_ChoisirFavori->hide();
    Bt_CacherFavoris = Nomme(new QToolButton(GB_Favoris), "Bt_CacherFavoris");
    Bt_CacherFavoris->setText(QStringLiteral("x"));
    Bt_CacherFavoris->setToolTip(QStringLiteral("Cacher les Favoris"));
    Bt_CacherFavoris->setAutoRaise(true);
    LesFavorits = Nomme(new QComboBox(GB_Favoris), "LesFavorits");
    auto *gererFavoris =
        Bouton(GB_Favoris, "Bt_OuvrirPageFavorits", QStringLiteral("Gérer les Favoris"));
    favoris->addWidget(Lb_ChoisirFavori, 0, 0);
    favoris->addWidget(Bt_CacherFavoris, 0, 1, Qt::AlignRight);
    // The last two numbers are the span: one row, two columns, so the list runs under both the
    // label and the closing button.
    favoris->addWidget(LesFavorits, 1, 0, 1, 2);
    favoris->addWidget(gererFavoris, 2, 0, 1, 2);
    gauche->addWidget(GB_Favoris);
    connect(Bt_CacherFavoris, &QToolButton::clicked, this,
            &TFen_VisuApercus::Bt_CacherFavorisClick);
    connect(gererFavoris, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_OuvrirPageFavoritsClick);

    Bt_SmartPhones = Bouton(Panel1, "Bt_SmartPhones", QStringLiteral("Accéder aux SmartPhones"));
    gauche->addWidget(Bt_SmartPhones);
    connect(Bt_SmartPhones, &QPushButton::clicked, this, &TFen_VisuApercus::Bt_SmartPhonesClick);

    // Folders only, from the file system's root; the tree's own model lists off the GUI
    // thread, so a dead mount does not freeze the window.
    ArbreRacines = Nomme(new QTreeWidget(Panel1), "ArbreRacines");
    ArbreRacines->setHeaderHidden(true);
    ArbreRacines->setColumnCount(1);
    ArbreRacines->setMaximumHeight(180);
    gauche->addWidget(ArbreRacines);
    // The list is filled before its signal is connected, so filling it never calls
    // ArbreRacinesChange. At this point MonShellTreeView1 has not been created yet.
    RemplirArbreRacines();
    connect(ArbreRacines, &QTreeWidget::currentItemChanged, this,
            &TFen_VisuApercus::ArbreRacinesChange);

    // The view must exist before CreerModeleArborescence runs, because that method hands its new
    // model to it.
    MonShellTreeView1 = Nomme(new QTreeView(Panel1), "MonShellTreeView1");
    // No automatic refresh until the preferences have been closed once.
    CreerModeleArborescence(false);
    MonShellTreeView1->setHeaderHidden(true);
    // Names whole, however deep: the tree scrolls sideways rather than cutting them.
    MonShellTreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A stretched last section overrides the resize mode, and the only column shown would be
    // fitted to the view instead of to its names.
    MonShellTreeView1->header()->setStretchLastSection(false);
    MonShellTreeView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With ActionsContextMenu the view shows its own actions as its context menu, so adding the
    // action is enough. It calls the same slot as the Timer1 timeout: a refresh by hand and one by
    // timer take the same path.
    auto *rafraichir = new QAction(QStringLiteral("Rafraîchir"), MonShellTreeView1);
    rafraichir->setObjectName(QStringLiteral("RafraichirArbre"));
    connect(rafraichir, &QAction::triggered, this, &TFen_VisuApercus::Timer1Timer);
    MonShellTreeView1->addAction(rafraichir);
    // Neither F2 nor a double click may start renaming a folder in the tree.
    MonShellTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gauche->addWidget(MonShellTreeView1, 1);

    InfosCopiePanel = Nomme(new QWidget(Panel1), "InfosCopiePanel");
    auto *copie = new QVBoxLayout(InfosCopiePanel);
    copie->setContentsMargins(0, 0, 0, 0);
    copie->setSpacing(2);
    Lb_InfosCopie = Nomme(new QLabel(QStringLiteral("Pas de copie en cours : "), InfosCopiePanel),
                          "Lb_InfosCopie");
    Lb_InfosCopie->setWordWrap(true);
    ProgressBarCopieEnCours = Nomme(new QProgressBar(InfosCopiePanel), "ProgressBarCopieEnCours");
    ProgressBarCopieEnCours->setRange(0, 100);
    ProgressBarCopieEnCours->setValue(0);
    // The text is switched on but its format is empty, so nothing is written on the bar until a
    // format is set.
    ProgressBarCopieEnCours->setFormat(QString());
    ProgressBarCopieEnCours->setTextVisible(true);
    ActivityIndicator1 = Nomme(new QProgressBar(InfosCopiePanel), "ActivityIndicator1");
    ActivityIndicator1->setRange(0, 1); // a range of 0..0 animates; at rest it stays still
    ActivityIndicator1->setValue(0);
    ActivityIndicator1->setTextVisible(false);
    ActivityIndicator1->setMaximumHeight(6);
    Bt_InfosCopie =
        Bouton(InfosCopiePanel, "Bt_InfosCopie", QStringLiteral("Pas de copie en cours"));
    Bt_InfosCopie->setEnabled(false);
    // Its captions change with the copy: the layout gives it the width of the one it shows,
    // in whatever style, and the left panel widens rather than cut it.
    copie->addWidget(Lb_InfosCopie);
    copie->addWidget(ProgressBarCopieEnCours);
    copie->addWidget(ActivityIndicator1);
    copie->addWidget(Bt_InfosCopie);
    gauche->addWidget(InfosCopiePanel);
    connect(Bt_InfosCopie, &QPushButton::clicked, this, &TFen_VisuApercus::Bt_InfosCopieClick);

    Panel3 = Nomme(new QWidget(Panel1), "Panel3");
    // A plain QWidget takes no keyboard focus by default; this one can get it by a click or by the
    // Tab key.
    Panel3->setFocusPolicy(Qt::StrongFocus);
    auto *pages = new QGridLayout(Panel3);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(2);
    // Makes one paging button, disabled until there are pages to turn. The expanding width policy
    // lets the four buttons share the whole width of the panel.
    const auto pagination = [this](const char *nom, QStyle::StandardPixmap icone,
                                   const QString &bulle) {
        auto *b = Nomme(new QToolButton(Panel3), nom);
        b->setIcon(style()->standardIcon(icone));
        b->setToolTip(bulle);
        b->setEnabled(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return b;
    };
    Bt_Debut =
        pagination("Bt_Debut", QStyle::SP_MediaSkipBackward, QStringLiteral("Première page"));
    Bt_Arriere =
        pagination("Bt_Arriere", QStyle::SP_MediaSeekBackward, QStringLiteral("Page précédente"));
    Bt_Avant = pagination("Bt_Avant", QStyle::SP_MediaSeekForward, QStringLiteral("Page suivante"));
    Bt_Fin = pagination("Bt_Fin", QStyle::SP_MediaSkipForward, QStringLiteral("Dernière page"));
    // Both buttons call Bt_AvantArriereClick; the tag carries the direction, -1 for back and 1 for
    // forward. A button without it could not be told apart this way.
    Bt_Arriere->setProperty("tag", -1);
    Bt_Avant->setProperty("tag", 1);
    Label1 = Nomme(new QLabel(QStringLiteral("Première affichée : 0/0"), Panel3), "Label1");
    Lb_NumPages = Nomme(new QLabel(QStringLiteral("1 / 1"), Panel3), "Lb_NumPages");
    Label1->setAlignment(Qt::AlignCenter);
    Lb_NumPages->setAlignment(Qt::AlignCenter);
    pages->addWidget(Bt_Debut, 0, 0);
    pages->addWidget(Bt_Arriere, 0, 1);
    pages->addWidget(Bt_Avant, 0, 2);
    pages->addWidget(Bt_Fin, 0, 3);
    pages->addWidget(Label1, 1, 0, 1, 4);
    pages->addWidget(Lb_NumPages, 2, 0, 1, 4);
    gauche->addWidget(Panel3);
    connect(Bt_Debut, &QToolButton::clicked, this, &TFen_VisuApercus::Bt_DebutClick);
    connect(Bt_Arriere, &QToolButton::clicked, this, &TFen_VisuApercus::Bt_AvantArriereClick);
    connect(Bt_Avant, &QToolButton::clicked, this, &TFen_VisuApercus::Bt_AvantArriereClick);
    connect(Bt_Fin, &QToolButton::clicked, this, &TFen_VisuApercus::Bt_FinClick);

    // Right side: toolbar, thumbnail area, page slider
    auto *droite = new QWidget(SeparateurPanel1);
    droite->setObjectName(QStringLiteral("ZoneApercus"));
    auto *colonne = new QVBoxLayout(droite);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(2);
    // Must come before the next line: this call is what sets Panel_Boutons.
    CreerBarreBoutons(droite);
    colonne->addWidget(Panel_Boutons);

    Panel2 = Nomme(new QWidget(droite), "Panel2");
    // A child widget does not paint its own palette background unless this is on; without it the
    // dark grey set just below would not show.
    Panel2->setAutoFillBackground(true);
    QPalette fond = Panel2->palette();
    fond.setColor(QPalette::Window, QColor(0x50, 0x50, 0x50));
    Panel2->setPalette(fond);
    // 243 by 303 pixels. With this floor the thumbnail area cannot be squeezed to nothing, neither
    // by the splitter nor by a small window.
    Panel2->setMinimumSize(2 * 120 + 3, 2 * 150 + 3);
    // The actions of this menu are added at the end of CreerMenus.
    Panel2->setContextMenuPolicy(Qt::ActionsContextMenu);
    colonne->addWidget(Panel2, 1);

    PagesBar = Nomme(new QSlider(Qt::Horizontal, droite), "PagesBar");
    // Pages are counted from 1 here. The range 1..1 stands for a single page, with nowhere to
    // slide to, hence the disabled slider.
    PagesBar->setRange(1, 1);
    PagesBar->setValue(1);
    PagesBar->setEnabled(false);
    PagesBar->setPageStep(1);
    // The wheel pages anywhere on the page, the slider included.
    LaisserMoletteSansClic(PagesBar);
    colonne->addWidget(PagesBar);

    // Both widgets already belong to the splitter through their parent. Adding them again in this
    // order settles which is on the left, and the indexes 0 and 1 used below depend on it.
    SeparateurPanel1->addWidget(Panel1);
    SeparateurPanel1->addWidget(droite);
    // When the window grows, the extra width goes to the thumbnails and the left panel keeps its
    // own.
    SeparateurPanel1->setStretchFactor(0, 0);
    SeparateurPanel1->setStretchFactor(1, 1);
    SeparateurPanel1->setSizes({185, 1000});

    // An ordinary widget of the page, not the window's own status bar: it goes out of sight with
    // page 0.
    StatusBar1 = Nomme(new QStatusBar(PageUtilisateur), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel0 = Nomme(new QLabel(StatusBar1), "StatusPanel0");
    StatusPanel1 = Nomme(new QLabel(StatusBar1), "StatusPanel1");
    StatusBar1->addWidget(StatusPanel0);
    // The stretch gives the second panel all the width the first does not need.
    StatusBar1->addWidget(StatusPanel1, 1);
    page->addWidget(StatusBar1);
}

// Creates the bar, its buttons and their connections, and leaves the bar in Panel_Boutons; the
// caller puts it into its layout.
void TFen_VisuApercus::CreerBarreBoutons(QWidget *parent) {
    // A tool bar: on a narrow screen the buttons that do not fit go into its extension menu
    // instead of widening the window past the screen.
    auto *barre = Nomme(new QToolBar(parent), "Panel_Boutons");
    barre->setMovable(false);
    barre->setFloatable(false);
    barre->setContentsMargins(2, 2, 2, 2);
    barre->setIconSize(QSize(16, 16)); // the buttons' small icons, as before the bar
    // Set before the buttons are made, since they take the bar as their parent and their icons
    // from its style.
    Panel_Boutons = barre;
    // The leading space is part of the text: "Copier" followed by it gives "Copier les photos
    // sélectionnées".
    const QString marquees = QStringLiteral(" les photos sélectionnées");
    Tb_Bt_Copier = BoutonOutil(Panel_Boutons, "Tb_Bt_Copier", QStringLiteral("Copier"),
                               QStringLiteral("Copier") + marquees, QStyle::SP_DialogSaveButton);
    Tb_Bt_Supprimer = BoutonOutil(Panel_Boutons, "Tb_Bt_Supprimer", QStringLiteral("Supprimer"),
                                  QStringLiteral("Supprimer les photos et vidéos sélectionnées"),
                                  QStyle::SP_TrashIcon);
    Tb_Bt_Imprimer =
        BoutonOutil(Panel_Boutons, "Tb_Bt_Imprimer", QStringLiteral("Imprimer"),
                    QStringLiteral("Imprimer") + marquees, QStyle::SP_FileDialogDetailedView);
    Tb_Bt_Zipper = BoutonOutil(Panel_Boutons, "Tb_Bt_Zipper", QStringLiteral("Zipper"),
                               QStringLiteral("Créer un fichier Zip avec") + marquees,
                               QStyle::SP_DirClosedIcon);
    Tb_Bt_Redimensionner =
        BoutonOutil(Panel_Boutons, "Tb_Bt_Redimensionner", QStringLiteral("Redimensionner"),
                    QStringLiteral("Redimensionner") + marquees, QStyle::SP_TitleBarNormalButton);
    Tb_Bt_Recadrer =
        BoutonOutil(Panel_Boutons, "Tb_Bt_Recadrer", QStringLiteral("Recadrer"),
                    QStringLiteral("Recadrer") + marquees, QStyle::SP_TitleBarMaxButton);
    Tb_Bt_TagPhotos =
        BoutonOutil(Panel_Boutons, "Tb_Bt_TagPhotos", QStringLiteral("Tagger"),
                    QStringLiteral("Tagger") + marquees, QStyle::SP_FileDialogContentsView);
    Tb_Bt_InjecterGPS = BoutonOutil(Panel_Boutons, "Tb_Bt_InjecterGPS", QStringLiteral("GPS"),
                                    QStringLiteral("Injecter une position GPS dans") + marquees,
                                    QStyle::SP_DriveNetIcon);
    Tb_Bt_tranferPhotoBox =
        BoutonOutil(Panel_Boutons, "Tb_Bt_tranferPhotoBox", QStringLiteral("PhotoBox"),
                    QStringLiteral("Transférer") + marquees + QStringLiteral(" vers PhotoBox"),
                    QStyle::SP_ArrowUp);
    Tb_Bt_GestionListes = BoutonOutil(Panel_Boutons, "Tb_Bt_GestionListes", QStringLiteral("Liste"),
                                      QStringLiteral("Afficher la liste des fichiers marqués"),
                                      QStyle::SP_FileDialogListView);
    // These buttons work on marked photos, so they start disabled. Tb_Bt_GestionListes is left out
    // on purpose of the loop's effect: it stays enabled and is added after the spacer. The order
    // of this list is the order on the bar.
    for (QToolButton *b :
         {Tb_Bt_Copier, Tb_Bt_Supprimer, Tb_Bt_Imprimer, Tb_Bt_Zipper, Tb_Bt_Redimensionner,
          Tb_Bt_Recadrer, Tb_Bt_TagPhotos, Tb_Bt_InjecterGPS, Tb_Bt_tranferPhotoBox}) {
        b->setEnabled(false);
        barre->addWidget(b);
    }
    // An empty widget that takes all the spare width and so pushes the list button to the right
    // end of the bar.
    auto *espace = new QWidget(barre);
    espace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    barre->addWidget(espace);
    barre->addWidget(Tb_Bt_GestionListes);

    connect(Tb_Bt_Copier, &QToolButton::clicked, this, &TFen_VisuApercus::Bt_CopierClick);
    connect(Tb_Bt_Supprimer, &QToolButton::clicked, this, &TFen_VisuApercus::Tb_Bt_SupprimerClick);
    connect(Tb_Bt_Imprimer, &QToolButton::clicked, this, &TFen_VisuApercus::Tb_Bt_ImprimerClick);
    connect(Tb_Bt_Zipper, &QToolButton::clicked, this, &TFen_VisuApercus::Tb_Bt_ZipperClick);
    connect(Tb_Bt_Redimensionner, &QToolButton::clicked, this,
            &TFen_VisuApercus::Tb_Bt_RedimensionnerClick);
    connect(Tb_Bt_Recadrer, &QToolButton::clicked, this, &TFen_VisuApercus::Tb_Bt_RecadrerClick);
    connect(Tb_Bt_TagPhotos, &QToolButton::clicked, this, &TFen_VisuApercus::Tb_Bt_TagPhotosClick);
    connect(Tb_Bt_InjecterGPS, &QToolButton::clicked, this,
            &TFen_VisuApercus::Tb_Bt_InjecterGPSClick);
    connect(Tb_Bt_tranferPhotoBox, &QToolButton::clicked, this,
            &TFen_VisuApercus::Tb_Bt_tranferPhotoBoxClick);
    connect(Tb_Bt_GestionListes, &QToolButton::clicked, this,
            &TFen_VisuApercus::Tb_Bt_GestionListesClick);
}

// Builds the row of selection buttons. It stands outside the pages, so CreerPages shows and hides
// it when the page changes.
void TFen_VisuApercus::CreerRangeeSelection() {
    Panel_BoutonsSelection = Nomme(new QWidget(this), "Panel_BoutonsSelection");
    Panel_BoutonsSelection->setFixedHeight(33);
    // The row never widens the window: buttons past its right edge are cut off.
    Panel_BoutonsSelection->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Set before the widths are worked out below, so that the size hints count this padding.
    Panel_BoutonsSelection->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 4px; }"));
    auto *ligne = new QHBoxLayout(Panel_BoutonsSelection);
    // By default the layout would force its own minimum width on the row. With the widths below
    // that is at least 1098 pixels: 868 of buttons, 36 of gaps and 194 of margins.
    ligne->setSizeConstraint(QLayout::SetNoConstraint);
    // The top and bottom margins go with the other heights: 6 + 21 + 6 makes the 33 pixels of the
    // row. Change one and the buttons no longer fit exactly.
    ligne->setContentsMargins(190, 6, 4, 6); // the left edge follows Panel1
    ligne->setSpacing(6);
    Bt_ToutSelectionner = Bouton(Panel_BoutonsSelection, "Bt_ToutSelectionner",
                                 QStringLiteral("Sélectionner toute la page"));
    Bt_SelectRepertoire = Bouton(Panel_BoutonsSelection, "Bt_SelectRepertoire",
                                 QStringLiteral("Sélectionner tout le répertoire"));
    Bt_SelectionPlus = Bouton(Panel_BoutonsSelection, "Bt_SelectionPlus", QStringLiteral("S +"),
                              QStringLiteral("Sélection sélective"));
    Bt_DeselectionnerPage = Bouton(Panel_BoutonsSelection, "Bt_DeselectionnerPage",
                                   QStringLiteral("Désélectionner toute la page"));
    Bt_ToutDeselectionner = Bouton(Panel_BoutonsSelection, "Bt_ToutDeselectionner",
                                   QStringLiteral("Tout désélectionner"));
    Bt_DeselectionPlus = Bouton(Panel_BoutonsSelection, "Bt_DeselectionPlus", QStringLiteral("D +"),
                                QStringLiteral("Désélection sélective"));
    Bt_InverserSelectionPage = Bouton(Panel_BoutonsSelection, "Bt_InverserSelectionPage",
                                      QStringLiteral("Inverser la sélection de la page"));
    // Each button with its least width in pixels. The order here is also the order in the row,
    // from left to right.
    const std::pair<QPushButton *, int> largeurs[] = {
        {Bt_ToutSelectionner, 160},     {Bt_SelectRepertoire, 160},   {Bt_SelectionPlus, 26},
        {Bt_DeselectionnerPage, 160},   {Bt_ToutDeselectionner, 160}, {Bt_DeselectionPlus, 26},
        {Bt_InverserSelectionPage, 176}};
    for (const auto &[bouton, largeur] : largeurs) {
        bouton->setFixedHeight(21);
        // The style's padding may need more than the classic widths.
        bouton->setFixedWidth(std::max(largeur, bouton->sizeHint().width()));
        ligne->addWidget(bouton);
    }
    // Takes the width left over, so the buttons stay packed on the left with even gaps.
    ligne->addStretch(1);
    // Red in every style, a red each style's buttons keep readable (styles.cpp).
    for (QPushButton *rouge :
         {Bt_DeselectionnerPage, Bt_ToutDeselectionner, Bt_InverserSelectionPage})
        rouge->setProperty("avertissement", true);
    // With nothing marked there is nothing to unmark, so these three start disabled.
    // Bt_InverserSelectionPage is red too but stays enabled: inverting a page without marks is
    // still useful.
    for (QPushButton *b : {Bt_DeselectionnerPage, Bt_ToutDeselectionner, Bt_DeselectionPlus})
        b->setEnabled(false);
    // One slot serves both buttons and reads the wanted state from the tag: 1 marks the page, 0
    // unmarks it. CreerMenus puts the same values on its two matching entries, so a change of
    // meaning must be made in both places.
    Bt_ToutSelectionner->setProperty("tag", 1);
    Bt_DeselectionnerPage->setProperty("tag", 0);
    connect(Bt_ToutSelectionner, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_ToutSelectionnerClick);
    connect(Bt_DeselectionnerPage, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_ToutSelectionnerClick);
    connect(Bt_SelectRepertoire, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_SelectRepertoireClick);
    connect(Bt_ToutDeselectionner, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_ToutDeselectionnerClick);
    connect(Bt_InverserSelectionPage, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_InverserSelectionPageClick);
    // These two share a slot as well, but carry no tag: it cannot tell S + from D + by that
    // property.
    connect(Bt_SelectionPlus, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_SelectionPlusClick);
    connect(Bt_DeselectionPlus, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_SelectionPlusClick);
}

// Builds the copy popup, the menu bar and the context menu of the thumbnail area. Panel2 must
// already exist. Several actions get an object name as they are made, by which they can be found
// later without a member for each.
void TFen_VisuApercus::CreerMenus() {
    PopupMenuCopier = Nomme(new QMenu(this), "PopupMenuCopier");
    PopupMenuCopier->addAction(QStringLiteral("Copie simple"))
        ->setObjectName(QStringLiteral("CopieSimple1"));
    PopupMenuCopier->addAction(QStringLiteral("Copie avancée"))
        ->setObjectName(QStringLiteral("CopieAvancee1"));
    PopupMenuCopier->addAction(QStringLiteral("Vérification de copie"))
        ->setObjectName(QStringLiteral("VerificationCopie1"));

    // menuBar() creates the window's bar at the first call and returns the same one afterwards.
    QMenuBar *barre = menuBar();
    QMenu *selection = barre->addMenu(QStringLiteral("Sélection..."));
    selection->setObjectName(QStringLiteral("MenuSelection"));
    auto *pageEntiere = selection->addAction(QStringLiteral("Sélectionner toute la page"));
    // Same slot and same tag as the Bt_ToutSelectionner button, so the entry and the button behave
    // alike.
    pageEntiere->setProperty("tag", 1);
    connect(pageEntiere, &QAction::triggered, this, &TFen_VisuApercus::Bt_ToutSelectionnerClick);
    connect(selection->addAction(QStringLiteral("Sélectionner tout le répertoire")),
            &QAction::triggered, this, &TFen_VisuApercus::Bt_SelectRepertoireClick);
    connect(selection->addAction(QStringLiteral(
                "Sélectionner toutes les photos de ce répertoire avec filtrage sur le nom")),
            &QAction::triggered, this, &TFen_VisuApercus::SelectionParNomClick);
    selection->addAction(QStringLiteral("Sélection avancée..."));
    selection->addSeparator();
    auto *deselectPage = selection->addAction(QStringLiteral("Désélectionner toute la page"));
    deselectPage->setProperty("tag", 0);
    connect(deselectPage, &QAction::triggered, this, &TFen_VisuApercus::Bt_ToutSelectionnerClick);
    connect(selection->addAction(QStringLiteral("Tout désélectionner")), &QAction::triggered, this,
            &TFen_VisuApercus::Bt_ToutDeselectionnerClick);

    QMenu *gerer = barre->addMenu(QStringLiteral("Gérer les 0 photos/vidéos marquées"));
    gerer->setObjectName(QStringLiteral("MenuGererPhotosMenu"));
    // The menu's action is what stands in the bar, so its text is the caption shown there. Keeping
    // it in a member lets the count in the caption be changed without searching for the menu.
    MenuGererPhotos = gerer->menuAction();
    MenuGererPhotos->setObjectName(QStringLiteral("MenuGererPhotos"));
    // Caption and slot of each entry, in menu order; to add an entry, add a row. The slots must
    // take no argument and return nothing. Several are the same slots as those of the toolbar, and
    // the entries stay enabled here, so a slot must cope with an empty selection by itself.
    const std::pair<QString, void (TFen_VisuApercus::*)()> outils[] = {
        {QStringLiteral("Tagger les photos sélectionnées"),
         &TFen_VisuApercus::Tb_Bt_TagPhotosClick},
        {QStringLiteral("Recadrer les photos sélectionnées"),
         &TFen_VisuApercus::Tb_Bt_RecadrerClick},
        {QStringLiteral("Redimensionner les photos sélectionnées"),
         &TFen_VisuApercus::Tb_Bt_RedimensionnerClick},
        {QStringLiteral("Injecter une position GPS dans les photos sélectionnées"),
         &TFen_VisuApercus::Tb_Bt_InjecterGPSClick},
        {QStringLiteral("Créer un Patchwork avec les photos sélectionnées."),
         &TFen_VisuApercus::Bt_PatchworkClick},
        {QStringLiteral("Randomiser, copier, déplacer et renommer les photos marquées"),
         &TFen_VisuApercus::Bt_RandomClick},
        {QStringLiteral("Créer un fichier Zip avec les photos sélectionnées"),
         &TFen_VisuApercus::Tb_Bt_ZipperClick},
        {QStringLiteral("Supprimer les photos et vidéos sélectionnées"),
         &TFen_VisuApercus::Tb_Bt_SupprimerClick},
        {QStringLiteral("Imprimer les photos sélectionnées"),
         &TFen_VisuApercus::Tb_Bt_ImprimerClick},
    };
    for (const auto &[texte, action] : outils)
        connect(gerer->addAction(texte), &QAction::triggered, this, action);

    QMenu *planche = barre->addMenu(QStringLiteral("Planche contact"));
    planche->setObjectName(QStringLiteral("MenuPlancheContact"));
    // These three entries start disabled and no pointer to them is kept. The fourth one, below, is
    // stored in a member so that it can be enabled later.
    for (const QString &texte : {QStringLiteral("Imprimer la planche contact"),
                                 QStringLiteral("Copier la planche contact dans le presse papier"),
                                 QStringLiteral("Enregistrer la planche contact comme une image")})
        planche->addAction(texte)->setEnabled(false);
    ImprimerPlanchesRepertoire =
        planche->addAction(QStringLiteral("Imprimer la planche contact du répertoire"));
    ImprimerPlanchesRepertoire->setObjectName(QStringLiteral("ImprimerPlanchesRepertoire"));
    ImprimerPlanchesRepertoire->setEnabled(false);

    // An action placed directly in the bar, with no menu under it: a click on it triggers it at
    // once.
    QAction *preferences = barre->addAction(QStringLiteral("Préférences"));
    preferences->setObjectName(QStringLiteral("MenuPreferences"));
    connect(preferences, &QAction::triggered, this, [this] {
        // 1 is the place of the preferences among the pages, as set by the order of the calls in
        // CreerPages.
        PageControl1->setCurrentIndex(1);
        // If page 1 is already the current one, setCurrentIndex emits no signal and the handler in
        // CreerPages does not run; hiding the row here covers that case.
        Panel_BoutonsSelection->hide();
    });

    QMenu *aide = barre->addMenu(QStringLiteral("Aide"));
    aide->setObjectName(QStringLiteral("MenuAide"));
    aide->addAction(QStringLiteral("Aide de l'application"))
        ->setObjectName(QStringLiteral("AideApplication"));
    Afficherlaideenversionimprimablepdf1 =
        aide->addAction(QStringLiteral("Afficher l'aide en version imprimable (pdf)"));
    Afficherlaideenversionimprimablepdf1->setObjectName(
        QStringLiteral("Afficherlaideenversionimprimablepdf1"));
    Afficherlaideenversionimprimablepdf1->setCheckable(true);
    Afficherlaideenversionimprimablepdf1->setVisible(false);
    aide->addAction(QStringLiteral("À propos de l'application"))
        ->setObjectName(QStringLiteral("AProposApplication"));

    // The thumbnail area's menu.
    auto *gaucheTout = new QAction(
        QStringLiteral("Tourner vers la &Gauche toutes les photos sélectionnées de cette page"),
        Panel2);
    // The tag is the angle in degrees, clockwise: a quarter turn to the left is written 270, one
    // to the right 90.
    gaucheTout->setProperty("tag", 270);
    auto *droiteTout = new QAction(
        QStringLiteral("Tourner vers la &Droite toutes les photos sélectionnées de cette page"),
        Panel2);
    droiteTout->setProperty("tag", 90);
    gaucheTout->setEnabled(false);
    droiteTout->setEnabled(false);
    // Panel2 uses ActionsContextMenu, so its actions make up its menu, in the order they are
    // added.
    Panel2->addAction(gaucheTout);
    Panel2->addAction(droiteTout);
    Panel2->addAction(new QAction(QStringLiteral("Sélections &Avancées..."), Panel2));
}

// Creates the timers and connects them but starts none. They exist once this has run, so nothing
// called earlier in CreerPages may start one.
void TFen_VisuApercus::CreerTimers() {
    // The interval is in milliseconds. With unCoup the timer fires once per start; starting it
    // again while it runs begins the wait afresh, so a burst of starts ends in a single timeout.
    const auto minuterie = [this](const char *nom, int intervalle, bool unCoup) {
        auto *t = Nomme(new QTimer(this), nom);
        t->setInterval(intervalle);
        t->setSingleShot(unCoup);
        return t;
    };
    Timer1 = minuterie("Timer1", 1000, true);
    // The one timer here that repeats: once started it fires every 120000 ms, two minutes, until
    // it is stopped.
    TimerSauvegarde = minuterie("TimerSauvegarde", 120000, false);
    TimerLanceurCopies = minuterie("TimerLanceurCopies", 500, true);
    TimerControleCopie = minuterie("TimerControleCopie", 1000, true);
    TimerMouseWheel = minuterie("TimerMouseWheel", 50, true);
    connect(Timer1, &QTimer::timeout, this, &TFen_VisuApercus::Timer1Timer);
    connect(TimerSauvegarde, &QTimer::timeout, this, &TFen_VisuApercus::TimerSauvegardeTimer);
    connect(TimerLanceurCopies, &QTimer::timeout, this, &TFen_VisuApercus::TimerLanceurCopiesTimer);
    connect(TimerControleCopie, &QTimer::timeout, this, &TFen_VisuApercus::TimerControleCopieTimer);
    connect(TimerMouseWheel, &QTimer::timeout, this, &TFen_VisuApercus::TimerMouseWheelTimer);
}

// Gives the tree a fresh model and retires the old one, if there is one; surveiller says whether
// the model follows changes on the disk. It can be called again at any time once MonShellTreeView1
// exists. The wanted folder, dossierArbre_, outlives the change of model, but this method does not
// itself show it again: the caller does so through MontrerDansArbre.
void TFen_VisuApercus::CreerModeleArborescence(bool surveiller) {
    // A new model reads every folder again: the model keeps what it listed once, so a drive
    // mounted since would otherwise stay missing under a folder already open.
    vistarel::browser::TModeleDossiers *ancien = ModeleArborescence;
    ModeleArborescence = Nomme(new vistarel::browser::TModeleDossiers(this), "ModeleArborescence");
    // The option is a negative one, hence the inversion. It is set before the view gets the model,
    // so it holds from the first folder read.
    ModeleArborescence->setOption(QFileSystemModel::DontWatchForChanges, !surveiller);
    // setModel also gives the view a new selection model. Whatever was connected to the signals of
    // the former one no longer hears the view and must be connected again after this call.
    MonShellTreeView1->setModel(ModeleArborescence);
    // Its current folder is set by whoever shows one, never taken as the first row when the
    // view gets the focus (the tree would jump to "/").
    MonShellTreeView1->setCurrentIndex(QModelIndex());
    // Starts at 1 to keep column 0, the names. It comes after setModel because the columns to hide
    // are those of the model now in the view.
    for (int c = 1; c < ModeleArborescence->columnCount(); ++c)
        MonShellTreeView1->hideColumn(c);
    // The model lists each folder in the background: the folder shown is brought into view
    // again once the folders above it are listed (and sorted, just after), for a few seconds
    // after it was asked for, so a later listing never pulls the tree from where the user
    // scrolled it.
    if (!minuterieArbre_) {
        // Made once and kept across models: creating it at each call would leave one more timer
        // behind every time. The connections to the model, further down, are made anew for each
        // one.
        minuterieArbre_ = new QTimer(this);
        minuterieArbre_->setObjectName(QStringLiteral("MinuterieArbre"));
        minuterieArbre_->setSingleShot(true);
        // Each signal from the model restarts these 60 ms, so a run of batches leads to one call
        // of RemontrerDansArbre, after the last of them.
        minuterieArbre_->setInterval(60);
        connect(minuterieArbre_, &QTimer::timeout, this, &TFen_VisuApercus::RemontrerDansArbre);
    }
    connect(ModeleArborescence, &vistarel::browser::TModeleDossiers::directoryLoaded, this,
            [this](const QString &charge) {
                // Cleaned in the same way as dossierArbre_, so that the two can be compared as
                // text.
                const QString c = QDir::cleanPath(charge);
                // The slash keeps the comparison to whole folder names: for "/home/marc/photos",
                // the prefix "/home/ma/" does not match while "/home/marc/" does. The root "/"
                // already ends with one; a second would make "//", which matches nothing.
                const QString prefixe = c.endsWith(QLatin1Char('/')) ? c : c + QLatin1Char('/');
                // Only the listing of the wanted folder or of one above it can change where it
                // stands; listings elsewhere in the tree are ignored.
                if (ArbreAMontrer() && (dossierArbre_ == c || dossierArbre_.startsWith(prefixe)))
                    minuterieArbre_->start();
            });
    // Rows come in batches after a folder is listed, and are sorted after that.
    const auto relancer = [this] {
        // No folder is checked here, unlike above: a change anywhere in the model restarts the
        // timer. The time limit in ArbreAMontrer is what stops this from going on.
        if (ArbreAMontrer())
            minuterieArbre_->start();
    };
    connect(ModeleArborescence, &QAbstractItemModel::layoutChanged, this, relancer);
    connect(ModeleArborescence, &QAbstractItemModel::rowsInserted, this, relancer);
    // Done last, when the view no longer uses the old model. Its name is cleared first because
    // deleteLater keeps it alive until the event loop runs, and a search by name could otherwise
    // find it instead of the new one.
    if (ancien) {
        ancien->setObjectName(QString());
        ancien->deleteLater();
    }
}

// Notes the wanted folder, starts the time window again and tries at once. If the model has not
// listed the folders above it yet, its signals bring further tries. An empty path clears the
// request, and nothing is shown.
void TFen_VisuApercus::MontrerDansArbre(const QString &dossier) {
    dossierArbre_ = QDir::cleanPath(dossier);
    montrerArbre_.start();
    RemontrerDansArbre();
}

// True for the 5000 ms after the last MontrerDansArbre. isValid() is false until the clock is
// first started, and is tested before elapsed(), which means nothing without a start.
bool TFen_VisuApercus::ArbreAMontrer() const {
    return !dossierArbre_.isEmpty() && montrerArbre_.isValid() && montrerArbre_.elapsed() < 5000;
}

// Called directly by MontrerDansArbre and by the timeout of minuterieArbre_. It does not check the
// time window itself: that is done before the timer is started, so a last try may come just after
// the window closes.
void TFen_VisuApercus::RemontrerDansArbre() {
    if (dossierArbre_.isEmpty())
        return;
    const QModelIndex index = ModeleArborescence->index(dossierArbre_);
    // The model cannot find the folder: the view is left as it is, and the request stays for a
    // later signal.
    if (!index.isValid())
        return;
    // The previous value is put back at the end instead of false, because the flag may already be
    // set on entry. Do not return between here and that line, or the tree would go on ignoring its
    // changes.
    const bool ignorer = ignorerArbre_;
    ignorerArbre_ = true; // showing it is no request to load it again
    // Setting the same index again would be pointless on repeated tries; the scrolling below is
    // still done, since rows may have moved.
    if (MonShellTreeView1->currentIndex() != index)
        MonShellTreeView1->setCurrentIndex(index);
    // scrollTo also opens the folders above the index. It must come before visualRect, which gives
    // an empty rectangle for a row inside a closed folder.
    MonShellTreeView1->scrollTo(index, QAbstractItemView::EnsureVisible);
    // A deep folder's name starts far to the right: the tree moves sideways to show it.
    const QRect rangee = MonShellTreeView1->visualRect(index);
    const int largeur = MonShellTreeView1->viewport()->width();
    // Moves only if the row starts off the left edge or in the right half. With a view 200 wide
    // and an indentation of 20, a row starting at 150 moves the bar by 130 and then starts at 20;
    // one starting at 80 stays put. The bar itself keeps the value within its range.
    if (rangee.left() < 0 || rangee.left() > largeur / 2) {
        QScrollBar *barre = MonShellTreeView1->horizontalScrollBar();
        barre->setValue(barre->value() + rangee.left() - MonShellTreeView1->indentation());
    }
    ignorerArbre_ = ignorer;
}
