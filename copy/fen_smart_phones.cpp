/*
 * Lets the user browse a connected phone or camera and fetch chosen files into a staging folder,
 * ready for the ordinary import that follows. The window queues searches, listings, previews and
 * copies on one worker object living in its own thread, and the answers come back as signals.
 * Listings and previews carry a number from compteurDemandes_, so a late answer to a dropped
 * request is ignored. Objects of a listing wait in enAttente_ and enter the sorted list in short
 * timer turns. copie_ marks a fetch in progress and blocks navigation until FinCopie publishes the
 * fetched files and closes the window.
 */
#include "copy/fen_smart_phones.h"

#include "app/fichiers.h"
#include "app/messages.h"
#include "app/utilitaires.h"
#include "copy/apercu_objet.h"
#include "copy/thread_copier_photos.h"
#include "copy/vue_apercu_appareil.h"
#include "platform/debug_trace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using vistarel::copie::TEtatTransfert;
using vistarel::copie::TRapportTransfert;
using vistarel::copie::TTravailleurAppareil;
using vistarel::platform::PortableDeviceInfo;
using vistarel::platform::PortableObject;

namespace {

// Item data: 1 for a folder, 0 otherwise; and the object's place in the window's list.
constexpr int kRoleDossier = Qt::UserRole;
constexpr int kRoleObjet = Qt::UserRole + 1;
// Steps of the progress bar within one file.
constexpr int kPasParFichier = 1000;
// Failed files named one by one in the closing message; the others are counted.
constexpr int kEchecsNommes = 15;
// The list view takes a listing's objects in steps of this many, for at most this long per
// turn of the event loop.
constexpr qsizetype kAjoutsParPas = 64;
constexpr qint64 kBudgetAjoutMs = 8;
// How long the window waits for its device thread when it closes.
constexpr unsigned long kAttenteFinMs = 3000;

// The file list sorts by caption without regard to case, as the user reads it (or by the
// column the user chose). The keys are made once; the window keeps the order itself as a
// listing arrives, one object at its place, never re-sorting the whole list.
class TElementObjet : public QTreeWidgetItem {
public:
    explicit TElementObjet(const QStringList &textes) : QTreeWidgetItem(textes) {
        // value(i) gives an empty string for a missing column, so a shorter list of texts still
        // fills the three keys.
        for (int i = 0; i < 3; ++i)
            cles_[i] = textes.value(i).toCaseFolded();
    }
    // Compares the folded keys first and falls back to the text as shown on a tie, which keeps the
    // order stable from one listing to the next: "a.jpg" and "A.JPG" have equal keys, and "A.JPG"
    // goes first because 'A' sorts before 'a'.
    static bool Avant(const TElementObjet &a, const TElementObjet &b, int colonne) {
        // The clamp keeps the index inside the three keys, whatever column the header reports.
        colonne = std::clamp(colonne, 0, 2);
        const int c = a.cles_[colonne].compare(b.cles_[colonne]);
        return c != 0 ? c < 0 : a.text(colonne) < b.text(colonne);
    }
    // Serves sortItems, when the user changes the order. The cast relies on the list holding
    // TElementObjet items and no others, which AjouterEnAttente ensures; an item outside a tree
    // compares by column 0.
    bool operator<(const QTreeWidgetItem &autre) const override {
        return Avant(*this, static_cast<const TElementObjet &>(autre),
                     treeWidget() ? treeWidget()->sortColumn() : 0);
    }

private:
    // Folded texts of columns 0 to 2, filled by the constructor alone: a later setText would leave
    // its key out of date.
    QString cles_[3];
};

// Where an item goes in a list kept in the order its header shows.
int PositionTriee(const QTreeWidget *liste, const TElementObjet &element) {
    // The search below is valid only while the rows are already in the order the header shows, so
    // the column and direction are read from the header and not kept apart.
    const int colonne = liste->header()->sortIndicatorSection();
    const bool croissant = liste->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    // Binary search for the first row that must come after the element. With captions a, c, e
    // ascending and a new c: row 1 is not after it, so debut becomes 2; row 2 (e) is, so fin
    // becomes 2; the new c goes in at 2, behind its equal.
    int debut = 0;
    int fin = liste->topLevelItemCount();
    while (debut < fin) {
        const int milieu = debut + (fin - debut) / 2;
        const auto &m = static_cast<const TElementObjet &>(*liste->topLevelItem(milieu));
        // Descending order swaps the operands instead of negating the result, so that equal items
        // still go after those already there.
        const bool avant = croissant ? TElementObjet::Avant(element, m, colonne)
                                     : TElementObjet::Avant(m, element, colonne);
        if (avant)
            fin = milieu;
        else
            debut = milieu + 1;
    }
    return debut;
}

// The caption of column 0. A device may give no file name; the object's identifier then stands in,
// and the tests on the extension judge that identifier.
QString Legende(const PortableObject &objet) {
    return objet.originalFileName.isEmpty() ? objet.id : objet.originalFileName;
}

// Looks for the extension anywhere in the name and without regard to case, so "a.jpg.tmp" counts
// as JPEG too.
bool EstNomJpeg(const QString &nom) {
    const QString n = nom.toUpper();
    return n.contains(QLatin1String(".JPG")) || n.contains(QLatin1String(".JPEG"));
}

// Trims and upper-cases the entries, so that " jpg" and "JPG" become one key; Icone upper-cases a
// file's suffix in the same way before looking it up.
QSet<QString> EnMajuscules(const QStringList &liste) {
    QSet<QString> r;
    for (const QString &e : liste)
        r << e.trimmed().toUpper();
    return r;
}

} // namespace

