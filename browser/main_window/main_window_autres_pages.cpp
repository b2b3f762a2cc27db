// Pages 1 to 4 of the main window: preferences, marked list, copy check and favourites.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/styles.h"
#include "browser/marking/liste_glisser_fichiers.h"
#include "browser/marking/liste_marques.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the pointer it was given with its type intact, so a control can be created, named and
// stored in one expression. It works for any QObject, the button group included. Some controls
// below are kept in no member, so findChild with this name is the way to reach them later; the
// name must stay unique and plain Latin-1.
template <class T> T *Nomme(T *objet, const char *nom) {
    objet->setObjectName(QLatin1String(nom));
    return objet;
}

// Builds a check box in its starting state. The parent owns it whether or not a layout is given;
// with a null layout the caller has to place it.
QCheckBox *Case(QWidget *parent, QBoxLayout *layout, const char *nom, const QString &texte,
                bool coche, const QString &bulle = {}) {
    auto *c = Nomme(new QCheckBox(texte, parent), nom);
    c->setChecked(coche);
    // An empty bulle, the default, means no tooltip is set.
    if (!bulle.isEmpty())
        c->setToolTip(bulle);
    if (layout)
        layout->addWidget(c);
    return c;
}

// The button comes back neither placed in a layout nor connected; the caller does both. The parent
// owns it from the start.
QPushButton *Bouton(QWidget *parent, const char *nom, const QString &texte) {
    return Nomme(new QPushButton(texte, parent), nom);
}

// A scroll area that asks for the whole size of its page, where Qt's own caps it: the page
// shows whole wherever there is room, and scrolls only where there is not.
class DefilementPage final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Adds the width of a vertical scroll bar to the content's width, so that when the bar appears
    // it does not cover the content and force a horizontal bar as well. With content of 800x600, a
    // 16 pixel bar and a 1 pixel frame, the hint is 818x602.
    QSize sizeHint() const override {
        // With no content yet there is nothing to measure, so Qt's own hint is used.
        if (!widget())
            return QScrollArea::sizeHint();
        const int barre = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        return widget()->sizeHint() + QSize(barre + 2 * frameWidth(), 2 * frameWidth());
    }
};

// Creates an editor holding one entry per line and leaves its placing to the caller. An empty list
// gives an empty editor; the minimum height keeps several lines in view even then.
QPlainTextEdit *Memo(QWidget *parent, const char *nom, const QStringList &lignes) {
    auto *m = Nomme(new QPlainTextEdit(parent), nom);
    m->setPlainText(lignes.join(QLatin1Char('\n')));
    m->setMinimumHeight(180);
    return m;
}

} // namespace

