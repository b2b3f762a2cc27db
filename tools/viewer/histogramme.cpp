/*
 * Counts a picture's red, green and blue levels and draws them as overlapping bars, with the count
 * under the mouse shown below. A picture arrives through setBitmap or setFichier, is counted into
 * FHistogram, and Tracer turns those counts into three transparent layers. Painting then only
 * stacks the visible layers on a black background, so changing the channel needs neither a recount
 * nor a new trace. The drawing zone keeps no data: it asks the frame for the composed image and
 * passes mouse positions back to it.
 */
#include "tools/viewer/histogramme.h"

#include "app/chargeurs_images.h"
#include "platform/base/atomic_file.h"
#include "platform/file_names.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

// Histo1: paints the field and reports the mouse to the frame.
class TZoneHistogramme : public QWidget {
public:
    // Mouse tracking makes moves arrive with no button held; without it the level readout would
    // follow only a drag.
    explicit TZoneHistogramme(THistogramme *cadre) : QWidget(cadre), cadre_(cadre) {
        setObjectName(QStringLiteral("Histo1"));
        setFixedSize(kLargeurHisto, kHauteurHisto);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawImage(0, 0, cadre_->ImageAffichee());
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        cadre_->MontrerInfos(int(event->position().x()));
    }
    void enterEvent(QEnterEvent *) override { cadre_->Lb_Infos->show(); }
    void leaveEvent(QEvent *) override { cadre_->Lb_Infos->hide(); }

private:
    THistogramme *cadre_;
};

namespace {

// The fill is required: a QImage built from a size starts with uninitialised pixels.
QImage Calque() {
    QImage calque(kLargeurHisto, kHauteurHisto, QImage::Format_ARGB32);
    calque.fill(Qt::transparent);
    return calque;
}

// Master alpha of the layers: red opaque, green and blue at 160 so that overlaps show.
constexpr double kOpaciteRouge = 1.0;
// Layers are stacked red, green, blue, so where all three overlap on black, red 255 falls to 95
// under green, then to about 35 under blue, with green near 60 and blue at 160.
constexpr double kOpaciteVertBleu = 160.0 / 255.0;

} // namespace

THistogramme::THistogramme(QWidget *parent)
    : QWidget(parent), FBitmapSource(kLargeurHisto, kHauteurHisto, QImage::Format_ARGB32),
      LeRouge(Calque()), LeVert(Calque()), LeBleu(Calque()) {
    setObjectName(QStringLiteral("Histogramme"));
    setFixedSize(275, 220);
    FBitmapSource.fill(QColor(0, 0, 0));

    ChoixCanal = new QComboBox(this);
    ChoixCanal->setObjectName(QStringLiteral("ChoixCanal"));
    ChoixCanal->addItems({QStringLiteral("Tous les canaux"), QStringLiteral("Canal Rouge"),
                          QStringLiteral("Canal Vert"), QStringLiteral("Canal Bleu")});
    ChoixCanal->setCurrentIndex(0);
    ChoixCanal->setGeometry(9, 6, kLargeurHisto, 24);

    Histo1 = new TZoneHistogramme(this);
    Histo1->move(9, 36);

    Lb_Infos = new QLabel(this);
    Lb_Infos->setObjectName(QStringLiteral("Lb_Infos"));
    Lb_Infos->setGeometry(9, 36 + kHauteurHisto + 6, 220, 20);
    Lb_Infos->hide();

    Bt_Alarme = new QToolButton(this);
    Bt_Alarme->setObjectName(QStringLiteral("Bt_Alarme"));
    Bt_Alarme->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    Bt_Alarme->setGeometry(9 + kLargeurHisto - 24, 36 + kHauteurHisto + 4, 24, 24);
    Bt_Alarme->hide();

    // Connected once Histo1 exists, because ChoisirCanal repaints it; filling the list above can
    // already change the index.
    connect(ChoixCanal, &QComboBox::currentIndexChanged, this,
            [this](int index) { ChoisirCanal(index); });
    // The true scale, peaks no longer clipped.
    connect(Bt_Alarme, &QToolButton::clicked, this, [this] { Tracer(false); });
}

// A null or empty picture is ignored and the previous histogram stays on screen.
void THistogramme::setBitmap(const QImage &bitmap) {
    if (bitmap.isNull() || bitmap.width() == 0 || bitmap.height() == 0)
        return;
    LaBitmap = bitmap; // shared until someone writes to it: no second copy of a large photo
    FHistogram = CompterHistogramme(LaBitmap);
    Tracer(true);
}

