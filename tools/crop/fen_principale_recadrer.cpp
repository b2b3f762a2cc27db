/*
 * Builds and runs the dialog that crops or resizes a list of photos in one batch or hands the same
 * list to a manual crop window. The controls themselves hold the state: MiseAJourListe and
 * ChoixFormat derive enabled buttons, labels and suffix from them, and Options() turns them into
 * one value that both launch paths check before starting. An automatic run copies those options
 * and the paths, lets workers fill one result slot per photo, and comes back through the batch
 * object's signals to FinRun, which counts the outcomes and emits RunFinished. Settings are read
 * once in the constructor, after the widgets exist, and written back on close.
 */
#include "tools/crop/fen_principale_recadrer.h"

#include "app/chargeur_images_lecteurs.h"
#include "app/choix_fichiers.h"
#include "app/fichiers_modifies.h"
#include "app/messages.h"
#include "app/utilitaires.h"
#include "browser/dialogs/fen_aide.h"
#include "browser/dialogs/fen_apropos.h"
#include "browser/dialogs/sujets_aide.h"
#include "browser/marking/liste_marques.h"
#include "platform/file_names.h"
#include "platform/form_storage.h"
#include "tools/crop/fen_recadrage_manuel.h"
#include "tools/sortie_photo/traitement_lot.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <thread>

using vistarel::platform::PathInfo;

using namespace vistarel::recadrage;

namespace {

// Serves both as the dialog's object name and as the section its settings are stored under, so
// changing it would leave previously saved settings unread.
const QString kSection = QStringLiteral("Fen_PrincipaleRecadrer");

} // namespace

// The order matters: the widgets must exist before RestaurerReglages writes into them, and
// ChoixFormat and MiseAJourListe then work from the restored values. ChoixFormat is called
// explicitly because restoring index 1, the index already selected, emits no change signal, and
// the suffix, ratio field and button text would stay unset.
TFen_PrincipaleRecadrer::TFen_PrincipaleRecadrer(QWidget *parent,
                                                 vistarel::platform::FormStorage *stockage)
    : QDialog(parent), stockage_(stockage),
      lot_(std::make_unique<vistarel::outils::TTraitementLot>()) {
    setObjectName(kSection);
    setWindowTitle(
        QStringLiteral("Recadrage des images JPG à un format donné et redimensionnement éventuel"));
    ConstruireFenetre();
    RestaurerReglages();
    ChoixFormat();
    MiseAJourListe();
    // The index counts from 0, hence i + 1: the first of 10 photos shows 1/10. The bar follows
    // starts rather than completions, so it can be full while the last photo is still being worked
    // on. Passing this as context makes the lambda run in the window's thread even when the signal
    // is emitted from a worker.
    connect(lot_.get(), &vistarel::outils::TTraitementLot::Debut, this, [this](int i) {
        BarreProgress->setValue(i + 1);
        BarreProgress->setFormat(QStringLiteral("Traitement en cours : %1/%2")
                                     .arg(i + 1)
                                     .arg(LesFichiersATraiter->count()));
    });
    connect(lot_.get(), &vistarel::outils::TTraitementLot::Termine, this,
            &TFen_PrincipaleRecadrer::FinRun);
}

// Defaulted here rather than in the header, where TTraitementLot is only forward-declared:
// unique_ptr needs the complete type to delete it.
TFen_PrincipaleRecadrer::~TFen_PrincipaleRecadrer() = default;