TFen_smartPhones::TFen_smartPhones(TFabrique fabrique, QWidget *parent) : QDialog(parent) {
    // Must run before the ":/" icons below are loaded: Qt does not register by itself a resource
    // linked in from a static library.
    Q_INIT_RESOURCE(fen_smart_phones);
    setObjectName(QStringLiteral("Fen_smartPhones"));
    setWindowTitle(QStringLiteral("Accès aux photos et vidéos des SmartPhones"));
    // Default way of showing a notice, used when a fetch is refused or ends with errors.
    Message = [this](const QString &texte) { AfficherAvertissement(this, texte); };
    // One icon of each kind for the whole list: thousands of items share them.
    iconeTelephone_ = QIcon(QStringLiteral(":/IconeTelephone"));
    iconeDossier_ = style()->standardIcon(QStyle::SP_DirIcon);
    iconePhoto_ = QIcon(QStringLiteral(":/IconePhoto"));
    iconePng_ = QIcon(QStringLiteral(":/IconePng"));
    iconeVideo_ = QIcon(QStringLiteral(":/IconeFilm"));
    // Prepared once, because Icone looks in these sets for the files of a listing as they arrive.
    extensionsPhotos_ = EnMajuscules(ExtensionsPhotos);
    extensionsVideos_ = EnMajuscules(ExtensionsVideos);
    CreerControles();

    // No parent on purpose: a child thread would be destroyed with the window, and Qt aborts the
    // program when a QThread is destroyed while still running.
    fil_ = new QThread;
    fil_->setObjectName(QStringLiteral("Appareils"));
    // No parent here either, since Qt refuses to move an object that has one to another thread.
    travailleur_ = new TTravailleurAppareil(std::move(fabrique));
    travailleur_->moveToThread(fil_);
    // The worker is deleted when its thread ends, whether the destructor waited for that or not.
    // The signals below cross threads, so Qt queues them and the slots run in the window's thread.
    connect(fil_, &QThread::finished, travailleur_, &QObject::deleteLater);
    connect(travailleur_, &TTravailleurAppareil::AppareilsTrouves, this,
            &TFen_smartPhones::AppareilsTrouves);
    connect(travailleur_, &TTravailleurAppareil::ObjetsLus, this, &TFen_smartPhones::ObjetsLus);
    connect(travailleur_, &TTravailleurAppareil::ListeTerminee, this, &TFen_smartPhones::FinListe);
    connect(travailleur_, &TTravailleurAppareil::ApercuPret, this, &TFen_smartPhones::ApercuPret);
    connect(travailleur_, &TTravailleurAppareil::ProgressionCopie, this,
            &TFen_smartPhones::Progression);
    connect(travailleur_, &TTravailleurAppareil::CopieTerminee, this, &TFen_smartPhones::FinCopie);
    fil_->start();
}

// Closes without freezing on a device that is stuck: the thread gets a bounded time to end, and
// past that it is left to finish alone.
TFen_smartPhones::~TFen_smartPhones() {
    // Set directly and before quit(): quit() takes effect once the thread is back in its event
    // loop, so a call still running on the worker needs another sign that the window is closing.
    travailleur_->Fermeture = true;
    fil_->quit();
    if (fil_->wait(kAttenteFinMs)) {
        delete fil_;
        return;
    }
    // A device that does not answer keeps its thread busy: it ends, and frees itself, later.
    Trace(QStringLiteral("Fen_smartPhones : l'appareil ne répond pas, fermeture sans attendre"));
    connect(fil_, &QThread::finished, fil_, &QObject::deleteLater);
}

