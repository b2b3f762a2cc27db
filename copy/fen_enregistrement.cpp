/*
 * Lets the user set up a photo copy, then either hands a copy job to the caller's queue or
 * extracts the photos of a zip archive on a thread of its own. The window is a stack of three
 * pages: options, a timed question about the photo list, and a calculator for date shifts. Its
 * widgets hold the settings: presets and stored values are loaded into them when the window is
 * built, and snapshots of them feed the name example, the copy job and the extraction. A copy
 * button leads to Copier, which checks folders and disk space before it chooses between
 * ExtraireZip, Lancer and DemanderListe. Stored values are written back when the window is
 * destroyed.
 */
#include "copy/fen_enregistrement.h"

#include "app/placement_fenetre.h"
#include "app/utilitaires.h"
#include "copy/espace_disque.h"
#include "copy/raisons_copie.h"
#include "platform/file_names.h"
#include "platform/form_storage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

using namespace vistarel::copie;

namespace {

// Section shared by RestaurerProprietes and EnregistrerProprietes. Changing it makes the values
// users have already stored unreachable.
const QString kSection = QStringLiteral("Fen_Enregistrement");
// Always entry 0 of ListeModeles and not a preset, so list entry n stands for preset row n - 1:
// the first real preset is entry 1, row 0.
const QString kChoisirModele = QStringLiteral("Sélectionner un modèle...");
const QString kIndiceMasque = QStringLiteral(
    "Le codage du masque :\n<d> et <h> pour insérer date et heure Exif de la prise de vue de la "
    "photo,\nS'il n'y a pas de données Exif, ce sont les date et heure de création du "
    "fichier\n<Idx> pour insérer un nombre qui s'incrémente à chaque photo, la valeur de "
    "départ\net le nombre de chiffres sont définis dans les deux champs ci-dessous,\n<dd> permet "
    "de mettre un compteur de jour 'J001' tel que défini ci dessous.");
// Used both to prefill the calculator's fields and to parse them, so the prefilled text is valid
// input. Case matters: MM is the month and mm the minutes.
const QString kFormatCalcul = QStringLiteral("dd/MM/yyyy HH:mm:ss");

// Returns the pointer it was given, with its own type, so a widget can be created, named and
// stored in a member in one expression.
template <typename T> T *Nomme(T *w, const char *nom) {
    w->setObjectName(QString::fromLatin1(nom));
    return w;
}

// A QSpinBox runs from 0 to 99 by default, which would rule out negative shifts; a value set
// beyond the new range is clamped to its nearest end.
QSpinBox *Decalage(QWidget *parent, const char *nom) {
    auto *s = Nomme(new QSpinBox(parent), nom);
    s->setRange(-1000000, 1000000);
    return s;
}

// Compares only what follows the last dot, ignoring case: "IMG_1.JPG" matches "jpg". The listed
// extensions must come without a dot. Blank entries are skipped, so a file with no extension never
// matches.
bool ExtensionDans(const QString &nom, const QStringList &extensions) {
    const QString ext = QFileInfo(nom).suffix();
    for (const QString &e : extensions)
        if (!e.trimmed().isEmpty() && ext.compare(e.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Gives folders the form the copy and extraction options use: "D:/Photos" becomes "D:/Photos/",
// and a path already ending in a slash is left alone. An empty path would become "/", which is why
// Copier first refuses an empty destination and unticks backups that have no folder.
QString AvecSeparateur(const QString &dossier) {
    return dossier.endsWith(QLatin1Char('/')) ? dossier : dossier + QLatin1Char('/');
}

// Characters a mask may hold, besides letters and digits of ASCII.
bool CaractereMasque(QChar c) {
    // Built once, on the first call. The accented letters are listed one by one in lower case; a
    // character such as "/" or "." is in neither the ranges nor this list, so eventFilter drops it
    // while the user types.
    static const QString autorises = QStringLiteral(" -_<>àçèéêîïôöùû");
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || autorises.contains(c);
}

} // namespace

// The order matters: the pages are built first, then the presets are read, then the stored values
// are restored, and last the selected preset is laid over them. The availability of jpegtran is
// decided after that, so neither a stored value nor a preset can tick a rotation that cannot run.
TFen_Enregistrement::TFen_Enregistrement(TContexteCopie contexte, QWidget *parent)
    : QDialog(parent), contexte_(std::move(contexte)) {
    setObjectName(QStringLiteral("Fen_Enregistrement"));
    setWindowTitle(QStringLiteral("Copie des photos : "));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Message, OuiNon and Question get a default dialog when the caller supplies none, so the rest
    // of the class calls them without a test. The other callbacks of the context may stay empty
    // and are tested where they are used.
    if (!contexte_.Message)
        contexte_.Message = [this](const QString &t) {
            QMessageBox::information(this, QStringLiteral("Vistarel"), t);
        };
    if (!contexte_.OuiNon)
        contexte_.OuiNon = [this](const QString &titre, const QString &t) {
            QMessageBox m(QMessageBox::NoIcon, QStringLiteral("Vistarel"), titre,
                          QMessageBox::Yes | QMessageBox::No, this);
            m.setInformativeText(t);
            return m.exec() == QMessageBox::Yes;
        };
    if (!contexte_.Question)
        contexte_.Question = [this](const QString &t, const QStringList &boutons) {
            QMessageBox m(QMessageBox::Question, QStringLiteral("Vistarel"), t, {}, this);
            QList<QAbstractButton *> b;
            for (const QString &legende : boutons)
                b << m.addButton(legende, QMessageBox::AcceptRole);
            m.exec();
            // The answer is the button's position in the given list, counted from 1: the second
            // caption gives 2. If no listed button was clicked, indexOf gives -1 and the answer is
            // 0, which callers treat as a cancel.
            return int(b.indexOf(m.clickedButton())) + 1;
        };

    auto *racine = new QVBoxLayout(this);
    Pages = Nomme(new QStackedWidget(this), "Pages");
    racine->addWidget(Pages);
    auto *options = new QWidget;
    auto *liste = new QWidget;
    auto *calcul = new QWidget;
    // The options scroll when the screen is lower than they are tall.
    pageOptions_ = options;
    auto *defilement = Nomme(new QScrollArea, "DefilementOptions");
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setWidget(options);
    // The order of these three calls fixes the page numbers used throughout the class: 0 for the
    // options, 1 for the list question, 2 for the calculator.
    Pages->addWidget(defilement);
    Pages->addWidget(liste);
    Pages->addWidget(calcul);
    // This call must come before BasOptions is added to the layout below, because it is what
    // creates that strip.
    CreerPageOptions(options);
    CreerPageListe(liste);
    CreerPageCalcul(calcul);
    racine->addWidget(BasOptions);
    // Only the page shown counts in the window's size: the list question takes a small
    // window, not the room of the options or of the calculator.
    connect(Pages, &QStackedWidget::currentChanged, this, [this](int index) {
        BasOptions->setVisible(index == 0);
        for (int i = 0; i < Pages->count(); ++i)
            Pages->widget(i)->setSizePolicy(
                i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    });
    // The first page became current before the handler was connected, so the signal is sent by
    // hand to give the pages their starting size policies.
    emit Pages->currentChanged(Pages->currentIndex());

    // The presets must be listed before the stored values are restored, because the stored preset
    // index is only accepted if it falls within the list.
    ChargerModeles();
    RestaurerProprietes();
    // Selecting an entry by code does not emit activated, so the restored preset has to be applied
    // explicitly. Its values replace those just restored one by one.
    if (ListeModeles->currentIndex() > 0)
        AppliquerModele(ListeModeles->currentIndex());
    // The toggled signal only fires on a change, so the tabs' visibility is also set once here.
    Renommage->setVisible(GroupBoxRenomme->isChecked());

    // Photos are turned upright by jpegtran (see sorties_outils.h).
    if (!CheminJpegTran.isEmpty() && QFileInfo::exists(CheminJpegTran)) {
        Autorotation->setEnabled(true);
        GroupeOrientation->setToolTip(QString());
    } else {
        // Without the tool the box is both unticked and disabled; OptionsCopie tests both states
        // before it asks for rotation.
        Autorotation->setChecked(false);
        Autorotation->setEnabled(false);
        GroupeOrientation->setToolTip(QStringLiteral("Le fichier \"jpegtran\" nécessaire pour "
                                                     "cette fonction est introuvable."));
    }
    EdRacineChange();
}

// The extraction must end before the window goes: its naming callback captures this window, and
// destroying a QThread that is still running aborts the program. The values are stored here
// because the child widgets still exist at this point; the QObject base destructor deletes them
// afterwards.
TFen_Enregistrement::~TFen_Enregistrement() {
    ArreterDelaiListe();
    if (extraction_) {
        extraction_->Arreter();
        extraction_->wait();
    }
    EnregistrerProprietes();
}

// Builds the options page and also the strip of buttons and progress, which belongs to the window
// itself. Signals are connected last, so that setting the initial values does not call
// EdRacineChange while widgets it uses are still missing.
void TFen_Enregistrement::CreerPageOptions(QWidget *page) {
    auto *grille = new QGridLayout(page);

    auto *gModeles = new QGroupBox(QStringLiteral(" Modèles de copies : "), page);
    auto *lm = new QHBoxLayout(gModeles);
    ListeModeles = Nomme(new QComboBox(gModeles), "ListeModeles");
    ListeModeles->setToolTip(
        QStringLiteral("Un modèle permet de conserver tous les paramètres d'une copie de photos"));
    Bt_Memoriser = Nomme(new QPushButton(QStringLiteral("Mémoriser "), gModeles), "Bt_Memoriser");
    Bt_SupprimerModele = Nomme(new QPushButton(QStringLiteral("Supprimer le modèle"), gModeles),
                               "Bt_SupprimerModele");
    Bt_SupprimerModele->setEnabled(false);
    lm->addWidget(ListeModeles, 1);
    lm->addWidget(Bt_Memoriser);
    lm->addWidget(Bt_SupprimerModele);
    grille->addWidget(gModeles, 0, 0, 1, 2);

    auto *gDecal =
        new QGroupBox(QStringLiteral(" Décalage de la date Exif dans le nom de la photo : "), page);
    auto *ld = new QGridLayout(gDecal);
    DecDateExif =
        Nomme(new QCheckBox(QStringLiteral("Activer le décalage"), gDecal), "DecDateExif");
    ld->addWidget(DecDateExif, 0, 0, 1, 5);
    DecAnnee = Decalage(gDecal, "DecAnnee");
    DecJours = Decalage(gDecal, "DecJours");
    DecHeures = Decalage(gDecal, "DecHeures");
    DecMinutes = Decalage(gDecal, "DecMinutes");
    DecSecondes = Decalage(gDecal, "DecSecondes");
    const char *legendes[] = {"Années", "Jours", "Heures", "Minutes", "Secondes"};
    // Parallel to the captions above: entry i of both arrays goes into column i, so they must keep
    // the same order and length.
    QSpinBox *champs[] = {DecAnnee, DecJours, DecHeures, DecMinutes, DecSecondes};
    for (int i = 0; i < 5; ++i) {
        ld->addWidget(new QLabel(QString::fromUtf8(legendes[i]), gDecal), 1, i);
        ld->addWidget(champs[i], 2, i);
    }
    ld->addWidget(new QLabel(QStringLiteral("Le décalage peut être positif ou négatif en fonction "
                                            "du besoin de correction.  "),
                             gDecal),
                  3, 0, 1, 4);
    Bt_Calcul = Nomme(new QPushButton(QStringLiteral("Calcul"), gDecal), "Bt_Calcul");
    ld->addWidget(Bt_Calcul, 3, 4);
    grille->addWidget(gDecal, 1, 0, 1, 2);

    GroupeOrientation = new QGroupBox(QStringLiteral(" Orientation des photos : "), page);
    auto *lo = new QVBoxLayout(GroupeOrientation);
    Autorotation = Nomme(
        new QCheckBox(QStringLiteral("Redresser automatiquement les photos"), GroupeOrientation),
        "Autorotation");
    Autorotation->setChecked(true);
    lo->addWidget(Autorotation);
    grille->addWidget(GroupeOrientation, 2, 0, 1, 2);

    GroupBoxRenomme =
        Nomme(new QGroupBox(QStringLiteral("Renommer les photos"), page), "GroupBoxRenomme");
    GroupBoxRenomme->setCheckable(true);
    auto *lr = new QVBoxLayout(GroupBoxRenomme);
    Renommage = Nomme(new QTabWidget(GroupBoxRenomme), "Renommage");
    auto *simple = new QWidget;
    auto *fs = new QFormLayout(simple);
    EdRacine = Nomme(new QLineEdit(QStringLiteral("Photo_"), simple), "EdRacine");
    fs->addRow(QStringLiteral("Racine du nom :"), EdRacine);
    auto *avance = new QWidget;
    auto *fa = new QFormLayout(avance);
    MasqueRenommage = Nomme(new QComboBox(avance), "MasqueRenommage");
    MasqueRenommage->setEditable(true);
    // Stops the combo box from adding text by itself on Return. Masks are added through
    // AjouterMasqueALaListe, which trims them and skips duplicates.
    MasqueRenommage->setInsertPolicy(QComboBox::NoInsert);
    MasqueRenommage->setToolTip(kIndiceMasque);
    MasqueRenommage->addItems({QStringLiteral("Photo <d>"), QStringLiteral("Photo <d> <t>"),
                               QStringLiteral("Photo_<d>_<t>_<dd>"),
                               QStringLiteral("Photo_<Idx> <d>")});
    MasqueRenommage->setCurrentText(QStringLiteral("Photo <d> <t>"));
    // Keys typed in an editable combo box go to its inner line edit, so the filter has to sit
    // there and not on the combo box.
    MasqueRenommage->lineEdit()->installEventFilter(this);
    fa->addRow(QStringLiteral("Masque :"), MasqueRenommage);
    DateRef = Nomme(new QDateEdit(QDate::currentDate(), avance), "DateRef");
    DateRef->setCalendarPopup(true);
    fa->addRow(QStringLiteral("Date J0 :"), DateRef);
    NbChiffres_J0 = Nomme(new QSpinBox(avance), "NbChiffres_J0");
    NbChiffres_J0->setRange(1, 5);
    NbChiffres_J0->setValue(2);
    fa->addRow(QStringLiteral("Chiffres du jour :"), NbChiffres_J0);
    Renommage->addTab(simple, QStringLiteral("Simple"));
    Renommage->addTab(avance, QStringLiteral("Avancé"));
    lr->addWidget(Renommage);
    // The counter fields serve both pages.
    auto *compteur = new QFormLayout;
    IndiceDepart = Nomme(new QSpinBox(GroupBoxRenomme), "IndiceDepart");
    // The upper limit is the largest number that fits in five digits, the most that NbChiffres
    // allows.
    IndiceDepart->setRange(0, 99999);
    IndiceDepart->setValue(1);
    NbChiffres = Nomme(new QSpinBox(GroupBoxRenomme), "NbChiffres");
    NbChiffres->setRange(1, 5);
    NbChiffres->setValue(2);
    compteur->addRow(QStringLiteral("Indice de départ :"), IndiceDepart);
    compteur->addRow(QStringLiteral("Nombre de chiffres :"), NbChiffres);
    lr->addLayout(compteur);
    Lb_Exemple = Nomme(new QLabel(GroupBoxRenomme), "Lb_Exemple");
    Lb_Exemple->setAutoFillBackground(true);
    lr->addWidget(Lb_Exemple);
    lr->addWidget(
        new QLabel(QStringLiteral("Si la photo de destination existe déjà :"), GroupBoxRenomme));
    RB_PasCopie =
        Nomme(new QRadioButton(QStringLiteral("On ne fait pas la copie"), GroupBoxRenomme),
              "RB_PasCopie");
    RB_Remplace = Nomme(new QRadioButton(QStringLiteral("On remplace l'existant"), GroupBoxRenomme),
                        "RB_Remplace");
    Rb_Incremente =
        Nomme(new QRadioButton(QStringLiteral("On ajoute un indice et on copie"), GroupBoxRenomme),
              "Rb_Incremente");
    Rb_Incremente->setChecked(true);
    // Keeps the three choices exclusive. With Rb_Incremente ticked at the start, one of them is
    // always ticked, which ActionSiDoublon relies on.
    auto *doublons = new QButtonGroup(this);
    for (QRadioButton *b : {RB_PasCopie, RB_Remplace, Rb_Incremente}) {
        doublons->addButton(b);
        lr->addWidget(b);
    }
    grille->addWidget(GroupBoxRenomme, 3, 0, 1, 2);

    auto *gDest = new QGroupBox(QStringLiteral(" Répertoire de destination des photos : "), page);
    auto *lde = new QGridLayout(gDest);
    RepDestination = Nomme(new QLineEdit(gDest), "RepDestination");
    lde->addWidget(RepDestination, 0, 0, 1, 2);
    FaireCopieSauvegarde =
        Nomme(new QCheckBox(QStringLiteral("Faire une copie de sauvegarde"), gDest),
              "FaireCopieSauvegarde");
    RepDestSauvegarde = Nomme(new QLineEdit(gDest), "RepDestSauvegarde");
    FaireCopieSauvegarde2 =
        Nomme(new QCheckBox(QStringLiteral("Faire une seconde copie de sauvegarde"), gDest),
              "FaireCopieSauvegarde2");
    RepDestSauvegarde2 = Nomme(new QLineEdit(gDest), "RepDestSauvegarde2");
    lde->addWidget(FaireCopieSauvegarde, 1, 0);
    lde->addWidget(RepDestSauvegarde, 1, 1);
    lde->addWidget(FaireCopieSauvegarde2, 2, 0);
    lde->addWidget(RepDestSauvegarde2, 2, 1);
    grille->addWidget(gDest, 4, 0, 1, 2);

    // The extraction's progress, its result and the buttons stay under the options, never
    // scrolled away with them: a long result scrolls in its own small area.
    BasOptions = Nomme(new QWidget(this), "BasOptions");
    auto *bas = new QVBoxLayout(BasOptions);
    bas->setContentsMargins(0, 0, 0, 0);
    ProgressionZip = Nomme(new QProgressBar(BasOptions), "ProgressionZip");
    ProgressionZip->hide();
    Lb_ResultatZip = Nomme(new QLabel, "Lb_ResultatZip");
    Lb_ResultatZip->setWordWrap(true);
    Lb_ResultatZip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DefilementResultatZip = Nomme(new QScrollArea(BasOptions), "DefilementResultatZip");
    DefilementResultatZip->setWidgetResizable(true);
    DefilementResultatZip->setFrameShape(QFrame::NoFrame);
    DefilementResultatZip->setWidget(Lb_ResultatZip);
    // Room for five lines of text and 8 pixels more: with a line spacing of 16 the area is at most
    // 88 pixels high, and a longer result scrolls inside it.
    DefilementResultatZip->setMaximumHeight(Lb_ResultatZip->fontMetrics().lineSpacing() * 5 + 8);
    DefilementResultatZip->hide();
    bas->addWidget(ProgressionZip);
    bas->addWidget(DefilementResultatZip);

    auto *boutons = new QGridLayout;
    Bt_CopierTout = Nomme(
        new QPushButton(QStringLiteral("Copier  les Photos, les Vidéos et les RAW"), BasOptions),
        "Bt_CopierTout");
    Bt_CopierPhotos =
        Nomme(new QPushButton(QStringLiteral("Copier  les Photos et les Vidéos"), BasOptions),
              "Bt_CopierPhotos");
    Bt_CopierRaw = Nomme(new QPushButton(QStringLiteral("Copier seulement les RAW"), BasOptions),
                         "Bt_CopierRaw");
    Bt_Interrompre = Nomme(new QPushButton(QStringLiteral("Interrompre la copie"), BasOptions),
                           "Bt_Interrompre");
    Bt_Interrompre->hide();
    Bt_Fermer = Nomme(new QPushButton(QStringLiteral("Fermer"), BasOptions), "Bt_Fermer");
    boutons->addWidget(Bt_CopierTout, 0, 0);
    boutons->addWidget(Bt_CopierPhotos, 0, 1);
    boutons->addWidget(Bt_CopierRaw, 0, 2);
    boutons->addWidget(Bt_Interrompre, 1, 0);
    boutons->addWidget(Bt_Fermer, 1, 2);
    bas->addLayout(boutons);

    // The number tells Copier what to take: 1 for everything, 2 for photos and videos without RAW,
    // 3 for RAW only.
    connect(Bt_CopierTout, &QPushButton::clicked, this, [this] { Copier(1); });
    connect(Bt_CopierPhotos, &QPushButton::clicked, this, [this] { Copier(2); });
    connect(Bt_CopierRaw, &QPushButton::clicked, this, [this] { Copier(3); });
    connect(Bt_Fermer, &QPushButton::clicked, this, &QDialog::reject);
    // This only asks the thread to stop; the tidying up is done by FinExtraction once the thread
    // has finished. The button is disabled so the request is made once, and ExtraireZip enables it
    // again for the next run.
    connect(Bt_Interrompre, &QPushButton::clicked, this, [this] {
        if (extraction_)
            extraction_->Arreter();
        Bt_Interrompre->setEnabled(false);
    });
    connect(Bt_Calcul, &QPushButton::clicked, this, [this] { Pages->setCurrentIndex(2); });
    // The name of the selected preset is offered as the default, so updating it takes one
    // confirmation; MemoriserModele then asks before replacing it. A cancelled or blank name saves
    // nothing.
    connect(Bt_Memoriser, &QPushButton::clicked, this, [this] {
        AjouterMasqueALaListe();
        bool ok = false;
        const QString nom = QInputDialog::getText(
            this, QStringLiteral("Création d'un nouveau modèle de configuration"),
            QStringLiteral("Nom du nouveau modèle : "), QLineEdit::Normal,
            ListeModeles->currentIndex() > 0 ? ListeModeles->currentText() : QString(), &ok);
        if (ok && !nom.trimmed().isEmpty())
            MemoriserModele(nom.trimmed());
    });
    // The activated signal is sent for the user's choices only, so the code can select an entry
    // elsewhere without loading a preset over the fields.
    connect(ListeModeles, &QComboBox::activated, this, &TFen_Enregistrement::AppliquerModele);
    connect(GroupBoxRenomme, &QGroupBox::toggled, this, [this](bool on) {
        Renommage->setVisible(on);
        EdRacineChange();
    });
    connect(Renommage, &QTabWidget::currentChanged, this, [this] { EdRacineChange(); });
    connect(EdRacine, &QLineEdit::textChanged, this, [this] { EdRacineChange(); });
    connect(MasqueRenommage, &QComboBox::currentTextChanged, this, [this] { EdRacineChange(); });
    connect(DateRef, &QDateEdit::dateChanged, this, [this] { EdRacineChange(); });
    for (QSpinBox *s : {IndiceDepart, NbChiffres, NbChiffres_J0, DecAnnee, DecJours, DecHeures,
                        DecMinutes, DecSecondes})
        connect(s, &QSpinBox::valueChanged, this, [this] { EdRacineChange(); });
    connect(DecDateExif, &QCheckBox::toggled, this, [this] { EdRacineChange(); });
}

// Both buttons start the copy, as does the end of the countdown; they differ only in whether the
// list is erased. No button here goes back to the options.
void TFen_Enregistrement::CreerPageListe(QWidget *page) {
    pageListe_ = page;
    auto *l = new QVBoxLayout(page);
    l->addWidget(new QLabel(QStringLiteral("La copie des photos est en cours."), page));
    l->addWidget(new QLabel(
        QStringLiteral("Il est possible d'effacer la liste des fichiers à copier."), page));
    l->addWidget(new QLabel(QStringLiteral("Souhaitez-vous : "), page));
    Bt_EffacerListe =
        Nomme(new QPushButton(QStringLiteral("Effacer cette liste"), page), "Bt_EffacerListe");
    Bt_ConserverListe =
        Nomme(new QPushButton(QStringLiteral("Conserver cette liste"), page), "Bt_ConserverListe");
    l->addWidget(Bt_EffacerListe);
    l->addWidget(Bt_ConserverListe);
    // The user sees how long the question waits for an answer.
    Lb_DelaiListe = Nomme(new QLabel(page), "Lb_DelaiListe");
    l->addWidget(Lb_DelaiListe);
    l->addStretch(1);
    connect(Bt_EffacerListe, &QPushButton::clicked, this, [this] { Lancer(true); });
    connect(Bt_ConserverListe, &QPushButton::clicked, this, [this] { Lancer(false); });
}

// Chooses singular or plural: 2 gives "2 secondes" and 1 gives "1 seconde". Zero is not displayed,
// because the countdown launches the copy on reaching it.
QString TFen_Enregistrement::TexteDelaiListe(int secondes) {
    return QStringLiteral("Sans réponse, la liste sera conservée et la copie lancée dans %1.")
        .arg(secondes > 1 ? QStringLiteral("%1 secondes").arg(secondes)
                          : QStringLiteral("1 seconde"));
}

// Shows the question and starts its countdown, then returns at once. The copy starts later, from
// Lancer, called by a button or by the last tick.
void TFen_Enregistrement::DemanderListe() {
    secondesListe_ = kSecondesQuestionListe;
    Lb_DelaiListe->setText(TexteDelaiListe(secondesListe_));
    // The question in a window of its own size, over where the options were.
    const QPoint centre = geometry().center();
    tailleOptions_ = size();
    Pages->setCurrentIndex(1);
    // Changing page altered the size policies of all the pages, so the layout is recomputed before
    // sizes are taken from it.
    layout()->activate();
    const QMargins m = layout()->contentsMargins();
    QSize taille = pageListe_->sizeHint().grownBy(m);
    // The page may be narrower than the window's title, so the width is raised to what the title
    // needs.
    taille.setWidth(std::max(taille.width(), LargeurPourTitre(windowTitle(), font())));
    resize(taille);
    // Keeps the old centre: for a centre at (500, 400) and a new size of 300 x 200,
    // rect().center() is (149, 99) and the window moves to (351, 301).
    move(centre - rect().center());
    AjusterDansEcran(this);
    PlanifierSecondeListe();
}

// Arms a single one-second tick, and each tick arms the next. Starting from 3, the ticks show 2,
// then 1, and the third launches the copy with the list kept.
void TFen_Enregistrement::PlanifierSecondeListe() {
    const auto seconde = [this] {
        // This tick has already fired, so its number is forgotten first; otherwise
        // ArreterDelaiListe would try to cancel it when called through Lancer.
        minuterieListe_ = 0;
        if (--secondesListe_ <= 0) {
            Lancer(false);
            return;
        }
        Lb_DelaiListe->setText(TexteDelaiListe(secondesListe_));
        PlanifierSecondeListe();
    };
    // A scheduler supplied by the caller replaces the Qt timer entirely, so only one of the two
    // kinds of timer is ever pending.
    if (contexte_.Planifier) {
        minuterieListe_ = contexte_.Planifier(1000, this, seconde);
        return;
    }
    auto *t = new QTimer(this);
    t->setSingleShot(true);
    connect(t, &QTimer::timeout, this, seconde);
    // Every second uses a new timer, so each one deletes itself after firing instead of piling up
    // under the window.
    connect(t, &QTimer::timeout, t, &QObject::deleteLater);
    t->start(1000);
    minuteurListe_ = t;
}

// Handles both kinds of timer and clears their fields, so it can be called again, or when nothing
// is pending, without effect. Lancer and the destructor both depend on that.
void TFen_Enregistrement::ArreterDelaiListe() {
    if (minuterieListe_ && contexte_.Annuler)
        contexte_.Annuler(minuterieListe_);
    minuterieListe_ = 0;
    if (minuteurListe_)
        minuteurListe_->deleteLater();
    minuteurListe_ = nullptr;
}

// After a successful launch the page is still number 1 but lancement_ stays set, so the question
// no longer counts as open.
bool TFen_Enregistrement::QuestionListeEnCours() const {
    return Pages->currentIndex() == 1 && !lancement_;
}

void TFen_Enregistrement::CreerPageCalcul(QWidget *page) {
    auto *l = new QFormLayout(page);
    HeureExif = Nomme(new QLineEdit(page), "HeureExif");
    HeureAffichee = Nomme(new QLineEdit(page), "HeureAffichee");
    // The clock is read once so that both fields start with the same text and the first shift is
    // zero.
    const QString maintenant = QDateTime::currentDateTime().toString(kFormatCalcul);
    HeureExif->setText(maintenant);
    HeureAffichee->setText(maintenant);
    l->addRow(QStringLiteral("Heure Exif au format : JJ/MM/AAAA HH:MM:SS"), HeureExif);
    l->addRow(QStringLiteral("Heure à afficher au format : JJ/MM/AAAA HH:MM:SS"), HeureAffichee);
    Lb_ResultatCalcul = Nomme(new QLabel(page), "Lb_ResultatCalcul");
    l->addRow(Lb_ResultatCalcul);
    Bt_Utiliser = Nomme(new QPushButton(QStringLiteral("Utiliser"), page), "Bt_Utiliser");
    Bt_RetourCalcul = Nomme(new QPushButton(QStringLiteral("Retour"), page), "Bt_RetourCalcul");
    auto *b = new QHBoxLayout;
    b->addWidget(Bt_Utiliser);
    b->addWidget(Bt_RetourCalcul);
    l->addRow(b);
    connect(HeureExif, &QLineEdit::textChanged, this, &TFen_Enregistrement::CalculerDecalageSaisi);
    connect(HeureAffichee, &QLineEdit::textChanged, this,
            &TFen_Enregistrement::CalculerDecalageSaisi);
    // Copies the last computed shift into the option fields, ticks the box that makes it count and
    // returns to the options. The button is only enabled while both dates are valid, so a shift
    // reset by bad input cannot be used.
    connect(Bt_Utiliser, &QPushButton::clicked, this, [this] {
        DecAnnee->setValue(int(ecart_.Annees));
        DecJours->setValue(int(ecart_.Jours));
        DecHeures->setValue(int(ecart_.Heures));
        DecMinutes->setValue(int(ecart_.Minutes));
        DecSecondes->setValue(int(ecart_.Secondes));
        DecDateExif->setChecked(true);
        Pages->setCurrentIndex(0);
    });
    connect(Bt_RetourCalcul, &QPushButton::clicked, this, [this] { Pages->setCurrentIndex(0); });
    // The fields were filled before their signals were connected, so the first result is computed
    // explicitly.
    CalculerDecalageSaisi();
}

// Runs at each keystroke, so half-typed dates are normal: they reset the shift to its default and
// disable Bt_Utiliser, so an earlier result is never left available.
void TFen_Enregistrement::CalculerDecalageSaisi() {
    const QDateTime exif = QDateTime::fromString(HeureExif->text().trimmed(), kFormatCalcul);
    const QDateTime voulue = QDateTime::fromString(HeureAffichee->text().trimmed(), kFormatCalcul);
    const bool valides = exif.isValid() && voulue.isValid();
    ecart_ = valides ? CalculerDecalage(exif, voulue) : TDecalageDate{};
    Bt_Utiliser->setEnabled(valides);
    Lb_ResultatCalcul->setText(
        QStringLiteral("Années: %1 Jours: %2 Heures: %3 Minutes: %4 Secondes: %5")
            .arg(ecart_.Annees)
            .arg(ecart_.Jours)
            .arg(ecart_.Heures)
            .arg(ecart_.Minutes)
            .arg(ecart_.Secondes));
}

void TFen_Enregistrement::ChargerModeles() {
    ListeModeles->clear();
    // Added before the file is opened, so the list has its neutral entry even when reading fails.
    ListeModeles->addItem(kChoisirModele);
    try {
        Modeles.Open((RepertoireAppli + QStringLiteral("Modeles.db")).toStdString());
        ListeModeles->addItems(NomsModeles(Modeles));
    } catch (const std::exception &) {
        // An unreadable presets file leaves only the first entry; it is never overwritten
        // unless the user saves a preset.
    }
    ListeModeles->setCurrentIndex(0);
}

// Loads preset row index - 1 into the fields; the neutral entry and an index beyond the presets
// are ignored. The date shift is not part of a preset and stays as it is.
void TFen_Enregistrement::AppliquerModele(int index) {
    if (index <= 0 || index - 1 >= Modeles.Count())
        return;
    const TModeleCopie m = LireModele(Modeles, index - 1);
    GroupBoxRenomme->setChecked(m.Renommer);
    Renommage->setCurrentIndex(m.PageRenommage == 1 ? 1 : 0);
    EdRacine->setText(m.Racine);
    IndiceDepart->setValue(m.IndiceDepart);
    NbChiffres->setValue(m.NbChiffres);
    MasqueRenommage->setCurrentText(m.Masque);
    // MemoriserModele writes this date in the short format of the user's locale, so that format is
    // tried first and ISO second. If neither parses, for example after a change of locale, the
    // field keeps its date.
    const QDate d = QLocale().toDate(m.DateRef, QLocale::ShortFormat);
    if (d.isValid())
        DateRef->setDate(d);
    else if (const QDate iso = QDate::fromString(m.DateRef, Qt::ISODate); iso.isValid())
        DateRef->setDate(iso);
    NbChiffres_J0->setValue(m.NbChiffresJ0);
    // A disabled box means that jpegtran was not found, and the preset must not tick it then.
    if (Autorotation->isEnabled())
        Autorotation->setChecked(m.Autorotation);
    RepDestination->setText(m.Destination);
    FaireCopieSauvegarde->setChecked(m.Sauvegarde1);
    RepDestSauvegarde->setText(m.DossierSauvegarde1);
    FaireCopieSauvegarde2->setChecked(m.Sauvegarde2);
    RepDestSauvegarde2->setText(m.DossierSauvegarde2);
    (m.ActionSiDoublon == 1   ? RB_PasCopie
     : m.ActionSiDoublon == 2 ? RB_Remplace
                              : Rb_Incremente)
        ->setChecked(true);
    // The setters only signal real changes, so this call guarantees a refresh even if the preset
    // matches what was already shown.
    EdRacineChange();
}

// Gathers the fields into a preset and saves it under the given name. Returns false if the user
// declines to replace a preset of that name or if saving fails; in both cases the list of presets
// on screen is left alone.
bool TFen_Enregistrement::MemoriserModele(const QString &nom) {
    AjouterMasqueALaListe();
    if (LigneModele(Modeles, nom) >= 0) {
        const int r = contexte_.Question(
            QStringLiteral("Un modèle du même nom : ") + nom +
                QStringLiteral(" existe déjà.\n\nVoulez-vous ?"),
            {QStringLiteral(" Remplacer ce modèle "), QStringLiteral(" Annuler ")});
        if (r != 1)
            return false;
    }
    TModeleCopie m;
    m.Nom = nom;
    m.Renommer = GroupBoxRenomme->isChecked();
    m.PageRenommage = Renommage->currentIndex();
    m.Racine = EdRacine->text();
    m.IndiceDepart = IndiceDepart->value();
    m.NbChiffres = NbChiffres->value();
    m.Masque = MasqueRenommage->currentText();
    // AppliquerModele reads this text back with the same locale format; the two must change
    // together.
    m.DateRef = QLocale().toString(DateRef->date(), QLocale::ShortFormat);
    m.NbChiffresJ0 = NbChiffres_J0->value();
    m.Autorotation = Autorotation->isChecked();
    m.Destination = RepDestination->text();
    m.Sauvegarde1 = FaireCopieSauvegarde->isChecked();
    m.DossierSauvegarde1 = RepDestSauvegarde->text();
    m.Sauvegarde2 = FaireCopieSauvegarde2->isChecked();
    m.DossierSauvegarde2 = RepDestSauvegarde2->text();
    m.ActionSiDoublon = ActionSiDoublon();
    int ligne = -1;
    try {
        // The qualified name is required: inside the class the plain name would find this method
        // instead of the free function. The result is the preset's row.
        ligne = vistarel::copie::MemoriserModele(Modeles, m);
    } catch (const std::exception &e) {
        contexte_.Message(QStringLiteral("Le modèle n'a pas pu être enregistré : ") +
                          QString::fromLocal8Bit(e.what()));
        return false;
    }
    ListeModeles->clear();
    ListeModeles->addItem(kChoisirModele);
    ListeModeles->addItems(NomsModeles(Modeles));
    // The neutral entry shifts the list by one, so row 0 is selected as entry 1. Selecting by code
    // does not apply the preset again.
    ListeModeles->setCurrentIndex(ligne + 1);
    return true;
}

// Reads back what EnregistrerProprietes wrote, under the same keys. Without storage, the values
// set while building the pages stand. The date shift is not stored, so it starts at zero in each
// new window.
void TFen_Enregistrement::RestaurerProprietes() {
    auto *s = contexte_.Stockage;
    if (!s)
        return;
    Autorotation->setChecked(s->readBool(kSection, QStringLiteral("Autorotation_Checked"), true));
    EdRacine->setText(s->readString(kSection, QStringLiteral("EdRacine_Text"), EdRacine->text()));
    GroupBoxRenomme->setChecked(
        s->readBool(kSection, QStringLiteral("GroupBoxRenomme_Checked"), false));
    IndiceDepart->setValue(s->readInt(kSection, QStringLiteral("IndiceDepart_Value"), 1));
    NbChiffres->setValue(s->readInt(kSection, QStringLiteral("NbChiffres_Value"), 2));
    NbChiffres_J0->setValue(s->readInt(kSection, QStringLiteral("NbChiffres_J0_Value"), 2));
    const QStringList masques =
        s->readStringList(kSection, QStringLiteral("MasqueRenommage_Items"), {});
    // The stored list also contains the built-in masks, since every entry is written out; adding
    // only the missing ones avoids duplicates.
    for (const QString &m : masques)
        if (!m.isEmpty() && MasqueRenommage->findText(m) < 0)
            MasqueRenommage->addItem(m);
    MasqueRenommage->setCurrentText(s->readString(kSection, QStringLiteral("MasqueRenommage_Text"),
                                                  MasqueRenommage->currentText()));
    Renommage->setCurrentIndex(s->readInt(kSection, QStringLiteral("Renommage_ActivePage"), 0));
    const QDate d =
        QDate::fromString(s->readString(kSection, QStringLiteral("DateRef_Date")), Qt::ISODate);
    if (d.isValid())
        DateRef->setDate(d);
    const int modele = s->readInt(kSection, QStringLiteral("ListeModeles_ItemIndex"), 0);
    // The presets may have changed since the index was stored, so one beyond the list is ignored
    // and the neutral entry stays selected.
    if (modele >= 0 && modele < ListeModeles->count())
        ListeModeles->setCurrentIndex(modele);
    RepDestination->setText(s->readString(kSection, QStringLiteral("RepDestination_Text")));
    RepDestSauvegarde->setText(s->readString(kSection, QStringLiteral("RepDestSauvegarde_Text")));
    // If neither of the first two choices is stored as ticked, which includes a first run, adding
    // an index is chosen, so existing photos are not replaced by default.
    if (s->readBool(kSection, QStringLiteral("RB_PasCopie_Checked"), false))
        RB_PasCopie->setChecked(true);
    else if (s->readBool(kSection, QStringLiteral("RB_Remplace_Checked"), false))
        RB_Remplace->setChecked(true);
    else
        Rb_Incremente->setChecked(true);
}

void TFen_Enregistrement::EnregistrerProprietes() {
    auto *s = contexte_.Stockage;
    if (!s)
        return;
    // Automatic flushing is suspended so that the many writes go out with the one flush below; the
    // caller's setting is put back at the end, as the storage is shared.
    const bool auto_ = s->autoFlush();
    s->setAutoFlush(false);
    s->writeBool(kSection, QStringLiteral("Autorotation_Checked"), Autorotation->isChecked());
    s->writeString(kSection, QStringLiteral("EdRacine_Text"), EdRacine->text());
    s->writeBool(kSection, QStringLiteral("GroupBoxRenomme_Checked"), GroupBoxRenomme->isChecked());
    s->writeInt(kSection, QStringLiteral("IndiceDepart_Value"), IndiceDepart->value());
    s->writeInt(kSection, QStringLiteral("NbChiffres_Value"), NbChiffres->value());
    s->writeInt(kSection, QStringLiteral("NbChiffres_J0_Value"), NbChiffres_J0->value());
    QStringList masques;
    for (int i = 0; i < MasqueRenommage->count(); ++i)
        masques << MasqueRenommage->itemText(i);
    s->writeStringList(kSection, QStringLiteral("MasqueRenommage_Items"), masques);
    s->writeString(kSection, QStringLiteral("MasqueRenommage_Text"),
                   MasqueRenommage->currentText());
    s->writeInt(kSection, QStringLiteral("Renommage_ActivePage"), Renommage->currentIndex());
    s->writeString(kSection, QStringLiteral("DateRef_Date"), DateRef->date().toString(Qt::ISODate));
    s->writeInt(kSection, QStringLiteral("ListeModeles_ItemIndex"), ListeModeles->currentIndex());
    s->writeString(kSection, QStringLiteral("ListeModeles_Text"), ListeModeles->currentText());
    s->writeString(kSection, QStringLiteral("RepDestination_Text"), RepDestination->text());
    s->writeString(kSection, QStringLiteral("RepDestSauvegarde_Text"), RepDestSauvegarde->text());
    s->writeBool(kSection, QStringLiteral("Rb_Incremente_Checked"), Rb_Incremente->isChecked());
    s->writeBool(kSection, QStringLiteral("RB_PasCopie_Checked"), RB_PasCopie->isChecked());
    s->writeBool(kSection, QStringLiteral("RB_Remplace_Checked"), RB_Remplace->isChecked());
    s->flush();
    s->setAutoFlush(auto_);
}

// The size is computed on the first showing only, so a size chosen by the user survives later
// ones; position and page are set again each time.
void TFen_Enregistrement::showEvent(QShowEvent *event) {
    if (!dejaMontree_) {
        dejaMontree_ = true;
        // The whole options page, with room for a scroll bar; the screen may give less.
        const QMargins m = layout()->contentsMargins();
        const QSize bas = BasOptions->sizeHint();
        // For a page of 600 x 700, a strip of 560 x 60, margins of 9, a spacing of 6 and a
        // 16-pixel scroll bar, this gives 600 + 18 + 16 = 634 by 700 + 6 + 60 + 18 = 784.
        resize(std::max(pageOptions_->sizeHint().width(), bas.width()) + m.left() + m.right() +
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent),
               pageOptions_->sizeHint().height() + layout()->spacing() + bas.height() + m.top() +
                   m.bottom());
    }
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    AjusterDansEcran(this);
    QDialog::showEvent(event);
    // The window may last have been closed from another page, such as the list question.
    Pages->setCurrentIndex(0);
    EdRacineChange(); // the example's width is weighed against the laid-out group
    raise();
    activateWindow();
}

// Watches the keys typed into the mask. Return stores the mask in the list and goes no further, so
// it cannot press a button of the dialog.
bool TFen_Enregistrement::eventFilter(QObject *watched, QEvent *event) {
    if (watched == MasqueRenommage->lineEdit() && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            AjouterMasqueALaListe();
            return true;
        }
        const QString t = k->text();
        // Keys such as Backspace or the arrows have no text or an unprintable one, so they pass
        // through; only a printable character outside the permitted set is swallowed.
        if (!t.isEmpty() && t.at(0).isPrint() && !CaractereMasque(t.at(0)))
            return true; // dropped
    }
    return QDialog::eventFilter(watched, event);
}

// Bt_Fermer, the Escape key and the window's close box all arrive here, so one test covers every
// way of dismissing the dialog.
void TFen_Enregistrement::reject() {
    // Closing waits for a running extraction: it is stopped with its own button first.
    if (extraction_)
        return;
    QDialog::reject();
}

// "Photo <d" fails with one "<" and no ">", and "Photo <>" fails for its empty code. An empty mask
// passes, and MasqueEffectif puts a default in its place.
bool TFen_Enregistrement::MasqueValide(const QString &masque) {
    return masque.count(QLatin1Char('<')) == masque.count(QLatin1Char('>')) &&
           !masque.contains(QStringLiteral("<>"));
}

// The simple page has a fixed mask made of the root and the counter; the advanced page uses the
// typed mask, or a numbered default if it is blank.
QString TFen_Enregistrement::MasqueEffectif() const {
    if (Renommage->currentIndex() == 0)
        return QStringLiteral("<Nom><Idx>");
    const QString m = MasqueRenommage->currentText().trimmed();
    return m.isEmpty() ? QStringLiteral("P_<Idx>") : m;
}

// The numbers 1, 2 and 3 are also what presets store and what the naming options receive, so they
// must keep their meaning.
int TFen_Enregistrement::ActionSiDoublon() const {
    return RB_PasCopie->isChecked() ? 1 : RB_Remplace->isChecked() ? 2 : 3;
}

// Called before saving a preset, before launching a copy and on Return, so a mask that was used is
// kept for later. The comparison is made on the trimmed text.
void TFen_Enregistrement::AjouterMasqueALaListe() {
    const QString m = MasqueRenommage->currentText().trimmed();
    if (!m.isEmpty() && MasqueRenommage->findText(m) < 0)
        MasqueRenommage->addItem(m);
}

void TFen_Enregistrement::AfficherBoutonsRaw(bool visibles) {
    Bt_CopierTout->setVisible(visibles);
    Bt_CopierRaw->setVisible(visibles);
}

// The common refresh after any change to the naming options: it recolours the mask, rebuilds the
// example and decides whether the copy buttons are enabled. It reads the state of all these fields
// afresh, so calling it too often does no harm.
void TFen_Enregistrement::EdRacineChange() {
    const bool valide = MasqueValide(MasqueRenommage->currentText());
    // The style's own text colour while the mask is valid; a red readable on its field else.
    QPalette pm = QApplication::palette(MasqueRenommage);
    if (!valide)
        pm.setColor(QPalette::Text, pm.color(QPalette::Base).lightness() < 128
                                        ? QColor(0xff, 0x8a, 0x80)
                                        : QColor(0xb0, 0x00, 0x20));
    MasqueRenommage->setPalette(pm);
    const QString exemple = TexteExemple();
    Lb_Exemple->setText(exemple);
    Lb_Exemple->setToolTip(exemple);
    // An example wider than the group is shown white on red as a warning that the name is long;
    // the tooltip holds the full text in either case.
    const bool tropLarge =
        Lb_Exemple->fontMetrics().horizontalAdvance(exemple) > GroupBoxRenomme->width();
    QPalette pe = Lb_Exemple->palette();
    pe.setColor(QPalette::Window, tropLarge ? QColor(0xc6, 0x28, 0x28) : QColor(Qt::white));
    pe.setColor(QPalette::WindowText, tropLarge ? QColor(Qt::white) : QColor(Qt::black));
    pe.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    Lb_Exemple->setPalette(pe);
    // The copy buttons need a valid mask and no running extraction, so extraction_ must be cleared
    // before this method can enable them again.
    const bool actif = valide && !extraction_;
    for (QPushButton *b : {Bt_CopierTout, Bt_CopierPhotos, Bt_CopierRaw})
        b->setEnabled(actif);
    AfficherBoutonsRaw(contexte_.TraiterRAW);
}

// Switches the window to zip mode for the given archive. The zip state is cleared first, so an
// empty path, a missing file or an unreadable archive leaves the window in ordinary copy mode,
// with its photo list untouched.
void TFen_Enregistrement::setLeFichierZip(const QString &fichier) {
    FLeFichierZip.clear();
    FSourceFichierZip = false;
    entreesZip_.clear();
    if (fichier.isEmpty() || !vistarel::platform::PathInfo::exists(fichier))
        return;
    const TContenuZip contenu = ListerZip(fichier);
    if (!contenu.Ok) {
        contexte_.Message(contenu.Erreur);
        return;
    }
    FLeFichierZip = fichier;
    FSourceFichierZip = true;
    LesPhotosACopier.clear();
    fTailleFichiersMarques = 0;
    // Only entries with a RAW, photo or video extension are kept. The entries, the list of names
    // and the total size are filled together so that they describe the same files.
    for (const TEntreeZip &e : contenu.Entrees)
        if (ExtensionDans(e.Nom, contexte_.RawExtensions) ||
            ExtensionDans(e.Nom, contexte_.ExtensionsPhotos) ||
            ExtensionDans(e.Nom, contexte_.ExtensionsVideos)) {
            entreesZip_ << e;
            LesPhotosACopier << e.Nom;
            fTailleFichiersMarques += e.Taille;
        }
    setWindowTitle(QStringLiteral("Extraire %1 Photos, Photos RAW et Vidéos du fichier zip.")
                       .arg(entreesZip_.size()));
}

// Returns true only if the folder exists or has just been created at the user's request. A refusal
// ends quietly, while a failed creation is explained.
bool TFen_Enregistrement::VerifierDossier(QLineEdit *champ, const QString &texteQuestion) {
    const QString dossier = champ->text().trimmed();
    if (vistarel::platform::PathInfo(dossier).isDir())
        return true;
    if (!contexte_.OuiNon(QStringLiteral("Copie des photos"), texteQuestion))
        return false;
    if (!vistarel::platform::MakePath(dossier)) {
        contexte_.Message(QStringLiteral("Le répertoire : ") +
                          vistarel::platform::DisplayPath(dossier) +
                          QStringLiteral(" n'a pas pu être créé."));
        return false;
    }
    return true;
}

// Counts only what the chosen button will extract. With a RAW entry of 20 MB and a photo of 5 MB,
// button 1 gives 25, button 2 gives 5 and button 3 gives 20. Videos count with the photos, so
// CopierJPG and CopierRAW must be set before the call.
std::int64_t TFen_Enregistrement::OctetsZip() const {
    std::int64_t total = 0;
    for (const TEntreeZip &e : entreesZip_) {
        const bool raw = ExtensionDans(e.Nom, contexte_.RawExtensions);
        if (raw ? CopierRAW : CopierJPG)
            total += e.Taille;
    }
    return total;
}

// The byte count only matters in zip mode; for a normal copy the need is worked out from the copy
// options. Each disk that is too small brings its own question, and the user may go on regardless;
// false means the copy is given up.
bool TFen_Enregistrement::VerifierEspaceLibre(std::int64_t octets) {
    QStringList dossiers{RepDestination->text().trimmed()};
    if (FaireCopieSauvegarde->isChecked())
        dossiers << RepDestSauvegarde->text().trimmed();
    if (FaireCopieSauvegarde2->isChecked())
        dossiers << RepDestSauvegarde2->text().trimmed();
    const QLocale locale;
    const QList<TEspaceDisque> disques = FSourceFichierZip
                                             ? EspaceParDisque(dossiers, octets)
                                             : EspaceNecessaire(OptionsCopie(QString()));
    for (const TEspaceDisque &d : disques) {
        if (d.Suffisant())
            continue;
        // Both sides are normalised because one may end with a slash and the other not:
        // "D:/Photos/" and "D:/Photos" must count as the same folder.
        const QString premier = QDir::cleanPath(dossiers.first());
        const bool destination =
            std::any_of(d.Dossiers.begin(), d.Dossiers.end(),
                        [&](const QString &x) { return QDir::cleanPath(x) == premier; });
        const QString libre = locale.toString(qint64(d.Disponible / 1024));
        // Free space is rounded down and the need rounded up: 10239 bytes free show as 9 and 10241
        // needed as 11. When less is free than needed, the two figures therefore never look equal.
        const QString necessaire = locale.toString(qint64((d.Necessaire + 1023) / 1024));
        const QString texte =
            destination ? QStringLiteral("L'espace libre %1 Ko sur le disque de destination est "
                                         "insuffisant, %2 Ko nécessaires.")
                              .arg(libre, necessaire)
                        : QStringLiteral("L'espace libre %1 Ko sur le disque de sauvegarde %2 est "
                                         "insuffisant, %3 Ko nécessaires.")
                              .arg(libre, d.Dossiers.join(QStringLiteral(", ")), necessaire);
        if (contexte_.Question(texte, {QStringLiteral(" Tenter la copie "),
                                       QStringLiteral(" Annuler la copie ")}) != 1)
            return false;
    }
    return true;
}

// Runs the checks in order, and any failure or refusal returns with nothing started. Folders are
// created before the test that they can be written to, and free space is looked at last, once it
// is known what will be copied.
void TFen_Enregistrement::Copier(int tag) {
    if (!ListeThreadsCopie.isEmpty()) {
        contexte_.Message(QStringLiteral(
            "Une opération de copie de photos est actuellement en cours.\nMerci de l'interrompre "
            "ou d'attendre qu'elle soit terminée avant de lancer celle ci."));
        return;
    }
    if (extraction_)
        return;
    if (RepDestination->text().trimmed().isEmpty()) {
        contexte_.Message(
            QStringLiteral("Vous n'avez pas choisi de répertoire de destination pour vos photos."));
        return;
    }
    if (!VerifierDossier(RepDestination,
                         QStringLiteral("Le répertoire de destination de vos photos n'existe "
                                        "pas.\nVoulez-vous le créer ? ")))
        return;
    // The later steps look only at the tick, so a backup without a folder is unticked here to keep
    // an empty path out of the options.
    if (RepDestSauvegarde->text().trimmed().isEmpty())
        FaireCopieSauvegarde->setChecked(false);
    if (RepDestSauvegarde2->text().trimmed().isEmpty())
        FaireCopieSauvegarde2->setChecked(false);
    if (FaireCopieSauvegarde->isChecked() &&
        !VerifierDossier(RepDestSauvegarde,
                         QStringLiteral("Le répertoire de destination de la copie de sauvegarde "
                                        "de vos photos n'existe pas.\nVoulez-vous le créer ? ")))
        return;
    if (FaireCopieSauvegarde2->isChecked() &&
        !VerifierDossier(RepDestSauvegarde2,
                         QStringLiteral("Le répertoire de destination de la seconde copie de "
                                        "sauvegarde de vos photos n'existe pas.\nVoulez-vous le "
                                        "créer ? ")))
        return;
    // Every folder the job writes must take a file, as every disk must have the room.
    QStringList aEcrire{RepDestination->text().trimmed()};
    if (FaireCopieSauvegarde->isChecked())
        aEcrire << RepDestSauvegarde->text().trimmed();
    if (FaireCopieSauvegarde2->isChecked())
        aEcrire << RepDestSauvegarde2->text().trimmed();
    for (const QString &dossier : aEcrire) {
        const QString raison = RaisonDossierNonInscriptible(dossier);
        if (!raison.isEmpty()) {
            contexte_.Message(QStringLiteral("Les photos ne peuvent pas être copiées dans le "
                                             "répertoire « %1 » : %2.")
                                  .arg(dossier, raison));
            return;
        }
    }
    if (GroupBoxRenomme->isChecked() && LesPhotosACopier.size() > 1) {
        MasqueRenommage->setCurrentText(MasqueRenommage->currentText().trimmed());
        const QString m = MasqueRenommage->currentText();
        // Without a date or time code, the names depend mainly on the order of the list, so the
        // user is asked which order to use. "Photo_<Idx>" brings up the question; "Photo <d> <t>"
        // does not.
        if (Renommage->currentIndex() == 1 && !m.contains(QStringLiteral("<d>")) &&
            !m.contains(QStringLiteral("<t>")) && !m.contains(QStringLiteral("<h>"))) {
            const int r =
                contexte_.Question(QStringLiteral("Voulez-vous : "),
                                   {QStringLiteral(" Classer les photos par ordre alphabétique "),
                                    QStringLiteral(" Conserver l'ordre de marquage "),
                                    QStringLiteral(" Annuler la copie ")});
            // Keeping the marking order is answer 2 and needs no action; the cancel button, or no
            // button at all, gives up the copy.
            if (r == 1)
                LesPhotosACopier.sort();
            else if (r != 2)
                return;
        }
    }
    // Tag 1 sets both flags, 2 only CopierJPG and 3 only CopierRAW. They are set before the space
    // check because OctetsZip and OptionsCopie read them.
    CopierJPG = tag != 3;
    CopierRAW = tag != 2;
    // The free space of every disk written, zip mode included.
    if (!VerifierEspaceLibre(FSourceFichierZip ? OctetsZip() : 0))
        return;
    if (FSourceFichierZip) {
        ExtraireZip();
        return;
    }
    // This request counts for one copy only, so it is cleared before launching.
    if (EffacerListeSansDemander) {
        EffacerListeSansDemander = false;
        Lancer(true);
        return;
    }
    DemanderListe();
}

// Can be reached from two buttons and from the countdown, so it stops the countdown and lets
// lancement_ block a second launch. The flag is only cleared if no job could be queued.
void TFen_Enregistrement::Lancer(bool effacerListe) {
    ArreterDelaiListe();
    if (lancement_)
        return;
    lancement_ = true;
    if (effacerListe && contexte_.EffacerListe)
        contexte_.EffacerListe();
    AjouterMasqueALaListe();
    // The same name goes into the job's options and to the queue, so both know the job by it.
    const QString nom = QString::number(TickCount());
    QThread *job = CreerTravail(nom);
    if (!job || !contexte_.MettreEnFile) {
        // The job may be null here, which delete accepts; otherwise it was created but there is no
        // queue to take it. The window then goes back to the options, at their former size if the
        // list question had shrunk it.
        delete job;
        lancement_ = false;
        Pages->setCurrentIndex(0);
        if (tailleOptions_.isValid())
            resize(tailleOptions_);
        return;
    }
    // From here on the job is left to the queue and this window no longer touches it.
    contexte_.MettreEnFile(job, nom);
    accept();
}

// Bt_Interrompre is left out so it stays usable during an extraction. Enabling ignores the state
// of the mask, so EdRacineChange has to run afterwards to set the copy buttons correctly.
void TFen_Enregistrement::ActiverControles(bool actifs) {
    for (QWidget *w : std::initializer_list<QWidget *>{
             Bt_CopierTout, Bt_CopierPhotos, Bt_CopierRaw, Bt_Fermer, GroupBoxRenomme,
             RepDestination, FaireCopieSauvegarde, RepDestSauvegarde, FaireCopieSauvegarde2,
             RepDestSauvegarde2, ListeModeles, Bt_Memoriser, DecDateExif, Autorotation})
        w->setEnabled(actifs);
}

// Collects everything the extraction needs from the widgets, then starts it and returns; progress
// and the end arrive by signals. TraitementEnCours, the wait cursor and the disabled controls last
// until FinExtraction undoes them.
void TFen_Enregistrement::ExtraireZip() {
    TOptionsExtraction o;
    o.Archive = FLeFichierZip;
    o.Destination = AvecSeparateur(RepDestination->text().trimmed());
    if (FaireCopieSauvegarde->isChecked())
        o.Sauvegardes << AvecSeparateur(RepDestSauvegarde->text().trimmed());
    if (FaireCopieSauvegarde2->isChecked())
        o.Sauvegardes << AvecSeparateur(RepDestSauvegarde2->text().trimmed());
    for (const TEntreeZip &e : entreesZip_) {
        const bool raw = ExtensionDans(e.Nom, contexte_.RawExtensions);
        if (raw ? CopierRAW : CopierJPG)
            o.Entrees << e;
    }
    // One name builder for the whole archive: its counter advances per entry and it never
    // gives one name twice. It lives on the extraction's thread from here on.
    // Extracted files are always named by the mask; an existing file is never replaced.
    TOptionsNom optionsNom = OptionsNom();
    optionsNom.Renomme = true;
    // The duplicate choice that skips existing files is passed on to the extraction itself, which
    // then reports such files as ignored.
    o.IgnorerSiPresent = optionsNom.ActionSiDoublon == DoublonPasDeCopie;
    auto noms = std::make_shared<TNomDestination>(optionsNom);
    // The shared pointer keeps the name builder alive as long as this callback. The naming options
    // were read from the widgets beforehand, so the callback has no need to touch a widget from
    // the other thread.
    o.Nommer = [this, noms](const QString &fichier, const TEntreeZip &e, int) {
        return NomFichierExtrait(*noms, fichier, e.Nom);
    };
    // Counted before the options are moved into the thread object, after which o must not be
    // relied on.
    const int total = int(o.Entrees.size());
    extraction_ = new TExtractionZip(std::move(o), this);
    ActiverControles(false);
    Bt_Interrompre->setEnabled(true);
    Bt_Interrompre->show();
    // A range from 0 to 0 would turn the bar into an endless busy display, so the maximum is at
    // least 1.
    ProgressionZip->setRange(0, std::max(1, total));
    ProgressionZip->setValue(0);
    ProgressionZip->show();
    DefilementResultatZip->hide();
    TraitementEnCours = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    connect(extraction_, &TExtractionZip::Progression, this, [this](int faits, int total) {
        ProgressionZip->setRange(0, total);
        ProgressionZip->setValue(faits);
    });
    // Connected before the start so that even a very short extraction is sure to reach
    // FinExtraction.
    connect(extraction_, &QThread::finished, this, &TFen_Enregistrement::FinExtraction);
    extraction_->start();
}

// Undoes what ExtraireZip set up and then reports the outcome. The result is copied first, because
// the thread object is on its way to deletion.
void TFen_Enregistrement::FinExtraction() {
    if (!extraction_)
        return;
    const TResultatExtraction r = extraction_->Resultat();
    extraction_->deleteLater();
    // Must be cleared before EdRacineChange, which keeps the copy buttons disabled while it is
    // set; reject also refuses to close until then.
    extraction_ = nullptr;
    QApplication::restoreOverrideCursor();
    ActiverControles(true);
    Bt_Interrompre->hide();
    ProgressionZip->hide();
    TraitementEnCours = false;
    EdRacineChange();

    QString texte;
    // An error on the archive itself replaces the whole summary. Otherwise sentences are added
    // only for what happened: 12 files out of 15 with 3 already present gives the first count
    // followed by the ignored ones.
    if (!r.ErreurArchive.isEmpty())
        texte = r.ErreurArchive;
    else {
        texte = QStringLiteral("%1 fichier(s) extrait(s) sur %2.")
                    .arg(QLocale().toString(r.Extraits.size()), QLocale().toString(r.Total));
        if (!r.Ignores.isEmpty())
            texte += QStringLiteral(" %1 fichier(s) déjà présent(s), non copié(s).")
                         .arg(QLocale().toString(r.Ignores.size()));
        if (!r.Repares.isEmpty())
            texte += QStringLiteral(" %1 copie(s) manquante(s) ou incomplète(s) refaite(s).")
                         .arg(QLocale().toString(r.Repares.size()));
        if (!r.Sauvegardes.isEmpty())
            texte += QStringLiteral(" %1 copie(s) de sauvegarde.")
                         .arg(QLocale().toString(r.Sauvegardes.size()));
        if (r.Arrete)
            texte += QStringLiteral("\nExtraction interrompue.");
        if (r.DisquePlein)
            texte += QStringLiteral("\nLe disque de destination est plein.");
        if (!r.Echecs.isEmpty())
            texte += QStringLiteral("\nÉchecs :\n") + r.Echecs.join(QLatin1Char('\n'));
    }
    Lb_ResultatZip->setText(texte);
    DefilementResultatZip->show();
    // The summary is always shown in the window; an incomplete result is also sent as a message so
    // that it is not missed.
    if (!r.Complet())
        contexte_.Message(texte);
    if (contexte_.AfficheRepertoireDestination && contexte_.OuvrirDossier)
        contexte_.OuvrirDossier(RepDestination->text().trimmed());
    // Sent last, when the controls are back and the result is displayed, so a listener finds the
    // window ready.
    emit ExtractionTerminee();
}

// A snapshot of the naming fields, used alike by the example, the copy job and the extraction, so
// the preview follows the options that will be applied. The shift values are filled in even when
// DecalDate is off.
TOptionsNom TFen_Enregistrement::OptionsNom() const {
    TOptionsNom n;
    n.Renomme = GroupBoxRenomme->isChecked();
    n.RenommageSimple = Renommage->currentIndex() == 0;
    n.MasqueRenommage = MasqueRenommage->currentText().trimmed();
    n.EdRacine = EdRacine->text();
    n.IndiceDepart = IndiceDepart->value();
    n.NbChiffres = NbChiffres->value();
    n.DateRef = DateRef->date();
    n.NbChiffres_J0 = NbChiffres_J0->value();
    n.DecalDate = DecDateExif->isChecked();
    n.DecalAns = DecAnnee->value();
    n.DecalJours = DecJours->value();
    n.DecalHeures = DecHeures->value();
    n.DecalMinutes = DecMinutes->value();
    n.DecalSecondes = DecSecondes->value();
    n.ActionSiDoublon = ActionSiDoublon();
    return n;
}

// Gathers the complete options of a copy from the widgets and the context. VerifierEspaceLibre
// also calls it, with an empty name, just to estimate the space needed. A backup folder is only
// filled in when its box is ticked.
TOptionsCopie TFen_Enregistrement::OptionsCopie(const QString &nom) const {
    TOptionsCopie o;
    o.Nom = nom;
    o.FichiersACopier = LesPhotosACopier;
    o.RepDest1 = AvecSeparateur(RepDestination->text().trimmed());
    o.FaireCopieSauvegarde1 = FaireCopieSauvegarde->isChecked();
    o.FaireCopieSauvegarde2 = FaireCopieSauvegarde2->isChecked();
    if (o.FaireCopieSauvegarde1)
        o.RepDest2 = AvecSeparateur(RepDestSauvegarde->text().trimmed());
    if (o.FaireCopieSauvegarde2)
        o.RepDest3 = AvecSeparateur(RepDestSauvegarde2->text().trimmed());
    o.CopierJPG = CopierJPG;
    // RAW companions follow the RAW-handling preference, as the buttons do.
    o.CopierRAW = CopierRAW && contexte_.TraiterRAW;
    o.Autorotation = Autorotation->isEnabled() && Autorotation->isChecked();
    o.CreerPIV = contexte_.CreerPIV;
    o.IncrementeIndice = IncrementeIndice;
    o.Renommage = OptionsNom();
    o.RawExtensions = contexte_.RawExtensions;
    o.VideoExtensions = contexte_.ExtensionsVideos;
    o.fTailleFichiersMarques = fTailleFichiersMarques;
    return o;
}

// The job is created without a parent, so the caller must either hand it over or delete it, as
// Lancer does.
QThread *TFen_Enregistrement::CreerTravail(const QString &nom) {
    return new TThreadCopierPhotos(OptionsCopie(nom));
}

// Uses a temporary name builder for each call, so refreshing the preview never advances the
// counter of a real copy.
QString TFen_Enregistrement::TexteExemple() const {
    return TNomDestination(OptionsNom()).Exemple();
}

// Runs for each entry during the extraction and works only on its arguments, so it must not start
// reading widgets. The name comes from the mask and the lower-cased extension: "IMG_1.JPG"
// supplies ".jpg". If the builder offers no valid name, the entry's cleaned name is used.
QString TFen_Enregistrement::NomFichierExtrait(TNomDestination &noms, const QString &fichier,
                                               const QString &nomEntree) const {
    const QString propre = NomEntreeSur(nomEntree);
    const QString suffixe = QFileInfo(propre).suffix();
    try {
        // The folder of the file itself is passed, with its final slash, as the only destination
        // folder for the builder to consider.
        const TNomChoisi choix = noms.NomFichier(
            fichier, suffixe.isEmpty() ? QString() : QLatin1Char('.') + suffixe.toLower(),
            {vistarel::platform::PathInfo(fichier).absolutePath() + QLatin1Char('/')});
        return choix.Valide() ? choix.Nom : propre;
    } catch (const ErreurLectureDate &) {
        return propre; // unreadable metadata: the entry keeps its own name
    }
}
