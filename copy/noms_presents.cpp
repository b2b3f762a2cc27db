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
QString CleDeNom(const QString &nom) {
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
        Dossier lu;
        const std::unique_ptr<DIR, int (*)(DIR *)> flux(
            ::opendir(NativePath(dossier.isEmpty() ? QStringLiteral(".") : dossier).c_str()),
            ::closedir);
        if (flux) {
            errno = 0;
            while (const dirent *entree = ::readdir(flux.get()))
                lu.cles.insert(CleDeNom(PathFromBytes(entree->d_name)));
            // A folder read only in part says nothing of the names it did not give.
            lu.lu = errno == 0;
        }
        it = dossiers_.insert(dossier, std::move(lu));
    }
    return !it->lu || it->cles.contains(CleDeNom(nom));
}

} // namespace vistarel::copie
