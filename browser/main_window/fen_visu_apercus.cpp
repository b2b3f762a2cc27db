// Creation, first showing, resizing, closing and destruction of the main window, and its
// timers and watchers' handlers.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/journal.h"
#include "app/messages.h"
#include "app/placement_fenetre.h"
#include "app/styles.h"
#include "app/utilitaires.h"
#include "browser/dialogs/fen_aide.h"
#include "browser/main_window/actions_differees.h"
#include "browser/main_window/horloge.h"
#include "browser/marking/fen_gestion_listes.h"
#include "browser/marking/fichiers_marques_demarrage.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/modele_dossiers.h"
#include "browser/thumbnails/remplissage_page.h"
#include "platform/debug_trace.h"
#include "platform/form_storage.h"
#include "platform/network_state.h"
#include "platform/usb_watch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

// Takes the main window from construction to the end of the program. The constructor builds pages,
// watchers and settings through FormCreate; the first show event places the window and calls
// FormShow, which loads a folder; the destructor saves and detaches through FormDestroy. Three
// flags keep these phases apart: CreateEnCours blocks layout during construction,
// premierAffichage_ holds back resizes and makes the first showing happen once, and detruite_ lets
// the teardown run once. stockage_, created midway through FormCreate, is the settings file that
// the restore and the later saves depend on.
TFen_VisuApercus *Fen_VisuApercus = nullptr;

namespace {

// A start folder on a dead network mount must not hold the window up for long.
constexpr std::chrono::milliseconds kDelaiAccesDossier{2000};

} // namespace

// FormCreate runs before CommandeLancement is filled, so nothing in it can use the arguments;
// FormShow reads them later. The blank left after the last argument is why FormShow trims the
// text.
TFen_VisuApercus::TFen_VisuApercus(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("Fen_VisuApercus"));
    FormCreate();
    // The program's arguments, each followed by one blank.
    for (const QString &argument : arguments)
        CommandeLancement += argument + QLatin1Char(' ');
    SourisSurvolPageBar = false;
    // Set to true inside FormCreate and cleared only here; while it is true FormResize returns at
    // once.
    CreateEnCours = false;
    EcrireLog(QStringLiteral("Fin    Fen_VisuApercus.FormCreate"));
}

// The teardown must happen here, while the controls still exist: Qt's base destructor deletes the
// child widgets afterwards, and the saving code reads them.
TFen_VisuApercus::~TFen_VisuApercus() {
    FormDestroy();
}

