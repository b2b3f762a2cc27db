/*
 * Builds the tagging dialog, keeps its preview in step with its fields, and runs the stamping over
 * the photo list. Each change to an overlay field goes through PlacerTag, which hands a fresh
 * Options() to the preview; a change of current photo goes through ChargerPhoto. Bt_LancerClick
 * checks the settings, freezes them in a copy and starts lot_, whose task writes one result per
 * photo into vectors sized beforehand; FinRun then turns these into the account. DefinirPhotos is
 * expected before the first show, because showEvent does the first loading.
 */
#include "tools/tagging/fen_tagger_photos.h"

#include "app/choix_fichiers.h"
#include "app/fichiers_modifies.h"
#include "app/messages.h"
#include "app/utilitaires.h"
#include "browser/dialogs/dialogue_tache.h"
#include "platform/file_names.h"
#include "platform/form_storage.h"
#include "tools/sortie_photo/chargement_photo.h"
#include "tools/sortie_photo/traitement_lot.h"
#include "tools/tagging/apercu_tag.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
using vistarel::platform::MakePath;
using vistarel::platform::PathInfo;

using namespace vistarel::tag;

namespace {
// Serves both as the object name and as the section of the saved settings, so changing it loses
// the stored placement and choices.
const QString kSection = QStringLiteral("FenTaggerPhotos");
constexpr int kTailleApercu = 1200;
} // namespace

// Construire has to come first: RestaurerReglages writes into the widgets it creates, and their
// signals already reach handlers that use the other widgets.
TFenTaggerPhotos::TFenTaggerPhotos(QWidget *parent, vistarel::platform::FormStorage *stockage)
    : QDialog(parent), stockage_(stockage),
      lot_(std::make_unique<vistarel::outils::TTraitementLot>()) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Tagger les photos sélectionnées"));
    Construire();
    RestaurerReglages();
    // With this as context, a signal emitted from another thread is delivered in the dialog's own
    // thread, where widgets may be touched. Setting the current index also triggers ChargerPhoto,
    // so the preview follows the run even though the list is disabled for the user.
    connect(lot_.get(), &vistarel::outils::TTraitementLot::Debut, this, [this](int i) {
        Barre->setValue(i);
        ListePhotos->setCurrentIndex(i);
        Label6->setText(QStringLiteral("Tag photo %1/%2").arg(i + 1).arg(photos_.size()));
    });
    connect(lot_.get(), &vistarel::outils::TTraitementLot::Termine, this,
            &TFenTaggerPhotos::FinRun);
}

// Defaulted here and not in the header, because unique_ptr needs the complete TTraitementLot to
// delete it and the header only declares that class.
TFenTaggerPhotos::~TFenTaggerPhotos() = default;