// Builds the preferences tab: a list of headings on the left, a stack of sub-pages on the right
// and the closing buttons beneath. PageControl1 must already exist. Tabs are appended, so this
// page's index depends on the order in which the page builders are called, and other code selects
// tabs by number.
void TFen_VisuApercus::CreerPagePreferences() {
    // Created without a parent because addTab hands it to the tab widget, which then owns it and
    // everything built on it.
    TabSheet7 = Nomme(new QWidget, "TabSheet7");
    PageControl1->addTab(TabSheet7, QStringLiteral("Préférences"));
    auto *centre = new QHBoxLayout(TabSheet7);
    Panel5 = Nomme(new QWidget(TabSheet7), "Panel5");
    // As high as the page allows: the sub-pages scroll where a small screen gives less room
    // than they need, while the buttons below them stay in view.
    Panel5->setMinimumWidth(860);
    Panel5->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Equal stretches on both sides keep the panel centred at its preferred width. If that is 900
    // on a page 1100 wide, about 100 is left on each side.
    centre->addStretch(1);
    centre->addWidget(Panel5);
    centre->addStretch(1);

    auto *grille = new QGridLayout(Panel5);
    ListePreferences = Nomme(new QListWidget(Panel5), "ListePreferences");
    // The row number is used as the sub-page's index, so these entries and the addWidget calls on
    // PagePreferences further down must stay in the same order. A heading inserted here needs its
    // page inserted at the same position.
    ListePreferences->addItems({QStringLiteral("Principal"), QStringLiteral("Répertoires"),
                                QStringLiteral("Choix des Fichiers affichés"),
                                QStringLiteral("Applications externes"),
                                QStringLiteral("Fichiers Log (Débugage)")});
    ListePreferences->setFixedWidth(190);
    // No parent is given here: setWidget below passes the stack to the scroll area. A stack's size
    // hint covers its largest page, not just the one shown, so changing sub-page does not change
    // the room the scroll area asks for.
    PagePreferences = Nomme(new QStackedWidget, "PagePreferences");
    auto *defilement = Nomme(new DefilementPage(Panel5), "DefilementPreferences");
    defilement->setFrameShape(QFrame::NoFrame);
    // Lets the stack grow with the scroll area. Without it the stack would keep its own size and
    // leave blank space around it in a larger window.
    defilement->setWidgetResizable(true);
    defilement->setWidget(PagePreferences);
    // A low minimum lets the window become shorter than the sub-pages; the scroll bar then takes
    // over.
    defilement->setMinimumHeight(200);
    grille->addWidget(ListePreferences, 0, 0);
    grille->addWidget(defilement, 0, 1);
    auto *boutons = new QHBoxLayout;
    auto *aide = Bouton(Panel5, "Bt_AidePreferences", QStringLiteral("Aide..."));
    auto *fermer = Bouton(Panel5, "Bt_AppliquerFermer", QStringLiteral("Appliquer et Fermer"));
    boutons->addWidget(aide);
    boutons->addStretch(1);
    boutons->addWidget(fermer);
    // Spans both columns of the second row, so the stretch between the buttons pushes one to the
    // far left and the other to the far right.
    grille->addLayout(boutons, 1, 0, 1, 2);
    connect(ListePreferences, &QListWidget::itemClicked, this,
            &TFen_VisuApercus::ListePreferencesClick);
    connect(fermer, &QPushButton::clicked, this, &TFen_VisuApercus::Bt_AppliquerFermerClick);

    // 0 "Principal"
    auto *principal = Nomme(new QWidget, "PagePrincipal");
    auto *p = new QVBoxLayout(principal);
    TailleVignettes =
        Nomme(new QGroupBox(QStringLiteral("Taille des vignettes"), principal), "TailleVignettes");
    auto *tailles = new QGridLayout(TailleVignettes);
    // The group makes the six buttons exclusive and gives the choice back as a number. It is no
    // widget and takes no room; the group box owns it.
    GroupeTailleVignettes = Nomme(new QButtonGroup(TailleVignettes), "GroupeTailleVignettes");
    const QString noms[] = {
        QStringLiteral("Très Petites (60x90)"),   QStringLiteral("Petites (80x120)"),
        QStringLiteral("Moyennes (120x150)"),     QStringLiteral("Grandes (160x190)"),
        QStringLiteral("Très Grandes (200x230)"), QStringLiteral("Super Grandes (230x260)")};
    // The bound must equal the number of entries in noms: a larger one reads past the array, a
    // smaller one drops sizes.
    for (int i = 0; i < 6; ++i) {
        auto *r = new QRadioButton(noms[i], TailleVignettes);
        r->setObjectName(QStringLiteral("TailleVignettes_%1").arg(i));
        // The id is the position in noms, so checkedId returns the size's index directly.
        // Reordering the texts changes what each id stands for.
        GroupeTailleVignettes->addButton(r, i);
        // Fills the grid column by column, three rows deep: i = 2 lands in row 2, column 0, and i
        // = 4 in row 1, column 1.
        tailles->addWidget(r, i % 3, i / 3);
    }
    // Id 2 is the "Moyennes (120x150)" entry. One button has to be checked here, otherwise
    // checkedId would return -1 until the user picks a size.
    GroupeTailleVignettes->button(2)->setChecked(true);
    p->addWidget(TailleVignettes);
    AfficherInfos =
        Case(principal, p, "AfficherInfos",
             QStringLiteral("Afficher les bulles avec les données Exif de la photo"), true);
    PasVignetteSiPasExif =
        Case(principal, p, "PasVignetteSiPasExif",
             QStringLiteral("Ne pas afficher de vignette pour les photos sans données Exif"), false,
             QStringLiteral(
                 "Cette option ne sera appliquée qu'au prochain rafraîchissement des vignettes."));
    AfficheApercuVideo = Case(principal, p, "AfficheApercuVideo",
                              QStringLiteral("Afficher la première image des vidéos"), false);
    EnregistrerPIV = Case(
        principal, p, "EnregistrerPIV",
        QStringLiteral("Enregistrer et utiliser les images des vidéos (fichiers .piv)"), false);
    TraiterRAW = Case(
        principal, p, "TraiterRAW",
        QStringLiteral("Traiter aussi les fichiers RAW (copies, déplacements et suppressions)"),
        false);
    AfficheRepertoireDestination =
        Case(principal, p, "AfficheRepertoireDestination",
             QStringLiteral(
                 "Afficher le contenu du répertoire de destination après la copie des photos"),
             false);
    AfficherFinRepertoire =
        Case(principal, p, "AfficherFinRepertoire",
             QStringLiteral("Au changement de répertoire afficher les dernières photos"), false);
    QuartResolutionFixe =
        Case(principal, p, "QuartResolutionFixe",
             QStringLiteral("Toujours afficher les photos en ½ résolution"), true);
    EffacerCorbeille =
        Case(principal, p, "EffacerCorbeille",
             QStringLiteral(
                 "Effacer les fichiers vers la corbeille, sinon ils sont irrémédiablement perdus."),
             true);
    UtiliserProfilICC = Case(
        principal, p, "UtiliserProfilICC",
        QStringLiteral("Utiliser le profil ICC s'il existe dans le fichier pour les JPG"), false);
    VerifierCopieFichiers = Case(principal, p, "VerifierCopieFichiers",
                                 QStringLiteral("Vérifier la copie des fichiers"), true);
    // Read when the preferences are closed: Bt_AppliquerFermerClick passes the opposite of this
    // box to the folder model's DontWatchForChanges option, so a ticked box means the folder is
    // watched.
    AutorefreshShellTreeView = Case(
        principal, p, "AutorefreshShellTreeView",
        QStringLiteral("Rafraîchissement automatique de la page si modification du contenu (peut "
                       "être pénible en cas de copie dans le répertoire affiché)."),
        true);
    AfficherFichiersVideos = Case(principal, p, "AfficherFichiersVideos",
                                  QStringLiteral("Afficher les fichiers vidéos"), false);
    // Hidden explicitly, so showing the page does not bring it back. The object still exists and
    // can be read or set; it starts unticked.
    AfficherFichiersVideos->hide();
    auto *ligne = new QHBoxLayout;
    ligne->addWidget(new QLabel(QStringLiteral("Durée du diaporama (secondes) : "), principal));
    DureeDioparama = Nomme(new QSpinBox(principal), "DureeDioparama");
    // Values set later are held to this range as well: 1 becomes 2 and 60 becomes 15.
    DureeDioparama->setRange(2, 15);
    DureeDioparama->setValue(4);
    ligne->addWidget(DureeDioparama);
    ligne->addSpacing(20);
    ligne->addWidget(new QLabel(QStringLiteral("Style : "), principal));
    ListeStyles = Nomme(new QComboBox(principal), "ListeStyles");
    ligne->addWidget(ListeStyles);
    ligne->addStretch(1);
    Bt_AfficherFavoris =
        Bouton(principal, "Bt_AfficherFavoris", QStringLiteral("Afficher les Favoris"));
    // A disabled button emits no clicked signal, so the handler connected below stays out of reach
    // until the button is enabled.
    Bt_AfficherFavoris->setEnabled(false);
    ligne->addWidget(Bt_AfficherFavoris);
    p->addLayout(ligne);
    p->addStretch(1);
    // Becomes index 0 because it is added first, and the stack takes ownership. A stack shows its
    // first page by default, which matches the row selected at the end of this method.
    PagePreferences->addWidget(principal);
    connect(Bt_AfficherFavoris, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_AfficherFavorisClick);

    // 1 "Répertoires"
    auto *repertoires = Nomme(new QWidget, "PageRepertoires");
    auto *r = new QVBoxLayout(repertoires);
    DemarreDansCeRepertoire =
        Case(repertoires, r, "DemarreDansCeRepertoire",
             QStringLiteral("Afficher les photos de ce répertoire au démarrage: "), false);
    auto *ligneDemarrage = new QHBoxLayout;
    RepertoireDemarrage = Nomme(new QLineEdit(repertoires), "RepertoireDemarrage");
    // This button and SpeedButton2 show the same text and tooltip, so their object names are what
    // tells them apart: this one stands beside the start directory, the other beside the transfer
    // directory.
    auto *vitesse1 = Nomme(new QToolButton(repertoires), "SpeedButton1");
    vitesse1->setText(QStringLiteral("..."));
    vitesse1->setToolTip(QStringLiteral("Répertoire actuel"));
    ligneDemarrage->addWidget(RepertoireDemarrage);
    ligneDemarrage->addWidget(vitesse1);
    r->addLayout(ligneDemarrage);
    r->addWidget(
        Bouton(repertoires, "Bt_RepertoireActuelDemarrage",
               QStringLiteral("Choisir le répertoire actuel comme répertoire de démarrage")));
    r->addSpacing(16);
    r->addWidget(new QLabel(QStringLiteral("Répertoire Dropbox pour le transfert vers PhotoBox :"),
                            repertoires));
    auto *lignePhotoBox = new QHBoxLayout;
    RepertoirePhotoBox = Nomme(new QLineEdit(repertoires), "RepertoirePhotoBox");
    auto *vitesse2 = Nomme(new QToolButton(repertoires), "SpeedButton2");
    vitesse2->setText(QStringLiteral("..."));
    vitesse2->setToolTip(QStringLiteral("Répertoire actuel"));
    lignePhotoBox->addWidget(RepertoirePhotoBox);
    lignePhotoBox->addWidget(vitesse2);
    r->addLayout(lignePhotoBox);
    r->addStretch(1);
    PagePreferences->addWidget(repertoires);

    // 2 "Choix des Fichiers affichés"
    auto *types = Nomme(new QWidget, "PageTypesFichiers");
    auto *t = new QGridLayout(types);
    // Starting contents of the three editors: upper-case extensions without the dot. The video
    // list, for example, becomes three lines reading MTS, MOV and MP4.
    TypePhotosAAfficher =
        Memo(types, "TypePhotosAAfficher", {"JPG", "JPEG", "PSD", "PNG", "TIF", "TIFF", "AFPHOTO"});
    TypeVideosAAfficher = Memo(types, "TypeVideosAAfficher", {"MTS", "MOV", "MP4"});
    RawExtensions = Memo(types, "RawExtensions",
                         {"RW2", "CR2", "CR3", "DNG", "NEF", "NRW", "RAF", "ORF", "SRW", "X3F"});
    t->addWidget(new QLabel(QStringLiteral("Photos"), types), 0, 0);
    t->addWidget(new QLabel(QStringLiteral("Vidéos"), types), 0, 1);
    t->addWidget(new QLabel(QStringLiteral("RAW"), types), 0, 2);
    t->addWidget(TypePhotosAAfficher, 1, 0);
    t->addWidget(TypeVideosAAfficher, 1, 1);
    t->addWidget(RawExtensions, 1, 2);
    // The three "Appliquer" buttons read alike on screen; each stands under the editor it is named
    // after and is told apart in code by its object name.
    t->addWidget(Bouton(types, "Bt_AppliquerPhotos", QStringLiteral("Appliquer")), 2, 0);
    t->addWidget(Bouton(types, "Bt_AppliquerVideos", QStringLiteral("Appliquer")), 2, 1);
    t->addWidget(Bouton(types, "Bt_AppliquerRaw", QStringLiteral("Appliquer")), 2, 2);
    t->addWidget(
        Bouton(types, "Bt_ExtensionsConnues", QStringLiteral("Charger extensions connues")), 3, 2);
    PagePreferences->addWidget(types);

    // 3 "Applications externes"
    auto *applis = Nomme(new QWidget, "PageApplisExternes");
    auto *a = new QVBoxLayout(applis);
    // Starts with no rows. The column count given here must match the four header labels set next,
    // and code that fills rows has to follow the same column order.
    GrilleAppliTraitement = Nomme(new QTableWidget(0, 4, applis), "GrilleAppliTraitement");
    GrilleAppliTraitement->setHorizontalHeaderLabels(
        {QStringLiteral("Nom de l'appli..."), QStringLiteral("Prot."),
         QStringLiteral("Chemin d'accès"), QStringLiteral("Raw")});
    GrilleAppliTraitement->verticalHeader()->hide();
    // Cells cannot be typed into. Together with whole-row, single selection, a click picks exactly
    // one application rather than a cell or a range.
    GrilleAppliTraitement->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrilleAppliTraitement->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrilleAppliTraitement->setSelectionMode(QAbstractItemView::SingleSelection);
    a->addWidget(GrilleAppliTraitement, 1);
    auto *boutonsApplis = new QHBoxLayout;
    boutonsApplis->addWidget(
        Bouton(applis, "Bt_AjouterAppli", QStringLiteral("Ajouter une appli")));
    Bt_ModifierAppli =
        Bouton(applis, "Bt_ModifierAppli", QStringLiteral("Modifier/Supprimer l'Appli"));
    // The table starts empty, so there is no application to modify or remove yet.
    Bt_ModifierAppli->setEnabled(false);
    boutonsApplis->addWidget(Bt_ModifierAppli);
    boutonsApplis->addStretch(1);
    a->addLayout(boutonsApplis);
    PagePreferences->addWidget(applis);

    // 4 "Fichiers Log (Débugage)"
    auto *log = Nomme(new QWidget, "PageLog");
    auto *l = new QVBoxLayout(log);
    EnregistrerLog = Case(
        log, l, "EnregistrerLog",
        QStringLiteral("Enregistrer un fichier Log (pour aider à la recherche des bugs)"), false);
    EnregistrerLogThreadCopieAvancee =
        Case(log, l, "EnregistrerLogThreadCopieAvancee",
             QStringLiteral("Enregistrer un fichier Log Spécial Copie"), true);
    l->addStretch(1);
    PagePreferences->addWidget(log);
    // Highlights the heading of the sub-page already showing. The click handler is tied to
    // itemClicked, which a change of row made in code does not emit, so this call does not run it.
    ListePreferences->setCurrentRow(0);
}

