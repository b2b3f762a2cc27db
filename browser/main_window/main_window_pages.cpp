// The folder tree and the pages of thumbnails: loading a folder, the grid that fits the
// thumbnail area, the page fill handed to the fill job, paging with the buttons, the slider
// and the wheel, and going to the page of a given file.
//
// The fill never pumps messages: the job decodes on a thread pool and hands results back in
// cell order, tagged with its generation, so a resize or a page step that starts a new fill
// cannot let an old result reach the new page. Folder reloads, size changes and wheel steps
// that come while a page fills wait for its end; resizes and page steps start a new fill.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/journal.h"
#include "app/messages.h"
#include "app/utilitaires.h"
#include "browser/main_window/actions_differees.h"
#include "browser/main_window/horloge.h"
#include "browser/main_window/textes_pages.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/chargement_page.h"
#include "browser/thumbnails/grille_pages.h"
#include "browser/thumbnails/liste_dossier.h"
#include "browser/thumbnails/modele_dossiers.h"
#include "browser/thumbnails/racines_arbre.h"
#include "browser/thumbnails/remplissage_page.h"
#include "platform/file_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <functional>

using vistarel::platform::PathInfo;

using vistarel::browser::ActionDifferee;
using vistarel::browser::GrillePages;
using vistarel::browser::VignetteDecodee;

namespace {

QString TexteLignes(const QPlainTextEdit *memo) {
    return memo->toPlainText();
}

} // namespace

// Builds the helpers in the order they depend on each other: the clock before the debounce and the
// fill job that receive it, the shared options before the loader that captures them. Only then are
// the job's signals wired to the window.
void TFen_VisuApercus::CreerRemplissage() {
    qRegisterMetaType<TApercuCharge>();
    horloge_ = std::make_shared<vistarel::browser::THorlogeSysteme>();
    antiRebond_ = std::make_unique<vistarel::browser::TAntiRebond>(*horloge_);
    differees_ = std::make_unique<vistarel::browser::TActionsDifferees>();
    optionsChargement_ = std::make_shared<OptionsChargementPartagees>();
    // The loader captures the shared pointer by value, so the options live as long as the job can
    // call it. It ignores the display options passed as its second argument and reads the shared
    // ones, which MAJ_Affichage sets before each start. The window is the job's QObject parent and
    // deletes it.
    RemplissagePage = new vistarel::browser::TRemplissagePage(
        [partagees = optionsChargement_](const QString &chemin,
                                         const vistarel::browser::OptionsAffichage &) {
            return ChargerPourPage(chemin, *partagees);
        },
        horloge_, std::make_shared<vistarel::browser::TCacheVignettes>(), nullptr, this);
    RemplissagePage->setObjectName(QStringLiteral("RemplissagePage"));
    // The first callback asks the question, the second takes the box down without an answer.
    // Setting questionLenteur_ to null there makes the box's own finished handler skip
    // RepondreQuestion if it still runs.
    RemplissagePage->DefinirQuestionLenteur([this] { PoserQuestionLenteur(); },
                                            [this] {
                                                if (questionLenteur_) {
                                                    questionLenteur_->hide();
                                                    questionLenteur_->deleteLater();
                                                    questionLenteur_ = nullptr;
                                                }
                                            });
    connect(RemplissagePage, &vistarel::browser::TRemplissagePage::caseRemplie, this,
            &TFen_VisuApercus::CaseRemplie);
    connect(RemplissagePage, &vistarel::browser::TRemplissagePage::caseVidee, this,
            &TFen_VisuApercus::CaseVidee);
    // The end of a fill that has since been replaced is ignored. Otherwise it would enable Panel3
    // and the slider again, and clear the searched file, while the new page is still loading.
    connect(RemplissagePage, &vistarel::browser::TRemplissagePage::termine, this,
            [this](quint64 generation, bool interrompu) {
                if (generation == RemplissagePage->Generation())
                    FinRemplissage(interrompu);
            });
    connect(RemplissagePage, &vistarel::browser::TRemplissagePage::occupationChangee, this,
            &TFen_VisuApercus::OccupationChangee);

    Panel2->installEventFilter(this);
    // With three marked files, row 0 can only go down, row 1 both ways and row 2 only up. Row -1,
    // when nothing is current, disables all three buttons.
    connect(LesFichiersMarques, &QListWidget::currentRowChanged, this, [this](int ligne) {
        Bt_EffaceLigne->setEnabled(ligne >= 0);
        Bt_Descendre->setEnabled(ligne >= 0 && ligne < LesFichiersMarques->count() - 1);
        Bt_Monter->setEnabled(ligne > 0);
    });
    // A marked file shown in its folder, marked for identification.
    connect(LesFichiersMarques, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *element) {
                PageControl1->setCurrentIndex(0);
                TrouveFichier(element->text(), true);
            });
    // A click on the slider's groove or a key moves it a page at once; a drag waits for the
    // release.
    connect(PagesBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // SliderMove is the action a drag sends for each step, so leaving it out avoids starting a
        // fill for every page the handle passes over.
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction)
            return;
        // The slider takes its new value after this signal.
        QTimer::singleShot(0, this, [this] {
            // Slider positions count from 1 and Pointeur is an index from 0: position 3 with a
            // step of 12 files gives (3 - 1) * 12 = 24.
            Pointeur = std::max(0, (PagesBar->value() - 1) * NbApercusBalayage);
            MAJ_Affichage();
        });
    });
    connect(PagesBar, &QSlider::sliderReleased, this, [this] {
        Pointeur = std::max(0, (PagesBar->value() - 1) * NbApercusBalayage);
        MAJ_Affichage();
    });
    // This signal also comes during a drag, so the tooltip previews the page before the release
    // loads it. value() returns an empty string for an index past the end, which an empty folder
    // needs.
    connect(PagesBar, &QSlider::valueChanged, this, [this](int position) {
        const int premier = (position - 1) * NbApercusBalayage;
        PagesBar->setToolTip(
            vistarel::browser::TexteInfoBullePage(position, NbPages, FileList.value(premier)));
    });
}

