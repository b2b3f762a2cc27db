// The rules of the preferences' three extension lists (photos, videos, RAW files): what a
// memo accepts, typed or pasted, and how the lists are kept apart, a photo type never being
// a video or RAW type too. Pure functions over the lines; the preferences page applies them
// and shows the messages.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace vistarel::browser {

enum class ListeExtensions { Photos, Videos, Raw };

// A character as a memo takes it: letters a-z upper-cased, then only A-Z, digits and a line
// break are kept; anything else gives a null QChar.
QChar CaractereExtension(QChar c);
// A whole text (a paste) filtered the same way, line breaks kept.
QString NettoyerTexteExtensions(const QString &texte);

struct TSeparationExtensions {
    QStringList Lignes;   // the edited memo's lines without the removed ones
    QStringList Messages; // one per removed line, then the warnings
};

// The lines of the memo just edited (`liste`), with those that already belong to another
// list removed, compared without case. `avant` holds that memo's lines before the edit: the
// warnings about a known RAW or video type are given when such a line appears, not at every
// key press.
TSeparationExtensions SeparerExtensions(ListeExtensions liste, const QStringList &lignes,
                                        const QStringList &avant, const QStringList &photos,
                                        const QStringList &videos, const QStringList &raws);

// "3FR;ARW;RW2;CR2;CR3;DNG;MRW;NEF;NRW;ORF;PTX;RAF;SRW;X3F", one a line.
QStringList ExtensionsRawConnues();

// The photo lines as applied: "JPG" first when the list is empty or lacks it.
QStringList PhotosAppliquees(QStringList photos);

// The lines of a memo's text, without empty ones and blanks at either end.
QStringList LignesExtensions(const QString &texte);

} // namespace vistarel::browser