// Builds the marked-list tab: the file list and its two totals on the left, a column of command
// buttons on the right. The buttons start in the state that suits an empty list, and the totals
// likewise start at zero.
void TFen_VisuApercus::CreerPageListe() {
    PageListe = Nomme(new QWidget, "PageListe");
    PageControl1->addTab(PageListe, QStringLiteral("Liste"));
    auto *page = new QHBoxLayout(PageListe);
    auto *gauche = new QVBoxLayout;
    // Dragging the list carries every marked file, whichever row the drag starts on.
    auto *liste = new TListeGlisserFichiers(PageListe);
    // Both callbacks capture the window alone and run long after this method returns, so they must
    // not be given references to its local variables.
    liste->OnAppui = [this] { LesFichiersMarquesChange(); };
    // ListeMarques is looked up at each drag rather than when the page is built, so it may be
    // created after this page. Until then the drag gets an empty list instead of following a null
    // pointer.
    liste->FichiersAGlisser = [this] {
        return ListeMarques ? ListeMarques->Chemins() : QStringList();
    };
    LesFichiersMarques = Nomme(liste, "LesFichiersMarques");
    LesFichiersMarques->setSelectionMode(QAbstractItemView::SingleSelection);
    Lb_NbFichiersMarques = Nomme(new QLabel(QStringLiteral("0 photo/vidéo marquée."), PageListe),
                                 "Lb_NbFichiersMarques");
    LbTaille =
        Nomme(new QLabel(QStringLiteral("Taille sélection :  0 Koctets"), PageListe), "LbTaille");
    // The stretch gives spare height to the list, while the two labels below keep their single
    // line.
    gauche->addWidget(LesFichiersMarques, 1);
    // One line each: side by side they did not fit the list window's width.
    gauche->addWidget(Lb_NbFichiersMarques);
    gauche->addWidget(LbTaille);
    page->addLayout(gauche, 1);

    auto *colonne = new QVBoxLayout;
    // Creates a button, stores it in the member passed by reference, connects it and appends it to
    // the column. The order of the calls is therefore the order on screen. It captures local
    // variables by reference, so it must not outlive this method.
    const auto bouton = [&](QPushButton *&b, const char *nom, const QString &texte,
                            void (TFen_VisuApercus::*slot)(), bool actif) {
        b = Bouton(PageListe, nom, texte);
        b->setEnabled(actif);
        // A null slot leaves the button unconnected, for a caller that connects it separately.
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        colonne->addWidget(b);
    };
    // The last argument is the starting state. Commands that act on marked files start disabled
    // because nothing is marked yet; loading a list or extracting from a Zip file does not need
    // one, so those start enabled.
    bouton(Bt_Copier, "Bt_Copier", QStringLiteral("Copier ces photos"),
           &TFen_VisuApercus::Bt_CopierClick, false);
    bouton(Bt_CopieSpeciale, "Bt_CopieSpeciale", QStringLiteral("Copie avec Numérotation"),
           &TFen_VisuApercus::Bt_CopieSpecialeClick, false);
    bouton(Bt_Supprimer, "Bt_Supprimer", QStringLiteral("Supprimer ces photos"),
           &TFen_VisuApercus::Tb_Bt_SupprimerClick, false);
    bouton(Bt_Zipper, "Bt_Zipper", QStringLiteral("Zipper ces photos"),
           &TFen_VisuApercus::Tb_Bt_ZipperClick, false);
    bouton(Bt_DimGroupe, "Bt_DimGroupe", QStringLiteral("Redimensionner"),
           &TFen_VisuApercus::Tb_Bt_RedimensionnerClick, false);
    bouton(Btconvertir16x9, "Btconvertir16x9", QStringLiteral("Recadrer ces photos"),
           &TFen_VisuApercus::Tb_Bt_RecadrerClick, false);
    bouton(Bt_TagPhotos, "Bt_TagPhotos", QStringLiteral("Tagger les photos"),
           &TFen_VisuApercus::Tb_Bt_TagPhotosClick, false);
    bouton(Bt_InjecterGPS, "Bt_InjecterGPS", QStringLiteral("Injecter données GPS"),
           &TFen_VisuApercus::Tb_Bt_InjecterGPSClick, false);
    bouton(Bt_Patchwork, "Bt_Patchwork", QStringLiteral("Patchwork"),
           &TFen_VisuApercus::Bt_PatchworkClick, false);
    bouton(Bt_Random, "Bt_Random", QStringLiteral("Randomiser"), &TFen_VisuApercus::Bt_RandomClick,
           false);
    bouton(Bt_ImprimerListe, "Bt_ImprimerListe", QStringLiteral("Imprimer..."),
           &TFen_VisuApercus::Tb_Bt_ImprimerClick, false);
    bouton(Bt_TransfertPhotoBox, "Bt_TransfertPhotoBox", QStringLiteral("Transfert PhotoBox"),
           &TFen_VisuApercus::Tb_Bt_tranferPhotoBoxClick, true);
    bouton(Bt_ExtrairePhotosZip, "Bt_ExtrairePhotosZip",
           QStringLiteral("Extraire les photos d'un fichier Zip"),
           &TFen_VisuApercus::Bt_ExtrairePhotosZipClick, true);
    colonne->addSpacing(12);
    bouton(Bt_EnregistrerListe, "Bt_EnregistrerListe", QStringLiteral("Enregistrer la liste"),
           &TFen_VisuApercus::Bt_EnregistrerListeClick, false);
    bouton(Bt_ChargerListe, "Bt_ChargerListe", QStringLiteral("Charger une liste"),
           &TFen_VisuApercus::Bt_ChargerListeClick, true);
    bouton(Bt_EffacerListe, "Bt_EffacerListe", QStringLiteral("Effacer la liste"),
           &TFen_VisuApercus::Bt_EffacerListeClick, false);
    bouton(Bt_EffaceLigne, "Bt_EffaceLigne", QStringLiteral("Effacer la ligne"),
           &TFen_VisuApercus::Bt_EffaceLigneClick, false);
    bouton(Bt_Monter, "Bt_Monter", QStringLiteral("Monter"),
           &TFen_VisuApercus::Bt_MonterDescendreClick, false);
    bouton(Bt_Descendre, "Bt_Descendre", QStringLiteral("Descendre"),
           &TFen_VisuApercus::Bt_MonterDescendreClick, false);
    // Both buttons call the same slot, so each carries its direction as a signed step: -1 for up,
    // towards row 0, and 1 for down. The property can be set only after the calls above have
    // created the buttons.
    Bt_Monter->setProperty("tag", -1);
    Bt_Descendre->setProperty("tag", 1);
    // Takes up the spare height, which pushes the detach button to the bottom, apart from the
    // commands on the files.
    colonne->addStretch(1);
    bouton(Bt_Cacher, "Bt_Cacher", QStringLiteral("Détacher la liste"),
           &TFen_VisuApercus::Tb_Bt_GestionListesClick, true);
    // Added without a stretch, unlike the left side, so extra width goes to the list and the
    // buttons stay as narrow as their texts allow.
    page->addLayout(colonne);
}

