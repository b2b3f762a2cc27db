// Local names for the files fetched from a phone or camera. A name the device gives is not
// trusted: it may hold separators, "..", control characters or NULs, or be far too long. Each
// becomes one plain path component, and two objects of the same name (from two folders of the
// device) get two names, so that no fetched file ever replaces another.
#pragma once

#include <QSet>
#include <QString>

namespace vistarel::copie {

// One path component made from a device's name: separators, control characters and leading
// dots (a hidden file, "." or "..") become "_", blanks at both ends go, an empty name becomes
// "sans_nom", and a name longer than 200 bytes (UTF-8) is shortened before its extension.
QString NomLocalSur(const QString &nomAppareil);

// The names given out in one folder.
class TNomsLocaux {
public:
    // The safe name of `nomAppareil`, or when that is taken (case ignored: the copy may go on
    // to a disk that ignores it) the same with "-01", "-02"... before the extension.
    QString Reserver(const QString &nomAppareil);

private:
    QSet<QString> pris_;
};

} // namespace vistarel::copie