void TFen_smartPhones::CreerControles() {
    // Before the window is shown Qt merely notes the size, so resizeEvent does not run while
    // Panel_Patienter is still to be created.
    resize(1100, 640);
    auto *principal = new QVBoxLayout(this);
    auto *haut = new QHBoxLayout;
    principal->addLayout(haut, 1);

    auto *gauche = new QVBoxLayout;
    Liste_Materiels = new QListWidget(this);
    Liste_Materiels->setObjectName(QStringLiteral("Liste_Materiels"));
    Liste_Materiels->setMinimumWidth(200);
    gauche->addWidget(Liste_Materiels, 1);
    Bt_ListPortableDevices =
        new QPushButton(QStringLiteral("Rechercher les SmartPhones connectés"), this);
    Bt_ListPortableDevices->setObjectName(QStringLiteral("Bt_ListPortableDevices"));
    gauche->addWidget(Bt_ListPortableDevices);
    ActivityIndicator1 = new QProgressBar(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->setTextVisible(false);
    // Range 0 to 1 is the idle bar; the searches and listings switch it to 0 to 0, which Qt draws
    // as a moving busy bar.
    ActivityIndicator1->setRange(0, 1);
    ActivityIndicator1->setMaximumHeight(8);
    gauche->addWidget(ActivityIndicator1);
    haut->addLayout(gauche, 2);

    auto *milieu = new QVBoxLayout;
    Liste_RepFichiers = new QTreeWidget(this);
    Liste_RepFichiers->setObjectName(QStringLiteral("Liste_RepFichiers"));
    Liste_RepFichiers->setColumnCount(3);
    Liste_RepFichiers->setHeaderLabels({QStringLiteral("Nom"),
                                        QStringLiteral("Identifiant de l'objet"),
                                        QStringLiteral("Nom de l'objet")});
    Liste_RepFichiers->setRootIsDecorated(false);
    Liste_RepFichiers->setUniformRowHeights(true);
    Liste_RepFichiers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Liste_RepFichiers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorted by the window, not by the view: the view would sort the whole list again after
    // every lot of a long listing.
    Liste_RepFichiers->setSortingEnabled(false);
    // A click on a header section can then flip the sort indicator, although the view's own
    // sorting is off. PositionTriee reads that indicator for later insertions.
    Liste_RepFichiers->header()->setSectionsClickable(true);
    Liste_RepFichiers->header()->setSortIndicatorShown(true);
    Liste_RepFichiers->header()->setSortIndicator(0, Qt::AscendingOrder);
    // Connected after the initial indicator is set. From here on a change of column or direction
    // sorts the whole list once, and objects still arriving go in by the new order.
    connect(
        Liste_RepFichiers->header(), &QHeaderView::sortIndicatorChanged, this,
        [this](int colonne, Qt::SortOrder ordre) { Liste_RepFichiers->sortItems(colonne, ordre); });
    Liste_RepFichiers->header()->resizeSection(0, 240);
    Liste_RepFichiers->header()->resizeSection(1, 200);
    auto *navigation = new QHBoxLayout;
    Bt_DossierParent = new QPushButton(QStringLiteral("Dossier parent"), this);
    Bt_DossierParent->setObjectName(QStringLiteral("Bt_DossierParent"));
    Bt_DossierParent->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    Bt_DossierParent->setToolTip(
        QStringLiteral("Remonter d'un dossier (touche Retour arrière dans la liste)"));
    Bt_DossierParent->setEnabled(false);
    navigation->addWidget(Bt_DossierParent);
    Lb_Dossier = new QLabel(this);
    Lb_Dossier->setObjectName(QStringLiteral("Lb_Dossier"));
    Lb_Dossier->setTextInteractionFlags(Qt::TextSelectableByMouse);
    navigation->addWidget(Lb_Dossier, 1);
    milieu->addLayout(navigation);
    milieu->addWidget(Liste_RepFichiers, 1);
    // Lets eventFilter see the Backspace key while the list has the focus.
    Liste_RepFichiers->installEventFilter(this);
    connect(Bt_DossierParent, &QPushButton::clicked, this, &TFen_smartPhones::RemonterDossier);

    auto *boutons = new QHBoxLayout;
    // Builds one button of the selection row, owned by the window and added to the layout in call
    // order.
    const auto bouton = [this, boutons](const char *nom, const QString &texte,
                                        const QString &bulle = {}) {
        auto *b = new QPushButton(texte, this);
        b->setObjectName(QString::fromLatin1(nom));
        b->setToolTip(bulle);
        boutons->addWidget(b);
        return b;
    };
    Bt_ToutSelectionner = bouton("Bt_ToutSelectionner", QStringLiteral("Tout sélectionner"));
    Bt_SelectionnerJpeg = bouton("Bt_SelectionnerJpeg", QStringLiteral("Sélectionner JPEG"),
                                 QStringLiteral("Ne sélectionner que les fichiers .jpg ou .jpeg"));
    Bt_SelectionnerPasJpeg =
        bouton("Bt_SelectionnerPasJpeg", QStringLiteral("Sélectionner pas JPEG"),
               QStringLiteral("Sélectionner tout sauf les .jpg ou .jpeg"));
    Bt_ToutDeselectionner = bouton("Bt_ToutDeselectionner", QStringLiteral("Tout Désélectionner"));
    milieu->addLayout(boutons);
    auto *copie = new QHBoxLayout;
    Label4 = new QLabel(QStringLiteral("0 élément sélectionné"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    copie->addWidget(Label4, 1);
    Bt_CopierFichiers = new QPushButton(QStringLiteral("Copier les fichiers sélectionnés"), this);
    Bt_CopierFichiers->setObjectName(QStringLiteral("Bt_CopierFichiers"));
    // Stays off until SelectionChangee sees a selection.
    Bt_CopierFichiers->setEnabled(false);
    copie->addWidget(Bt_CopierFichiers);
    milieu->addLayout(copie);
    haut->addLayout(milieu, 5);

    auto *droite = new QVBoxLayout;
    ImgView1 = new TVueApercuAppareil(this);
    ImgView1->setObjectName(QStringLiteral("ImgView1"));
    ImgView1->setMinimumSize(300, 240);
    droite->addWidget(ImgView1, 1);
    Lb_PhotoAffichee = new QLabel(this);
    Lb_PhotoAffichee->setObjectName(QStringLiteral("Lb_PhotoAffichee"));
    Lb_PhotoAffichee->setAlignment(Qt::AlignCenter);
    Lb_PhotoAffichee->setWordWrap(true);
    droite->addWidget(Lb_PhotoAffichee);
    haut->addLayout(droite, 3);

    auto *bas = new QHBoxLayout;
    Lb_Etat = new QLabel(this);
    Lb_Etat->setObjectName(QStringLiteral("Lb_Etat"));
    Lb_Etat->setWordWrap(true);
    // The warning colour of the style in use, readable on its background.
    Lb_Etat->setProperty("avertissement", true);
    // Room for three lines even when the text is empty, so that the controls above do not jump
    // when a message appears.
    Lb_Etat->setMinimumHeight(Lb_Etat->fontMetrics().lineSpacing() * 3);
    Lb_Etat->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bas->addWidget(Lb_Etat, 1);
    Bt_Fermer = new QPushButton(QStringLiteral("Fermer"), this);
    Bt_Fermer->setObjectName(QStringLiteral("Bt_Fermer"));
    bas->addWidget(Bt_Fermer);
    principal->addLayout(bas);

    // The waiting panel lies over the file list during a fetch.
    Panel_Patienter = new QFrame(this);
    Panel_Patienter->setObjectName(QStringLiteral("Panel_Patienter"));
    static_cast<QFrame *>(Panel_Patienter)->setFrameShape(QFrame::Box);
    // Without its own background the list would show through the panel.
    Panel_Patienter->setAutoFillBackground(true);
    auto *panneau = new QVBoxLayout(Panel_Patienter);
    auto *titre = new QLabel(QStringLiteral("Merci de patienter !"), Panel_Patienter);
    QFont gras = titre->font();
    gras.setBold(true);
    gras.setPointSizeF(gras.pointSizeF() * 1.4);
    titre->setFont(gras);
    titre->setAlignment(Qt::AlignCenter);
    panneau->addWidget(titre);
    Label2 = new QLabel(Panel_Patienter);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    panneau->addWidget(Label2);
    ProgressBar1 = new QProgressBar(Panel_Patienter);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    panneau->addWidget(ProgressBar1);
    auto *note = new QLabel(
        QStringLiteral("La copie des fichiers du smartphone se fait en 2 temps, la préparation, "
                       "puis la copie habituelle des photos et vidéos avec redressement, "
                       "renommage et choix du ou des répertoires de destination."),
        Panel_Patienter);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    panneau->addWidget(note);
    Bt_Annule = new QPushButton(QStringLiteral("Interrompre la copie"), Panel_Patienter);
    Bt_Annule->setObjectName(QStringLiteral("Bt_Annule"));
    panneau->addWidget(Bt_Annule, 0, Qt::AlignCenter);
    Panel_Patienter->hide();

    minuterieAjout_ = new QTimer(this);
    // A zero interval fires again on each pass of the event loop, so painting and input get their
    // turn between two lots of objects.
    minuterieAjout_->setInterval(0);
    connect(minuterieAjout_, &QTimer::timeout, this, &TFen_smartPhones::AjouterEnAttente);

    connect(Bt_ListPortableDevices, &QPushButton::clicked, this,
            &TFen_smartPhones::RechercherAppareils);
    // itemClicked also fires for the row already current, which a signal on row changes would
    // miss.
    connect(Liste_Materiels, &QListWidget::itemClicked, this, [this] {
        // A device chosen again is shown from its root.
        Liste_RepFichiers->clearSelection();
        // With nothing selected, AfficherDossier asks for the root.
        AfficherDossier();
    });
    connect(Liste_RepFichiers, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *element) { OuvrirElement(element); });
    connect(Liste_RepFichiers, &QTreeWidget::itemSelectionChanged, this,
            &TFen_smartPhones::SelectionChangee);
    connect(Bt_ToutSelectionner, &QPushButton::clicked, this, &TFen_smartPhones::ToutSelectionner);
    connect(Bt_SelectionnerJpeg, &QPushButton::clicked, this, [this] { SelectionnerJpeg(true); });
    connect(Bt_SelectionnerPasJpeg, &QPushButton::clicked, this,
            [this] { SelectionnerJpeg(false); });
    connect(Bt_ToutDeselectionner, &QPushButton::clicked, this,
            &TFen_smartPhones::ToutDeselectionner);
    connect(Bt_CopierFichiers, &QPushButton::clicked, this,
            &TFen_smartPhones::CopierFichiersSelectionnes);
    connect(Bt_Annule, &QPushButton::clicked, this, &TFen_smartPhones::Bt_AnnuleClick);
    connect(Bt_Fermer, &QPushButton::clicked, this, &TFen_smartPhones::reject);
}

void TFen_smartPhones::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The first search waits until the window appears, and showing the window again does not
    // repeat it or lose the folder being viewed.
    if (premierAffichage_) {
        premierAffichage_ = false;
        RechercherAppareils();
    }
}

void TFen_smartPhones::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    // No layout moves the panel, so it must follow the list by hand. A hidden panel is placed when
    // the next fetch shows it.
    if (Panel_Patienter->isVisible())
        PlacerPanneau();
}