void TFenTaggerPhotos::Construire() {
    auto *principal = new QHBoxLayout(this);
    auto *gauche = new QVBoxLayout;
    principal->addLayout(gauche, 3);
    Image321 = new TApercuTag;
    gauche->addWidget(Image321, 1);
    auto *ligne = new QHBoxLayout;
    ligne->addWidget(new QLabel(QStringLiteral("Fichier actuel : ")));
    ListePhotos = new QComboBox;
    ligne->addWidget(ListePhotos, 1);
    gauche->addLayout(ligne);
    Label6 = new QLabel;
    gauche->addWidget(Label6);
    Barre = new QProgressBar;
    gauche->addWidget(Barre);
    auto *boutons = new QHBoxLayout;
    Bt_Lancer = new QPushButton(QStringLiteral("Lancer l'opération"));
    // This property is the button's state: 1 means a click starts a run, 2 means a click asks the
    // run to stop. Bt_LancerClick and EtatBoutonLancer both branch on it.
    Bt_Lancer->setProperty("tag", 1);
    Bt_Quitter = new QPushButton(QStringLiteral("Quitter"));
    boutons->addStretch();
    boutons->addWidget(Bt_Lancer);
    boutons->addWidget(Bt_Quitter);
    gauche->addLayout(boutons);

    auto *droite = new QVBoxLayout;
    principal->addLayout(droite, 2);
    TaggerAvecImage = new QCheckBox(QStringLiteral("Tagger les photos avec une image"));
    droite->addWidget(TaggerAvecImage);
    auto *groupeTag = new QGroupBox;
    auto *gt = new QGridLayout(groupeTag);
    gt->addWidget(new QLabel(QStringLiteral("Image PNG ajoutée à la photo : ")), 0, 0, 1, 3);
    FichierImageTag = new QLineEdit;
    auto *choisir = new QPushButton(QStringLiteral("..."));
    choisir->setMaximumWidth(32);
    gt->addWidget(FichierImageTag, 1, 0, 1, 2);
    gt->addWidget(choisir, 1, 2);
    ImageTag = new QLabel;
    ImageTag->setMinimumSize(160, 60);
    ImageTag->setAlignment(Qt::AlignCenter);
    ImageTag->setStyleSheet(QStringLiteral("background: #c0c0c0"));
    gt->addWidget(ImageTag, 2, 0, 1, 3);
    gt->addWidget(new QLabel(QStringLiteral("Facteur d'échelle (10 à 120 %) : ")), 3, 0, 1, 3);
    TrackEchelle = new QSlider(Qt::Horizontal);
    TrackEchelle->setRange(10, 120);
    TrackEchelle->setValue(100);
    gt->addWidget(TrackEchelle, 4, 0, 1, 3);
    gt->addWidget(new QLabel(QStringLiteral(" Position de l'image Tag : ")), 5, 0);
    Position_Tag = new QComboBox;
    // The order of the entries matters: Options passes the index on as the position, PlacementTag
    // switches on it, and the settings store it. Sorting or inserting entries would change the
    // corner that a saved index means.
    Position_Tag->addItems({QStringLiteral("Haut Gauche"), QStringLiteral("Bas Gauche"),
                            QStringLiteral("Haut Droite"), QStringLiteral("Bas Droite")});
    Position_Tag->setCurrentIndex(BasDroite);
    gt->addWidget(Position_Tag, 5, 1, 1, 2);
    gt->addWidget(
        new QLabel(QStringLiteral("Décalage en pixels par rapport aux bords de la photo : ")), 6, 0,
        1, 3);
    // The spin boxes go up to 3000 pixels and the track bars made below to 300, one step of a bar
    // being worth 10 pixels.
    const auto decalage = [] {
        auto *s = new QSpinBox;
        s->setRange(0, 3000);
        s->setSingleStep(10);
        s->setValue(100);
        return s;
    };
    const auto piste = [](int maxi) {
        auto *s = new QSlider(Qt::Horizontal);
        s->setRange(0, maxi);
        return s;
    };
    Decalage_TagX = decalage();
    Decalage_TagY = decalage();
    Track_X = piste(300);
    Track_Y = piste(300);
    gt->addWidget(new QLabel(QStringLiteral("Décalage horizontal :")), 7, 0);
    gt->addWidget(Decalage_TagX, 7, 1);
    gt->addWidget(Track_X, 7, 2);
    gt->addWidget(new QLabel(QStringLiteral("Décalage vertical :")), 8, 0);
    gt->addWidget(Decalage_TagY, 8, 1);
    gt->addWidget(Track_Y, 8, 2);
    gt->addWidget(
        new QLabel(QStringLiteral("Transparence de la signature (0=opaque 100=transparente) : ")),
        9, 0, 1, 3);
    _TransparenceTag = new QSpinBox;
    _TransparenceTag->setRange(0, 100);
    _TransparenceTag->setValue(10);
    Track_T = piste(100);
    gt->addWidget(_TransparenceTag, 10, 1);
    gt->addWidget(Track_T, 10, 2);
    droite->addWidget(groupeTag);

    auto *groupeEnr = new QGroupBox(QStringLiteral(" Enregistrement des images taggées : "));
    auto *ge = new QGridLayout(groupeEnr);
    AjouterSuffixe =
        new QCheckBox(QStringLiteral("Ajouter ce suffixe avant l'extension de fichier : "));
    Suffixe = new QLineEdit;
    Suffixe->setToolTip(
        QStringLiteral("Les caractères autorisés : ['a'..'z','A'..'Z','-','_','0'..'9']"));
    // The suffix becomes part of a file name, so typing is limited to these characters. The
    // pattern also accepts an empty text, which counts as no suffix.
    Suffixe->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9_-]*")), Suffixe));
    Lb_ExempleSuffixe = new QLabel;
    ConserverExif = new QCheckBox(QStringLiteral("Conserver les données Exif si elles existent"));
    _TaggeesRemplacentSource =
        new QRadioButton(QStringLiteral("Les images Taggées remplacent les images source"));
    TaggeesDansRepertoire = new QRadioButton(
        QStringLiteral("Les images Taggées sont enregistrées dans ce répertoire : "));
    // The two radio buttons share a parent and so exclude each other; checking one from the start
    // means that one of them is always checked.
    TaggeesDansRepertoire->setChecked(true);
    NouveauRepTaggees = new QLineEdit;
    auto *choisirRep = new QPushButton(QStringLiteral("..."));
    choisirRep->setMaximumWidth(32);
    ge->addWidget(AjouterSuffixe, 0, 0);
    ge->addWidget(Suffixe, 0, 1, 1, 2);
    ge->addWidget(Lb_ExempleSuffixe, 1, 0, 1, 3);
    ge->addWidget(ConserverExif, 2, 0, 1, 3);
    ge->addWidget(_TaggeesRemplacentSource, 3, 0, 1, 3);
    ge->addWidget(TaggeesDansRepertoire, 4, 0, 1, 3);
    ge->addWidget(NouveauRepTaggees, 5, 0, 1, 2);
    ge->addWidget(choisirRep, 5, 2);
    droite->addWidget(groupeEnr);
    droite->addStretch();

    // Synchronisations between the fields and their track bars.
    connect(Track_T, &QSlider::valueChanged, _TransparenceTag, &QSpinBox::setValue);
    // No signal blocker is needed for this pair: both hold the same 0 to 100 value, and setting a
    // value already held emits nothing, so the exchange stops by itself.
    connect(_TransparenceTag, &QSpinBox::valueChanged, this, [this](int v) {
        Track_T->setValue(v);
        PlacerTag();
    });
    connect(Track_X, &QSlider::valueChanged, this,
            [this](int v) { Decalage_TagX->setValue(10 * v); });
    connect(Track_Y, &QSlider::valueChanged, this,
            [this](int v) { Decalage_TagY->setValue(10 * v); });
    // The bar is set with its signals blocked because dividing by 10 loses the units. Typing 105
    // puts the bar on 10; unblocked, the bar would answer with 10 x 10 and turn the 105 into 100.
    connect(Decalage_TagX, &QSpinBox::valueChanged, this, [this](int v) {
        const QSignalBlocker b(Track_X);
        Track_X->setValue(v / 10);
        PlacerTag();
    });
    connect(Decalage_TagY, &QSpinBox::valueChanged, this, [this](int v) {
        const QSignalBlocker b(Track_Y);
        Track_Y->setValue(v / 10);
        PlacerTag();
    });
    connect(TrackEchelle, &QSlider::valueChanged, this, [this](int v) {
        TrackEchelle->setToolTip(QString::number(v));
        PlacerTag();
    });
    connect(Position_Tag, &QComboBox::currentIndexChanged, this, &TFenTaggerPhotos::PlacerTag);
    connect(TaggerAvecImage, &QCheckBox::toggled, this, [this] {
        PlacerTag();
        EtatBoutonLancer();
    });
    // The suffix counts for the start button as well as for the example, since a run without
    // overlay is allowed when it writes suffixed copies.
    connect(AjouterSuffixe, &QCheckBox::toggled, this, [this] {
        EtatBoutonLancer();
        MiseAJourExemple();
    });
    connect(Suffixe, &QLineEdit::textChanged, this, [this] {
        EtatBoutonLancer();
        MiseAJourExemple();
    });
    connect(choisir, &QPushButton::clicked, this, [this] {
        const QString nom = ChoisirFichier(
            this, QStringLiteral("Sélectionner l'image Tag"), FichierImageTag->text(),
            QStringLiteral("Images JPG ou PNG (*.jpg *.jpeg *.png);;Tous fichiers (*)"));
        if (nom.isEmpty())
            return;
        // A newly chosen picture starts at its own size; the scale set for the former one has no
        // meaning for it.
        TrackEchelle->setValue(100);
        // The field takes the name only once the picture is loaded, so after a refusal it still
        // shows the former text.
        if (ChargerImageTag(nom))
            FichierImageTag->setText(nom);
    });
    // A name typed or pasted in the field counts as one chosen with "...".
    connect(FichierImageTag, &QLineEdit::editingFinished, this, [this] {
        const QString nom = FichierImageTag->text().trimmed();
        // editingFinished comes on Enter and again when the field loses the focus. A name already
        // loaded or already refused is therefore passed over, so that one mistake gives one
        // message.
        if (nom.isEmpty() || nom == fichierTag_ || nom == fichierTagRefuse_)
            return;
        // The scale goes back to 100 only for an existing file; a mistyped name leaves the slider
        // where it was.
        if (PathInfo(nom).isFile())
            TrackEchelle->setValue(100);
        ChargerTagSaisi();
    });
    connect(choisirRep, &QPushButton::clicked, this, [this] {
        const QString d =
            QFileDialog::getExistingDirectory(this, QString(), NouveauRepTaggees->text());
        if (!d.isEmpty())
            NouveauRepTaggees->setText(d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/'));
    });
    // The preview shows the photo "Fichier actuel" names, however it became the current one
    // (chosen by the user, or reached by a run).
    connect(ListePhotos, &QComboBox::currentIndexChanged, this, &TFenTaggerPhotos::ChargerPhoto);
    connect(Bt_Lancer, &QPushButton::clicked, this, &TFenTaggerPhotos::Bt_LancerClick);
    connect(Bt_Quitter, &QPushButton::clicked, this, &QDialog::close);
    resize(1150, 720);
}