// The debounce was built on the old clock object, so it has to be rebuilt with the new one. The
// fill job is not touched and keeps the clock it received in CreerRemplissage.
void TFen_VisuApercus::DefinirHorloge(std::shared_ptr<vistarel::browser::THorloge> horloge) {
    horloge_ = std::move(horloge);
    antiRebond_ = std::make_unique<vistarel::browser::TAntiRebond>(*horloge_);
}

void TFen_VisuApercus::MonShellTreeView1Change() {
    // ignorerArbre_ is set while Timer1Timer rebuilds the trees; without this test, the current
    // node moved by the program would reload the folder.
    if (ignorerArbre_ || CreateEnCours)
        return;
    // The path is read now and captured, because the current node may have changed by the time the
    // deferred action runs.
    const QString chemin = ModeleArborescence->filePath(MonShellTreeView1->currentIndex());
    differees_->Demander(ActionDifferee::RechargerDossier, [this, chemin] {
        QString dossier = chemin;
        // A node that is not a real directory gets a second chance as a special folder. If that
        // gives an empty path too, the photos shown stay as they are.
        if (!PathInfo(dossier).isDir())
            dossier = vistarel::browser::DossierSpecial(chemin);
        if (!dossier.isEmpty())
            ChargerDossier(dossier);
    });
}

void TFen_VisuApercus::RemplirArbreRacines() {
    using vistarel::browser::RacineArbre;
    // Clearing and filling the tree would otherwise announce changes of the current item, which
    // could be taken for a choice by the user.
    const QSignalBlocker bloque(ArbreRacines);
    ArbreRacines->clear();
    // A std::function rather than a plain lambda, because the body calls itself through this name
    // to add the children at any depth. A null parent puts the node at the top level.
    std::function<void(QTreeWidgetItem *, const RacineArbre &)> ajouter =
        [&](QTreeWidgetItem *parent, const RacineArbre &r) {
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ArbreRacines);
            item->setText(0, r.texte);
            // The path travels with the node under UserRole. ArbreRacinesChange reads it back, and
            // falls back on the node's text when it is empty.
            item->setData(0, Qt::UserRole, r.chemin);
            for (const RacineArbre &e : r.enfants)
                ajouter(item, e);
        };
    for (const RacineArbre &r : vistarel::browser::RacinesSpeciales())
        ajouter(nullptr, r);
    for (const RacineArbre &r : vistarel::browser::VolumesMontes())
        ajouter(nullptr, r);
    // No node is chosen for the user: a view without a current node would take its first one
    // as soon as it gets the focus back (the window activated again after a drive's
    // notification), and open that volume in place of the folder shown.
    ArbreRacines->setCurrentItem(nullptr);
}