// Centres the panel over the file list. Both are children of the window and share its coordinates.
// With a list 500 high and a size hint of 220 the panel is 260 high and starts 120 below the
// list's top; a shorter list caps the height.
void TFen_smartPhones::PlacerPanneau() {
    const QRect liste = Liste_RepFichiers->geometry();
    const int hauteur = std::min(liste.height(), Panel_Patienter->sizeHint().height() + 40);
    Panel_Patienter->setGeometry(liste.left() + 5, liste.top() + (liste.height() - hauteur) / 2,
                                 liste.width() - 10, hauteur);
    // Brings it above its siblings, or the list could cover it.
    Panel_Patienter->raise();
}

// Locks the window during a fetch and unlocks it afterwards. Bt_Annule is left out because it must
// stay usable while the rest is locked.
void TFen_smartPhones::ActiverControles(bool actifs) {
    // The casts give the braced list a single element type.
    for (QWidget *w :
         {static_cast<QWidget *>(Liste_Materiels), static_cast<QWidget *>(Bt_ListPortableDevices),
          static_cast<QWidget *>(Liste_RepFichiers), static_cast<QWidget *>(Bt_ToutSelectionner),
          static_cast<QWidget *>(Bt_SelectionnerJpeg),
          static_cast<QWidget *>(Bt_SelectionnerPasJpeg),
          static_cast<QWidget *>(Bt_ToutDeselectionner), static_cast<QWidget *>(Bt_Fermer)})
        w->setEnabled(actifs);
    // These two depend on more than the lock: unlocking must not enable a copy with nothing
    // selected, nor a way up from the root.
    Bt_CopierFichiers->setEnabled(actifs && !Liste_RepFichiers->selectedItems().isEmpty());
    Bt_DossierParent->setEnabled(actifs && !chemin_.isEmpty());
}

// The row number serves as index into appareils_, so the two lists must keep the same order. Gives
// null when no device is chosen. The pointer points into appareils_ and goes stale when that list
// is replaced, which is why the queued jobs take a copy.
const PortableDeviceInfo *TFen_smartPhones::AppareilChoisi() const {
    const int ligne = Liste_Materiels->currentRow();
    return ligne >= 0 && ligne < appareils_.size() ? &appareils_.at(ligne) : nullptr;
}

// The item must come from the current listing, as its stored index is not checked. The reference
// lasts until objets_ is cleared or grows.
const PortableObject &TFen_smartPhones::Objet(const QTreeWidgetItem *element) const {
    return objets_.at(element->data(0, kRoleObjet).toInt());
}