// Goes by the extension alone, without regard to case: "clip.mp4" matches "MP4". The file is not
// opened, and a name without extension counts as a photo.
bool TFenTaggerPhotos::EstVideo(const QString &fichier) {
    // The preferences' video types; the program's defaults before a main window set them.
    static const QStringList parDefaut{QStringLiteral("MTS"), QStringLiteral("MOV"),
                                       QStringLiteral("MP4")};
    const QString ext = QFileInfo(fichier).suffix();
    return !ext.isEmpty() && (ExtensionsVideos.isEmpty() ? parDefaut : ExtensionsVideos)
                                 .contains(ext, Qt::CaseInsensitive);
}

// Signals are blocked while the list is filled, as adding the first entry makes it current and
// would load it at once. The full path goes along as item data, but the other methods find a photo
// by its index in photos_, so the two must keep the same order.
void TFenTaggerPhotos::DefinirPhotos(const QStringList &photos) {
    photos_ = photos;
    // The first photo is shown when the window shows.
    const QSignalBlocker bloque(ListePhotos);
    ListePhotos->clear();
    for (const QString &p : photos)
        ListePhotos->addItem(PathInfo(p).fileName(), p);
}

// Loads into a local image first, so a failure leaves tag_, fichierTag_ and the thumbnail as they
// were, still matching each other. A success also forgets the last refused name, which may then be
// tried and reported again.
bool TFenTaggerPhotos::ChargerImageTag(const QString &fichier) {
    QImage tag;
    QString erreur;
    if (!ChargerTag(fichier, tag, &erreur)) {
        QMessageBox::warning(this, windowTitle(), erreur);
        return false;
    }
    tag_ = tag;
    fichierTag_ = fichier;
    fichierTagRefuse_.clear();
    ImageTag->setPixmap(QPixmap::fromImage(
        tag_.scaled(ImageTag->width(), 80, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    PlacerTag();
    return true;
}

// Makes sure that tag_ is the picture the field names. A name already loaded returns true without
// reading the file again; an empty name, a missing file or an unreadable one returns false after a
// message. Unlike the field's handler it does not look at fichierTagRefuse_, so a click on the
// start button states the reason again.
bool TFenTaggerPhotos::ChargerTagSaisi() {
    const QString nom = FichierImageTag->text().trimmed();
    if (!nom.isEmpty() && nom == fichierTag_ && !tag_.isNull())
        return true;
    if (nom.isEmpty()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Choisissez l'image à ajouter aux photos (bouton "
                                            "« ... » ou son chemin dans le champ)."));
        return false;
    }
    if (!PathInfo(nom).isFile()) {
        // Noted before the message opens: the box takes the focus from the field, and a second
        // editingFinished for the same name must find it already refused.
        fichierTagRefuse_ = nom;
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("L'image « %1 » n'existe pas.").arg(nom));
        return false;
    }
    if (!ChargerImageTag(nom)) {
        fichierTagRefuse_ = nom;
        return false;
    }
    return true;
}

