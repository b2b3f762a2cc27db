/*
 * Fills a two-page dialog with the Exif rows of one photo and lays it out by hand, without Qt
 * layouts. setFichierImage loads the file, chooses the rows of both pages, including fallback rows
 * for a file with no Exif or a rejected block, and sets one flag per page; those flags and the
 * page shown decide whether the copy button is enabled. Disposer places the widgets on each resize
 * and show, then AjusterColonnes fits the columns. Settings are restored late in the constructor,
 * once the widgets exist, and saved in done.
 */
#include "tools/exif_window/fen_exifs.h"

#include "app/placement_fenetre.h"
#include "app/utilitaires.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/light/img_data.h"
#include "platform/file_names.h"
#include "platform/form_storage.h"
#include "tools/exif_window/format_delphi.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

using vistarel::platform::NativePath;
using vistarel::platform::PathBytes;

using namespace vistarel::tools;

namespace {

constexpr int kMarge = 8;
constexpr int kLargeurPanneau = 200;
constexpr int kTailleVignette = 190;
constexpr int kHauteurBouton = 25;
constexpr int kLargeurCopier = 170;
constexpr int kLargeurFermer = 75;
constexpr int kColonneDonnees = 200; // width and minimum of "Données"
constexpr int kColonneValeurs = 300; // width and minimum of "Valeurs"

// Names the storage section as well as the dialog object; changing it or the keys below leaves
// settings already saved unread.
const QString kSection = QStringLiteral("Fen_Exifs");
const QString kCleColonnes = QStringLiteral("Lv_Standard_Columns");
const QString kCleBouton = QStringLiteral("Bt_CopierClipBoard_Left");

QTreeWidget *NouvelleListe(const QString &nom, QWidget *parent) {
    auto *liste = new QTreeWidget(parent);
    liste->setObjectName(nom);
    liste->setColumnCount(2);
    liste->setHeaderLabels({QStringLiteral("Données"), QStringLiteral("Valeurs")});
    liste->setRootIsDecorated(false);
    liste->setUniformRowHeights(true);
    liste->setSelectionMode(QAbstractItemView::SingleSelection);
    liste->header()->setStretchLastSection(false);
    liste->header()->setMinimumSectionSize(kColonneDonnees);
    liste->setColumnWidth(0, kColonneDonnees);
    liste->setColumnWidth(1, kColonneValeurs);
    return liste;
}

// The thumbnail as a picture, when its bytes are a JPEG of a sensible size.
QImage ImageVignette(const orvex::TExifData &exif) {
    if (!exif.HasThumbnail())
        return {};
    const auto taille = exif.Thumbnail().JPEGSize();
    // The product is taken in 64 bits because it can pass the int range: 65535 x 65535 is
    // 4294836225. The check comes before decoding, so an oversized picture never gets its pixels
    // allocated here.
    if (!taille || taille->first <= 0 || taille->second <= 0 ||
        int64_t(taille->first) * taille->second > orvex::kMaxThumbnailPixels)
        return {};
    const auto &octets = exif.Thumbnail().Bytes();
    // fromRawData does not copy, so the bytes must outlive the call, which `octets` ensures; the
    // QImage returned holds its own decoded pixels. Bytes that do not decode give a null image,
    // which setFichierImage treats as no thumbnail.
    return QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char *>(octets.data()),
                                                    qsizetype(octets.size())),
                            "JPG");
}

// Whether the light reader, which the thumbnails and the viewer use, sees an Exif block in
// the file: the viewer offers this window on its word.
bool ExifAccepteAilleurs(const QString &chemin) {
    // Goes through the file again on its own, so setFichierImage asks only when the main reader
    // found nothing.
    lightexif::TimgData lecteur(255);
    lecteur.ProcessFile(PathBytes(chemin).toStdString());
    return lecteur.HasEXIF();
}

} // namespace