// Creates every control and connects it. Several slots reach widgets built further down, for
// instance MiseAJourListe uses the launch buttons, so no connected signal may fire before this
// method ends. That is why default values are set before the matching connect. Controls created
// without a parent get one from the layout that receives them.
void TFen_PrincipaleRecadrer::ConstruireFenetre() {
    auto *menus = new QMenuBar(this);
    QMenu *fichier = menus->addMenu(QStringLiteral("Fichier"));
    fichier->addAction(QStringLiteral("Importer une liste de fichiers"), this,
                       &TFen_PrincipaleRecadrer::ImporterListeClick);
    // Kept in a member because MiseAJourListe greys it out together with the matching button when
    // the list is empty.
    ActionEffacerListe = fichier->addAction(QStringLiteral("Effacer la liste des fichiers"), this,
                                            &TFen_PrincipaleRecadrer::EffacerListeClick);
    // The program's debug log, the same switch as the preferences' one.
    QAction *journal =
        fichier->addAction(QStringLiteral("Activer les fichiers Log pour l'aide au débuggage"));
    journal->setObjectName(QStringLiteral("ActionJournal"));
    journal->setCheckable(true);
    // Set before the connect, so showing the current state does not write it back to LogActif.
    journal->setChecked(LogActif);
    connect(journal, &QAction::toggled, this, [](bool actif) { LogActif = actif; });
    fichier->addAction(QStringLiteral("Quitter"), this, &QDialog::close)
        ->setObjectName(QStringLiteral("ActionQuitter"));
    QMenu *aide = menus->addMenu(QStringLiteral("Aide"));
    aide->addAction(QStringLiteral("Aide Talmiro"), this,
                    [this] { OuvrirAide(this, vistarel::aide::SujetRecadrage()); })
        ->setObjectName(QStringLiteral("ActionAide"));
    aide->addAction(QStringLiteral("À propos de Talmiro..."), this,
                    [this] {
                        TFen_Apropos apropos(this);
                        apropos.exec();
                    })
        ->setObjectName(QStringLiteral("ActionAPropos"));

    auto *principal = new QVBoxLayout(this);
    principal->setMenuBar(menus);
    auto *colonnes = new QHBoxLayout;
    principal->addLayout(colonnes);

    GroupeFichiers = new QGroupBox(QStringLiteral(" Fichiers à traiter : "));
    auto *gf = new QVBoxLayout(GroupeFichiers);
    LesFichiersATraiter = new QListWidget;
    LesFichiersATraiter->setSelectionMode(QAbstractItemView::SingleSelection);
    gf->addWidget(LesFichiersATraiter);
    auto *boutonsListe = new QGridLayout;
    auto *parcourir = new QPushButton(QStringLiteral("Parcourir..."));
    auto *importer = new QPushButton(QStringLiteral("Importer une liste de photos"));
    Bt_EffacerLigne = new QPushButton(QStringLiteral("Effacer la ligne"));
    Bt_EffacerListe = new QPushButton(QStringLiteral("Effacer la liste"));
    boutonsListe->addWidget(parcourir, 0, 0);
    boutonsListe->addWidget(importer, 0, 1);
    boutonsListe->addWidget(Bt_EffacerLigne, 1, 0);
    boutonsListe->addWidget(Bt_EffacerListe, 1, 1);
    gf->addLayout(boutonsListe);
    colonnes->addWidget(GroupeFichiers, 1);
    connect(parcourir, &QPushButton::clicked, this, &TFen_PrincipaleRecadrer::ParcourirClick);
    connect(importer, &QPushButton::clicked, this, &TFen_PrincipaleRecadrer::ImporterListeClick);
    connect(Bt_EffacerListe, &QPushButton::clicked, this,
            &TFen_PrincipaleRecadrer::EffacerListeClick);
    // takeItem hands ownership of the item to the caller, hence the delete. With no current row it
    // returns null, and deleting null does nothing. The update comes afterwards so that the count
    // no longer includes the removed line.
    connect(Bt_EffacerLigne, &QPushButton::clicked, this, [this] {
        delete LesFichiersATraiter->takeItem(LesFichiersATraiter->currentRow());
        MiseAJourListe();
    });
    connect(LesFichiersATraiter, &QListWidget::currentRowChanged, this,
            &TFen_PrincipaleRecadrer::MiseAJourListe);

    auto *droite = new QVBoxLayout;
    colonnes->addLayout(droite, 1);

    GroupeEnregistrement =
        new QGroupBox(QStringLiteral(" Mode d'enregistrement des images recadrées : "));
    auto *ge = new QGridLayout(GroupeEnregistrement);
    // GarderNom and AjouterSuffixe exclude each other only because they share the same parent
    // group box; no QButtonGroup ties them together.
    GarderNom = new QRadioButton(QStringLiteral("Garder le nom des fichiers"));
    AjouterSuffixe = new QRadioButton(QStringLiteral("Ajouter ce suffixe :"));
    AjouterSuffixe->setChecked(true);
    Suffixe = new QLineEdit(QStringLiteral("_16x9"));
    // Restricts typing to ASCII letters, digits, underscore and hyphen, and accepts an empty
    // suffix. The validator does not filter setText, so the suffixes that ChoixFormat puts here
    // bypass it.
    Suffixe->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9_-]*")), Suffixe));
    ConserverExif =
        new QCheckBox(QStringLiteral("Conserver les données Exif d'origine si elles existent"));
    ConserverExif->setChecked(true);
    ConserverExif->setToolTip(QStringLiteral("Les données d'origine sont conservées, la taille "
                                             "mise à jour et un commentaire trace le "
                                             "redimensionnement."));
    ConserverRepertoireOrigine =
        new QCheckBox(QStringLiteral("Mettre l'image recadrée dans le répertoire de l'original"));
    LabelRepertoire =
        new QLabel(QStringLiteral("Répertoire de destination des images redimensionnées : "));
    Ed_RepertoireDestination = new QLineEdit;
    auto *choisir = new QPushButton(QStringLiteral("..."));
    choisir->setMaximumWidth(32);
    // A group box of its own, nested in the first: radio buttons are exclusive per parent, so
    // placing these two directly in GroupeEnregistrement would make them compete with GarderNom
    // and AjouterSuffixe.
    auto *groupeExiste =
        new QGroupBox(QStringLiteral(" Si un fichier de même nom existe déjà  ? "));
    auto *gx = new QVBoxLayout(groupeExiste);
    NouveauFichier =
        new QRadioButton(QStringLiteral("Créer automatiquement un nouveau nom de fichier"));
    NouveauFichier->setChecked(true);
    NouveauFichier->setToolTip(QStringLiteral("Le nouveau nom comprendra le nom prévu dans les "
                                              "options d'enregistrement plus '_Redim'"));
    EcraserFichier =
        new QRadioButton(QStringLiteral("Remplacer le fichier existant par la photo recadrée "));
    gx->addWidget(NouveauFichier);
    gx->addWidget(EcraserFichier);
    ge->addWidget(GarderNom, 0, 0, 1, 3);
    ge->addWidget(AjouterSuffixe, 1, 0);
    ge->addWidget(Suffixe, 1, 1, 1, 2);
    ge->addWidget(ConserverExif, 2, 0, 1, 3);
    ge->addWidget(ConserverRepertoireOrigine, 3, 0, 1, 3);
    ge->addWidget(LabelRepertoire, 4, 0, 1, 3);
    ge->addWidget(Ed_RepertoireDestination, 5, 0, 1, 2);
    ge->addWidget(choisir, 5, 2);
    ge->addWidget(groupeExiste, 6, 0, 1, 3);
    droite->addWidget(GroupeEnregistrement);
    connect(choisir, &QPushButton::clicked, this, &TFen_PrincipaleRecadrer::ChoisirRepertoire);
    connect(ConserverRepertoireOrigine, &QCheckBox::toggled, this,
            &TFen_PrincipaleRecadrer::MiseAJourListe);
    connect(Ed_RepertoireDestination, &QLineEdit::textChanged, this,
            &TFen_PrincipaleRecadrer::MiseAJourListe);

    auto *groupeRecadrage = new QGroupBox(QStringLiteral(" Recadrage : "));
    auto *gr = new QHBoxLayout(groupeRecadrage);
    FormatRecadrage = new QComboBox;
    // Rows are added in the order of Formats(), so a combo index is also an index into that table.
    // ChoixFormat and Options depend on this.
    for (const TFormat &f : Formats())
        FormatRecadrage->addItem(f.texte);
    // Row 0 means no crop, so the default is the first row after it. The connect comes later,
    // which keeps ChoixFormat from running while Bt_LancerAuto is still null.
    FormatRecadrage->setCurrentIndex(1);
    LabelRapport = new QLabel(QStringLiteral("Largeur/Hauteur ="));
    RapportPersonnalise = new QLineEdit(QStringLiteral("1"));
    // Accepts a comma or a point as decimal separator, but also an empty field or a lone comma. A
    // ratio that passes here can therefore still be unusable, and both launch methods parse it
    // again with LireRapport.
    RapportPersonnalise->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), RapportPersonnalise));
    gr->addWidget(FormatRecadrage);
    gr->addWidget(LabelRapport);
    gr->addWidget(RapportPersonnalise);
    droite->addWidget(groupeRecadrage);
    connect(FormatRecadrage, &QComboBox::currentIndexChanged, this,
            &TFen_PrincipaleRecadrer::ChoixFormat);

    auto *groupeTaille = new QGroupBox(QStringLiteral(" Redimensionnement (pixels) : "));
    auto *gt = new QGridLayout(groupeTaille);
    RB_PasReDim = new QRadioButton(QStringLiteral("Pas de redimensionnement"));
    RB_PasReDim->setChecked(true);
    ModeTailleMAx = new QRadioButton(QStringLiteral("Taille du plus grand des côtés : "));
    ModeMaxLargeurHauteur = new QRadioButton(QStringLiteral("Taille Max en largeur :"));
    // The range has to be set before the value: a new QSpinBox stops at 99, so 1024 would be cut
    // down to 99 if the two calls were swapped.
    const auto spin = [](int defaut) {
        auto *s = new QSpinBox;
        s->setRange(kTailleMin, kTailleMaxi);
        s->setValue(defaut);
        s->setToolTip(QStringLiteral("Le facteur de forme de l'image (rapport largeur/hauteur) "
                                     "est conservé"));
        return s;
    };
    TailleMax = spin(1024);
    MaxW = spin(1920);
    MaxH = spin(1080);
    gt->addWidget(RB_PasReDim, 0, 0, 1, 4);
    gt->addWidget(ModeTailleMAx, 1, 0);
    gt->addWidget(TailleMax, 1, 1);
    gt->addWidget(ModeMaxLargeurHauteur, 2, 0);
    gt->addWidget(MaxW, 2, 1);
    gt->addWidget(new QLabel(QStringLiteral("en hauteur :")), 2, 2);
    gt->addWidget(MaxH, 2, 3);
    droite->addWidget(groupeTaille);
    droite->addStretch();

    BarreProgress = new QProgressBar;
    BarreProgress->setTextVisible(true);
    // An empty format hides the percentage while no run is going; FinRun returns to this same
    // state.
    BarreProgress->setFormat(QString());
    BarreProgress->setValue(0);
    principal->addWidget(BarreProgress);

    auto *boutons = new QHBoxLayout;
    // Created without text because ChoixFormat gives it one that depends on the selected format.
    Bt_LancerAuto = new QPushButton;
    Bt_LancerManu = new QPushButton(QStringLiteral("Recadrage Manuel / Redimensionnement "));
    Button3 = new QPushButton(QStringLiteral("Interrompre le Traitement"));
    Button3->setEnabled(false);
    Bt_Aide = new QPushButton(QStringLiteral("Aide"));
    Bt_Aide->setObjectName(QStringLiteral("Bt_Aide"));
    Bt_Fermer = new QPushButton(QStringLiteral("Fermer"));
    // Buttons in a QDialog are auto-default, so without this, pressing Enter in the suffix or
    // folder field could trigger one of them and start a run.
    for (QPushButton *b : {Bt_LancerAuto, Bt_LancerManu, Button3, Bt_Aide, Bt_Fermer}) {
        b->setAutoDefault(false);
        boutons->addWidget(b);
    }
    principal->addLayout(boutons);
    connect(Bt_LancerAuto, &QPushButton::clicked, this, [this] { LancerAuto(); });
    connect(Bt_LancerManu, &QPushButton::clicked, this, &TFen_PrincipaleRecadrer::LancerManuClick);
    // Changes no control by itself: the buttons stay as they are until Termine brings FinRun,
    // which restores them.
    connect(Button3, &QPushButton::clicked, this, [this] { lot_->Interrompre(); });
    connect(Bt_Aide, &QPushButton::clicked, this,
            [this] { OuvrirAide(this, vistarel::aide::SujetRecadrage()); });
    // Goes through close() so that closeEvent stops a run in progress and saves the settings.
    connect(Bt_Fermer, &QPushButton::clicked, this, &QDialog::close);
    resize(980, 560);
}

