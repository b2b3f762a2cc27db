// A turn of the mouse wheel as the window system delivers it: to the window under the pointer,
// then to the widget under it and, while nobody takes it, to the widgets round it.
#pragma once

#include <QPoint>

class QWidget;

namespace vistarel::test {

// Turns the wheel by `delta` (120 a notch; negative towards the user, which scrolls down) with
// the pointer at `position` in `cible` (its centre by default), and lets the turn be handled.
void TournerMolette(QWidget *cible, int delta, QPoint position = QPoint(-1, -1));

} // namespace vistarel::test
