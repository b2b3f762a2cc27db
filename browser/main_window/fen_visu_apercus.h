// The main window: the folder tree beside the pages of thumbnails, and the pages of
// preferences, the marked list, the copy check and the favourites. One class whose code is
// split by concern: construction of the pages, stored settings, keys, tool flags, lifecycle.
// Its preference controls are public: the copy, viewer and tool windows read them.
#pragma once

#include "copy/contexte_copie.h"
#include "copy/controle_copie.h"
#include "copy/thread_copier_photos.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QLineEdit;
class QTimer;
class QToolButton;
class QTreeView;
class QTreeWidget;
class TApercuImage;
class TFen_Enregistrement;
class TFen_smartPhones;
class TFen_SelectionAvancee;
struct OptionsChargementPartagees;
class QImage;

namespace vistarel::platform {
class FolderWatch;
class FormStorage;
class PortableDevices;
} // namespace vistarel::platform
namespace vistarel::browser {
class TActionsDifferees;
class TAntiRebond;
class THorloge;
class TListeMarques;
class TModeleDossiers;
class TRemplissagePage;
struct VignetteDecodee;
struct TServicesCommandes;
} // namespace vistarel::browser
namespace vistarel::platform {
struct RemovableDrive;
} // namespace vistarel::platform

// The facts of one photo copied from a thumbnail for the advanced selection.
struct TElementsRecherche {
    QString Appareil;
    QString Date;
    QString Nom;
    std::int32_t L = 0;
    std::int32_t H = 0;
};

class TFen_VisuApercus : public QMainWindow {
    Q_OBJECT
public:
    explicit TFen_VisuApercus(const QStringList &arguments, QWidget *parent = nullptr);
    ~TFen_VisuApercus() override;

    // --- State shared with the other parts of the browser, in declaration order ---
    std::int32_t LApercu = 0; // cell pitch: frame width + 1
    std::int32_t HApercu = 0; // frame height + 1
    std::int32_t Pointeur = 0;
    std::int32_t NbPages = 1;
    std::int32_t NbPagesImpression = 1;
    std::int32_t NbApercusImpression = 0;
    bool PremierClick = false;
    bool Interrompre = false;
    bool RefreshPlanche = false;
    bool SurVolApercus = true;
    int TailleDesApercus = 2;
    TApercuImage *ApercuImage0 = nullptr;
    TApercuImage *PremiereMarque = nullptr;
    QStringList FileList;
    QObject *DisqueUSB = nullptr;
    std::int64_t TailleFichiersMarques = 0;
    QString Fichier_LesFichiersMArques;
    QObject *ConnecteReseau = nullptr;
    std::int32_t ValeurDernierWheelDelta = 0;
    // The program's arguments, each followed by one blank.
    QString CommandeLancement;
    bool CreateEnCours = false;
    bool InterrompreControleCopie = false;
    bool FinControlCopie = false;
    bool SourisSurvolPageBar = false;
    QDateTime DernierAvantArriereClick;
    TElementsRecherche LesElementsRecherche;
    std::int32_t NbApercusBalayage = 0;
    std::int32_t NbApercus = 0;
    std::int32_t NbXApercu = 1;
    std::int32_t NbYApercu = 1;
    QList<TApercuImage *> ListeDesAppercus;
    QStringList TypeFichiersAAfficher;
    bool ExifsMAJPossible = false;
    bool ExifToolDisponible = false;
    // A slider position to restore at the next grid computation; 0 means none.
    std::int32_t PositionPageMemorisee = 0;

    // The marked list; the list box of page 2 mirrors it.
    vistarel::browser::TListeMarques *ListeMarques = nullptr;
    // The fill of the shown page, off the window's thread.
    vistarel::browser::TRemplissagePage *RemplissagePage = nullptr;

    // --- Pages ---
    QTabWidget *PageControl1 = nullptr;
    QWidget *PageUtilisateur = nullptr;
    QWidget *TabSheet7 = nullptr;
    QWidget *PageListe = nullptr;
    QWidget *PageControle = nullptr;
    QWidget *PageFavoris = nullptr;