// Selects the format that suits the way the tool was opened, on top of the restored settings. A
// resize forces row 0; a crop keeps the current row when it is already a crop format. A change of
// row runs ChoixFormat through the combo's signal, so suffix and buttons follow.
void TFen_PrincipaleRecadrer::OuvrirPour(bool redimensionner) {
    if (redimensionner) {
        FormatRecadrage->setCurrentIndex(0);
        return;
    }
    // A crop opens on a crop format: the one used last, whatever a resize left stored.
    if (FormatRecadrage->currentIndex() <= 0) {
        // Row 1 is the answer without storage or without a stored value.
        int dernier = 1;
        if (stockage_)
            dernier = stockage_->window(kSection).readInt(
                QStringLiteral("DernierRecadrage_ItemIndex"), 1);
        // The stored index is checked against the rows present now: 0, a negative number or one
        // past the last row gives 1.
        FormatRecadrage->setCurrentIndex(dernier > 0 && dernier < FormatRecadrage->count() ? dernier
                                                                                           : 1);
    }
}

// Appends without looking for duplicates, so a photo added twice is listed twice. Adding lines
// need not move the current row, so the list's own signal cannot be relied on and the state is
// refreshed by hand.
void TFen_PrincipaleRecadrer::AjouterFichiers(const QStringList &fichiers) {
    LesFichiersATraiter->addItems(fichiers);
    MiseAJourListe();
}