// Takes a snapshot of the fields. The offsets are pixels of the full-size photo, not of the
// preview, and the scale is a percentage. The lot member is not filled here; Bt_LancerClick adds
// it for a run.
TOptions TFenTaggerPhotos::Options() const {
    TOptions o;
    o.avecImage = TaggerAvecImage->isChecked();
    o.tag = tag_;
    o.echelle = TrackEchelle->value();
    o.position = Position_Tag->currentIndex();
    o.dx = Decalage_TagX->value();
    o.dy = Decalage_TagY->value();
    o.transparence = _TransparenceTag->value();
    o.ajouterSuffixe = AjouterSuffixe->isChecked();
    o.suffixe = Suffixe->text();
    o.conserverExif = ConserverExif->isChecked();
    o.dansRepertoire = TaggeesDansRepertoire->isChecked();
    o.repertoire = NouveauRepTaggees->text();
    return o;
}

// Leaves the button alone during a run, when it serves to stop. Otherwise there must be photos and
// something to do: the overlay, or a ticked suffix that is not empty. With "_web" ticked and no
// overlay, the run writes plain renamed copies.
void TFenTaggerPhotos::EtatBoutonLancer() {
    if (Bt_Lancer->property("tag").toInt() == 2)
        return;
    Bt_Lancer->setEnabled(!photos_.isEmpty() &&
                          (TaggerAvecImage->isChecked() ||
                           (AjouterSuffixe->isChecked() && !Suffixe->text().isEmpty())));
}

