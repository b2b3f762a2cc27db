// Names of the pictures the photo tools write beside the user's originals: the extension is
// the file name's own (a folder named "x.jpg" is never touched), and a name that is taken
// gets a number rather than replacing anyone's file.
#pragma once

#include <QString>

namespace vistarel::files {
class AtomicFileWriter;
}

namespace vistarel::outils {

// The path with its file name's extension (from the last dot of the name, dot included)
// replaced by `fin`; a name without extension gets `fin` appended.
QString RemplacerExtension(const QString &chemin, const QString &fin);
// The file name's extension with its dot ("" when there is none).
QString Extension(const QString &chemin);
// True for ".jpg", ".jpeg", ".jpe" and ".jfif", in any case.
bool EstNomJpeg(const QString &chemin);

// The first free name among the path itself, then the path with "_01" to "_98" before its
// extension; empty when all 99 are taken. A character the folder's drive refuses in the name
// is replaced by "_" (platform::PathTheDriveTakes).
QString NomLibre(const QString &chemin);

// Gives a finished new file the first free name among the same 99 (the characters its drive
// refuses replaced), never replacing a file or a link that holds one: the name it got, empty
// when all 99 are taken. Throws as AtomicFileWriter::commitAsNew does.
QString NommerSansRemplacer(vistarel::files::AtomicFileWriter &fichier, const QString &chemin);

} // namespace vistarel::outils