void TFen_VisuApercus::ArbreRacinesChange() {
    const QTreeWidgetItem *item = ArbreRacines->currentItem();
    if (!item || ignorerArbre_ || CreateEnCours)
        return;
    QString dossier = item->data(0, Qt::UserRole).toString();
    if (dossier.isEmpty())
        dossier = vistarel::browser::DossierSpecial(item->text(0));
    // A special folder that does not exist on this machine changes nothing.
    if (dossier.isEmpty() || !PathInfo(dossier).isDir())
        return;
    // The cleaned path serves both the lookup in the file-system model and the deferred load, so
    // the two trees and the photos refer to the same folder.
    dossier = QDir::cleanPath(dossier);
    // The file-system tree follows, so the user opens the subfolders there.
    MontrerDansArbre(dossier);
    const QModelIndex index = ModeleArborescence->index(dossier);
    if (index.isValid())
        MonShellTreeView1->expand(index);
    differees_->Demander(ActionDifferee::RechargerDossier,
                         [this, dossier] { ChargerDossier(dossier); });
}

// Lists the folder first and changes the window's state only once the listing has succeeded, so a
// false result leaves the previous folder, its files and its page untouched. True means the new
// list is in place; its thumbnails arrive later, through the fill job.
bool TFen_VisuApercus::ChargerDossier(const QString &dossier) {
    if (!vistarel::browser::EstCheminFichiers(dossier))
        return false;
    std::vector<quint64> inodes;
    const auto fichiers =
        vistarel::browser::ListerFichiersAAfficher(dossier, TypeFichiersAAfficher, &inodes);
    // No list means failure. A folder without matching files gives an empty list instead and goes
    // on, so the page is shown empty.
    if (!fichiers)
        return false;
    FileList = *fichiers;
    inodesAffiches_ = std::move(inodes);
    dossierAffiche_ = QDir::cleanPath(dossier);
    SuivreDossierAffiche();
    // The tree shows the folder whose photos are shown, however it was chosen.
    MontrerDansArbre(dossierAffiche_);
    setWindowTitle(QStringLiteral("Photos et Vidéos du répertoire : ") +
                   QDir::toNativeSeparators(vistarel::platform::DisplayPath(dossierAffiche_)));
    // MAJ_Affichage leaves the last page number in this field. Without the reset, CalculerGrille
    // would open the new folder at the page reached in the old one.
    PositionPageMemorisee = 0;
    // Has to come after FileList is replaced and before the slider is read: it sets the range from
    // the new number of pages, which the choice of first or last page below relies on.
    CalculerGrille();
    if (AfficherFinRepertoire->isChecked()) {
        PagesBar->setValue(PagesBar->maximum());
        // With 5 pages and a step of 12 files, the last page starts at index (5 - 1) * 12 = 48.
        Pointeur = (PagesBar->value() - 1) * NbApercusBalayage;
    } else {
        PagesBar->setValue(PagesBar->minimum());
        Pointeur = 0;
    }
    MAJ_Affichage();
    PremiereMarque = nullptr;
    return true;
}

// Works out how many frames fit Panel2 and how many pages the list needs, then sets the slider and
// Pointeur to match. It neither creates frames nor starts a fill: callers go on with
// ReconstruireCadres or MAJ_Affichage.
void TFen_VisuApercus::CalculerGrille() {
    if (CreateEnCours)
        return;
    // The pitch of the grid is one pixel more than the frame, which leaves a gap between
    // neighbours. A frame 160 wide gives 161, so column 2 starts at x = 322.
    LApercu = ApercuImage0->width() + 1;
    HApercu = ApercuImage0->height() + 1;
    const GrillePages g = vistarel::browser::CalculerGrilleZone(
        Panel2->width(), Panel2->height(), ApercuImage0->width(), ApercuImage0->height(),
        int(FileList.size()));
    NbXApercu = g.NbXApercu;
    NbYApercu = g.NbYApercu;
    NbApercus = g.NbApercus;
    NbApercusBalayage = g.NbApercusBalayage;
    NbApercusImpression = g.NbApercus;
    NbPages = g.NbPages;
    NbPagesImpression = g.NbPagesImpression;
    {
        // A narrower range can move the slider's value by itself. Blocking the signals keeps that
        // passing position from the valueChanged handler; the real one is set below.
        const QSignalBlocker bloque(PagesBar);
        PagesBar->setRange(1, NbPages);
    }
    PagesBar->setEnabled(NbPages > 1);
    // A remembered page serves once and is then cleared. setValue clamps to the range, so the
    // value is read back: page 9 remembered with only 6 pages left gives 6, and Pointeur follows
    // the 6.
    if (PositionPageMemorisee > 0) {
        PagesBar->setValue(PositionPageMemorisee);
        PositionPageMemorisee = 0;
        Pointeur = (PagesBar->value() - 1) * NbApercusBalayage;
    } else {
        PagesBar->setValue(1);
        Pointeur = 0;
    }
    ImprimerPlanchesRepertoire->setText(
        vistarel::browser::TexteImpressionPlanches(NbPagesImpression));
    ActualiserEtatCommandes();
}