// Brings the suffix, the ratio field and the launch buttons in line with the format. The suffix is
// overwritten at each change of format, so one typed by the user lasts only until another format
// is picked.
void TFen_PrincipaleRecadrer::ChoixFormat() {
    const int index = FormatRecadrage->currentIndex();
    // currentIndex() is -1 when nothing is selected; the test keeps that from indexing the table,
    // and the previous suffix stays.
    if (index >= 0 && index < int(Formats().size()))
        Suffixe->setText(Formats()[size_t(index)].suffixe);
    const bool personnalise = index == kFormatPersonnalise;
    LabelRapport->setVisible(personnalise);
    RapportPersonnalise->setVisible(personnalise);
    Bt_LancerAuto->setText(index == 0 ? QStringLiteral("Redimensionnement Automatique")
                                      : QStringLiteral("Recadrage/Redimensionnement Automatique"));
    // Row 0 crops nothing, so there is no frame to place by hand and the manual button disappears.
    Bt_LancerManu->setVisible(index != 0);
}

// The one place where the enabled state of the list, folder and launch controls is computed,
// called after each change that affects it. It reads everything afresh from the controls, so
// calling it again is harmless.
void TFen_PrincipaleRecadrer::MiseAJourListe() {
    // A first line starting with a digit, such as "12", is taken out and not processed as a photo;
    // an absolute path starts with a slash or a drive letter and is kept. Only the first line is
    // examined, and at most one is removed per call.
    if (LesFichiersATraiter->count() > 0 && LesFichiersATraiter->item(0)->text().size() > 0 &&
        LesFichiersATraiter->item(0)->text().at(0).isDigit())
        delete LesFichiersATraiter->takeItem(0);
    const int n = LesFichiersATraiter->count();
    GroupeFichiers->setTitle(QStringLiteral("Fichiers à traiter (%1) :").arg(n));
    Bt_EffacerListe->setEnabled(n > 0);
    ActionEffacerListe->setEnabled(n > 0);
    Bt_EffacerLigne->setEnabled(LesFichiersATraiter->currentRow() >= 0);
    // Only the length is tested: "C:" is refused, "C:/" is enough. Whether the folder exists is
    // tested in LancerAuto. With the original's folder chosen, the field is not needed at all.
    const bool destination =
        Ed_RepertoireDestination->text().size() > 2 || ConserverRepertoireOrigine->isChecked();
    // Keeps both launch buttons off during a run even if this method is called meanwhile, for
    // example through the public AjouterFichiers.
    const bool libre = !lot_ || !lot_->EnCours();
    Bt_LancerAuto->setEnabled(libre && n > 0 && destination);
    Bt_LancerManu->setEnabled(libre && n > 0 && destination);
    LabelRepertoire->setEnabled(!ConserverRepertoireOrigine->isChecked());
    Ed_RepertoireDestination->setEnabled(!ConserverRepertoireOrigine->isChecked());
}