// The order matters. The pages come first because later lines use their controls, the stored
// properties are restored once the controls and the first frame exist, and whatever depends on a
// setting (style, extensions, log flag, thumbnail size, start folder, save timer) comes after the
// restore.
void TFen_VisuApercus::FormCreate() {
    EcrireLog(QStringLiteral("Début  Fen_VisuApercus.FormCreate"));
    setWindowTitle(QStringLiteral("Vistarel"));
    resize(1200, 800);
    CreerPages();
    ListeMarques = new vistarel::browser::TListeMarques(this);
    ListeMarques->setObjectName(QStringLiteral("ListeMarques"));
    connect(ListeMarques, &vistarel::browser::TListeMarques::modifiee, this,
            &TFen_VisuApercus::SynchroniserListeMarques);
    CreerRemplissage();
    BrancherFavoris();
    ListeStyles->addItems(StylesDisponibles());
    // Filling an empty combo box selects its first entry. Going back to -1 means "no style
    // chosen", which the test after the restore relies on to leave the default style alone.
    ListeStyles->setCurrentIndex(-1);

    CreateEnCours = true;
    // A drive arriving or leaving (or a mount) refreshes the tree; the network state strikes
    // the GPS buttons through or not. Both degrade quietly where the system gives nothing.
    auto *usb = new vistarel::platform::UdevUsbWatch(this);
    DisqueUSB = usb;
    for (auto signal :
         {&vistarel::platform::UsbWatch::usbArrival, &vistarel::platform::UsbWatch::usbRemove,
          &vistarel::platform::UsbWatch::mountsChanged})
        connect(usb, signal, this, &TFen_VisuApercus::DisqueUSBChange);
    auto *reseau = new vistarel::platform::TConnectiviteReseaux(
        new vistarel::platform::SystemNetworkState(this), this);
    ConnecteReseau = reseau;
    // Of the values the signal carries, only the internet flag is passed on; the first flag and
    // the text are dropped.
    connect(reseau, &vistarel::platform::TConnectiviteReseaux::EtatReseauChange, this,
            [this](bool, bool internet, const QString &) { ConnecteReseauEtatChange(internet); });
    FileList.clear();
    TypeFichiersAAfficher.clear();
    ListeDesAppercus.clear();

    EvaluerOutils();
    Bt_DimGroupe->setEnabled(false);
    Btconvertir16x9->setEnabled(false);
    if (!ExifsMAJPossible)
        AfficherAvertissement(
            this, QStringLiteral(
                      "Cette application a été mal installée, les logiciels JHead.exe et "
                      "JpegTran.exe\nsont absents ou placés dans un répertoire inadapté.\nLes "
                      "Photos ne pourront pas être tournées et les données Exif seront perdues "
                      "ou pas mises à jour."));

    // Hints stay 10 s (the delay before they show is the style's).
    for (QWidget *w : findChildren<QWidget *>())
        if (!w->toolTip().isEmpty())
            w->setToolTipDuration(10000);

    ApercuImage0 = new TApercuImage(Panel2);
    ApercuImage0->setObjectName(QStringLiteral("ApercuImage0"));
    ApercuImage0->setProperty("tag", 0);
    ApercuImage0->move(0, 0);
    // Empty until the first page fill gives it a file.
    ApercuImage0->setFichierImage(QString());
    ApercuImage0->setMarquerIdentification(false);
    LApercu = ApercuImage0->width() + 1;
    HApercu = ApercuImage0->height() + 1;
    AssigneEvenementsApercu(ApercuImage0);
    ListeDesAppercus.append(ApercuImage0);

    // When the temporary folder cannot be created its path is emptied, so an empty RepertoireTmp
    // means there is none.
    if (!RepertoireTmp.isEmpty() && !QDir().mkpath(RepertoireTmp))
        RepertoireTmp.clear();

    // Has to exist before RestaurerProprietes. FormDestroy also tests this pointer before saving,
    // so a window without storage writes no settings.
    stockage_ = std::make_unique<vistarel::platform::FormStorage>(RepertoireAppli +
                                                                  QStringLiteral("VistarelV6.ini"));
    if (!stockage_->loadError().isEmpty())
        EcrireLog(QStringLiteral("Réglages illisibles : ") + stockage_->loadError());
    RestaurerProprietes();

    if (ListeStyles->currentIndex() >= 0)
        AppliquerStyle(ListeStyles->currentText());

    MigrerGrilleAppli();

    Fichier_LesFichiersMArques = vistarel::browser::CheminFichierMarques(RepertoireAppli);
    ReconstruireExtensions();

    // Runs after the restore so that it overrides stored ticks: without FFmpeg both video options
    // end up unticked and disabled, whatever the settings held.
    if (!CheminFFMpeg.isEmpty()) {
        AfficheApercuVideo->setEnabled(true);
        EnregistrerPIV->setEnabled(true);
    } else {
        AfficheApercuVideo->setChecked(false);
        AfficheApercuVideo->setEnabled(false);
        EnregistrerPIV->setChecked(false);
        EnregistrerPIV->setEnabled(false);
    }

    // The flag is read once by hand because toggled fires only on later changes, and the restore
    // has already happened.
    LogActif = EnregistrerLog->isChecked();
    connect(EnregistrerLog, &QCheckBox::toggled, this, [](bool on) { LogActif = on; });
    // This second box does not carry its own state into LogActif; toggling it sets the flag again
    // from EnregistrerLog.
    connect(EnregistrerLogThreadCopieAvancee, &QCheckBox::toggled, this,
            [this] { LogActif = EnregistrerLog->isChecked(); });
    // The frame was measured at its default size when created; this measures it again at the
    // chosen size.
    AppliquerTailleApercu();
    Pointeur = 0;

    ChargerFichiersMarques();

    TraitementEnCours = false;
    RefreshPlanche = false;
    SurVolApercus = true;

    ChoisirRepertoireDemarrage();

    connect(GroupeTailleVignettes, &QButtonGroup::idClicked, this,
            &TFen_VisuApercus::TailleVignettesClick);

    // The window's own keys are looked at before its controls see them.
    qApp->installEventFilter(this);
    connect(this, &TFen_VisuApercus::DemandeSuppressionMarques, this,
            &TFen_VisuApercus::Tb_Bt_SupprimerClick);
    connect(this, &TFen_VisuApercus::DemandeMenuCopie, this, &TFen_VisuApercus::Bt_CopierClick);
    CreerCopie();
    CreerSurveillanceDossier();
    BrancherPreferences();
    BrancherSelectionAvancee();
    BrancherCommandes();

    // The same setting decides whether FormDestroy writes the marked list, so without it neither
    // the timer nor the closing saves that list.
    if (SauvegardeAutoListe)
        TimerSauvegarde->start();
}