// Copies the display preferences into one frame. ReconstruireCadres calls it for old and new
// frames alike, so a changed preference reaches them all at the next rebuild. With RAW handling
// off, the frame gets an empty extension list.
void TFen_VisuApercus::AppliquerOptionsCadre(TApercuImage *apercu) {
    apercu->setTailleApercu(TTailleApercu(TailleDesApercus));
    apercu->setToolTipDuration(10000);
    apercu->setAfficheQueSiApercu(PasVignetteSiPasExif->isChecked());
    apercu->setApercuVideo(AfficheApercuVideo->isChecked());
    apercu->setUtiliserPIV(EnregistrerPIV->isChecked());
    apercu->setExtensionRaw(TraiterRAW->isChecked() ? TexteLignes(RawExtensions) : QString());
    apercu->setExifsMAJPossible(ExifsMAJPossible);
}

void TFen_VisuApercus::ReconstruireCadres() {
    // Frames are removed from the end, so those left keep their index and tag. At least one frame
    // stays even when the grid has none.
    while (ListeDesAppercus.size() > std::max(1, NbApercus)) {
        TApercuImage *surplus = ListeDesAppercus.takeLast();
        // The pointer to the first marked frame must not outlive the frame deleted just below.
        if (PremiereMarque == surplus)
            PremiereMarque = nullptr;
        delete surplus;
    }
    while (ListeDesAppercus.size() < NbApercus) {
        const int i = int(ListeDesAppercus.size());
        auto *apercu = new TApercuImage(Panel2);
        apercu->setObjectName(QStringLiteral("ApercuImage%1").arg(i));
        apercu->setProperty("tag", i);
        apercu->setFichierImage(QString());
        // Done only when a frame is created; repeating it for the frames already there could
        // connect their events twice.
        AssigneEvenementsApercu(apercu);
        ListeDesAppercus.append(apercu);
    }
    for (int i = 0; i < ListeDesAppercus.size(); ++i) {
        TApercuImage *apercu = ListeDesAppercus.at(i);
        AppliquerOptionsCadre(apercu);
        // Cells run left to right, then down: with 4 columns, frame 6 goes to column 6 % 4 = 2,
        // row 6 / 4 = 1.
        apercu->move((i % NbXApercu) * LApercu, (i / NbXApercu) * HApercu);
        apercu->show();
    }
    StatusPanel1->setText(vistarel::browser::TextePhotosParPage(NbApercus));
}

// Runs the whole chain again: grid, frames, then fill. The preferences page calls it too, to
// rebuild the page with new options.
void TFen_VisuApercus::Panel2Resize() {
    if (CreateEnCours || dossierAffiche_.isEmpty())
        return;
    // A resize keeps the page number, not the first file.
    PositionPageMemorisee = PagesBar->value();
    CalculerGrille();
    ReconstruireCadres();
    MAJ_Affichage();
}

