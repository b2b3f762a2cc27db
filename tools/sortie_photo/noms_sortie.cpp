#include "tools/sortie_photo/noms_sortie.h"
#include "platform/file_names.h"

using vistarel::platform::PathInfo;

namespace vistarel::outils {

namespace {

// Index of the extension's dot in the path, -1 when the file name has none.
qsizetype PointExtension(const QString &chemin) {
    const qsizetype separateur = chemin.lastIndexOf(QLatin1Char('/'));
    const qsizetype point = chemin.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    if (point <= separateur + 1)
        return -1;
    return point;
}

} // namespace

QString RemplacerExtension(const QString &chemin, const QString &fin) {
    const qsizetype point = PointExtension(chemin);
    return (point < 0 ? chemin : chemin.left(point)) + fin;
}

QString Extension(const QString &chemin) {
    const qsizetype point = PointExtension(chemin);
    return point < 0 ? QString() : chemin.mid(point);
}

bool EstNomJpeg(const QString &chemin) {
    const QString ext = Extension(chemin).toLower();
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") ||
           ext == QLatin1String(".jpe") || ext == QLatin1String(".jfif");
}

QString NomLibre(const QString &chemin) {
    if (!PathInfo::exists(chemin))
        return chemin;
    const QString ext = Extension(chemin);
    for (int n = 1; n <= 98; ++n) {
        const QString essai =
            RemplacerExtension(chemin, QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) + ext);
        if (!PathInfo::exists(essai))
            return essai;
    }
    return {};
}

} // namespace vistarel::outils
