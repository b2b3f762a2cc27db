#include "app/placement_fenetre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QRect PlacementDansZone(const QRect &zone, QPoint coin, QSize taille, QSize minimum,
                        QMargins cadre) {
    const QSize place = zone.size().shrunkBy(cadre);
    const QSize finale = taille.boundedTo(place).expandedTo(minimum);
    // The frame's corner, kept inside; a window larger than the zone starts at its corner.
    const int largeurCadre = finale.width() + cadre.left() + cadre.right();
    const int hauteurCadre = finale.height() + cadre.top() + cadre.bottom();
    const int x = std::clamp(coin.x() - cadre.left(), zone.left(),
                             std::max(zone.left(), zone.left() + zone.width() - largeurCadre));
    const int y = std::clamp(coin.y() - cadre.top(), zone.top(),
                             std::max(zone.top(), zone.top() + zone.height() - hauteurCadre));
    return {QPoint(x + cadre.left(), y + cadre.top()), finale};
}

void AjusterDansEcran(QWidget *fenetre) {
    if (!fenetre || fenetre->isMaximized() || fenetre->isFullScreen())
        return;
    QScreen *ecran = fenetre->screen();
    if (!ecran)
        ecran = QGuiApplication::primaryScreen();
    if (!ecran)
        return;
    const QRect g = fenetre->geometry();
    const QRect f = fenetre->frameGeometry();
    // No frame is known before a window manager has framed the window (or without one).
    const QMargins cadre(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                         f.bottom() - g.bottom());
    const QRect place = PlacementDansZone(ecran->availableGeometry(), g.topLeft(), g.size(),
                                          fenetre->minimumSize(), cadre);
    if (place.size() != g.size())
        fenetre->resize(place.size());
    if (place.topLeft() != g.topLeft())
        fenetre->move(place.topLeft() - QPoint(cadre.left(), cadre.top()));
}