// Starts the fill of the page that begins at Pointeur and returns before the thumbnails are there.
// Panel3 and the slider stay disabled until FinRemplissage. Callers set the slider and Pointeur
// first, since both are read here.
void TFen_VisuApercus::MAJ_Affichage() {
    if (CreateEnCours || NbApercus == 0 || !isVisible())
        return;
    if (ListeDesAppercus.size() != NbApercus)
        ReconstruireCadres();
    PagesBar->setEnabled(false);
    // Kept for the next CalculerGrille, which returns to this page unless its caller sets the
    // field to 0 first.
    PositionPageMemorisee = PagesBar->value();
    if (NbApercusBalayage == 0)
        NbApercusBalayage = 1;
    RefreshPlanche = true;
    PremiereMarque = nullptr;
    Panel3->setEnabled(false);
    Interrompre = false;
    StatusPanel0->setText(QString::fromUtf8(vistarel::browser::TexteChargementEnCours));
    AlerteLenteur = true;
    const int n = int(FileList.size());
    // Covers an empty list too: with n = 0, Pointeur goes back to 0 and the page has no files.
    if (Pointeur < 0 || Pointeur >= n)
        Pointeur = 0;

    TOptionsApercu options = ApercuImage0->OptionsChargement();
    vistarel::browser::OptionsAffichage affichage;
    affichage.tailleApercu = TailleDesApercus;
    // The bits have to be taken before the options are moved on the next line, which may leave
    // them empty.
    affichage.optionsAffichage = BitsOptions(options);
    // Published before Demarrer, because the loader reads these shared options for the files of
    // the new page.
    optionsChargement_->Definir(std::move(options));
    // mid stops at the end of the list: with 50 files, Pointeur 48 and 12 frames, the page holds 2
    // files.
    const QStringList page = FileList.mid(Pointeur, NbApercus);
    // The next page's files not already on this one, decoded ahead once this page is shown.
    const QStringList suivante =
        FileList.mid(std::min(n, Pointeur + NbApercus),
                     std::max(0, NbApercusBalayage - (NbApercus - NbApercusBalayage)));
    RemplissagePage->Demarrer(page, NbApercus, affichage, suivante);
}

void TFen_VisuApercus::CaseRemplie(quint64 generation, int indexCase, const QString &chemin,
                                   const VignetteDecodee &vignette) {
    // A result that was on its way when a new fill started carries the old generation and is
    // dropped. The index is checked as well, because the number of frames can change between two
    // fills.
    if (generation != RemplissagePage->Generation() || indexCase < 0 ||
        indexCase >= ListeDesAppercus.size())
        return;
    TApercuImage *apercu = ListeDesAppercus.at(indexCase);
    if (vignette.infos.canConvert<TApercuCharge>()) {
        apercu->setFichierImageCharge(vignette.infos.value<TApercuCharge>());
    } else {
        // When no loaded data came with the result, the frame still receives the file's path, so
        // it knows which file it stands for.
        TApercuCharge vide;
        vide.Fichier = chemin;
        apercu->setFichierImageCharge(vide);
    }
    // Set for every result, so a frame marked on an earlier page loses its mark when another file
    // takes its place.
    apercu->setMarquerIdentification(!fichierRecherche_.isEmpty() && chemin == fichierRecherche_);
}

void TFen_VisuApercus::CaseVidee(quint64 generation, int indexCase) {
    if (generation != RemplissagePage->Generation() || indexCase < 0 ||
        indexCase >= ListeDesAppercus.size())
        return;
    ListeDesAppercus.at(indexCase)->setFichierImage(QString());
}

void TFen_VisuApercus::FinRemplissage(bool interrompu) {
    StatusPanel0->setText(interrompu ? QString::fromUtf8(vistarel::browser::TexteInterruption)
                                     : QString());
    // The searched file is forgotten once its page is filled, so coming back to that page later
    // does not mark it again.
    fichierRecherche_.clear();
    MettreAJourPagination();
    Panel3->setEnabled(true);
    PagesBar->setEnabled(NbPages > 1);
    PremiereMarque = nullptr;
}

// Takes the position and the last page from the slider, so it must run after the slider has been
// set. The label of the first photo comes from Pointeur instead.
void TFen_VisuApercus::MettreAJourPagination() {
    const int position = PagesBar->value();
    const auto boutons = vistarel::browser::EtatBoutonsPages(position, PagesBar->maximum());
    Bt_Debut->setEnabled(boutons.debut);
    Bt_Arriere->setEnabled(boutons.arriere);
    Bt_Avant->setEnabled(boutons.avant);
    Bt_Fin->setEnabled(boutons.fin);
    Label1->setText(vistarel::browser::TextePremiereAffichee(Pointeur, int(FileList.size())));
    Lb_NumPages->setText(vistarel::browser::TexteNumeroPage(position, PagesBar->maximum()));
}

void TFen_VisuApercus::OccupationChangee(bool occupe) {
    // Both flags are set before the deferred actions run at the end. One of those can start a new
    // fill and set them to true again; written afterwards, they would wrongly say idle.
    TraitementEnCours = occupe;
    RefreshPlanche = occupe;
    if (occupe)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    // Going idle runs what waited: a folder reload, a size change, a wheel step.
    differees_->DefinirOccupe(occupe);
}