TFen_Exifs::TFen_Exifs(QWidget *parent, vistarel::platform::FormStorage *stockage,
                       const QString &repertoireAppli)
    : QDialog(parent), ExifData(std::make_unique<orvex::TExifData>()), stockage_(stockage) {
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Données Exif de la photo"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Lv_Standard = NouvelleListe(QStringLiteral("Lv_Standard"), PageControl1);
    Lv_Proprietaire = NouvelleListe(QStringLiteral("Lv_Proprietaire"), PageControl1);
    // The tab order matters: TexteACopier and MajBoutonCopier take index 1 for the maker-note
    // page.
    PageControl1->addTab(Lv_Standard, QStringLiteral("Exif standard"));
    PageControl1->addTab(Lv_Proprietaire, QStringLiteral("Exif propriétaire"));

    Label1 = new QLabel(QStringLiteral("Thumbnail : "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    ImageTh = new QLabel(this);
    ImageTh->setObjectName(QStringLiteral("ImageTh"));
    ImageTh->setAlignment(Qt::AlignCenter);
    ImageTh->setFixedSize(kTailleVignette, kTailleVignette);

    Bt_CopierClipBoard = new QPushButton(QStringLiteral("Copier dans PressePapier"), this);
    Bt_CopierClipBoard->setObjectName(QStringLiteral("Bt_CopierClipBoard"));
    Bt_Fermer = new QPushButton(QStringLiteral("Fermer"), this);
    Bt_Fermer->setObjectName(QStringLiteral("Bt_Fermer"));

    connect(PageControl1, &QTabWidget::currentChanged, this, &TFen_Exifs::PageControl1Change);
    connect(Bt_CopierClipBoard, &QPushButton::clicked, this, &TFen_Exifs::Bt_CopierClipBoardClick);
    connect(Bt_Fermer, &QPushButton::clicked, this, &QDialog::accept);
    for (QTreeWidget *liste : {Lv_Standard, Lv_Proprietaire})
        connect(liste->header(), &QHeaderView::sectionResized, this, [this](int index) {
            // Only the first column is followed: AjusterColonnes resizes the second one itself,
            // and reacting to that would call it again from within.
            if (index == 0)
                AjusterColonnes();
        });

    try {
        const QString dossier = !repertoireAppli.isEmpty()   ? repertoireAppli
                                : !RepertoireAppli.isEmpty() ? RepertoireAppli
                                                             : DeterminerRepertoireAppli();
        FMakerNoteValueMap = ChargerMakerNotesIni(dossier);
    } catch (const std::exception &) {
        // Without descriptions the maker-note tags keep their default captions.
    }

    setMinimumSize(650, 310);
    resize(685, 280);
    Bt_CopierClipBoard->setEnabled(false);
    PageControl1->setCurrentIndex(0);
    // Comes after the widgets and connections exist, since restoring touches the list and the
    // button, and before Disposer, so that the second column is fitted to the restored first one.
    if (stockage_)
        RestaurerReglages(*stockage_);
    Disposer();
}

TFen_Exifs::~TFen_Exifs() = default;

// Loading and choosing the rows are separate steps. A failed load leaves `charge` false, and
// aExif_ then tells a rejected block, whose rows are already set, from an unreadable file, which
// gets the no-Exif rows. The maker note has its own try, so a failure there leaves the standard
// page intact.
void TFen_Exifs::setFichierImage(const QString &chemin) {
    FFichierImage = chemin;
    aExif_ = aMakerNote_ = false;
    QImage vignette;
    bool charge = false;
    try {
        ExifData->SetEnsureEnumsInRange(false); // unexpected codes stay visible
        const QString sep = SeparateurDecimal();
        // The separator is passed on as a single char: a one-character ASCII one such as ',' is
        // kept, while a longer one or one like U+066B becomes '.'.
        ExifData->SetDecimalSeparator(
            sep.size() == 1 && sep[0].unicode() < 128 ? char(sep[0].unicode()) : '.');
        ExifData->LoadFromGraphic(NativePath(chemin));
        charge = true;
    } catch (const orvex::EStreamError &) {
        ExifData->Clear(); // not readable at all
    } catch (...) {
        // The file has a metadata block this reader rejects as a whole: say so.
        ExifData->Clear();
        lignesStandard_ = LignesBlocRejete();
        aExif_ = true;
    }
    if (charge) {
        try {
            // Load errors count as Exif even when no tag came through, so a damaged block is not
            // reported as a photo without Exif.
            const bool exif = (ExifData->MetadataInSource() & orvex::mkExif) ||
                              !ExifData->Empty() || ExifData->ExifLoadErrors() != 0;
            if (ExifData->ExifBlockUnreadable()) {
                // An Exif segment that is not an Exif block: nothing of it could be read.
                lignesStandard_ = LignesBlocRejete();
                aExif_ = true;
            } else if (exif) {
                // Decoded first, because the rows are told whether a thumbnail can really be
                // shown, not just whether the file has one.
                vignette = ImageVignette(*ExifData);
                lignesStandard_ = vistarel::tools::LignesStandard(*ExifData, !vignette.isNull());
                aExif_ = true;
            } else if (ExifAccepteAilleurs(chemin)) {
                // The light reader found a block this object could not read: say so.
                lignesStandard_ = LignesBlocRejete();
                aExif_ = true;
            } else {
                lignesStandard_ = LignesSansExif();
            }
        } catch (...) {
            lignesStandard_ = LignesBlocRejete();
            aExif_ = true;
        }
    } else if (!aExif_) {
        lignesStandard_ = LignesSansExif();
    }
    try {
        lignesProprietaire_ = vistarel::tools::LignesProprietaire(*ExifData, FMakerNoteValueMap);
        aMakerNote_ = ExifData->HasMakerNote();
    } catch (...) {
        lignesProprietaire_ = {{QStringLiteral("Format inconnu"), {}, false}};
        aMakerNote_ = true;
    }

    Remplir(Lv_Standard, lignesStandard_);
    Remplir(Lv_Proprietaire, lignesProprietaire_);
    if (!vignette.isNull()) {
        // Only shrinks: 160 x 120 is shown as it is, 320 x 240 becomes 190 pixels wide and about
        // 142 high.
        if (vignette.width() > kTailleVignette || vignette.height() > kTailleVignette)
            vignette = vignette.scaled(kTailleVignette, kTailleVignette, Qt::KeepAspectRatio,
                                       Qt::FastTransformation);
        ImageTh->setPixmap(QPixmap::fromImage(vignette));
        Label1->setText(QStringLiteral("Thumbnail :"));
    } else {
        ImageTh->clear();
        Label1->setText(QStringLiteral("Pas de Thumbnail dans les Exif."));
    }
    MajBoutonCopier();
}

QString TFen_Exifs::TexteACopier() const {
    return TexteCopie(PageControl1->currentIndex() == 1 ? lignesProprietaire_ : lignesStandard_);
}

// clear() deletes the old items and addTopLevelItems hands the new ones to the list, so nothing
// here has to free them.
void TFen_Exifs::Remplir(QTreeWidget *liste, const LignesExif &lignes) {
    liste->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(lignes.size());
    for (const LigneExif &ligne : lignes) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, ligne.legende);
        if (ligne.aValeur)
            item->setText(1, ligne.valeur);
        items << item;
    }
    liste->addTopLevelItems(items);
}