// Accepts null, which counts as not a folder.
bool TFen_smartPhones::EstDossier(const QTreeWidgetItem *element) {
    return element && element->data(0, kRoleDossier).toInt() == 1;
}

// --- Devices and folders ---

void TFen_smartPhones::RechercherAppareils() {
    // A search would empty the lists that the running fetch came from.
    if (copie_)
        return;
    // Also drops a preview still under way, whose answer would otherwise appear after the lists
    // are emptied.
    EffacerApercu();
    Liste_Materiels->clear();
    appareils_.clear();
    // Items go before objects: they hold indexes into objets_, and clearing the view can signal a
    // selection change.
    Liste_RepFichiers->clear();
    objets_.clear();
    chemin_.clear();
    Bt_DossierParent->setEnabled(false);
    Lb_Dossier->clear();
    AbandonnerListe();
    // The new number matches no listing, so the worker can tell that an earlier one is no longer
    // wanted. It is set directly because a queued call would wait behind that listing.
    travailleur_->ListeCourante = ++compteurDemandes_;
    Lb_Etat->clear();
    erreursRecherche_.clear();
    recherche_ = true;
    ActivityIndicator1->setRange(0, 0);
    // Queued so that it runs in the device thread; a direct call would hold the window while the
    // devices answer.
    QMetaObject::invokeMethod(travailleur_, &TTravailleurAppareil::Rechercher,
                              Qt::QueuedConnection);
}

void TFen_smartPhones::AppareilsTrouves(const QList<PortableDeviceInfo> &appareils,
                                        const QString &erreurs) {
    recherche_ = false;
    ActivityIndicator1->setRange(0, 1);
    appareils_ = appareils;
    Liste_Materiels->clear();
    for (const auto &a : appareils_) {
        // Passing the list as parent both appends the item and makes the list its owner.
        auto *element = new QListWidgetItem(iconeTelephone_, a.name, Liste_Materiels);
        element->setData(Qt::UserRole, a.port);
        element->setToolTip(a.port);
    }
    // Kept in a field, not just shown, because Lister and TerminerListe put it back when a listing
    // has no trouble of its own.
    erreursRecherche_ = erreurs;
    if (erreursRecherche_.isEmpty() && appareils_.isEmpty())
        erreursRecherche_ =
            QStringLiteral("Aucun smartphone ni appareil photo trouvé sur les ports USB. "
                           "Branchez-le, déverrouillez-le et autorisez le transfert de fichiers, "
                           "puis relancez la recherche.");
    Lb_Etat->setText(erreursRecherche_);
    if (!appareils_.isEmpty()) {
        // Setting the row does not count as a click, so the listing has to be asked for
        // separately.
        Liste_Materiels->setCurrentRow(0);
        AfficherDossier();
    }
    // Announces the devices; the first one's root may still be on its way, and ListeTerminee
    // reports that.
    emit RechercheTerminee();
}

// Lists the selected folder, or the root when nothing is selected. A selected file changes
// nothing.
void TFen_smartPhones::AfficherDossier() {
    if (!AppareilChoisi() || copie_)
        return;
    QString dossier;
    const QList<QTreeWidgetItem *> selection = Liste_RepFichiers->selectedItems();
    if (!selection.isEmpty()) {
        // Among several selected items the current one wins; it can be current without being
        // selected, and then the first selected item is used.
        QTreeWidgetItem *element = Liste_RepFichiers->currentItem();
        if (!element || !element->isSelected())
            element = selection.first();
        if (!EstDossier(element))
            return;
        dossier = Objet(element).id;
    }
    Lister(dossier);
}

void TFen_smartPhones::OuvrirElement(QTreeWidgetItem *element) {
    if (!EstDossier(element) || !AppareilChoisi() || copie_)
        return;
    Lister(Objet(element).id);
}

bool TFen_smartPhones::eventFilter(QObject *objet, QEvent *event) {
    // The key is consumed even at the root, where RemonterDossier does nothing, so the list does
    // not handle it as well.
    if (objet == Liste_RepFichiers && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace) {
        RemonterDossier();
        return true;
    }
    return QDialog::eventFilter(objet, event);
}

// The parent is the last but one entry of chemin_: from A, B, C it lists B; from A alone, an empty
// identifier, meaning the root.
void TFen_smartPhones::RemonterDossier() {
    if (chemin_.isEmpty() || !AppareilChoisi() || copie_)
        return;
    Lister(chemin_.size() >= 2 ? chemin_.at(chemin_.size() - 2) : QString());
}

// Takes the identifier by value on purpose: callers pass strings held in objets_ or chemin_, and
// both are changed below. A device must be chosen, which AfficherDossier, OuvrirElement and
// RemonterDossier check first. Listing B while the path is A, B, C leaves A, B; listing D then
// gives A, B, D.
void TFen_smartPhones::Lister(QString dossier) {
    // The way down from the root: a folder already on it cuts it there (going up), another
    // one goes below the folder listed.
    if (dossier.isEmpty())
        chemin_.clear();
    else if (const qsizetype i = chemin_.indexOf(dossier); i >= 0)
        chemin_.resize(i + 1);
    else
        chemin_.append(dossier);
    Bt_DossierParent->setEnabled(!chemin_.isEmpty());
    Lb_Dossier->setText(dossier.isEmpty() ? QStringLiteral("Racine de l'appareil") : dossier);
    AbandonnerListe();
    // Set after AbandonnerListe, which puts it to 0. Lots and endings of earlier listings carry
    // other numbers and are ignored from here on.
    listeDemande_ = ++compteurDemandes_;
    travailleur_->ListeCourante = listeDemande_;
    Liste_RepFichiers->clear();
    objets_.clear();
    Lb_Etat->setText(erreursRecherche_);
    ActivityIndicator1->setRange(0, 0);
    // Copies of the device and identifier travel with the job, since the window may change its own
    // lists before the worker gets to it.
    QMetaObject::invokeMethod(
        travailleur_,
        [t = travailleur_, appareil = *AppareilChoisi(), dossier, demande = listeDemande_] {
            t->Lister(appareil, dossier, demande);
        },
        Qt::QueuedConnection);
}

