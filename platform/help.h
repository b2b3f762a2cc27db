// The user guide: one French HTML file shipped beside the program, in its "aide" folder, and
// shown at a topic. The topics keep the addresses of the compiled help the windows name
// ("::/Vistarel.html#5.Visualisation des photos :|outline"): the text after "#" is the
// anchor of the guide's section. Never writes anything.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vistarel::platform {

inline constexpr const char *kFichierGuide = "Vistarel.html";

// The folders the guide is looked for in, in order: the program folder's "aide", the
// executable's "aide", then an installation's "share/vistarel/aide".
QStringList DossiersGuide(const QString &repertoireAppli);

// The first guide found in those folders; empty when there is none.
QString TrouverGuide(const QStringList &dossiers);

// "3.1.Page « Affichage » :" from "::/Vistarel.html#3.1.Page « Affichage » :|outline";
// empty for a topic without an anchor (the guide's beginning).
QString AncreDuSujet(const QString &sujet);

// The guide's address at a topic.
QUrl AdresseGuide(const QString &guide, const QString &sujet);

} // namespace vistarel::platform