void TFen_Exifs::PageControl1Change(int) {
    MajBoutonCopier();
}

// A rejected block keeps copying enabled, whereas the no-Exif rows leave it disabled because
// aExif_ stays false.
void TFen_Exifs::MajBoutonCopier() {
    Bt_CopierClipBoard->setEnabled(PageControl1->currentIndex() == 1 ? aMakerNote_ : aExif_);
}

void TFen_Exifs::Bt_CopierClipBoardClick() {
    if (QClipboard *pressePapier = QGuiApplication::clipboard())
        pressePapier->setText(TexteACopier());
}

void TFen_Exifs::AjusterColonnes() {
    for (QTreeWidget *liste : {Lv_Standard, Lv_Proprietaire}) {
        const int donnees = std::max(kColonneDonnees, liste->columnWidth(0));
        // The second column takes what the first leaves: in a 600-pixel viewport with 250 used, it
        // gets 350. In one of 450 only 200 would be left, so it keeps its minimum of 300 and the
        // list scrolls sideways.
        const int valeurs = std::max(kColonneValeurs, liste->viewport()->width() - donnees);
        if (liste->columnWidth(1) != valeurs)
            liste->setColumnWidth(1, valeurs);
    }
}

void TFen_Exifs::Disposer() {
    const int largeur = width(), hauteur = height();
    const int hauteurBoutons = std::max(kHauteurBouton, Bt_CopierClipBoard->sizeHint().height());
    const int basBoutons = hauteur - kMarge - hauteurBoutons;
    // At a width of 685 the pages get 685 - 24 - 200 = 461 pixels; the panel starts at 477 and
    // ends at 677, one margin from the right. The floor of 100 keeps the width positive in a very
    // narrow window.
    const int largeurPages = std::max(100, largeur - 3 * kMarge - kLargeurPanneau);
    PageControl1->setGeometry(kMarge, kMarge, largeurPages, basBoutons - 2 * kMarge);
    const int xPanneau = kMarge + largeurPages + kMarge;
    Label1->setGeometry(xPanneau, kMarge, kLargeurPanneau, 40);
    ImageTh->move(xPanneau + (kLargeurPanneau - kTailleVignette) / 2, kMarge + 44);
    // The copy button stays right-aligned under the pages; both buttons are at least as wide
    // as their captions in the style in use.
    const int largeurCopier = std::max(kLargeurCopier, Bt_CopierClipBoard->sizeHint().width());
    const int largeurFermer = std::max(kLargeurFermer, Bt_Fermer->sizeHint().width());
    Bt_CopierClipBoard->setGeometry(kMarge + largeurPages - largeurCopier, basBoutons,
                                    largeurCopier, hauteurBoutons);
    Bt_Fermer->setGeometry(largeur - kMarge - largeurFermer, basBoutons, largeurFermer,
                           hauteurBoutons);
    AjusterColonnes();
}