// The fallback is set first (Pictures, or the home folder when Pictures does not exist), so each
// early exit leaves a usable value. Only a ticked and reachable start folder replaces it, cleaned:
// "/photos/2023/" becomes "/photos/2023".
void TFen_VisuApercus::ChoisirRepertoireDemarrage() {
    const QString images = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    repertoireInitial_ = QDir(images).exists() ? images : QDir::homePath();
    if (!DemarreDansCeRepertoire->isChecked())
        return;
    const QString voulu = RepertoireDemarrage->text().trimmed();
    // An unplugged drive or an offline share keeps its place in the settings; this run
    // shows the Pictures folder instead.
    if (DossierAccessible(voulu, kDelaiAccesDossier))
        repertoireInitial_ = QDir::cleanPath(voulu);
    else
        EcrireLog(QStringLiteral("Répertoire de démarrage inaccessible : ") + voulu);
}

void TFen_VisuApercus::showEvent(QShowEvent *event) {
    if (premierAffichage_)
        AjusterDansEcran(this); // the stored or default size may not fit this screen
    QMainWindow::showEvent(event);
    if (premierAffichage_) {
        // Cleared before FormShow so that resizes it causes are handled, and so that showing the
        // window again, after minimising for instance, does not start it over.
        premierAffichage_ = false;
        FormShow();
    }
}

void TFen_VisuApercus::FormShow() {
    EcrireLog(QStringLiteral("Début  Fen_VisuApercus.FormShow"));
    PageControl1->setCurrentIndex(0);
    Panel_BoutonsSelection->show();
    MontrerDansArbre(repertoireInitial_);
    // Connected after the tree has been pointed at the start folder, so that selecting it does not
    // load it here; the load is requested explicitly below. UniqueConnection avoids a second call
    // per change if the same link already exists.
    connect(MonShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFen_VisuApercus::MonShellTreeView1Change, Qt::UniqueConnection);
    // A file or folder named on the command line is shown in place of the start folder.
    if (CommandeLancement.trimmed().isEmpty() || !TrouveFichier(CommandeLancement.trimmed(), true))
        MonShellTreeView1Change();
    Lb_ChoisirFavori->setVisible(LesFavorits->count() > 0);
    // Resize events that came before the first showing were ignored, so the first layout is done
    // by hand.
    FormResize();
    // Once the window is on screen.
    QTimer::singleShot(0, this, &TFen_VisuApercus::DemanderConserverListeAuDemarrage);
    EcrireLog(QStringLiteral("Fin     Fen_VisuApercus.FormShow"));
}

void TFen_VisuApercus::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    if (!premierAffichage_)
        FormResize();
}

void TFen_VisuApercus::FormResize() {
    if (CreateEnCours)
        return;
    EcrireLog(QStringLiteral("Début  Fen_VisuApercus.FormResize"));
    // The left status panel takes half the width, rounded down: a parent 1201 pixels wide gives
    // 600.
    if (QWidget *parent = StatusBar1->parentWidget())
        StatusPanel0->setFixedWidth(parent->width() / 2);
    EcrireLog(QStringLiteral("Fin    Fen_VisuApercus.FormResize"));
}