void TFenTaggerPhotos::MiseAJourExemple() {
    // An empty list has the current index -1; raised to 0, it then fails the size test and the
    // example is hidden.
    const int i = std::max(0, ListePhotos->currentIndex());
    const bool visible = !Suffixe->text().isEmpty() && i < photos_.size();
    Lb_ExempleSuffixe->setVisible(visible);
    if (visible)
        Lb_ExempleSuffixe->setText(QStringLiteral("Exemple : ") +
                                   PathInfo(NomAvecSuffixe(Options(), photos_.at(i))).fileName());
}

// Shows the photo at this index and refreshes all that depends on it. An index outside the list is
// ignored, including the -1 a combo box sends when emptied. A photo that cannot be read gives the
// preview a null image, so it shows only its background.
void TFenTaggerPhotos::ChargerPhoto(int index) {
    if (index < 0 || index >= photos_.size())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    vistarel::outils::TPhotoChargee photo;
    // The callback answers with a reduction chosen from the photo's size, with a target of 600 x
    // 600, half of kTailleApercu. The preview also gets the upright full size, because the overlay
    // is placed in those pixels.
    const bool lu =
        vistarel::outils::ChargerPhotoRedressee(photos_.at(index), photo, nullptr, [](QSize t) {
            return vistarel::outils::DiviseurPour(t, QSize(kTailleApercu, kTailleApercu) / 2);
        });
    QApplication::restoreOverrideCursor();
    Image321->DefinirPhoto(lu ? photo.image : QImage(), photo.tailleRedressee);
    PlacerTag();
    MiseAJourExemple();
}

void TFenTaggerPhotos::PlacerTag() {
    Image321->DefinirOptions(Options());
}

void TFenTaggerPhotos::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The rest belongs to the first showing only; a window hidden and shown again keeps its
    // current photo and fields.
    if (montre_)
        return;
    montre_ = true;
    // The videos of the list are told apart from the start; the preview opens on a photo.
    const auto videos = std::count_if(photos_.cbegin(), photos_.cend(),
                                      [](const QString &f) { return EstVideo(f); });
    Label6->setText(QStringLiteral("%1 photos à tagger").arg(photos_.size() - videos) +
                    (videos > 0
                         ? QStringLiteral(", ") + Compte(videos, QStringLiteral("vidéo ignorée"),
                                                         QStringLiteral("vidéos ignorées"))
                         : QString()));
    const auto premiere = std::find_if(photos_.cbegin(), photos_.cend(),
                                       [](const QString &f) { return !EstVideo(f); });
    // The list A.MP4, B.JPG gives 1, and a list with nothing but videos falls back to 0.
    const int premierePhoto = premiere == photos_.cend() ? 0 : int(premiere - photos_.cbegin());
    if (premierePhoto > 0) {
        // Blocked because ChargerPhoto is called directly below. That call is needed in any case:
        // when the first photo is at index 0, the list is already there and would emit nothing.
        const QSignalBlocker bloque(ListePhotos);
        ListePhotos->setCurrentIndex(premierePhoto);
    }
    MiseAJourExemple();
    QString rep = NouveauRepTaggees->text();
    if (!rep.isEmpty() && !rep.endsWith(QLatin1Char('/')))
        NouveauRepTaggees->setText(rep + QLatin1Char('/'));
    // Tested first so that a saved picture since moved or deleted gives no message at opening. The
    // saved scale is kept here, unlike when the user picks another picture.
    if (PathInfo(FichierImageTag->text()).isFile())
        ChargerImageTag(FichierImageTag->text());
    ChargerPhoto(premierePhoto);
    // The bar receives the photo's index, not a count: with 20 photos it runs from 0 to 19, and is
    // full when the last one begins.
    Barre->setRange(0, std::max(0, int(photos_.size()) - 1));
    EtatBoutonLancer();
}

