/*
 * Paints a bitmap at a chosen scale in two stages: paintEvent first draws a nearest-pixel preview
 * from bitmap_, then a single-shot timer runs AffinerMaintenant, which stores a resampled picture
 * in affinee_ and asks for a repaint. A new bitmap or scale starts the timer directly; scrolling
 * and resizing reach it through paintEvent, when the refined zone no longer covers the view.
 * TailleContenu and Origine fix the coordinates of the scaled picture, shared by the scroll bars,
 * the refined zone and the painting.
 */
#include "tools/viewer/vue_image.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {
// Above this many pixels the refined picture covers only the part in view.
constexpr qint64 PixelsMaxAffinageEntier = qint64(8) << 20;
} // namespace

TVueImage::TVueImage(vistarel::bitmap32::Noyau noyau, QWidget *parent)
    : QAbstractScrollArea(parent), noyau_(noyau) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent fills the exposed area with fond_ itself.
    viewport()->setAutoFillBackground(false);
    minuterieAffinage_.setSingleShot(true);
    connect(&minuterieAffinage_, &QTimer::timeout, this, &TVueImage::AffinerMaintenant);
}

void TVueImage::setBitmap(const QImage &bitmap) {
    bitmap_ =
        bitmap.isNull() ? QImage() : bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The old refined picture must go: AffinageFait compares only scales, so a new bitmap at the
    // same scale would otherwise be shown as the previous one.
    affinee_ = QImage();
    echelleAffinee_ = 0.0;
    MettreAJourBarres();
    if (!bitmap_.isNull())
        PlanifierAffinage(0);
    viewport()->update();
}

void TVueImage::setEchelle(double echelle, int delaiAffinageMs) {
    // Written as a negation so that NaN is rejected along with zero and negative scales.
    if (!(echelle > 0))
        return;
    // The size and centre are read before echelle_ changes, because TailleContenu depends on it
    // and new bar ranges can clamp the scroll values.
    const QSize avant = TailleContenu();
    const QPointF centre(horizontalScrollBar()->value() + viewport()->width() / 2.0,
                         verticalScrollBar()->value() + viewport()->height() / 2.0);
    echelle_ = echelle;
    MettreAJourBarres();
    const QSize apres = TailleContenu();
    if (avant.width() > 0 && avant.height() > 0) {
        // The centre keeps its relative place in the content. In a 400-wide view scrolled to 300,
        // the centre is 500; when the content grows from 1000 to 2000 it becomes 1000, so the bar
        // goes to 800. The ranges must already be updated, or setValue would clamp to the old
        // ones.
        horizontalScrollBar()->setValue(int(
            std::lround(centre.x() * apres.width() / avant.width() - viewport()->width() / 2.0)));
        verticalScrollBar()->setValue(int(std::lround(centre.y() * apres.height() / avant.height() -
                                                      viewport()->height() / 2.0)));
    }
    if (!bitmap_.isNull() && echelleAffinee_ != echelle_)
        PlanifierAffinage(delaiAffinageMs);
    viewport()->update();
}

void TVueImage::setCouleurFond(const QColor &couleur) {
    fond_ = couleur;
    viewport()->update();
}

void TVueImage::setMessage(const QString &message) {
    message_ = message;
    viewport()->update();
}

void TVueImage::PeindreMessage(QPainter &p) {
    if (message_.isEmpty())
        return;
    QFont police = font();
    police.setBold(true);
    police.setPointSizeF(police.pointSizeF() * 1.3);
    p.setFont(police);
    const QRect zone = viewport()->rect();
    if (bitmap_.isNull()) {
        p.setPen(QColor(0xf2, 0xf2, 0xf2));
        p.drawText(zone.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, message_);
        return;
    }
    // The font has to be set before this measurement, since it decides the wrapping. Only the
    // height is used: the band spans the full width of the view.
    const QRect bande =
        p.boundingRect(zone.adjusted(10, 0, -10, 0), Qt::AlignHCenter | Qt::TextWordWrap, message_)
            .adjusted(-12, -6, 12, 6);
    const QRect place(zone.left(), zone.top(), zone.width(), bande.height());
    p.fillRect(place, QColor(0x70, 0x10, 0x10, 220));
    p.setPen(Qt::white);
    p.drawText(place, Qt::AlignCenter | Qt::TextWordWrap, message_);
}