// Builds the copy-check tab: a centred panel with a heading, a status line, one error list for
// JPEG and one for RAW files, a progress bar and two buttons. Status and error labels start empty,
// to be filled while a check runs.
void TFen_VisuApercus::CreerPageControle() {
    PageControle = Nomme(new QWidget, "PageControle");
    PageControl1->addTab(PageControle, QStringLiteral("Contrôle"));
    auto *centre = new QGridLayout(PageControle);
    PanelResultCopie = Nomme(new QWidget(PageControle), "PanelResultCopie");
    PanelResultCopie->setMinimumSize(700, 480);
    // With an alignment the panel keeps its preferred size, at least 700x480, in the middle of the
    // page; without one the grid would stretch it over the whole page.
    centre->addWidget(PanelResultCopie, 0, 0, Qt::AlignCenter);
    auto *p = new QVBoxLayout(PanelResultCopie);
    Label2 = Nomme(new QLabel(QStringLiteral("Opération de copie des photos : "), PanelResultCopie),
                   "Label2");
    Lb_ControleCopieEnCours = Nomme(new QLabel(PanelResultCopie), "Lb_ControleCopieEnCours");
    Lb_erreurcopieJPEG = Nomme(new QLabel(PanelResultCopie), "Lb_erreurcopieJPEG");
    ListBoxJPEG = Nomme(new QListWidget(PanelResultCopie), "ListBoxJPEG");
    // Items move to their sorted place as they are added, so a row number noted earlier may point
    // to another item after an insertion. The order is that of text, not of numbers: IMG_10 comes
    // before IMG_9.
    ListBoxJPEG->setSortingEnabled(true);
    Lb_erreurcopieRAW = Nomme(new QLabel(PanelResultCopie), "Lb_erreurcopieRAW");
    ListBoxRAW = Nomme(new QListWidget(PanelResultCopie), "ListBoxRAW");
    ListBoxRAW->setSortingEnabled(true);
    ProgressControleCopie = Nomme(new QProgressBar(PanelResultCopie), "ProgressControleCopie");
    // A hidden widget takes no room in the layout, so the panel shows no gap until the bar is
    // needed.
    ProgressControleCopie->hide();
    auto *boutons = new QHBoxLayout;
    Bt_InterrompreControleCopie = Bouton(PanelResultCopie, "Bt_InterrompreControleCopie",
                                         QStringLiteral("Interrompre le contrôle de copie."));
    Bt_ResultCopieFermer =
        Bouton(PanelResultCopie, "Bt_ResultCopieFermer", QStringLiteral("Fermer"));
    boutons->addWidget(Bt_InterrompreControleCopie);
    boutons->addStretch(1);
    boutons->addWidget(Bt_ResultCopieFermer);
    // The element type is spelled out because the list mixes labels, lists and a progress bar,
    // from which the compiler could not deduce a common type. The order here is the order from top
    // to bottom, with each error label directly above its list.
    for (QWidget *w : std::initializer_list<QWidget *>{
             Label2, Lb_ControleCopieEnCours, Lb_erreurcopieJPEG, ListBoxJPEG, Lb_erreurcopieRAW,
             ListBoxRAW, ProgressControleCopie})
        p->addWidget(w);
    p->addLayout(boutons);
    connect(Bt_InterrompreControleCopie, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_InterrompreControleCopieClick);
    connect(Bt_ResultCopieFermer, &QPushButton::clicked, this,
            &TFen_VisuApercus::Bt_ResultCopieFermerClick);
}

