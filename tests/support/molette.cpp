/*
 * Queues a wheel event with Qt's window system interface and drains the queue before returning, so
 * a test can check the effect right after the call.
 */
#include "tests/support/molette.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace vistarel::test {

void TournerMolette(QWidget *cible, int delta, QPoint position) {
    if (position == QPoint(-1, -1))
        position = cible->rect().center();
    // The event goes to the top-level window, whose windowHandle() is null until its native window
    // is created.
    QWidget *fenetre = cible->window();
    QWindowSystemInterface::handleWheelEvent(
        fenetre->windowHandle(), cible->mapTo(fenetre, position), cible->mapToGlobal(position),
        QPoint(), QPoint(0, delta));
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::processEvents();
}

} // namespace vistarel::test