void TVueImage::Defiler(int dx, int dy) {
    // The bar clamps the value to its range, so panning stops at the picture's edges.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

QSize TVueImage::TailleContenu() const {
    if (bitmap_.isNull())
        return {};
    // At least 1 pixel per axis: 3 pixels at scale 0.1 round to 0, and the painting and refining
    // code divides by this size.
    return QSize(std::max(1, int(std::lround(bitmap_.width() * echelle_))),
                 std::max(1, int(std::lround(bitmap_.height() * echelle_))));
}

QPoint TVueImage::Origine() const {
    const QSize c = TailleContenu();
    const QSize v = viewport()->size();
    // Each axis is decided separately: 300 pixels of content in a 400-wide view start at 50, while
    // wider content scrolled to 120 starts at -120.
    const int x =
        c.width() < v.width() ? (v.width() - c.width()) / 2 : -horizontalScrollBar()->value();
    const int y =
        c.height() < v.height() ? (v.height() - c.height()) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

void TVueImage::MettreAJourBarres() {
    const QSize c = TailleContenu();
    const QSize v = viewport()->size();
    // The range is the part that does not fit: 1000 pixels in a 400-wide view give 0..600. A zero
    // range hides the bar under the as-needed policy.
    horizontalScrollBar()->setRange(0, std::max(0, c.width() - v.width()));
    verticalScrollBar()->setRange(0, std::max(0, c.height() - v.height()));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setPageStep(v.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void TVueImage::PlanifierAffinage(int delaiMs) {
    // Starting a running timer restarts it, so a burst of scale changes leads to one refinement
    // after the last of them.
    minuterieAffinage_.start(std::max(0, delaiMs));
}

void TVueImage::AffinerMaintenant() {
    // A direct call also cancels the pending run, which would repeat the same work.
    minuterieAffinage_.stop();
    if (bitmap_.isNull())
        return;
    const QSize c = TailleContenu();
    QRect zone(QPoint(0, 0), c);
    // The limit is 8,388,608 pixels: a 6000 x 4000 bitmap is refined whole at scale 0.5 (6
    // million) but only in part at 1.0 (24 million). The product is 64-bit because large scales
    // exceed an int.
    if (qint64(c.width()) * c.height() > PixelsMaxAffinageEntier) {
        // Only what the view shows, in the scaled picture's coordinates.
        const QPoint o = Origine();
        zone = QRect(-o, viewport()->size()).intersected(zone);
        if (zone.isEmpty())
            return;
    }
    // At equal size the pixels are copied unchanged, without resampling.
    if (c == bitmap_.size()) {
        affinee_ = bitmap_.copy(zone);
    } else {
        // The ratios come from the rounded size, not from 1 / echelle_, so the full zone maps onto
        // exactly the full bitmap.
        const double sx = double(bitmap_.width()) / c.width();
        const double sy = double(bitmap_.height()) / c.height();
        affinee_ = vistarel::bitmap32::ReechantillonnerZone(
            bitmap_, QRectF(zone.x() * sx, zone.y() * sy, zone.width() * sx, zone.height() * sy),
            zone.size(), noyau_);
    }
    // The zone and scale are recorded before the signal, so a slot connected to affinageTermine
    // already sees AffinageFait true.
    zoneAffinee_ = zone;
    echelleAffinee_ = echelle_;
    viewport()->update();
    emit affinageTermine();
}

void TVueImage::paintEvent(QPaintEvent *event) {
    QPainter p(viewport());
    p.fillRect(event->rect(), fond_);
    if (bitmap_.isNull()) {
        PeindreMessage(p);
        return;
    }
    const QPoint o = Origine();
    const QRect cible(o, TailleContenu());
    // The refined picture serves only if it covers all the content in view, not just the exposed
    // rectangle. The view is first cut to the content, since a centred picture leaves margins no
    // zone could contain.
    if (AffinageFait() &&
        zoneAffinee_.contains(
            QRect(-o, viewport()->size()).intersected(QRect(QPoint(0, 0), TailleContenu())))) {
        p.drawImage(zoneAffinee_.topLeft() + o, affinee_);
        PeindreMessage(p);
        return;
    }
    // The preview: nearest pixels, only the part in view.
    const QRect visible = cible.intersected(event->rect());
    if (visible.isEmpty()) {
        PeindreMessage(p);
        return;
    }
    const double sx = double(bitmap_.width()) / cible.width();
    const double sy = double(bitmap_.height()) / cible.height();
    // Converts the exposed part back to bitmap pixels: with the origin at -100 and sx at 2,
    // viewport column 0 reads from bitmap column 200.
    const QRectF source((visible.x() - o.x()) * sx, (visible.y() - o.y()) * sy,
                        visible.width() * sx, visible.height() * sy);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(visible), bitmap_, source);
    PeindreMessage(p);
    // A panned or resized view needs a refined picture of the part now shown.
    if (AffinageFait())
        PlanifierAffinage(150);
}

void TVueImage::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The content size is unchanged, but the bar ranges and page steps depend on the viewport
    // size.
    MettreAJourBarres();
}

void TVueImage::scrollContentsBy(int, int) {
    // Repaints everything instead of shifting pixels, because the message stays fixed in the view
    // and paintEvent must check whether the refined zone still covers it.
    viewport()->update();
}

void TVueImage::wheelEvent(QWheelEvent *event) {
    // The wheel zooms: the window above handles it.
    event->ignore();
}