    // --- Page 0 ---
    QWidget *Panel1 = nullptr;
    QSplitter *SeparateurPanel1 = nullptr;
    QGroupBox *GB_Favoris = nullptr;
    QLabel *Lb_ChoisirFavori = nullptr;
    QComboBox *LesFavorits = nullptr;
    QToolButton *Bt_CacherFavoris = nullptr;
    QPushButton *Bt_SmartPhones = nullptr;
    // The special folders and the mounted volumes, above the file-system tree.
    QTreeWidget *ArbreRacines = nullptr;
    QTreeView *MonShellTreeView1 = nullptr;
    vistarel::browser::TModeleDossiers *ModeleArborescence = nullptr;
    QWidget *InfosCopiePanel = nullptr;
    QLabel *Lb_InfosCopie = nullptr;
    QProgressBar *ProgressBarCopieEnCours = nullptr;
    QPushButton *Bt_InfosCopie = nullptr;
    QProgressBar *ActivityIndicator1 = nullptr;
    QWidget *Panel3 = nullptr;
    QToolButton *Bt_Debut = nullptr;
    QToolButton *Bt_Arriere = nullptr;
    QToolButton *Bt_Avant = nullptr;
    QToolButton *Bt_Fin = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Lb_NumPages = nullptr;
    QWidget *Panel2 = nullptr;
    QWidget *Panel_Boutons = nullptr;
    QSlider *PagesBar = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;

    // Toolbar
    QToolButton *Tb_Bt_Copier = nullptr;
    QToolButton *Tb_Bt_Supprimer = nullptr;
    QToolButton *Tb_Bt_Zipper = nullptr;
    QToolButton *Tb_Bt_Imprimer = nullptr;
    QToolButton *Tb_Bt_Redimensionner = nullptr;
    QToolButton *Tb_Bt_Recadrer = nullptr;
    QToolButton *Tb_Bt_TagPhotos = nullptr;
    QToolButton *Tb_Bt_InjecterGPS = nullptr;
    QToolButton *Tb_Bt_tranferPhotoBox = nullptr;
    QToolButton *Tb_Bt_GestionListes = nullptr;

    // Selection row above the pages
    QWidget *Panel_BoutonsSelection = nullptr;
    QPushButton *Bt_ToutSelectionner = nullptr;
    QPushButton *Bt_SelectRepertoire = nullptr;
    QPushButton *Bt_SelectionPlus = nullptr;
    QPushButton *Bt_DeselectionnerPage = nullptr;
    QPushButton *Bt_ToutDeselectionner = nullptr;
    QPushButton *Bt_DeselectionPlus = nullptr;
    QPushButton *Bt_InverserSelectionPage = nullptr;

    // Menus
    QMenu *PopupMenuCopier = nullptr;
    QAction *MenuGererPhotos = nullptr;
    QAction *Afficherlaideenversionimprimablepdf1 = nullptr;
    QAction *ImprimerPlanchesRepertoire = nullptr;

    // --- Page 1: preferences ---
    QWidget *Panel5 = nullptr;
    QListWidget *ListePreferences = nullptr;
    QStackedWidget *PagePreferences = nullptr;
    QGroupBox *TailleVignettes = nullptr;
    QButtonGroup *GroupeTailleVignettes = nullptr;
    QCheckBox *AfficherInfos = nullptr;
    QCheckBox *PasVignetteSiPasExif = nullptr;
    QCheckBox *AfficheApercuVideo = nullptr;
    QCheckBox *EnregistrerPIV = nullptr;
    QCheckBox *TraiterRAW = nullptr;
    QCheckBox *AfficheRepertoireDestination = nullptr;
    QCheckBox *AfficherFinRepertoire = nullptr;
    QCheckBox *QuartResolutionFixe = nullptr;
    QCheckBox *EffacerCorbeille = nullptr;
    QCheckBox *UtiliserProfilICC = nullptr;
    QCheckBox *VerifierCopieFichiers = nullptr;
    QCheckBox *AutorefreshShellTreeView = nullptr;
    QCheckBox *AfficherFichiersVideos = nullptr;
    QSpinBox *DureeDioparama = nullptr;
    QComboBox *ListeStyles = nullptr;
    QPushButton *Bt_AfficherFavoris = nullptr;
    QCheckBox *DemarreDansCeRepertoire = nullptr;
    QLineEdit *RepertoireDemarrage = nullptr;
    QLineEdit *RepertoirePhotoBox = nullptr;
    QPlainTextEdit *TypePhotosAAfficher = nullptr;
    QPlainTextEdit *TypeVideosAAfficher = nullptr;
    QPlainTextEdit *RawExtensions = nullptr;
    QTableWidget *GrilleAppliTraitement = nullptr;
    QPushButton *Bt_ModifierAppli = nullptr;
    QCheckBox *EnregistrerLog = nullptr;
    QCheckBox *EnregistrerLogThreadCopieAvancee = nullptr;