void TFen_Exifs::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    Disposer();
}

void TFen_Exifs::showEvent(QShowEvent *event) {
    AjusterDansEcran(this);
    QDialog::showEvent(event);
    Disposer(); // the lists know their width only now
}

// accept() and reject() both end here, so the settings are saved whether the dialog is closed by
// its button or by Escape.
void TFen_Exifs::done(int result) {
    if (stockage_)
        EnregistrerReglages(*stockage_);
    QDialog::done(result);
}

void TFen_Exifs::RestaurerReglages(const vistarel::platform::FormStorage &stockage) {
    const QStringList largeurs = stockage.readStringList(kSection, kCleColonnes);
    // Copes with an empty or short list and skips an entry that is not a number. The others are
    // clamped: for the first column, "120" becomes 200 and "9000" becomes 4000.
    for (int i = 0; i < std::min<qsizetype>(2, largeurs.size()); ++i) {
        bool ok = false;
        const int largeur = largeurs[i].toInt(&ok);
        if (ok)
            Lv_Standard->setColumnWidth(
                i, std::clamp(largeur, i == 0 ? kColonneDonnees : kColonneValeurs, 4000));
    }
    Bt_CopierClipBoard->move(stockage.readInt(kSection, kCleBouton, Bt_CopierClipBoard->x()),
                             Bt_CopierClipBoard->y());
}

// Only the standard page's widths are stored; the first column of the maker-note list starts from
// its default in each new window.
void TFen_Exifs::EnregistrerReglages(vistarel::platform::FormStorage &stockage) const {
    stockage.writeStringList(kSection, kCleColonnes,
                             {QString::number(Lv_Standard->columnWidth(0)),
                              QString::number(Lv_Standard->columnWidth(1))});
    stockage.writeInt(kSection, kCleBouton, Bt_CopierClipBoard->x());
}
