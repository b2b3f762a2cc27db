/*
 * Shows a picture fitted into the widget with a crop frame over it, and turns mouse drags into a
 * new frame. The frame is kept in pixels of the full-size picture, while painting and hit tests
 * work in screen pixels; both convert through the rectangle ZoneImage computes from the widget's
 * size. A press stores the grip, the frame and the point; moves build a candidate from those,
 * AjusterCadre settles it, and CadreModifie announces the result, until the release clears the
 * grip.
 */
#include "tools/crop/vue_recadrage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace vistarel::recadrage;

namespace {
constexpr double kPoignee = 4.0; // half the handle's side, in screen pixels
constexpr double kSaisie = 8.0;  // how near a handle or an edge a press must be
} // namespace

TVueRecadrage::TVueRecadrage(QWidget *parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is held, and the cursor could not show
    // beforehand which grip lies under it.
    setMouseTracking(true);
    setMinimumSize(320, 240);
    setCursor(Qt::CrossCursor);
}

void TVueRecadrage::DefinirImage(const QImage &image, QSize tailleReelle) {
    image_ = image;
    taille_ = tailleReelle;
    message_.clear();
    update();
}

void TVueRecadrage::Vider(const QString &message) {
    image_ = QImage();
    taille_ = QSize();
    message_ = message;
    update();
}

// Takes the frame as given, with no check of ratio or limits. The signal goes out even for an
// equal frame, so a slot of CadreModifie that calls this would loop.
void TVueRecadrage::DefinirCadre(const TCadre &cadre) {
    cadre_ = cadre;
    update();
    emit CadreModifie();
}

QRectF TVueRecadrage::ZoneImage() const {
    if (taille_.isEmpty())
        return {};
    // A margin keeps the handles on the picture's edges visible and within reach.
    const double marge = 2 * kPoignee + 2;
    // The smaller scale makes the whole picture fit. In an 820 x 420 view, a 4000 x 1000 picture
    // gives 800/4000 = 0.2 and 400/1000 = 0.4, so it is drawn 800 x 200 at (10, 110).
    const double echelle = std::min((width() - 2 * marge) / taille_.width(),
                                    (height() - 2 * marge) / taille_.height());
    const QSizeF t(taille_.width() * echelle, taille_.height() * echelle);
    return QRectF(QPointF((width() - t.width()) / 2, (height() - t.height()) / 2), t);
}

QRectF TVueRecadrage::VersEcran(const TCadre &c) const {
    const QRectF z = ZoneImage();
    const double e = z.width() / taille_.width();
    return QRectF(z.left() + c.L * e, z.top() + c.T * e, c.Largeur() * e, c.Hauteur() * e);
}

QPointF TVueRecadrage::VersImage(QPointF p) const {
    const QRectF z = ZoneImage();
    const double e = z.width() / taille_.width();
    return {(p.x() - z.left()) / e, (p.y() - z.top()) / e};
}

void TVueRecadrage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    if (image_.isNull()) {
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, message_);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(ZoneImage(), image_);
    const QRectF c = VersEcran(cadre_);
    // The part left out is dimmed, so the crop reads at a glance.
    QPainterPath dehors;
    dehors.addRect(ZoneImage());
    QPainterPath dedans;
    dedans.addRect(c);
    p.fillPath(dehors.subtracted(dedans), QColor(0, 0, 0, 110));
    p.setPen(QPen(Qt::white, 1, Qt::DashLine));
    p.drawRect(c);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 0));
    for (const QPointF &pt :
         {c.topLeft(), c.topRight(), c.bottomLeft(), c.bottomRight(),
          QPointF(c.center().x(), c.top()), QPointF(c.center().x(), c.bottom()),
          QPointF(c.left(), c.center().y()), QPointF(c.right(), c.center().y())})
        p.drawRect(QRectF(pt.x() - kPoignee, pt.y() - kPoignee, 2 * kPoignee, 2 * kPoignee));
}