QIcon TFen_smartPhones::Icone(const PortableObject &objet) const {
    // Comes before the folder test, so that an object of this name gets the phone icon even when
    // it is a folder.
    if (objet.name == QLatin1String("Phone"))
        return iconeTelephone_;
    if (objet.folder)
        return iconeDossier_;
    // Taken from the caption, after the last dot: "IMG_1.jpeg" gives "JPEG". A caption without a
    // suffix gets no icon.
    const QString extension = QFileInfo(Legende(objet)).suffix().toUpper();
    if (extension.isEmpty())
        return {};
    if (extensionsPhotos_.contains(extension))
        return extension == QLatin1String("PNG") ? iconePng_ : iconePhoto_;
    if (extensionsVideos_.contains(extension))
        return iconeVideo_;
    return {};
}

// Only queues the lot; the timer does the slow work of creating items. A lot from another listing
// is dropped, or its objects would mix with the folder now shown.
void TFen_smartPhones::ObjetsLus(quint64 demande, const QList<PortableObject> &lot) {
    if (demande != listeDemande_)
        return;
    enAttente_ += lot;
    if (!minuterieAjout_->isActive())
        minuterieAjout_->start();
}

void TFen_smartPhones::AjouterEnAttente() {
    // A device faster than the list view must not hold the window: each turn of the event
    // loop takes what fits in a few milliseconds and leaves the rest for the next turn.
    QElapsedTimer duree;
    duree.start();
    qsizetype pris = 0;
    // The clock is read between steps, not between objects: 150 waiting objects go in as 64, 64
    // and 22 if time allows, and a step once begun is finished.
    while (pris < enAttente_.size() && duree.elapsed() < kBudgetAjoutMs) {
        const qsizetype n = std::min<qsizetype>(kAjoutsParPas, enAttente_.size() - pris);
        for (qsizetype i = pris; i < pris + n; ++i) {
            const PortableObject &objet = enAttente_.at(i);
            auto *element = new TElementObjet({Legende(objet), objet.id, objet.name});
            element->setData(0, kRoleDossier, objet.folder ? 1 : 0);
            // The object's future index, read before the append. Rows move as others are inserted
            // or sorted, so the row could not serve to find the object again.
            element->setData(0, kRoleObjet, int(objets_.size()));
            element->setIcon(0, Icone(objet));
            objets_.append(objet);
            // The item is not in the tree yet, so its place is found by comparing keys with the
            // column given explicitly.
            Liste_RepFichiers->insertTopLevelItem(PositionTriee(Liste_RepFichiers, *element),
                                                  element);
        }
        pris += n;
    }
    // Removed in one go at the end, which avoids shifting the remaining objects at each step.
    enAttente_.remove(0, pris);
    // The end of the listing may have been announced while objects were still waiting; it takes
    // effect once the last is in the list.
    if (enAttente_.isEmpty()) {
        minuterieAjout_->stop();
        if (listeFinie_)
            TerminerListe();
    }
}

// The worker may finish well before the list has taken the objects. The end is then noted, and
// AjouterEnAttente completes it, so that ListeTerminee is not sent over a partial list.
void TFen_smartPhones::FinListe(quint64 demande, const QString &erreur) {
    if (demande != listeDemande_)
        return;
    listeFinie_ = true;
    erreurListe_ = erreur;
    if (enAttente_.isEmpty())
        TerminerListe();
}

void TFen_smartPhones::TerminerListe() {
    // 0 means that no listing is awaited; request numbers are raised before use, so a further
    // signal for this one no longer matches.
    listeDemande_ = 0;
    listeFinie_ = false;
    // The search and the listings share this bar, so it stays busy while a search is running.
    if (!recherche_)
        ActivityIndicator1->setRange(0, 1);
    // The device's own trouble replaces what the search said about the devices.
    Lb_Etat->setText(erreurListe_.isEmpty() ? erreursRecherche_ : erreurListe_);
    erreurListe_.clear();
    emit ListeTerminee();
}

// Forgets the current listing without sending ListeTerminee: no number is awaited, and objects
// received but not yet shown are thrown away, as they belong to the old folder.
void TFen_smartPhones::AbandonnerListe() {
    listeDemande_ = 0;
    listeFinie_ = false;
    enAttente_.clear();
    minuterieAjout_->stop();
    erreurListe_.clear();
}

// --- Selection and preview ---

void TFen_smartPhones::SelectionChangee() {
    const QList<QTreeWidgetItem *> selection = Liste_RepFichiers->selectedItems();
    const auto n = selection.size();
    Label4->setText(n > 0 ? QStringLiteral("%1 éléments sélectionnés").arg(n)
                          : QStringLiteral("0 élément sélectionné"));
    // Folders count here as well; the fetch leaves them out later.
    Bt_CopierFichiers->setEnabled(n > 0 && !copie_);
    // The selection buttons show no preview even when they end with a single file. With several
    // items selected, the preview already shown is left alone.
    if (selectionParBouton_ || n != 1)
        return;
    if (vistarel::copie::GenreApercu(selection.first()->text(0)) ==
        vistarel::copie::TGenreApercu::Aucun) {
        EffacerApercu();
        return;
    }
    DemanderApercu(selection.first());
}

