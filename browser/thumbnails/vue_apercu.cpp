/*
 * Paints a picture fitted to the widget and keeps the reduced copy between paints. setImage drops
 * that copy; a resize shows in paintEvent as a difference between its size and the fitted
 * rectangle.
 */
#include "browser/thumbnails/vue_apercu.h"

#include <QPainter>

TVueApercu::TVueApercu(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Image"));
    // Qt no longer erases the background, so paintEvent has to fill the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVueApercu::setImage(const QImage &image) {
    image_ = image;
    reduite_ = QImage();
    update();
}

void TVueApercu::setCouleurFond(const QColor &couleur) {
    fond_ = couleur;
    update();
}

QRect TVueApercu::RectangleAjuste(const QSize &image, const QSize &zone) {
    if (image.isEmpty() || zone.isEmpty())
        return {};
    // A 4000x3000 picture in a 200x200 area becomes 200x150 at (0, 25); a picture smaller than the
    // area is enlarged.
    const QSize taille = image.scaled(zone, Qt::KeepAspectRatio);
    return QRect(QPoint((zone.width() - taille.width()) / 2, (zone.height() - taille.height()) / 2),
                 taille);
}

QImage TVueApercu::Reduire(const QImage &image, const QSize &zone) {
    const QRect cible = RectangleAjuste(image.size(), zone);
    if (cible.isEmpty())
        return {};
    return image.scaled(cible.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TVueApercu::paintEvent(QPaintEvent *) {
    QPainter peintre(this);
    peintre.fillRect(rect(), fond_);
    const QRect cible = RectangleAjuste(image_.size(), size());
    if (cible.isEmpty())
        return;
    if (reduite_.size() != cible.size())
        reduite_ = Reduire(image_, size());
    peintre.drawImage(cible.topLeft(), reduite_);
}