void TFen_PrincipaleRecadrer::ParcourirClick() {
    // Opened where the listed photos are.
    const QString dossier = LesFichiersATraiter->count() > 0
                                ? PathInfo(LesFichiersATraiter->item(0)->text()).absolutePath()
                                : QString();
    const QStringList fichiers = ChoisirFichiers(this, QStringLiteral("Ajouter des photos"),
                                                 dossier, vistarel::images::FiltreImages());
    AjouterFichiers(fichiers);
}

// Reads the list before asking anything, so an unreadable file leaves the current photos
// untouched. With photos already listed, Yes appends, No replaces after a second confirmation, and
// cancelling either question changes nothing.
void TFen_PrincipaleRecadrer::ImporterListeClick() {
    const QString nom =
        ChoisirFichier(this, QStringLiteral("Charger une liste de photos"), QString(),
                       QStringLiteral("Listes de photos (*.lst);;Tous les fichiers (*)"));
    if (nom.isEmpty())
        return;
    const auto chemins = vistarel::browser::LireListeChemins(nom);
    if (!chemins) {
        Message(QStringLiteral("Impossible de lire la liste « %1 ».").arg(nom));
        return;
    }
    if (LesFichiersATraiter->count() > 0) {
        const auto reponse = QMessageBox::question(
            this, windowTitle(),
            QStringLiteral("Voulez-vous ajouter cette liste de photos aux photos déjà "
                           "sélectionnées ?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (reponse == QMessageBox::Cancel)
            return;
        if (reponse == QMessageBox::No) {
            if (QMessageBox::question(
                    this, windowTitle(),
                    QStringLiteral("Remplacer la liste existante par le contenu de cette liste ?"),
                    QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                return;
            // Reached only after both answers. Since the new list has already been read, the old
            // one is not lost to a failed import.
            LesFichiersATraiter->clear();
        }
    }
    AjouterFichiers(*chemins);
}

void TFen_PrincipaleRecadrer::EffacerListeClick() {
    if (QMessageBox::question(this, windowTitle(),
                              QStringLiteral("Veuillez confirmer votre demande d'effacement de la "
                                             "liste des fichiers."),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // clear() deletes the items itself, unlike takeItem, so nothing is left to free here.
    LesFichiersATraiter->clear();
    MiseAJourListe();
}

// Starts from the first photo's folder when there is one, otherwise from the folder already
// entered. Cancelling returns an empty name and leaves the field as it was.
void TFen_PrincipaleRecadrer::ChoisirRepertoire() {
    const QString depart = LesFichiersATraiter->count() > 0
                               ? PathInfo(LesFichiersATraiter->item(0)->text()).absolutePath()
                               : Ed_RepertoireDestination->text();
    QString dossier = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Choisir le répertoire de destination"), depart);
    if (dossier.isEmpty())
        return;
    // The dialog returns "D:/Photos" without a final slash but a root such as "D:/" with one, so
    // the slash is added only where it is missing.
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    // setText emits textChanged, which runs MiseAJourListe and so enables the launch buttons
    // without a direct call.
    Ed_RepertoireDestination->setText(dossier);
    Ed_RepertoireDestination->setToolTip(dossier);
}

// Takes a copy of all settings by value, so later changes to the controls do not reach a run that
// has already started. It reports what the controls say without judging it; the launch methods do
// the checking.
TOptions TFen_PrincipaleRecadrer::Options() const {
    TOptions o;
    const int index = FormatRecadrage->currentIndex();
    // The custom format is tested first because it is itself a row of Formats(), the combo having
    // no other rows, and would otherwise take its ratio from the table. Unreadable text falls back
    // to 0/1, the same value as row 0, which means no crop.
    if (index == kFormatPersonnalise)
        o.rapport = LireRapport(RapportPersonnalise->text()).value_or(TRapport{0, 1});
    else if (index > 0 && index < int(Formats().size()))
        o.rapport = Formats()[size_t(index)].rapport;
    else
        o.rapport = {0, 1};
    // With neither size mode checked, the mode keeps the value a new TOptions gives it. The three
    // sizes are copied in every case, whichever mode is active.
    if (ModeTailleMAx->isChecked())
        o.taille.mode = TModeTaille::PlusGrandCote;
    else if (ModeMaxLargeurHauteur->isChecked())
        o.taille.mode = TModeTaille::MaxLargeurHauteur;
    o.taille.tailleMax = TailleMax->value();
    o.taille.maxL = MaxW->value();
    o.taille.maxH = MaxH->value();
    o.garderNom = GarderNom->isChecked();
    o.suffixe = Suffixe->text();
    o.conserverExif = ConserverExif->isChecked();
    o.conserverRepertoire = ConserverRepertoireOrigine->isChecked();
    o.repertoire = Ed_RepertoireDestination->text();
    o.ecraser = EcraserFichier->isChecked();
    // The quality for automatic runs; LancerManuClick replaces it with 80.
    o.qualite = 90;
    return o;
}

void TFen_PrincipaleRecadrer::Message(const QString &texte) {
    QMessageBox::information(this, windowTitle(), texte);
}

bool TFen_PrincipaleRecadrer::EnCours() const {
    return lot_->EnCours();
}

// Checks the request, freezes it and starts the workers. True means the run has started, not that
// it has finished: the end is announced by RunFinished. Each refusal returns before any control or
// earlier result is touched. The number of threads is raised to at least 1 because
// hardware_concurrency() may answer 0.
bool TFen_PrincipaleRecadrer::LancerAuto() {
    if (lot_->EnCours() || LesFichiersATraiter->count() == 0)
        return false;
    // Has to come before Options(), which would turn an unreadable ratio into 0/1 and so run
    // without cropping and without a word to the user.
    if (FormatRecadrage->currentIndex() == kFormatPersonnalise &&
        !LireRapport(RapportPersonnalise->text())) {
        Message(QStringLiteral("Le rapport Largeur/Hauteur doit être un nombre positif, "
                               "par exemple 1,85."));
        return false;
    }
    TOptions options = Options();
    // An empty text means the request is accepted; anything else is the reason shown to the user.
    if (const QString refus = VerifierDemande(options); !refus.isEmpty()) {
        Message(refus);
        return false;
    }
    // Created anew for each run. The options are copied into the worker lambda, but the shared
    // pointer makes all photos of the run use the same object.
    options.lot = std::make_shared<vistarel::outils::TLotSorties>();
    // The folder is tested only when it will be used. The buttons require no more than three
    // characters, so a mistyped or deleted folder is caught here.
    if (!options.conserverRepertoire && !PathInfo(options.repertoire).isDir()) {
        Message(QStringLiteral("Le répertoire de destination « %1 » n'existe pas.")
                    .arg(options.repertoire));
        return false;
    }
    // The paths are copied out in the window's thread because workers must not touch widgets.
    QStringList fichiers;
    for (int i = 0; i < LesFichiersATraiter->count(); ++i)
        fichiers << LesFichiersATraiter->item(i)->text();
    // Sized in full before the start, so the vector never reallocates while workers write. Each
    // job writes only to its own index, which is why no lock is needed.
    resultats_.assign(size_t(fichiers.size()), TResultat{});
    // Holds char and not bool: vector<bool> packs neighbouring flags into the same byte, and two
    // workers setting adjacent ones would race.
    traites_.assign(size_t(fichiers.size()), 0);
    GroupeFichiers->setEnabled(false);
    GroupeEnregistrement->setEnabled(false);
    Bt_LancerAuto->setEnabled(false);
    Bt_LancerManu->setEnabled(false);
    Button3->setEnabled(true);
    // The upper bound is the number of photos, to match the i + 1 that the Debut handler sets.
    BarreProgress->setRange(0, int(fichiers.size()));
    BarreProgress->setValue(0);
    BarreProgress->setFormat(QStringLiteral("Patientez..."));
    BarreProgress->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #808080; } "
                                                "QProgressBar::chunk { background: #ff8000; }"));
    // The window's own cursor: a global one would outlive a window closed during the run.
    setCursor(Qt::BusyCursor);
    // One photo per core: each is decoded on one thread.
    lot_->Lancer(
        int(fichiers.size()),
        [this, options, fichiers](int i) {
            resultats_[size_t(i)] = EnregistreImage(options, fichiers.at(i));
            // Set only once the result is stored, so FinRun can tell a real result from a slot
            // that still holds its default value.
            traites_[size_t(i)] = 1;
        },
        int(std::max(1u, std::thread::hardware_concurrency())));
    return true;
}

// Runs when the batch ends, whether completed or stopped; arret only changes the first line of the
// report. The window is put back in its idle state first, then the results are sorted into counts
// and lists.
void TFen_PrincipaleRecadrer::FinRun(bool arret) {
    unsetCursor();
    GroupeFichiers->setEnabled(true);
    GroupeEnregistrement->setEnabled(true);
    Button3->setEnabled(false);
    BarreProgress->setValue(0);
    BarreProgress->setFormat(QString());
    BarreProgress->setStyleSheet(QString());
    // Turns the launch buttons back on if the list and destination allow it, instead of enabling
    // them blindly; they stay off as long as lot_->EnCours() is true.
    MiseAJourListe();
    // Every run ends with what it did: written, copied as they were, passed over (with why),
    // failed (with why) and not reached (a file not started, or stopped by a full disk).
    int ecrits = 0, copies = 0, nonTraites = 0;
    QStringList ignores, echecs, renommees, ecrites;
    for (size_t i = 0; i < resultats_.size(); ++i) {
        const TResultat &r = resultats_[i];
        const QString nom = PathInfo(LesFichiersATraiter->item(int(i))->text()).fileName();
        // The flag is tested before the outcome because an unreached slot holds a default
        // TResultat, whose issue says nothing about the photo.
        if (!traites_[i] || r.issue == TIssue::NonAtteint)
            ++nonTraites;
        else if (r.issue == TIssue::Ecrit)
            ++ecrits;
        else if (r.issue == TIssue::Copie)
            ++copies;
        else if (r.issue == TIssue::Ignore)
            ignores << QStringLiteral("%1 : %2").arg(nom, r.message);
        else
            echecs << QStringLiteral("%1 : %2").arg(nom, r.message);
        if (r.issue == TIssue::Ecrit || r.issue == TIssue::Copie)
            ecrites << r.sortie;
        // Names are shown as listed name → written name, and only for files that were really
        // produced.
        if ((r.issue == TIssue::Ecrit || r.issue == TIssue::Copie) && r.Renomme())
            renommees << QStringLiteral("%1 → %2").arg(nom, PathInfo(r.sortie).fileName());
    }
    // Receives the output paths of written and copied photos only; skipped and failed ones
    // produced nothing to announce.
    AnnoncerFichiersModifies(ecrites);
    QStringList lignes;
    lignes << (arret ? QStringLiteral("Traitement interrompu.")
                     : QStringLiteral("Traitement terminé."));
    // Written and failed counts always appear, even at zero, while the others appear only when
    // they are not zero. With 3 written, 1 copied and no failure, the sentence has three parts:
    // written, copied, failed.
    lignes << Compte(ecrits, QStringLiteral("image enregistrée"),
                     QStringLiteral("images enregistrées"));
    if (copies > 0)
        lignes << Compte(copies, QStringLiteral("photo déjà au format, copiée telle quelle"),
                         QStringLiteral("photos déjà au format, copiées telles quelles"));
    if (!ignores.isEmpty())
        lignes << Compte(ignores.size(), QStringLiteral("photo ignorée"),
                         QStringLiteral("photos ignorées"));
    lignes << Compte(echecs.size(), QStringLiteral("échec"), QStringLiteral("échecs"));
    if (nonTraites > 0)
        lignes << Compte(nonTraites, QStringLiteral("photo non traitée"),
                         QStringLiteral("photos non traitées"));
    // The state, then the counts in one sentence.
    const QString etat = lignes.takeFirst();
    bilan_ = etat + QLatin1Char('\n') + lignes.join(QStringLiteral(", ")) + QLatin1Char('.');
    // Collects the reasons by kind, failures first. Each block ends with a line break so the next
    // heading starts on its own line; trimmed() removes the last one.
    QString details;
    if (!echecs.isEmpty())
        details +=
            QStringLiteral("Échecs :\n") + echecs.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (!ignores.isEmpty())
        details += QStringLiteral("Photos ignorées :\n") + ignores.join(QLatin1Char('\n')) +
                   QLatin1Char('\n');
    // A new number is what "Créer automatiquement un nouveau nom de fichier" asks; told only
    // when replacing was asked and a file was nevertheless not replaced.
    if (!renommees.isEmpty() && EcraserFichier->isChecked())
        details += QStringLiteral("Ces images ont reçu un autre nom : le fichier de ce nom vient "
                                  "de ce traitement ou n'a pas la même extension, il n'est pas "
                                  "remplacé :\n") +
                   renommees.join(QLatin1Char('\n'));
    // The reasons are in the message itself when they are few.
    if (echecs.size() + ignores.size() + renommees.size() <= 5 && !details.isEmpty()) {
        // Two failures, two skipped photos and one renamed make 5 and are moved into the message;
        // a sixth would keep them all in the separate details. Emptying details avoids passing the
        // same lines twice.
        bilan_ += QStringLiteral("\n\n") + details.trimmed();
        details.clear();
    }
    // The last argument tells whether there was at least one failure. bilan_ and resultats_ are
    // complete by now, so a slot on RunFinished can read both through Bilan() and Resultats().
    AfficherBilan(this, windowTitle(), bilan_, details.trimmed(), !echecs.isEmpty());
    emit RunFinished();
}

// Applies the same ratio and request checks as LancerAuto, then passes the whole list to the
// manual window. No worker is started here, and resultats_ and bilan_ keep the values of the last
// automatic run.
void TFen_PrincipaleRecadrer::LancerManuClick() {
    if (lot_->EnCours() || LesFichiersATraiter->count() == 0)
        return;
    if (FormatRecadrage->currentIndex() == kFormatPersonnalise &&
        !LireRapport(RapportPersonnalise->text())) {
        Message(QStringLiteral("Le rapport Largeur/Hauteur doit être un nombre positif, "
                               "par exemple 1,85."));
        return;
    }
    TOptions options = Options();
    if (const QString refus = VerifierDemande(options); !refus.isEmpty()) {
        Message(refus);
        return;
    }
    options.qualite = 80;
    // Must be set before the loop below, since NomPrevu receives these options for each photo.
    options.lot = std::make_shared<vistarel::outils::TLotSorties>();
    std::vector<TFen_RacadrageManuel::TEntree> entrees;
    for (int i = 0; i < LesFichiersATraiter->count(); ++i) {
        const QString source = LesFichiersATraiter->item(i)->text();
        entrees.push_back({source, NomPrevu(options, source)});
    }
    // Allocated on the heap because open() returns at once: a local object would be destroyed
    // while its window was still in use. WA_DeleteOnClose frees it when the user closes it.
    auto *manuel = new TFen_RacadrageManuel(this, stockage_);
    manuel->setAttribute(Qt::WA_DeleteOnClose);
    // Comes before open() so that the window already has its photos and title when it appears. The
    // entries are moved, so the vector must not be used afterwards.
    manuel->Preparer(options, std::move(entrees),
                     QStringLiteral("Recadrage manuel au format : ") +
                         FormatRecadrage->currentText());
    manuel->open();
}

// Waiting for the batch matters because the workers write into this object's vectors. The window
// does not respond during the wait, which lasts as long as the file under way.
void TFen_PrincipaleRecadrer::closeEvent(QCloseEvent *event) {
    if (lot_->EnCours()) {
        // The file under way is finished first; nothing is left half-written.
        lot_->Interrompre();
        lot_->Attendre();
    }
    EnregistrerReglages();
    QDialog::closeEvent(event);
}

// Without storage the defaults from ConstruireFenetre remain. The signals are already connected,
// so the setters below run MiseAJourListe and ChoixFormat along the way. The suffix is not read
// back, as it comes from the format.
void TFen_PrincipaleRecadrer::RestaurerReglages() {
    if (!stockage_)
        return;
    auto s = stockage_->window(kSection);
    if (const auto p = s.storage().readPlacement(kSection))
        setGeometry(p->geometry);
    GarderNom->setChecked(s.readBool(QStringLiteral("GarderNom_Checked"), false));
    AjouterSuffixe->setChecked(s.readBool(QStringLiteral("AjouterSuffixe_Checked"), true));
    ConserverRepertoireOrigine->setChecked(
        s.readBool(QStringLiteral("ConserverRepertoireOrigine_Checked"), false));
    ConserverExif->setChecked(s.readBool(QStringLiteral("ConserverExif_Checked"), true));
    Ed_RepertoireDestination->setText(
        s.readString(QStringLiteral("Ed_RepertoireDestination_Text")));
    EcraserFichier->setChecked(s.readBool(QStringLiteral("EcraserFichier_Checked"), false));
    // Derived from its partner and not stored. setChecked(false) cannot uncheck the active button
    // of an exclusive group, so going back to this choice means checking this button.
    NouveauFichier->setChecked(!EcraserFichier->isChecked());
    RapportPersonnalise->setText(
        s.readString(QStringLiteral("RapportPersonnalise_Text"), QStringLiteral("1")));
    // A stored size outside the permitted range is brought to the nearest bound by the spin box.
    MaxH->setValue(s.readInt(QStringLiteral("MaxH_Value"), 1080));
    MaxW->setValue(s.readInt(QStringLiteral("MaxW_Value"), 1920));
    TailleMax->setValue(s.readInt(QStringLiteral("TailleMax_Value"), 1024));
    // In an exclusive group only a true value has an effect, and it unchecks the other two. With
    // nothing stored the values are false, false, true, which leaves no resizing; if several were
    // true, the last one set would win.
    ModeTailleMAx->setChecked(s.readBool(QStringLiteral("ModeTailleMAx_Checked"), false));
    ModeMaxLargeurHauteur->setChecked(
        s.readBool(QStringLiteral("ModeMaxLargeurHauteur_Checked"), false));
    RB_PasReDim->setChecked(s.readBool(QStringLiteral("RB_PasReDim_Checked"), true));
    const int format = s.readInt(QStringLiteral("FormatRecadrage_ItemIndex"), 1);
    // A stored index that no longer matches a row is ignored and the default format stays.
    if (format >= 0 && format < FormatRecadrage->count())
        FormatRecadrage->setCurrentIndex(format);
}

// The keys must stay identical to those in RestaurerReglages, or a setting would silently return
// to its default at the next opening.
void TFen_PrincipaleRecadrer::EnregistrerReglages() {
    if (!stockage_)
        return;
    auto s = stockage_->window(kSection);
    // normalGeometry() gives the size outside the maximised state, so closing a maximised window
    // does not store the full-screen size as its normal one.
    s.storage().writePlacement(kSection, {normalGeometry(), isMaximized()});
    s.writeBool(QStringLiteral("GarderNom_Checked"), GarderNom->isChecked());
    s.writeBool(QStringLiteral("AjouterSuffixe_Checked"), AjouterSuffixe->isChecked());
    s.writeBool(QStringLiteral("ConserverRepertoireOrigine_Checked"),
                ConserverRepertoireOrigine->isChecked());
    s.writeBool(QStringLiteral("ConserverExif_Checked"), ConserverExif->isChecked());
    s.writeString(QStringLiteral("Ed_RepertoireDestination_Text"),
                  Ed_RepertoireDestination->text());
    s.writeBool(QStringLiteral("EcraserFichier_Checked"), EcraserFichier->isChecked());
    s.writeString(QStringLiteral("RapportPersonnalise_Text"), RapportPersonnalise->text());
    s.writeInt(QStringLiteral("MaxH_Value"), MaxH->value());
    s.writeInt(QStringLiteral("MaxW_Value"), MaxW->value());
    s.writeInt(QStringLiteral("TailleMax_Value"), TailleMax->value());
    s.writeBool(QStringLiteral("ModeTailleMAx_Checked"), ModeTailleMAx->isChecked());
    s.writeBool(QStringLiteral("ModeMaxLargeurHauteur_Checked"),
                ModeMaxLargeurHauteur->isChecked());
    s.writeBool(QStringLiteral("RB_PasReDim_Checked"), RB_PasReDim->isChecked());
    s.writeInt(QStringLiteral("FormatRecadrage_ItemIndex"), FormatRecadrage->currentIndex());
    // Written only for a crop format, so a resize session does not erase it. After a crop on row 3
    // and then a resize, the storage holds 0 as current format and 3 here, and OuvrirPour(false)
    // returns to row 3.
    if (FormatRecadrage->currentIndex() > 0)
        s.writeInt(QStringLiteral("DernierRecadrage_ItemIndex"), FormatRecadrage->currentIndex());
}