// Corners are tested before edges and edges before the inside, since their zones overlap. With a
// frame from (100, 100) to (300, 200), (105, 104) takes the top-left corner, (105, 150) the left
// edge, (200, 150) the inside and (91, 150) nothing.
std::optional<TPrise> TVueRecadrage::PriseSous(QPointF e) const {
    if (image_.isNull())
        return std::nullopt;
    const QRectF c = VersEcran(cadre_);
    const bool gauche = std::abs(e.x() - c.left()) <= kSaisie;
    const bool droite = std::abs(e.x() - c.right()) <= kSaisie;
    const bool haut = std::abs(e.y() - c.top()) <= kSaisie;
    const bool bas = std::abs(e.y() - c.bottom()) <= kSaisie;
    // An edge counts only along its own length; without this, a press far above the frame but in
    // line with its left side would take that side.
    const bool dansX = e.x() >= c.left() - kSaisie && e.x() <= c.right() + kSaisie;
    const bool dansY = e.y() >= c.top() - kSaisie && e.y() <= c.bottom() + kSaisie;
    if (haut && gauche)
        return TPrise::HautGauche;
    if (haut && droite)
        return TPrise::HautDroite;
    if (bas && gauche)
        return TPrise::BasGauche;
    if (bas && droite)
        return TPrise::BasDroite;
    if (gauche && dansY)
        return TPrise::Gauche;
    if (droite && dansY)
        return TPrise::Droite;
    if (haut && dansX)
        return TPrise::Haut;
    if (bas && dansX)
        return TPrise::Bas;
    if (c.contains(e))
        return TPrise::Deplacement;
    return std::nullopt;
}

void TVueRecadrage::mousePressEvent(QMouseEvent *event) {
    prise_ = PriseSous(event->position());
    depart_ = cadre_;
    pointDepart_ = VersImage(event->position());
}

void TVueRecadrage::mouseMoveEvent(QMouseEvent *event) {
    if (!prise_) {
        const auto p = PriseSous(event->position());
        Qt::CursorShape forme = Qt::CrossCursor;
        if (p == TPrise::Deplacement)
            forme = Qt::SizeAllCursor;
        else if (p == TPrise::HautGauche || p == TPrise::BasDroite)
            forme = Qt::SizeFDiagCursor;
        else if (p == TPrise::HautDroite || p == TPrise::BasGauche)
            forme = Qt::SizeBDiagCursor;
        else if (p == TPrise::Gauche || p == TPrise::Droite)
            forme = Qt::SizeHorCursor;
        else if (p == TPrise::Haut || p == TPrise::Bas)
            forme = Qt::SizeVerCursor;
        setCursor(forme);
        return;
    }
    const QPointF ici = VersImage(event->position());
    const double dx = ici.x() - pointDepart_.x();
    const double dy = ici.y() - pointDepart_.y();
    // Built from the frame at the press, not from the last one, so a move that was dropped or
    // adjusted leaves no drift: the candidate depends only on the whole distance from the press.
    TCadre n = depart_;
    switch (*prise_) {
    case TPrise::Deplacement:
        n.L += dx, n.R += dx, n.T += dy, n.B += dy;
        break;
    case TPrise::Gauche:
        n.L += dx;
        break;
    case TPrise::Droite:
        n.R += dx;
        break;
    case TPrise::Haut:
        n.T += dy;
        break;
    case TPrise::Bas:
        n.B += dy;
        break;
    case TPrise::HautGauche:
        n.T += dy, n.L += dx;
        break;
    case TPrise::HautDroite:
        n.T += dy, n.R += dx;
        break;
    case TPrise::BasGauche:
        n.B += dy, n.L += dx;
        break;
    case TPrise::BasDroite:
        n.B += dy, n.R += dx;
        break;
    }
    // The rubber band's minimum size.
    if (n.R - n.L < 10 || n.B - n.T < 10)
        return;
    cadre_ = AjusterCadre(cadre_, n, *prise_, k_, taille_.width(), taille_.height());
    update();
    emit CadreModifie();
}

void TVueRecadrage::mouseReleaseEvent(QMouseEvent *) {
    prise_.reset();
}