// Builds the favourites tab: an entry field above a sorted list, with the buttons beside the list.
// The list starts empty here.
void TFen_VisuApercus::CreerPageFavoris() {
    PageFavoris = Nomme(new QWidget, "PageFavoris");
    PageControl1->addTab(PageFavoris, QStringLiteral("Favoris"));
    auto *page = new QGridLayout(PageFavoris);
    page->addWidget(new QLabel(QStringLiteral("Ajouter un répertoire favori :"), PageFavoris), 0,
                    0);
    NouveauFavoris = Nomme(new QLineEdit(PageFavoris), "NouveauFavoris");
    page->addWidget(NouveauFavoris, 1, 0);
    ListeDesFavoris = Nomme(new QListWidget(PageFavoris), "ListeDesFavoris");
    // Sorted like the copy-check lists, so a new favourite does not necessarily end up in the last
    // row.
    ListeDesFavoris->setSortingEnabled(true);
    page->addWidget(ListeDesFavoris, 2, 0);
    auto *boutons = new QVBoxLayout;
    // Like the other buttons on this page, it is held in no member: the page owns it, and code
    // elsewhere has to find it by its object name.
    auto *effaceLigne =
        Bouton(PageFavoris, "Bt_EffaceLigneFavoris", QStringLiteral("Efface la ligne"));
    // With no favourite in the list there is no line to erase.
    effaceLigne->setEnabled(false);
    boutons->addWidget(effaceLigne);
    boutons->addWidget(
        Bouton(PageFavoris, "Bt_EffaceListeFavoris", QStringLiteral("Efface la liste")));
    // Separates the two erasing buttons at the top from those that leave the page at the bottom.
    boutons->addStretch(1);
    boutons->addWidget(Bouton(PageFavoris, "Bt_FermerFavoris", QStringLiteral("Fermer")));
    boutons->addWidget(Bouton(PageFavoris, "Bt_AnnulerFavoris", QStringLiteral("Annuler")));
    // Row 2 is the list's row, so the column of buttons takes the height of the list and not that
    // of the entry field above it.
    page->addLayout(boutons, 2, 1);
}