    // --- Page 2: marked list ---
    QListWidget *LesFichiersMarques = nullptr;
    QLabel *LbTaille = nullptr;
    QLabel *Lb_NbFichiersMarques = nullptr;
    QPushButton *Bt_Copier = nullptr;
    QPushButton *Bt_Supprimer = nullptr;
    QPushButton *Bt_Zipper = nullptr;
    QPushButton *Bt_DimGroupe = nullptr;
    QPushButton *Btconvertir16x9 = nullptr;
    QPushButton *Bt_EnregistrerListe = nullptr;
    QPushButton *Bt_ChargerListe = nullptr;
    QPushButton *Bt_EffacerListe = nullptr;
    QPushButton *Bt_EffaceLigne = nullptr;
    QPushButton *Bt_Monter = nullptr;
    QPushButton *Bt_Descendre = nullptr;
    QPushButton *Bt_Patchwork = nullptr;
    QPushButton *Bt_TagPhotos = nullptr;
    QPushButton *Bt_InjecterGPS = nullptr;
    QPushButton *Bt_Random = nullptr;
    QPushButton *Bt_CopieSpeciale = nullptr;
    QPushButton *Bt_ImprimerListe = nullptr;
    QPushButton *Bt_TransfertPhotoBox = nullptr;
    QPushButton *Bt_ExtrairePhotosZip = nullptr;
    QPushButton *Bt_Cacher = nullptr;

    // --- Page 3: copy check ---
    QWidget *PanelResultCopie = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Lb_erreurcopieJPEG = nullptr;
    QLabel *Lb_erreurcopieRAW = nullptr;
    QLabel *Lb_ControleCopieEnCours = nullptr;
    QListWidget *ListBoxJPEG = nullptr;
    QListWidget *ListBoxRAW = nullptr;
    QProgressBar *ProgressControleCopie = nullptr;
    QPushButton *Bt_InterrompreControleCopie = nullptr;
    QPushButton *Bt_ResultCopieFermer = nullptr;

    // --- Page 4: favourites ---
    QListWidget *ListeDesFavoris = nullptr;
    QLineEdit *NouveauFavoris = nullptr;

    // --- Timers ---
    QTimer *Timer1 = nullptr;
    QTimer *TimerSauvegarde = nullptr;
    QTimer *TimerLanceurCopies = nullptr;
    QTimer *TimerControleCopie = nullptr;
    QTimer *TimerMouseWheel = nullptr;
    // Steps of the copy check: a few files per pass of the event loop.
    QTimer *TimerEtapesControle = nullptr;

