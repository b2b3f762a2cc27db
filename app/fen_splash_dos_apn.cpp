/*
 * Builds the splash window entirely in code, with no image file. The constructor paints the card
 * into a pixmap, cuts the window to its shape, and lays the labels, the capture frame and the
 * indicator over it at fixed pixel positions. FormCreate then fills in the version, centres the
 * window and takes the desktop capture. The indicator runs on its own timer, so it turns only
 * while the event loop is processing events.
 */
#include "app/fen_splash_dos_apn.h"

#include "app/demarrage.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QtMath>

namespace {

constexpr int kLargeur = 796;
constexpr int kHauteur = 375;

// The background: a dark rounded card with a lens aperture motif.
QPixmap DessinerFond() {
    QPixmap fond(kLargeur, kHauteur);
    // A new pixmap's content is undefined; the corners must be transparent because the window's
    // mask is taken from this picture.
    fond.fill(Qt::transparent);
    QPainter p(&fond);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient degrade(0, 0, 0, kHauteur);
    degrade.setColorAt(0, QColor(0x1d, 0x2b, 0x3f));
    degrade.setColorAt(1, QColor(0x0d, 0x13, 0x1c));
    QPainterPath carte;
    carte.addRoundedRect(QRectF(0.5, 0.5, kLargeur - 1, kHauteur - 1), 18, 18);
    p.fillPath(carte, degrade);
    p.setPen(QPen(QColor(0x2f, 0x7f, 0xd1), 2));
    p.drawPath(carte);

    // Aperture blades round the centre of the right half.
    const QPointF centre(560, 150);
    QRadialGradient halo(centre, 120);
    // The halo fades to nothing at radius 120, the radius of the disc drawn, so no edge shows.
    halo.setColorAt(0, QColor(0x2f, 0x7f, 0xd1, 150));
    halo.setColorAt(1, QColor(0x2f, 0x7f, 0xd1, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(centre, 120, 120);
    for (int i = 0; i < 6; ++i) {
        const double angle = qDegreesToRadians(60.0 * i);
        // Each blade is a triangle with corners at radii 28, 95 and 60, each turned further round;
        // six of them, 60 degrees apart, form the swirl.
        QPainterPath lame;
        lame.moveTo(centre + QPointF(std::cos(angle), std::sin(angle)) * 28);
        lame.lineTo(centre + QPointF(std::cos(angle + 0.9), std::sin(angle + 0.9)) * 95);
        lame.lineTo(centre + QPointF(std::cos(angle + 1.4), std::sin(angle + 1.4)) * 60);
        lame.closeSubpath();
        // Opacity runs 60, 85, 110 and repeats, so opposite blades match.
        p.setBrush(QColor(0xc9, 0xd6, 0xe8, 60 + 25 * (i % 3)));
        p.drawPath(lame);
    }
    QFont titre(QStringLiteral("Roboto"), 40, QFont::Bold);
    p.setFont(titre);
    p.setPen(QColor(0xe6, 0xe9, 0xee));
    p.drawText(QRect(300, 230, 460, 60), Qt::AlignCenter, QStringLiteral("Vistarel"));
    return fond;
}

// The font size is in pixels because the label's rectangle is too. The parent owns the label.
QLabel *Etiquette(QWidget *parent, const QRect &place, int taillePixels) {
    auto *label = new QLabel(parent);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    QFont police(QStringLiteral("Roboto Bk"));
    police.setPixelSize(taillePixels);
    police.setBold(true);
    police.setItalic(true);
    label->setFont(police);
    label->setStyleSheet(QStringLiteral("color: yellow; background: transparent;"));
    return label;
}

} // namespace

TIndicateurActivite::TIndicateurActivite(QWidget *parent) : QWidget(parent) {
    setFixedSize(48, 48);
    setAttribute(Qt::WA_TranslucentBackground);
    // Twelve steps of 80 ms make a full turn in just under a second.
    startTimer(80);
}

void TIndicateurActivite::timerEvent(QTimerEvent *) {
    etape_ = (etape_ + 1) % 12;
    update();
}

void TIndicateurActivite::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const QColor ble(0xf5, 0xde, 0xb3); // wheat
    for (int i = 0; i < 12; ++i) {
        QColor couleur = ble;
        // The stroke at etape_ is the faintest (1/12) and the one just behind it is opaque
        // (12/12). Adding 12 keeps the remainder non-negative: i = 0 with etape_ = 11 gives 1,
        // hence 2/12.
        couleur.setAlphaF(float(((i - etape_ + 12) % 12) + 1) / 12.0f);
        p.setPen(QPen(couleur, 4, Qt::SolidLine, Qt::RoundCap));
        // With its round cap the stroke reaches radius 23, just inside the 48-pixel square.
        p.drawLine(QPointF(0, -12), QPointF(0, -21));
        p.rotate(30);
    }
}

TFen_SplashDosAPN::TFen_SplashDosAPN(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Fen_SplashDosAPN"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Created first, so that the later children are stacked above the background.
    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, kLargeur, kHauteur);
    const QPixmap fond = DessinerFond();
    Image1->setPixmap(fond);
    // The window takes the picture's shape: without a compositing window manager its
    // transparent corners would show black.
    setMask(fond.mask());
    Label1 = Etiquette(this, QRect(368, 315, 253, 21), 19);
    Label2 = Etiquette(this, QRect(378, 346, 233, 21), 15);
    Label2->setText(QStringLiteral("Chargement en cours..."));
    Image2 = new QLabel(this);
    Image2->setGeometry(40, 180, 220, 147);
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setStyleSheet(QStringLiteral("background: transparent;"));
    ActivityIndicator1 = new TIndicateurActivite(this);
    ActivityIndicator1->move(644, 315);
    // Comes last because it writes to Label1 and Image2, which must exist by then.
    FormCreate();
}

void TFen_SplashDosAPN::FormCreate() {
    Label1->setText(QStringLiteral("Vistarel ") + VersionExecutable());
    // The size must be set before centring, which uses rect(). On a 1920 x 1080 screen at the
    // origin, (959, 539) minus (397, 187) puts the corner at (562, 352).
    setFixedSize(kLargeur, kHauteur);
    if (QScreen *ecran = QGuiApplication::primaryScreen()) {
        const QRect zone = ecran->geometry();
        move(zone.center() - rect().center());
    }
    // The window is not shown yet, so it does not appear in its own capture.
    CaptureBureau();
}

void TFen_SplashDosAPN::CaptureBureau() {
    QScreen *ecran = QGuiApplication::primaryScreen();
    if (!ecran)
        return;
    // Some platforms (Wayland, offscreen) give no capture: the frame then stays empty.
    const QPixmap capture = ecran->grabWindow(0);
    if (capture.isNull())
        return;
    // The proportions are kept: a 1920 x 1080 desktop becomes about 220 x 124, centred in the
    // frame.
    Image2->setPixmap(
        capture.scaled(Image2->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