// Order matters here too: incoming events and fill results are cut off first, then the list and
// settings are written while their controls are still alive.
void TFen_VisuApercus::FormDestroy() {
    if (detruite_)
        return;
    detruite_ = true;
    qApp->removeEventFilter(this);
    // A detached marked list comes home: its controls belong to this window.
    if (PageControl1 && PageControl1->indexOf(PageListe) < 0 && stockage_)
        Tb_Bt_GestionListesClick();
    // Clears the global pointer only when this window owns the list window, as it would otherwise
    // dangle once the children are deleted.
    if (Fen_GestionListes && Fen_GestionListes->parent() == this)
        Fen_GestionListes = nullptr; // destroyed with this window
    // No result of a fill may reach frames being destroyed.
    delete RemplissagePage;
    RemplissagePage = nullptr;
    // Without this, a selection change while the tree is being destroyed could call a slot of a
    // window already partly gone.
    if (MonShellTreeView1 && MonShellTreeView1->selectionModel())
        disconnect(MonShellTreeView1->selectionModel(), nullptr, this, nullptr);
    if (SauvegardeAutoListe)
        EnregistrerFichiersMarques();
    if (stockage_)
        EnregistrerProprietes();
    EcrireLog(QStringLiteral("Fin     Fen_VisuApercus.FormDestroy"));
}

void TFen_VisuApercus::TimerSauvegardeTimer() {
    EnregistrerProprietes();
    EnregistrerFichiersMarques();
}

// Starting a running timer restarts it, so a burst of drive and mount signals ends in one timeout.
// While VisuImageActive is set, a pending timeout is cancelled instead.
void TFen_VisuApercus::DisqueUSBChange() {
    if (!VisuImageActive)
        Timer1->start();
    else
        Timer1->stop();
}

void TFen_VisuApercus::ConnecteReseauEtatChange(bool connecte) {
    PCConnecteInternet = connecte;
}

// Keeps room for a grid of two by two frames. With frames of 160 by 200 and a status bar 24 high,
// the pitch is 161 by 201 and the minimum size 323 by 427.
void TFen_VisuApercus::AppliquerTailleApercu() {
    ApercuImage0->setTailleApercu(TTailleApercu(TailleDesApercus));
    LApercu = ApercuImage0->width() + 1;
    HApercu = ApercuImage0->height() + 1;
    Panel2->setMinimumSize(2 * ApercuImage0->width() + 3,
                           2 * ApercuImage0->height() + StatusBar1->sizeHint().height() + 3);
}

// Joining with blanks rebuilds an unquoted path that was split: "/photos/Mon" and "album/a.jpg"
// give "/photos/Mon album/a.jpg". With no argument the window only comes to the front.
void TFen_VisuApercus::RecevoirLigneCommande(const QStringList &arguments) {
    const QString fichier = arguments.join(QLatin1Char(' ')).trimmed();
    // Removes just the minimised bit, so a maximised window stays maximised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    if (fichier.isEmpty())
        return;
    EcrireLog(QStringLiteral("Ligne de commande reçue : ") + fichier);
    Trace(QStringLiteral("Ligne de commande reçue : ") + fichier);
    TrouveFichier(fichier, true);
}

// Not a pure question: when it answers true it has already closed the help window, so call it only
// when really closing. A refusal shows its own message.
bool TFen_VisuApercus::FormCloseQuery() {
    if (!ListeThreadsCopie.isEmpty()) {
        AfficherMessage(
            this, QStringLiteral("Une opération de copie de photos est actuellement en cours.\n"
                                 "Merci d'interrompre cette opération ou d'attendre qu'elle soit "
                                 "terminée pour quitter Vistarel."));
        return false;
    }
    // The help window goes with the program.
    if (TFen_Aide *aide = FenetreAide())
        aide->close();
    return true;
}

void TFen_VisuApercus::closeEvent(QCloseEvent *event) {
    if (FormCloseQuery()) {
        event->accept();
        // Closing the main window ends the program, other windows included.
        QCoreApplication::quit();
    } else
        event->ignore();
}