    // --- Copying ---
    // Opens the copy window on files (one path a line) and their total size; nothing when
    // there is no file.
    void OuvrirCopieAvancee(bool effacerSansDemander, const QString &fichiers, std::int64_t taille);
    // Opens the copy window in zip mode on an archive.
    void OuvrirExtractionZip(const QString &fichierZip);
    // What the copy window needs from this window.
    vistarel::copie::TContexteCopie ContexteCopie();
    // Takes a created job into the copy queue, wires its progress, report and end to this
    // window, and arms the launcher. The queue owns the job until it has finished.
    void MettreEnFileCopie(QThread *job, const QString &nom);
    // The end-of-copy report, on this window's thread: the display returns to rest and the
    // check is armed.
    void AnnonceFinDeCopiePhotos(const vistarel::copie::TOnFinTraitement &rapport);
    // A job's thread has finished: it leaves the queue.
    void FinDeCopiePhotos(QThread *job);
    void AfficherProgressionCopie(int pourcentage, const QString &texte);
    // The last report, kept for the check.
    vistarel::copie::TOnFinTraitement DernierRapportCopie;
    // The account of the last copy told without the check (its message's text).
    QString DernierBilanCopie;
    // Makes the phone and camera manager of the smartphone window, on its device thread;
    // libgphoto2's when not set (tests set an in-memory one).
    std::function<std::unique_ptr<vistarel::platform::PortableDevices>()>
        FabriqueAppareilsPortables;

    // The marked list's paths, in list order.
    QStringList FichiersMarques() const;

    // The command line of a later start of the program: its arguments joined with blanks
    // name a file whose folder and page are shown.
    void RecevoirLigneCommande(const QStringList &arguments);

    // Opens the folder of a file and shows the page that holds it. A folder that does not
    // exist is reported and the current page kept. Returns whether the folder exists.
    bool TrouveFichier(const QString &fichier, bool marquerRecherche);
    // The frame of the shown page's cell that holds a file (its fill may still be under way),
    // or none when the file is not on the page.
    TApercuImage *CadreDuFichier(const QString &fichier) const;
    // Shows the page at a slider position at once (the viewer has its own step debounce).
    void AfficherPage(int position);

    // The folder whose files FileList holds ("" before the first load).
    QString DossierAffiche() const { return dossierAffiche_; }

    // --- Automatic refresh of the shown folder (main_window_rafraichissement.cpp) ---
    // While "Rafraîchissement automatique" is ticked, files added, removed, renamed or written
    // in the shown folder, by this program or another, reach the page within a second or so:
    // the page number, the marks (a marked file renamed stays marked) and the selection
    // stay; the program's own work files never cause a reload.
    vistarel::platform::FolderWatch *SurveillanceDossier = nullptr;
    // Reads the shown folder again after the files named changed ("" for any file); the page
    // is filled again only when its list or one of its files changed. Waits while the
    // window is busy (a page fill, a tool or an operation under way).
    void RafraichirDossier(const QSet<QString> &noms);
    // The files a job of the program changed (AnnoncerFichiersModifies): those of the shown
    // folder reach the page as above, whether the folder is followed or not.
    void SuivreFichiersModifies(const QStringList &chemins);
    // Grid computation, grid rebuild (also after marks changed) and page fill.
    void CalculerGrille();
    void Panel2Resize();
    void MAJ_Affichage();
    void AssigneEvenementsApercu(TApercuImage *apercu);
    // Loads a folder's files and shows its first (or last) page; false when it cannot be
    // listed, the previous page then stays.
    bool ChargerDossier(const QString &dossier);
    // One page forward (1) or back (-1), at most one accepted step a second.
    void PasDePage(int sens);
    // The clock of the page-step debounce (tests drive it by hand).
    void DefinirHorloge(std::shared_ptr<vistarel::browser::THorloge> horloge);

    // The frame's actions that reach this window: a renamed file, a RAW companion to open.
    void BrancherActionsCadre(TApercuImage *apercu);
    // The RAW button of a frame: the RAW file opens in the default application that takes RAW
    // files.
    void ApercuImageDemandeTraiteRaW(TApercuImage *apercu, const QString &fichierRaw);
    // The advanced selection window, on the page shown.
    void SelectionAvanceeClick();

    // False while a copy job is queued (the user is told why).
    bool FormCloseQuery();

    // The window that the windows and questions of a command belong to: the list window when
    // the command comes from it (its buttons, or it is the active window), else this one.
    // Called at the start of a command's slot.
    QWidget *FenetreHote();

    vistarel::platform::FormStorage &StockageIni() { return *stockage_; }

