// The mouse wheel over a number box, a list or a slider changes its value only once the user
// has clicked into it. While a window scrolls under the pointer, the wheel passing over such a
// control goes on to what scrolls round it (a scroll area), never to the value: a start number
// must not turn from 1 to 0 because the user scrolled the window. Scroll bars and views that
// scroll keep the wheel, and so do the controls whose wheel is their purpose.
#pragma once

class QApplication;
class QWidget;

// Once for the whole program, at start: every such control of every window, present and
// future, follows the rule above.
void ReserverMoletteAuxControlesChoisis(QApplication *application);

// A control whose wheel is its purpose (the thumbnail pages' slider pages with the wheel):
// it takes the wheel whether it was clicked into or not.
void LaisserMoletteSansClic(QWidget *controle);