bool TFenTaggerPhotos::EnCours() const {
    return lot_->EnCours();
}

// Starts a run or, while one is going, asks it to stop. Every check that can refuse or ask a
// question comes before the first change of state, so a refusal leaves the window ready for
// another click.
void TFenTaggerPhotos::Bt_LancerClick() {
    if (Bt_Lancer->property("tag").toInt() == 2) {
        // This only makes the request. The button stays disabled until FinRun puts it back, so the
        // request is not repeated.
        lot_->Interrompre();
        Bt_Lancer->setText(QStringLiteral("Interruption en cours"));
        Bt_Lancer->setEnabled(false);
        return;
    }
    if (lot_->EnCours() || photos_.isEmpty())
        return;
    // The photos are never written without the overlay asked for.
    if (TaggerAvecImage->isChecked() && !ChargerTagSaisi())
        return;
    // Read after ChargerTagSaisi, which may just have replaced tag_. The run works on this copy;
    // fields changed meanwhile alter the preview, not the photos being written.
    TOptions options = Options();
    if (options.dansRepertoire) {
        if (options.repertoire.trimmed().isEmpty()) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("Veuillez choisir le répertoire de destination "
                                                "des photos taggées."));
            return;
        }
        if (!PathInfo(options.repertoire).isDir()) {
            TDialogueTache question(
                QStringLiteral("QuestionRepertoireTaggees"), QStringLiteral("Vistarel"),
                QStringLiteral("Répertoire de destination des photos taggées"),
                QStringLiteral("Le répertoire de destination des photos n'existe pas.\nVoulez-"
                               "vous le créer ?"),
                this);
            question.AjouterLiens({{QStringLiteral("Créer le répertoire"), QString()},
                                   {QStringLiteral("Annuler"), QString()}});
            // Only the first link, numbered 0, creates the directory; any other answer gives up
            // the run.
            if (question.Demander() != 0)
                return;
            if (!MakePath(options.repertoire)) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("Impossible de créer le répertoire « %1 ».")
                                         .arg(options.repertoire));
                return;
            }
        }
    }
    Bt_Lancer->setProperty("tag", 2);
    Bt_Lancer->setText(QStringLiteral("Interrompre l'opération"));
    Bt_Quitter->setEnabled(false);
    ListePhotos->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // Sized before the launch so that the task only fills existing elements and no vector moves in
    // memory while it runs. The elements are char and not bool because vector<bool> packs its
    // values into shared bytes, which cannot be written independently from several threads.
    resultats_.assign(size_t(photos_.size()), TResultat{});
    traites_.assign(size_t(photos_.size()), 0);
    const QStringList photos = photos_;
    // Sorted out before the launch, so the task reads a settled answer and never the extension
    // list, which lives outside this dialog.
    videos_.assign(size_t(photos.size()), 0);
    for (int i = 0; i < photos.size(); ++i)
        videos_[size_t(i)] = EstVideo(photos.at(i));
    // Shared by all the photos of the run: a write failure noted for one can stop those that
    // follow. Without it TaggerPhoto would make a new one per photo and remember nothing.
    options.lot = std::make_shared<vistarel::outils::TLotSorties>();
    lot_->Lancer(int(photos.size()), [this, options, photos](int i) {
        // A video is no photo to tag: passed over, counted on its own.
        if (!videos_[size_t(i)])
            resultats_[size_t(i)] = TaggerPhoto(options, photos.at(i));
        // Set last, once the result is in place; an element still at 0 tells FinRun that the run
        // stopped before this photo.
        traites_[size_t(i)] = 1;
    });
}

