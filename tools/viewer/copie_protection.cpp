/*
 * Picks a free name beside a JPEG and copies the photo there. CreerCopieProtection asks
 * NomCopieProtection for the name, and that function gets the path without its extension from
 * Racine. An empty string passed back along this chain means that no copy is made.
 */
#include "tools/viewer/copie_protection.h"

#include "platform/base/safe_copy.h"
#include "platform/file_names.h"

#include <filesystem>

using vistarel::platform::PathInfo;

namespace vistarel::visionneuse {

namespace {

// The photo's path less its JPEG extension, or empty when it has none.
QString Racine(const QString &photo) {
    const PathInfo info(photo);
    const QString suffixe = info.suffix();
    // A file named just ".jpg" has nothing before its extension and is treated as no JPEG.
    if (info.fileName() == QStringLiteral(".") + suffixe)
        return {};
    if (suffixe.compare(QStringLiteral("jpg"), Qt::CaseInsensitive) != 0 &&
        suffixe.compare(QStringLiteral("jpeg"), Qt::CaseInsensitive) != 0)
        return {};
    // "/p/IMG.JPG" loses 3 + 1 characters and gives "/p/IMG"; the copy's own extension is then
    // lower-case ".jpg".
    return photo.left(photo.size() - suffixe.size() - 1);
}

} // namespace

QString NomCopieProtection(const QString &photo,
                           const std::function<bool(const QString &)> &existe) {
    const QString racine = Racine(photo);
    if (racine.isEmpty())
        return {};
    for (int n = 1; n < 100000; ++n) {
        // arg() applies to the literal alone, so a "%1" in the photo's own path is kept.
        const QString nom = n == 1 ? racine + QStringLiteral("-m.jpg")
                                   : racine + QStringLiteral("-m-%1.jpg").arg(n);
        if (!existe(nom))
            return nom;
    }
    return {};
}

QString CreerCopieProtection(const QString &photo, QString *erreur) {
    const auto existe = [](const QString &chemin) { return PathInfo::exists(chemin); };
    // A copy made by someone else between the test and the copy only moves us one number on.
    for (int essai = 0; essai < 5; ++essai) {
        const QString copie = NomCopieProtection(photo, existe);
        if (copie.isEmpty())
            return {};
        std::string texte;
        const auto resultat =
            vistarel::files::CopyFileSafely(vistarel::platform::NativePath(photo),
                                            vistarel::platform::NativePath(copie), {}, &texte);
        if (resultat == vistarel::files::CopyResult::Copied)
            return copie;
        // A name taken meanwhile leads to another round, which looks for a free name again; other
        // failures end at once.
        if (resultat != vistarel::files::CopyResult::DestinationExists) {
            if (erreur)
                *erreur = QString::fromStdString(texte);
            return {};
        }
    }
    return {};
}

} // namespace vistarel::visionneuse
