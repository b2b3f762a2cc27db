// What a user reads in a window, checked as the window is drawn: every visible caption whole
// in its widget, every text readable against what lies behind it.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace vistarel::test {

// One line per visible button, label, check box, radio button or group title under `racine`
// whose text does not fit the room its widget gives it: "<object name> « text »: needs W x H,
// has w x h".
QStringList LegendesTronquees(QWidget *racine);

// The WCAG contrast ratio of two colours (1 to 21).
double RatioContraste(QRgb a, QRgb b);

// One line per visible, enabled text (labels, buttons, group titles, line edits, combo boxes)
// under `racine` whose colour contrasts less than `minimum` with the pixels behind it, both
// read from the drawn window: the text is replaced by full block characters and by nothing,
// and the two pictures compared.
QStringList ContrastesInsuffisants(QWidget *racine, double minimum = 4.5);

// The window as drawn, saved as a PNG under the screenshot folder (for people to look at);
// returns the path, empty when it could not be written.
QString EnregistrerCapture(QWidget *fenetre, const QString &nom);

} // namespace vistarel::test