    // The stored control properties and the placement, to and from the INI file.
    void RestaurerProprietes();
    void EnregistrerProprietes();

    // The folder shown at start: the stored start folder when it is ticked and reachable.
    // An unreachable one stays in the settings; this run falls back to the Pictures folder.
    QString RepertoireInitial() const { return repertoireInitial_; }

    // --- Commands on the marked photos, the page and the drives (main_window_commandes.cpp)
    // The printer, the desktop's launcher, the drives and the runner they use (tests put
    // fakes in their place).
    std::shared_ptr<vistarel::browser::TServicesCommandes> ServicesCommandes;
    // The folder tree's menu, rebuilt each time it opens (the drives to eject).
    QMenu *PopupMenuArbre = nullptr;
    // Prints photos: the print dialog, then the pages on a worker with progress and a stop.
    // Contact sheets to print: each on a page turned as the sheet is, never turned itself.
    struct TPlanchesAImprimer {
        QSize Taille;   // of one sheet
        int Photos = 0; // on all the sheets
    };
    // `note`, when given, ends the printing's closing message (what the caller could not
    // put on the pages).
    void ImprimerPhotosWIA(const QStringList &fichiers,
                           const std::optional<TPlanchesAImprimer> &planches = std::nullopt,
                           const QString &note = {});
    // The page's contact sheet, handed to `suite` once the page is filled.
    void DessinerPlancheContact(std::function<void(const QImage &)> suite);
    // The page's frames whose file gave no picture, as "path : reason".
    QStringList IllisiblesDeLaPage() const;
    void ImprimerPlancheContactClick();
    void CopierPlancheContactClick();
    void EnregistrerPlancheContactClick();
    void ImprimerPlanchesRepertoireClick();
    // A thumbnail's requests: delete its file, show its position on a map, open its file.
    void ApercuImageDemandeSupprimer(TApercuImage *apercu, const QString &fichier);
    void ApercuImageDemandeAfficheGPS(TApercuImage *apercu, const QString &fichier,
                                      const QString &latitude, const QString &longitude);
    void ApercuImageDemandeAffichage(TApercuImage *apercu, const QString &fichier);
    // Turns the page's marked photos a quarter turn (90 right, 270 left), one at a time; those
    // whose edges would lose pixels are turned afterwards only if the user agrees.
    void TournerPhotosPage(int angle);
    void TournerPhotos(const QStringList &aTourner, int angle, bool rognageAccepte, int autres);
    // Rebuilds the folder tree's menu, as when it opens, and gives it.
    QMenu *MonShellTreeView1Popup();
    void EjecterDisqueClick(const vistarel::platform::RemovableDrive &disque);

public slots:
    void FormResize();
    void DisqueUSBChange();
    void ConnecteReseauEtatChange(bool connecte);
    void TailleVignettesClick();
    void TimerSauvegardeTimer();

