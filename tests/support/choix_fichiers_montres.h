// What a file chooser (Qt's own) shows to the user.
#pragma once

#include <QSet>
#include <QString>

class QFileDialog;

namespace vistarel::test {

// The names the chooser lists in its folder with its current filter, once it has read at
// least `attendus` of them (or after five seconds), and a moment more for any late one.
QSet<QString> FichiersMontres(QFileDialog &dialogue, qsizetype attendus);

} // namespace vistarel::test