// Shows the box with open(), which returns at once, so no nested event loop runs while the page
// fills. The answer comes back later through finished.
void TFen_VisuApercus::PoserQuestionLenteur() {
    questionLenteur_ = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Vistarel"),
                                       QStringLiteral("Lecture des imagettes"),
                                       QMessageBox::Yes | QMessageBox::No, this);
    questionLenteur_->setInformativeText(
        QStringLiteral("Le chargement des photos est très long (> 5 secondes). Voulez-vous "
                       "interrompre le chargement ?"));
    questionLenteur_->setWindowModality(Qt::WindowModal);
    QMessageBox *boite = questionLenteur_;
    connect(boite, &QMessageBox::finished, this, [this, boite](int) {
        // Only the Yes button interrupts the fill; any other way of closing the box counts as No.
        const bool oui = boite->clickedButton() == boite->button(QMessageBox::Yes);
        // The answer is passed on only if this box is still the current one. A box already taken
        // down by the job is ignored, and so is one replaced by a newer question.
        if (questionLenteur_ == boite) {
            questionLenteur_ = nullptr;
            boite->deleteLater();
            RemplissagePage->RepondreQuestion(oui);
        }
    });
    questionLenteur_->open();
}

// Moves one page forward for a positive sens, back for a negative one. Calls the debounce refuses
// have no effect at all. On the first or last page the slider stays put, but the page is filled
// again.
void TFen_VisuApercus::PasDePage(int sens) {
    if (!antiRebond_->Accepter())
        return;
    Interrompre = true;
    // With this flag set, the slider is left where it is and the page follows its present
    // position.
    if (!SourisSurvolPageBar) {
        if (sens > 0 && PagesBar->value() < PagesBar->maximum())
            PagesBar->setValue(PagesBar->value() + 1);
        else if (sens < 0 && PagesBar->value() > PagesBar->minimum())
            PagesBar->setValue(PagesBar->value() - 1);
    }
    Pointeur = (PagesBar->value() - 1) * NbApercusBalayage;
    MAJ_Affichage();
}

void TFen_VisuApercus::Bt_AvantArriereClick() {
    const QObject *source = sender();
    // The button's tag gives the direction. Without a sender the step is forward; a button without
    // a tag gives 0, which leaves the position unchanged.
    PasDePage(source ? source->property("tag").toInt() : 1);
}

void TFen_VisuApercus::AfficherPage(int position) {
    Interrompre = true;
    PagesBar->setValue(position);
    // Computed from the value read back, not from the argument, because the slider clamps a
    // position outside its range.
    Pointeur = (PagesBar->value() - 1) * NbApercusBalayage;
    MAJ_Affichage();
}

// Finds the frame by its place in the list: frame i stands for file Pointeur + i. It therefore
// answers even before that frame's thumbnail has arrived, and returns null for a file on another
// page.
TApercuImage *TFen_VisuApercus::CadreDuFichier(const QString &fichier) const {
    if (fichier.isEmpty())
        return nullptr;
    for (int i = 0; i < ListeDesAppercus.size() && i < NbApercus; ++i) {
        const qint64 index = qint64(Pointeur) + i;
        if (index < FileList.size() && FileList.at(index) == fichier)
            return ListeDesAppercus.at(i);
    }
    return nullptr;
}

void TFen_VisuApercus::Bt_DebutClick() {
    Interrompre = true;
    PagesBar->setValue(PagesBar->minimum());
    Pointeur = 0;
    MAJ_Affichage();
}

void TFen_VisuApercus::Bt_FinClick() {
    Interrompre = true;
    PagesBar->setValue(PagesBar->maximum());
    Pointeur = (PagesBar->value() - 1) * NbApercusBalayage;
    MAJ_Affichage();
}

void TFen_VisuApercus::TimerMouseWheelTimer() {
    if (!SurVolApercus)
        return;
    // Copied now, since another turn of the wheel may change the field before the deferred step
    // runs.
    const int delta = ValeurDernierWheelDelta;
    differees_->Demander(ActionDifferee::PasMolette, [this, delta] {
        if (Panel3->isEnabled())
            Panel3->setFocus();
        // The buttons are tested when the step runs, not when it is asked for, so their state is
        // that of the page then shown. A negative delta goes forward.
        if (delta < 0 && Bt_Avant->isEnabled())
            PasDePage(1);
        else if (delta > 0 && Bt_Arriere->isEnabled())
            PasDePage(-1);
    });
}

