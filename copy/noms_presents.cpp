#include "copy/noms_presents.h"

#include "platform/file_names.h"

#include <dirent.h>

#include <cerrno>
#include <memory>

using vistarel::platform::NativePath;
using vistarel::platform::PathFromBytes;

namespace vistarel::copie {

namespace {

// One key for every name a drive could take for another: drives that ignore case compare by
// their own tables, some fold accents' forms, so the key is coarser than any of them (a key
// shared by two different names only costs a question to the drive).
// FAT drives also match a name without its trailing dots and spaces ("IMG_0001.JPG." is
// "IMG_0001.JPG" there).
QString CleDeNom(QString nom) {
    while (nom.endsWith(QLatin1Char('.')) || nom.endsWith(QLatin1Char(' ')))
        nom.chop(1);
    bool ascii = true;
    for (const QChar c : nom)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return nom.toLower();
    return nom.normalized(QString::NormalizationForm_KD).toCaseFolded().toUpper().toCaseFolded();
}

} // namespace

bool TNomsPresents::PeutExister(const QString &chemin) {
    const qsizetype barre = chemin.lastIndexOf(QLatin1Char('/'));
    const QString dossier = chemin.left(barre + 1);
    const QString nom = chemin.mid(barre + 1);
    // FAT answers for the short alias of a long name ("IMG_00~1.JPG"), which no listing shows.
    if (nom.isEmpty() || nom.contains(QLatin1Char('~')))
        return true;
    auto it = dossiers_.find(dossier);
    if (it == dossiers_.end()) {
        // Names only, read here rather than by ListFolder: that one looks at each entry whose
        // type the folder does not give (a question per name to some user-space drives), and
        // tells no folder it could not read from an empty one.
        Dossier lu;
        const std::unique_ptr<DIR, int (*)(DIR *)> flux(
            ::opendir(NativePath(dossier.isEmpty() ? QStringLiteral(".") : dossier).c_str()),
            ::closedir);
        if (flux) {
            for (;;) {
                errno = 0;
                const dirent *entree = ::readdir(flux.get());
                if (!entree)
                    break;
                lu.cles.insert(CleDeNom(PathFromBytes(entree->d_name)));
            }
            // A folder read only in part says nothing of the names it did not give.
            lu.lu = errno == 0;
        }
        it = dossiers_.insert(dossier, std::move(lu));
    }
    return !it->lu || it->cles.contains(CleDeNom(nom));
}

} // namespace vistarel::copie