// Makes this the one preview awaited; an earlier one still being read is ignored when it arrives.
// The wait cursor stays until ApercuPret or EffacerApercu removes it.
void TFen_smartPhones::DemanderApercu(const QTreeWidgetItem *element) {
    const PortableDeviceInfo *appareil = AppareilChoisi();
    if (!appareil)
        return;
    apercuDemande_ = ++compteurDemandes_;
    travailleur_->ApercuCourant = apercuDemande_;
    ImgView1->setCursor(Qt::WaitCursor);
    // The object is copied into the job, because a new listing may clear objets_ before the worker
    // runs it.
    QMetaObject::invokeMethod(
        travailleur_,
        [t = travailleur_, appareil = *appareil, objet = Objet(element), demande = apercuDemande_] {
            t->Apercu(appareil, objet, demande);
        },
        Qt::QueuedConnection);
}

void TFen_smartPhones::EffacerApercu() {
    apercuDemande_ = 0;
    // A fresh number that no request bears, so the worker sees that the pending preview is out of
    // date; apercuDemande_ at 0 makes the window refuse its answer.
    travailleur_->ApercuCourant = ++compteurDemandes_;
    ImgView1->unsetCursor();
    ImgView1->Effacer();
    Lb_PhotoAffichee->clear();
}

void TFen_smartPhones::ApercuPret(quint64 demande, const QImage &image, const QString &erreur) {
    if (demande != apercuDemande_)
        return;
    apercuDemande_ = 0;
    ImgView1->unsetCursor();
    ImgView1->Afficher(image);
    const QList<QTreeWidgetItem *> selection = Liste_RepFichiers->selectedItems();
    // The caption comes from the selection as it is now, so it stays empty if that no longer names
    // exactly one file. Without an image the worker's error takes its place.
    if (!image.isNull())
        Lb_PhotoAffichee->setText(selection.size() == 1 ? selection.first()->text(0) : QString());
    else
        Lb_PhotoAffichee->setText(erreur);
    emit ApercuTermine();
}

void TFen_smartPhones::ToutSelectionner() {
    EffacerApercu();
    // Raised before selecting, since the view signals the change at once. The explicit call then
    // refreshes the count even if the selection was already complete and no signal came.
    selectionParBouton_ = true;
    Liste_RepFichiers->selectAll();
    SelectionChangee();
    selectionParBouton_ = false;
}

void TFen_smartPhones::ToutDeselectionner() {
    EffacerApercu();
    selectionParBouton_ = true;
    Liste_RepFichiers->clearSelection();
    SelectionChangee();
    selectionParBouton_ = false;
}

// Selects the items whose JPEG test equals the argument, replacing the former selection. With
// false that includes folders, whose names normally have no such extension.
void TFen_smartPhones::SelectionnerJpeg(bool jpeg) {
    EffacerApercu();
    // One selection of runs of rows: a folder of thousands of files is selected at once.
    QItemSelection selection;
    QAbstractItemModel *modele = Liste_RepFichiers->model();
    int debut = -1;
    const int n = Liste_RepFichiers->topLevelItemCount();
    // Goes one step past the last row, where nothing is kept, to close a run that reaches the end.
    // For a.jpg, b.jpg, c.png, d.jpg the runs are rows 0 to 1, closed at 2, and row 3, closed at
    // 4.
    for (int i = 0; i <= n; ++i) {
        const bool retenu =
            i < n && EstNomJpeg(Liste_RepFichiers->topLevelItem(i)->text(0)) == jpeg;
        if (retenu && debut < 0)
            debut = i;
        else if (!retenu && debut >= 0) {
            // From the first column to the last, so that whole rows are selected.
            selection.select(modele->index(debut, 0),
                             modele->index(i - 1, modele->columnCount() - 1));
            debut = -1;
        }
    }
    selectionParBouton_ = true;
    Liste_RepFichiers->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    SelectionChangee();
    selectionParBouton_ = false;
}

// --- The fetch ---

bool TFen_smartPhones::CopieLitDossierTampon() {
    // The closing slash keeps a neighbour such as "phone2" from passing for "phone".
    const QString tampon = QDir(RepertoireTemponSmartPhones).absolutePath() + QLatin1Char('/');
    // The same folder with links resolved, for sources that reach it by another path. If the
    // folder does not exist this is a bare "/", which would match any absolute path; the length
    // test below rules it out.
    const QString tamponReel =
        QFileInfo(RepertoireTemponSmartPhones).canonicalFilePath() + QLatin1Char('/');
    for (const TTravailCopie &travail : ListeThreadsCopie) {
        auto *copie = qobject_cast<vistarel::copie::TThreadCopierPhotos *>(travail.Thread);
        // A job that does not say what it reads may read the staging folder.
        if (!copie)
            return true;
        for (const QString &fichier : copie->Options().FichiersACopier) {
            const QFileInfo info(fichier);
            if (info.absoluteFilePath().startsWith(tampon) ||
                (tamponReel.size() > 1 && info.canonicalFilePath().startsWith(tamponReel)))
                return true;
        }
    }
    return false;
}