void TFen_VisuApercus::Timer1Timer() {
    // A drive came or went: the tree shows it; the page is not refilled.
    PositionPageMemorisee = PagesBar->value();
    EnregistrerProprietes();
    // Stays set until both trees are rebuilt, so that the changes of current node made here do not
    // reload the folder.
    ignorerArbre_ = true;
    // The new model gets the watching state of the old one: the option says "don't watch", hence
    // the negation.
    CreerModeleArborescence(!ModeleArborescence->testOption(QFileSystemModel::DontWatchForChanges));
    // Setting a model on a view gives it a new selection model, so the earlier connection no
    // longer serves. UniqueConnection avoids a double call if the object is still the same.
    connect(MonShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFen_VisuApercus::MonShellTreeView1Change, Qt::UniqueConnection);
    if (!dossierAffiche_.isEmpty())
        MontrerDansArbre(dossierAffiche_);
    RemplirArbreRacines();
    ignorerArbre_ = false;
    PagesBar->setValue(PositionPageMemorisee);
}

void TFen_VisuApercus::TailleVignettesClick() {
    const int index = GroupeTailleVignettes->checkedId();
    differees_->Demander(ActionDifferee::ChangerTaille, [this, index] {
        // checkedId is -1 when no button is checked; that, like any index outside 0 to 5, gives
        // size 5.
        TailleDesApercus = index >= 0 && index <= 5 ? index : 5;
        AppliquerTailleApercu();
        if (dossierAffiche_.isEmpty())
            return;
        // A new size changes what each page holds, so the old page number is dropped and the
        // display returns to the first page.
        PositionPageMemorisee = 0;
        CalculerGrille();
        ReconstruireCadres();
        Pointeur = 0;
        MAJ_Affichage();
    });
}

// Checks the folder at once but leaves the loading to a deferred action. True therefore means that
// the folder exists and was asked for, not that the file was found in it.
bool TFen_VisuApercus::TrouveFichier(const QString &fichier, bool marquerRecherche) {
    const QString chemin = vistarel::browser::NettoyerChemin(fichier);
    if (chemin.isEmpty())
        return false;
    const PathInfo info(chemin);
    // A folder given on the command line is shown from its first page.
    const bool estDossier = info.isDir();
    const QString dossier = estDossier ? QDir::cleanPath(info.absoluteFilePath())
                                       : QDir::cleanPath(info.absolutePath());
    if (!PathInfo(dossier).isDir()) {
        AfficherMessage(this, QStringLiteral("Le répertoire : ") + dossier +
                                  QStringLiteral("/ n'existe pas sur cette machine."));
        return false;
    }
    EcrireLog(QStringLiteral("Dossier demandé : ") + dossier);
    MontrerDansArbre(dossier);
    // An empty target stands for a folder: the action then stops after ChargerDossier, on the page
    // that method chose.
    const QString cible = estDossier ? QString() : QDir::cleanPath(info.absoluteFilePath());
    differees_->Demander(
        ActionDifferee::RechargerDossier, [this, dossier, cible, marquerRecherche] {
            if (!ChargerDossier(dossier) || cible.isEmpty())
                return;
            const int i = vistarel::browser::IndexFichier(FileList, cible);
            if (i < 0)
                return;
            // File 30 with a step of 12 is on page 30 / 12 + 1 = 3, which starts at index 24 and
            // shows the file in its seventh frame.
            const int position = i / std::max(1, NbApercusBalayage) + 1;
            PagesBar->setValue(position);
            const int premier = (PagesBar->value() - 1) * NbApercusBalayage;
            // ChargerDossier has already started a fill, so a second one is needed only if the
            // file is on another page. The searched file is set before MAJ_Affichage, as
            // CaseRemplie compares each result with it.
            if (premier != Pointeur) {
                Pointeur = premier;
                if (marquerRecherche)
                    fichierRecherche_ = cible;
                MAJ_Affichage();
            } else if (marquerRecherche) {
                // The fill of this page is already under way.
                fichierRecherche_ = cible;
                // Frames filled before the searched file was known are marked here; those still to
                // come get their mark in CaseRemplie.
                for (TApercuImage *apercu : std::as_const(ListeDesAppercus))
                    apercu->setMarquerIdentification(apercu->FichierImage() == cible);
            }
        });
    return true;
}