void THistogramme::setFichier(const QString &fichier) {
    if (fichier == FNomFichier)
        return;
    FNomFichier = fichier;
    QImage image;
    try {
        ChargerImageWIC(fichier, image);
    } catch (const std::exception &) {
        // Drops whatever a failed load may have left in the image, so that both kinds of failure
        // end in the null test below.
        image = QImage();
    }
    if (image.isNull()) {
        // Forgetting the name lets the same path be tried again; the earlier picture and its
        // counts are kept.
        FNomFichier.clear();
        return;
    }
    LaBitmap = image;
    FHistogram = CompterHistogramme(LaBitmap);
    Tracer(true);
}

void THistogramme::Clear() {
    EffacerHistogramme(FHistogram);
    Tracer(false);
}

bool THistogramme::ExporterCSV(const QString &fichier) const {
    if (fichier.isEmpty())
        return false;
    // Held in a local because the write below receives a pointer into these bytes, not a copy.
    const QByteArray texte = TexteCsvHistogramme(FHistogram);
    return vistarel::files::WriteFileAtomically(
        vistarel::platform::NativePath(fichier),
        {reinterpret_cast<const std::uint8_t *>(texte.constData()), std::size_t(texte.size())});
}

// Redraws all three layers whatever the chosen channel, since ChoisirCanal only shows or hides
// them.
void THistogramme::Tracer(bool alarmePermise) {
    const TTraceHistogramme trace = CalculerTrace(FHistogram, alarmePermise);
    Bt_Alarme->setVisible(trace.alarme);
    QImage *calques[3] = {&LeRouge, &LeVert, &LeBleu};
    const QRgb couleurs[3] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255)};
    for (int c = 0; c < 3; ++c) {
        QImage &calque = *calques[c];
        calque.fill(Qt::transparent);
        for (int x = 0; x < kLargeurHisto; ++x) {
            const int h = trace.hauteurs[std::size_t(c)][std::size_t(x)];
            // Bars grow up from the bottom edge: a height of 3 paints the last three rows, 0
            // paints none. The height must not exceed kHauteurHisto, or y would start negative.
            for (int y = kHauteurHisto - h; y < kHauteurHisto; ++y)
                reinterpret_cast<QRgb *>(calque.scanLine(y))[x] = couleurs[c];
        }
    }
    Histo1->update();
}

QImage THistogramme::ImageAffichee() const {
    // Works on a copy so that the black background stays free of bars for the next paint.
    QImage image = FBitmapSource.copy();
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (rougeVisible_) {
        p.setOpacity(kOpaciteRouge);
        p.drawImage(0, 0, LeRouge);
    }
    if (vertVisible_) {
        p.setOpacity(kOpaciteVertBleu);
        p.drawImage(0, 0, LeVert);
    }
    if (bleuVisible_) {
        p.setOpacity(kOpaciteVertBleu);
        p.drawImage(0, 0, LeBleu);
    }
    p.end();
    return image;
}

void THistogramme::ChoisirCanal(int index) {
    // Index 0 shows all the layers, 1 to 3 a single one: 2 leaves only green.
    rougeVisible_ = index == 0 || index == 1;
    vertVisible_ = index == 0 || index == 2;
    bleuVisible_ = index == 0 || index == 3;
    Histo1->update();
}

void THistogramme::MontrerInfos(int x) {
    // One column per level. The clamp matters during a drag, when the position can leave the zone:
    // -5 reads level 0.
    const std::size_t niveau = std::size_t(std::clamp(x, 0, kLargeurHisto - 1));
    std::uint64_t compte = 0;
    switch (ChoixCanal->currentIndex()) {
    case 1:
        compte = std::uint32_t(FHistogram.Red[niveau]);
        break;
    case 2:
        compte = std::uint32_t(FHistogram.Green[niveau]);
        break;
    case 3:
        compte = std::uint32_t(FHistogram.Blue[niveau]);
        break;
    default:
        // Added in 64 bits, as three 32-bit counts together can exceed 32 bits.
        compte = std::uint64_t(std::uint32_t(FHistogram.Red[niveau])) +
                 std::uint32_t(FHistogram.Green[niveau]) + std::uint32_t(FHistogram.Blue[niveau]);
        break;
    }
    Lb_Infos->setText(QStringLiteral("Niveaux: ") + QString::number(niveau) +
                      QStringLiteral(" Pixels: ") + QString::number(compte));
    Lb_Infos->show();
}
