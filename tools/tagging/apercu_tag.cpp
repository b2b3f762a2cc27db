/*
 * Paints a photo scaled to the view with the overlay on top. The setters store what they get and
 * ask for a repaint. paintEvent works out the overlay's rectangle with the same functions as the
 * stamping, then scales it to the screen.
 */
#include "tools/tagging/apercu_tag.h"

#include <QPainter>

TApercuTag::TApercuTag(QWidget *parent) : QWidget(parent) {
    setMinimumSize(320, 240);
}

void TApercuTag::DefinirPhoto(const QImage &photo, QSize tailleReelle) {
    photo_ = photo;
    taille_ = tailleReelle;
    update();
}

void TApercuTag::DefinirOptions(const vistarel::tag::TOptions &options) {
    options_ = options;
    update();
}

void TApercuTag::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (photo_.isNull() || taille_.isEmpty())
        return;
    const double e =
        std::min(double(width()) / taille_.width(), double(height()) / taille_.height());
    const QSizeF t(taille_.width() * e, taille_.height() * e);
    const QRectF zone(QPointF((width() - t.width()) / 2, (height() - t.height()) / 2), t);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(zone, photo_);
    if (!options_.avecImage || options_.tag.isNull())
        return;
    const QSize tailleTag = vistarel::tag::TailleTag(options_.tag.size(), options_.echelle);
    // Computed in full-size pixels even when photo_ is reduced. In a 600 x 400 view, a 6000 x 4000
    // photo gives e = 0.1, so an offset of 100 shows as 10.
    const QRect r = vistarel::tag::PlacementTag(taille_, tailleTag, options_.position, options_.dx,
                                                options_.dy);
    p.setClipRect(zone);
    p.setOpacity(vistarel::tag::AlphaMaitre(options_.transparence) / 255.0);
    p.drawImage(
        QRectF(zone.left() + r.left() * e, zone.top() + r.top() * e, r.width() * e, r.height() * e),
        options_.tag);
}