// Puts the controls back, sorts each result into one group, then builds the account. The results
// are matched to photos_ by index, so the list must still be the one the run was started with.
void TFenTaggerPhotos::FinRun(bool arret) {
    unsetCursor();
    Bt_Lancer->setProperty("tag", 1);
    Bt_Lancer->setText(QStringLiteral("Lancer l'opération"));
    Bt_Lancer->setEnabled(true);
    Bt_Quitter->setEnabled(true);
    ListePhotos->setEnabled(true);
    taggees_ = 0;
    echecs_.clear();
    QStringList renommees, horsPhoto, ecrites;
    int nonTraitees = 0, videos = 0;
    for (size_t i = 0; i < resultats_.size(); ++i) {
        const TResultat &r = resultats_[i];
        const QString nom = PathInfo(photos_.at(int(i))).fileName();
        // Videos are sorted out first: TaggerPhoto was not called for them, and their untouched
        // result would otherwise be taken for a failure.
        if (i < videos_.size() && videos_[i]) {
            ++videos;
            continue;
        }
        // Two ways of not being treated: the run was stopped before the photo, or TaggerPhoto gave
        // up at once because the lot had already stopped on an error.
        if (!traites_[i] || r.issue == TResultat::NonAtteint) {
            ++nonTraitees;
            continue;
        }
        if (r.issue == TResultat::HorsPhoto) {
            horsPhoto << r.message;
            continue;
        }
        if (r.issue == TResultat::Ecrit) {
            ++taggees_;
            ecrites << r.sortie;
            if (r.Renomme())
                renommees << QStringLiteral("%1 → %2").arg(nom, PathInfo(r.sortie).fileName());
        } else {
            echecs_ << QStringLiteral("%1 : %2").arg(nom, r.message);
        }
    }
    Label6->setText(QStringLiteral("%1 photos taggées").arg(taggees_));
    // Gets the paths really written, which differ from the expected ones when a name was taken.
    AnnoncerFichiersModifies(ecrites);
    // Works only because the property is back to 1 above; at 2 it would return at once and leave
    // the button enabled whatever the fields say.
    EtatBoutonLancer();
    // Every run ends with what it did.
    QStringList lignes;
    lignes << (arret ? QStringLiteral("Opération interrompue.")
                     : QStringLiteral("Opération terminée."));
    // The total leaves the videos out: 10 files with 2 videos, 6 photos written, 1 missed by the
    // overlay and 1 failure read as 6 out of 8.
    lignes << Compte(taggees_, QStringLiteral("photo taggée"), QStringLiteral("photos taggées")) +
                  QStringLiteral(" sur %1").arg(photos_.size() - videos);
    if (!horsPhoto.isEmpty())
        lignes << Compte(horsPhoto.size(),
                         QStringLiteral("photo non taggée (tag hors de la photo)"),
                         QStringLiteral("photos non taggées (tag hors de la photo)"));
    lignes << Compte(echecs_.size(), QStringLiteral("échec"), QStringLiteral("échecs"));
    if (videos > 0)
        lignes << Compte(videos, QStringLiteral("vidéo ignorée (seules les photos se taggent)"),
                         QStringLiteral("vidéos ignorées (seules les photos se taggent)"));
    if (nonTraitees > 0)
        lignes << Compte(nonTraitees, QStringLiteral("photo non traitée"),
                         QStringLiteral("photos non traitées"));
    // The state, then the counts in one sentence.
    const QString etat = lignes.takeFirst();
    bilan_ = etat + QLatin1Char('\n') + lignes.join(QStringLiteral(", ")) + QLatin1Char('.');
    QString details;
    if (!horsPhoto.isEmpty())
        details = horsPhoto.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (!echecs_.isEmpty())
        details += QStringLiteral("Ces photos n'ont pas été taggées :\n") +
                   echecs_.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (!renommees.isEmpty())
        details += QStringLiteral("Ces photos taggées ont reçu un autre nom, le leur étant déjà "
                                  "pris :\n") +
                   renommees.join(QLatin1Char('\n'));
    // Up to five names go straight into the message, more go to the separate details. Two failures
    // and three renamed photos make 5 and stay; one more moves the whole list.
    if (echecs_.size() + renommees.size() + horsPhoto.size() <= 5 && !details.isEmpty()) {
        bilan_ += QStringLiteral("\n\n") + details.trimmed();
        details.clear();
    }
    AfficherBilan(this, windowTitle(), bilan_, details.trimmed(),
                  !echecs_.isEmpty() || !horsPhoto.isEmpty());
    // Emitted last, so that a receiver finds the counts, the failures and the account of this run
    // complete.
    emit RunFinished();
}

