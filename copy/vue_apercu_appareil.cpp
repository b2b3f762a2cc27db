/*
 * Afficher keeps the image and asks for a repaint; paintEvent then fills the pane and draws into
 * the rectangle ZoneImage works out from the current size.
 */
#include "copy/vue_apercu_appareil.h"

#include <QPainter>

TVueApercuAppareil::TVueApercuAppareil(QWidget *parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setMinimumSize(160, 120);
}

void TVueApercuAppareil::Afficher(const QImage &image) {
    image_ = image;
    update();
}

QRect TVueApercuAppareil::ZoneImage() const {
    if (image_.isNull())
        return {};
    QSize taille = image_.size();
    // An 800x400 image in a 400x300 pane is scaled to 400x200 and placed at (0, 50).
    if (taille.width() > width() || taille.height() > height())
        taille.scale(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - taille.width()) / 2, (height() - taille.height()) / 2), taille);
}

void TVueApercuAppareil::paintEvent(QPaintEvent *) {
    QPainter peintre(this);
    peintre.fillRect(rect(), QColor(128, 128, 128));
    if (!image_.isNull()) {
        peintre.setRenderHint(QPainter::SmoothPixmapTransform, false);
        peintre.drawImage(ZoneImage(), image_);
    }
}
