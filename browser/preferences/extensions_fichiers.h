// The one rule that turns a file's name into the extension compared with the preference
// lists: the text after the last dot of the name, upper-cased, at most 20 characters.
#pragma once

#include <QString>
#include <QStringList>

namespace vistarel::browser {

inline constexpr int LongueurMaxExtension = 20;

// "" for a name without a dot. Folders in the path never count.
QString ExtensionFichier(const QString &chemin);

// The preference lines as a set of upper-cased extensions: blanks trimmed, a leading dot
// dropped, empty lines ignored (an empty line would otherwise match every file without one).
QStringList NormaliserExtensions(const QStringList &lignes);

// Whether the file's extension is in a list already normalised.
bool ExtensionDansListe(const QString &chemin, const QStringList &extensionsNormalisees);

} // namespace vistarel::browser