// The title bar can still close the window during a run, although the quit button is disabled. The
// task writes into this dialog's vectors, so the close waits for the photo in progress to end.
void TFenTaggerPhotos::closeEvent(QCloseEvent *event) {
    if (lot_->EnCours()) {
        lot_->Interrompre();
        lot_->Attendre();
    }
    EnregistrerReglages();
    QDialog::closeEvent(event);
}

// Without storage the defaults set by Construire remain. The overlay's name is only put in its
// field here; showEvent loads the picture.
void TFenTaggerPhotos::RestaurerReglages() {
    if (!stockage_)
        return;
    auto s = stockage_->window(kSection);
    if (const auto p = s.storage().readPlacement(kSection))
        setGeometry(p->geometry);
    _TaggeesRemplacentSource->setChecked(
        s.readBool(QStringLiteral("_TaggeesRemplacentSource_Checked"), false));
    TaggeesDansRepertoire->setChecked(
        s.readBool(QStringLiteral("TaggeesDansRepertoire_Checked"), true));
    _TransparenceTag->setValue(s.readInt(QStringLiteral("_TransparenceTag_Value"), 10));
    ConserverExif->setChecked(s.readBool(QStringLiteral("ConserverExif_Checked"), false));
    Decalage_TagX->setValue(s.readInt(QStringLiteral("Decalage_TagX_Value"), 100));
    Decalage_TagY->setValue(s.readInt(QStringLiteral("Decalage_TagY_Value"), 100));
    FichierImageTag->setText(s.readString(QStringLiteral("FichierImageTag_Text")));
    NouveauRepTaggees->setText(s.readString(QStringLiteral("NouveauRepTaggees_Text")));
    // The combo box does not bring an index back into range by itself, so a stored 7 is read as 3.
    // The spin boxes and sliders limit their own values.
    Position_Tag->setCurrentIndex(
        std::clamp(s.readInt(QStringLiteral("Position_Tag_ItemIndex"), BasDroite), 0, 3));
    Suffixe->setText(s.readString(QStringLiteral("Suffixe_Text")));
    AjouterSuffixe->setChecked(s.readBool(QStringLiteral("AjouterSuffixe_Checked"), false));
    TaggerAvecImage->setChecked(s.readBool(QStringLiteral("TaggerAvecImage_Checked"), false));
    TrackEchelle->setValue(s.readInt(QStringLiteral("TrackEchelle_Position"), 100));
}

// The keys must stay the same as in RestaurerReglages, or a setting silently returns to its
// default.
void TFenTaggerPhotos::EnregistrerReglages() {
    if (!stockage_)
        return;
    auto s = stockage_->window(kSection);
    // normalGeometry gives the size outside the maximised state, so a window closed maximised does
    // not save the screen's size as its own.
    s.storage().writePlacement(kSection, {normalGeometry(), isMaximized()});
    s.writeBool(QStringLiteral("_TaggeesRemplacentSource_Checked"),
                _TaggeesRemplacentSource->isChecked());
    s.writeBool(QStringLiteral("TaggeesDansRepertoire_Checked"),
                TaggeesDansRepertoire->isChecked());
    s.writeInt(QStringLiteral("_TransparenceTag_Value"), _TransparenceTag->value());
    s.writeBool(QStringLiteral("ConserverExif_Checked"), ConserverExif->isChecked());
    s.writeInt(QStringLiteral("Decalage_TagX_Value"), Decalage_TagX->value());
    s.writeInt(QStringLiteral("Decalage_TagY_Value"), Decalage_TagY->value());
    s.writeString(QStringLiteral("FichierImageTag_Text"), FichierImageTag->text());
    s.writeString(QStringLiteral("NouveauRepTaggees_Text"), NouveauRepTaggees->text());
    s.writeInt(QStringLiteral("Position_Tag_ItemIndex"), Position_Tag->currentIndex());
    s.writeString(QStringLiteral("Suffixe_Text"), Suffixe->text());
    s.writeBool(QStringLiteral("AjouterSuffixe_Checked"), AjouterSuffixe->isChecked());
    s.writeBool(QStringLiteral("TaggerAvecImage_Checked"), TaggerAvecImage->isChecked());
    s.writeInt(QStringLiteral("TrackEchelle_Position"), TrackEchelle->value());
}
