#include "tools/sortie_photo/noms_sortie.h"
#include "platform/base/atomic_file.h"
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

namespace {

// The name number `n` of a path: the path itself for 0, else "_01" to "_98" before its
// extension.
QString NomNumero(const QString &chemin, int n) {
    if (n == 0)
        return chemin;
    return RemplacerExtension(chemin, QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) +
                                          Extension(chemin));
}

} // namespace

QString NomLibre(const QString &chemin) {
    // The name as the folder's drive can hold it (exFAT and FAT refuse some characters).
    const QString surLeDisque = vistarel::platform::PathTheDriveTakes(chemin);
    for (int n = 0; n <= 98; ++n)
        if (const QString essai = NomNumero(surLeDisque, n); !PathInfo::exists(essai))
            return essai;
    return {};
}

QString NommerSansRemplacer(vistarel::files::AtomicFileWriter &fichier, const QString &chemin) {
    const QString surLeDisque = vistarel::platform::PathTheDriveTakes(chemin);
    for (int n = 0; n <= 98; ++n)
        if (fichier.commitAsNew(vistarel::platform::NativePath(NomNumero(surLeDisque, n))))
            return vistarel::platform::PathFromNative(fichier.target());
    return {};
}

} // namespace vistarel::outils