    // Filled by the folder-tree and thumbnail-page code.
    void MonShellTreeView1Change();
    void ArbreRacinesChange();
    void RemplirArbreRacines();
    void Timer1Timer();
    void TimerMouseWheelTimer();
    void Bt_AvantArriereClick();
    void Bt_DebutClick();
    void Bt_FinClick();
    // Filled by the marked-list code.
    void LesFichiersMarquesChange();
    void Bt_ToutSelectionnerClick();
    void Bt_SelectRepertoireClick();
    void Bt_ToutDeselectionnerClick();
    void Bt_InverserSelectionPageClick();
    void Bt_SelectionPlusClick();
    void SelectionParNomClick();
    void Bt_EffacerListeClick();
    void Bt_EffaceLigneClick();
    void Bt_MonterDescendreClick();
    void Bt_EnregistrerListeClick();
    void Bt_ChargerListeClick();
    void Tb_Bt_GestionListesClick();
    void Bt_CacherFavorisClick();
    void Bt_OuvrirPageFavoritsClick();
    // Filled by the preferences code.
    void ListePreferencesClick();
    void Bt_AppliquerFermerClick();
    void Bt_AfficherFavorisClick();
    // Filled by the copy code.
    void Bt_CopierClick();
    void TimerLanceurCopiesTimer();
    void TimerControleCopieTimer();
    void Bt_InfosCopieClick();
    void Bt_SmartPhonesClick();
    void Bt_ExtrairePhotosZipClick();
    void Bt_CopieSpecialeClick();
    void Bt_InterrompreControleCopieClick();
    void Bt_ResultCopieFermerClick();
    // Filled by the commands on the marked photos.
    void Tb_Bt_SupprimerClick();
    void Tb_Bt_ImprimerClick();
    void Tb_Bt_tranferPhotoBoxClick();
    void Tb_Bt_TagPhotosClick();
    void Tb_Bt_RecadrerClick();
    void Tb_Bt_RedimensionnerClick();
    void Tb_Bt_InjecterGPSClick();
    void Bt_PatchworkClick();
    void Bt_RandomClick();
    void Tb_Bt_ZipperClick();
    // The simple copy and the copy verification of the copy menu.
    void OuvrirCopieSimple();
    void OuvrirVerificationCopie();
    // Deletes files after the deletion window's confirmation: the marked list (list mode) or
    // one file (single mode); the files really deleted leave the marked list.
    void SupprimerFichiers(const QStringList &fichiers, bool modeUnique);

signals:
    // Raised by the window-level keys; the deletion and copy-menu code connect to them.
    void DemandeSuppressionMarques();
    void DemandeMenuCopie();
    // The copy window is about to be shown modally (the tests drive it from here).
    void FenetreCopieOuverte(TFen_Enregistrement *fenetre);
    // A window of the file operations (simple or numbered copy, verification, deletion,
    // shuffle, zip) is about to be shown modally (the tests drive it from here).
    void FenetreOperationOuverte(QDialog *fenetre);
    // The smartphone window is about to be shown modally (the tests drive it from here).
    void FenetreSmartPhonesOuverte(TFen_smartPhones *fenetre);
    // The advanced selection window is about to be shown modally (the tests drive it).
    void FenetreSelectionAvanceeOuverte(TFen_SelectionAvancee *fenetre);
    // A double click on a frame, or its menu's "Ouvrir l'image": the viewer opens on it.
    void DemandeAffichageApercu(TApercuImage *apercu);
    // A command's work has ended (its message, if any, given): the tests wait for it.
    void CommandeTerminee(const QString &commande);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();

    // Construction, one function per area.
    void CreerPages();
    void CreerPageUtilisateur();
    void CreerBarreBoutons(QWidget *parent);
    void CreerRangeeSelection();
    void CreerPagePreferences();
    void CreerPageListe();
    void CreerPageControle();
    void CreerPageFavoris();
    void CreerMenus();
    // The help menu, the preferences' help button and the about box.
    void BrancherAide();
    void CreerTimers();
    void CreerCopie();

    // Copying.
    // The copy window, parented to `hote` (the command's host window when none is given).
    void OuvrirFenetreCopie(const std::function<void(TFen_Enregistrement &)> &remplir,
                            const QString &titre, QWidget *hote = nullptr);
    void ArreterTravailCopie(QThread *job);
    void CopieAuRepos();
    void AnnoncerBilanSansControle();
    void ControlerCopie();
    void EtapeControleCopie();
    void TerminerControleCopie();
    std::unique_ptr<vistarel::copie::TControleCopie> controle_;
    // The report whose files the shown check walks, and a newer one waiting for it to close.
    vistarel::copie::TOnFinTraitement rapportControle_;
    bool controleEnAttente_ = false;

    // The commands' wiring, the frame requests they answer and the state of their entries
    // (main_window_commandes.cpp).
    void BrancherCommandes();
    void BrancherCommandesCadre(TApercuImage *apercu);
    void ActualiserEtatCommandes();
    // Runs `action` once no page fill is under way.
    void ApresRemplissage(std::function<void()> action);
    // A tool window opened on the marked photos: the folder tree ignores changes while it is
    // open when asked, and `apres` runs once it has closed.
    void SuivreFenetreOutil(QWidget *fenetre, bool detacherArbre, std::function<void()> apres);
    void MessageCommande(const QString &titre, const QString &texte, bool avertissement);