void TFen_smartPhones::CopierFichiersSelectionnes() {
    const PortableDeviceInfo *appareil = AppareilChoisi();
    // Checked before the staging folder is touched, so a refused request leaves the files of the
    // previous fetch in place.
    if (copie_ || !appareil || Liste_RepFichiers->selectedItems().isEmpty())
        return;
    // Emptying the staging folder under a running import would lose its sources.
    if (CopieLitDossierTampon()) {
        Message(QStringLiteral("Une copie en cours utilise encore les fichiers déjà préparés "
                               "depuis le smartphone.\nMerci d'attendre qu'elle soit terminée "
                               "ou de l'interrompre avant de préparer une nouvelle copie."));
        return;
    }
    QList<PortableObject> objets;
    // Walks the rows instead of the selection, so that files are fetched in the order shown and
    // not the order of the clicks.
    for (int i = 0; i < Liste_RepFichiers->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *element = Liste_RepFichiers->topLevelItem(i);
        if (element->isSelected() && !EstDossier(element))
            objets.append(Objet(element));
    }
    // Only folders were selected: nothing is emptied and nothing starts.
    if (objets.isEmpty())
        return;

    // Both flags must be lowered before the job is queued, or an earlier interruption would still
    // stand for this one.
    AnnulerCopie = false;
    travailleur_->AnnulerCopie = false;
    Bt_Annule->setEnabled(true);
    ListeFichiersSmartPhones.clear();
    TailleFichiersSmartPhones = 0;
    fichiersACopier_ = int(objets.size());
    Label2->setText(QStringLiteral("Préparation de la copie des %1 photos ou vidéos en cours...")
                        .arg(fichiersACopier_));
    PlacerPanneau();
    Panel_Patienter->show();
    // Done before the job is queued, so that the emptying cannot take new files away. A failure is
    // merely traced, and the fetch goes on with what is left in the folder.
    if (!ViderRepertoire(RepertoireTemponSmartPhones))
        Trace(QStringLiteral("Fen_smartPhones : le dossier %1 n'a pas pu être vidé entièrement")
                  .arg(RepertoireTemponSmartPhones));
    // A thousand steps per file, so that a single large video still moves the bar. The product
    // fits an int up to 2 147 483 files.
    ProgressBar1->setRange(0, fichiersACopier_ * kPasParFichier);
    ProgressBar1->setValue(0);
    // From here searches, listings and another fetch are refused, and closing the window means
    // interrupting.
    copie_ = true;
    EffacerApercu();
    ActiverControles(false);
    QMetaObject::invokeMethod(
        travailleur_,
        [t = travailleur_, appareil = *appareil, objets, dossier = RepertoireTemponSmartPhones] {
            t->Copier(appareil, objets, dossier);
        },
        Qt::QueuedConnection);
}

// Asks for the stop without waiting for it; the window stays locked until FinCopie. The worker's
// flag is set directly, because a queued call would not run before the copy returned.
void TFen_smartPhones::Bt_AnnuleClick() {
    AnnulerCopie = true;
    travailleur_->AnnulerCopie = true;
    Bt_Annule->setEnabled(false);
}

// Index counts from 1. Third file, 5 MB received out of 20: 2 full files make 2000, plus 250, so
// 2250. An unknown or zero size adds nothing until the next file, and more bytes than announced
// stop at 1000.
int TFen_smartPhones::ValeurProgression(const TEtatTransfert &etat) {
    // Byte counts of videos pass 2^32: the division stays in 64 bits.
    const std::int64_t dansFichier =
        etat.TailleFichier > 0
            ? std::clamp<std::int64_t>(etat.OctetsFichier * kPasParFichier / etat.TailleFichier, 0,
                                       kPasParFichier)
            : 0;
    return std::max(0, etat.Index - 1) * kPasParFichier + int(dansFichier);
}

void TFen_smartPhones::Progression(const TEtatTransfert &etat) {
    if (!copie_)
        return;
    ProgressBar1->setValue(ValeurProgression(etat));
    Label2->setText(QStringLiteral("Préparation de la copie de %1 / %2 photos ou vidéos en "
                                   "cours...")
                        .arg(etat.Index)
                        .arg(fichiersACopier_));
}

void TFen_smartPhones::FinCopie(const TRapportTransfert &rapport) {
    copie_ = false;
    // Published before the message and the signal, so that whoever reacts to them already finds
    // the list and its size.
    ListeFichiersSmartPhones = rapport.FichiersLocaux();
    TailleFichiersSmartPhones = rapport.Octets;
    Bt_Annule->setEnabled(false);
    // Counts failed files as done too. After an interruption the bar stays short: 7 fetched and 1
    // failed out of 10 give 8000 of 10000.
    ProgressBar1->setValue(int(rapport.Recuperes.size() + rapport.Echecs.size()) * kPasParFichier);
    if (!rapport.Echecs.isEmpty() || !rapport.Erreur.isEmpty()) {
        QString texte = QStringLiteral("%1 fichier(s) copié(s) depuis l'appareil sur %2.")
                            .arg(rapport.Recuperes.size())
                            .arg(fichiersACopier_);
        if (!rapport.Erreur.isEmpty())
            texte += QLatin1Char('\n') + rapport.Erreur;
        if (!rapport.Echecs.isEmpty()) {
            texte += QStringLiteral("\n%1 fichier(s) n'ont pas pu être copiés :")
                         .arg(rapport.Echecs.size());
            // Path and reason go into one arg call, so a "%2" inside a path is not taken for a
            // placeholder. With 20 failures, 15 are named and the line after the loop counts the
            // other 5.
            for (qsizetype i = 0; i < rapport.Echecs.size() && i < kEchecsNommes; ++i)
                texte += QStringLiteral("\n%1 : %2")
                             .arg(rapport.Echecs.at(i).Chemin, rapport.Echecs.at(i).Raison);
            if (rapport.Echecs.size() > kEchecsNommes)
                texte += QStringLiteral("\n... et %1 autre(s).")
                             .arg(rapport.Echecs.size() - kEchecsNommes);
        }
        Message(texte);
    }
    emit CopieTerminee(rapport);
    // The panel stays up for a short pause before closing. Tying the timer to the window cancels
    // it if the window is destroyed first.
    QTimer::singleShot(PauseFermetureMs, this, [this] {
        Panel_Patienter->hide();
        ActiverControles(true);
        // Also reached after failures or an interruption, so an accepted dialog does not mean that
        // every file came through; ListeFichiersSmartPhones tells what did.
        accept();
    });
}

// Reached by "Fermer", Escape and the title bar's close button alike. During a fetch it turns into
// an interruption, since leaving at once would abandon a copy still writing to the staging folder.
void TFen_smartPhones::reject() {
    // The window closes by itself once the fetch has stopped.
    if (copie_) {
        Bt_AnnuleClick();
        return;
    }
    QDialog::reject();
}