    // The preferences page's behaviour (main_window_preferences.cpp).
    void BrancherPreferences();
    void BrancherSelectionAvancee();

    // Tool flags and the start-up warning.
    void EvaluerOutils();
    // Columns of an older external-applications table.
    void MigrerGrilleAppli();
    void DefinirLargeursColonnes();
    // Rebuilds the extension lists from the preference memos.
    void ReconstruireExtensions();
    // Restores the marked list, dropping only files that are surely gone.
    void ChargerFichiersMarques();
    void EnregistrerFichiersMarques();
    void ChoisirRepertoireDemarrage();
    // The first frame takes the chosen thumbnail size; the grid pitch follows it.
    void AppliquerTailleApercu();
    // Whether a key press is one of the window's own keys; handles it when it is.
    bool ToucheFenetre(QKeyEvent *event);

    // The watch of the shown folder follows the folder and the preference.
    void CreerSurveillanceDossier();
    void SuivreDossierAffiche();

    // Thumbnail pages.
    void CreerRemplissage();
    void BrancherFavoris();
    void ReconstruireCadres();
    void AppliquerOptionsCadre(TApercuImage *apercu);
    void CaseRemplie(quint64 generation, int indexCase, const QString &chemin,
                     const vistarel::browser::VignetteDecodee &vignette);
    void CaseVidee(quint64 generation, int indexCase);
    void FinRemplissage(bool interrompu);
    void OccupationChangee(bool occupe);
    void MettreAJourPagination();
    void ActualiserMarquesPage();
    void PoserQuestionLenteur();
    // The marked list's box follows the model.
    void SynchroniserListeMarques();
    bool DemanderConserverListe();
    // The same question, once, as the window first shows (without waiting for the answer).
    void DemanderConserverListeAuDemarrage();
    // The same question when the first marking is a whole page.
    bool DemanderConserverSelection();
    // The folder tree's model, made anew (at start, and to refresh after a drive change).
    void CreerModeleArborescence(bool surveiller);
    // The folder tree shows a folder: selected, its parents open and its row in view, now and
    // again as the model lists the folders above it in the background.
    void MontrerDansArbre(const QString &dossier);
    void RemontrerDansArbre();
    // Whether the tree still brings that folder back into view as the model lists folders.
    bool ArbreAMontrer() const;

    std::unique_ptr<vistarel::browser::TActionsDifferees> differees_;
    std::shared_ptr<vistarel::browser::THorloge> horloge_;
    std::unique_ptr<vistarel::browser::TAntiRebond> antiRebond_;
    QString dossierAffiche_;
    // The inode numbers of FileList's files, in its order (a renamed file is recognised).
    std::vector<quint64> inodesAffiches_;
    // Names reported changed while the window was busy, read once it is free.
    QSet<QString> nomsModifies_;
    QTimer *rafraichissementDiffere_ = nullptr;
    QString dossierArbre_;             // the folder the tree keeps in view
    QTimer *minuterieArbre_ = nullptr; // coalesces the re-showing after the model's loads
    QElapsedTimer montrerArbre_;       // since the tree was last asked to show a folder
    // The file a search asked for: its frame gets the identification marker when filled.
    QString fichierRecherche_;
    bool ignorerArbre_ = false;
    // The window the copy menu was opened from, for the windows its items open.
    QPointer<QWidget> hoteMenuCopie_;
    QMessageBox *questionLenteur_ = nullptr;
    std::shared_ptr<OptionsChargementPartagees> optionsChargement_;

    std::unique_ptr<vistarel::platform::FormStorage> stockage_;
    QString repertoireInitial_;
    // Panel1's width as stored, then as laid out once the window shows.
    int largeurPanel1_ = 185;
    bool premierAffichage_ = true;
    bool detruite_ = false;
};

extern TFen_VisuApercus *Fen_VisuApercus;
