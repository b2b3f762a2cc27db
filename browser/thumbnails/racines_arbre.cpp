/*
 * Builds the nodes shown above the folder tree. RacinesSpeciales gives a fixed list whose nodes
 * carry no path, while VolumesMontes reads the system's mounts afresh at each call and keeps those
 * that EstVolumeReel accepts.
 */
#include "browser/thumbnails/racines_arbre.h"

#include <QDir>
#include <QStorageInfo>

namespace vistarel::browser {

QList<RacineArbre> RacinesSpeciales() {
    return {
        {QStringLiteral("Documents"), {}, {}},
        {QStringLiteral("Images"),
         {},
         {{QString::fromUtf8("Images enregistrées"), {}, {}},
          {QStringLiteral("Pellicule"), {}, {}}}},
        {QStringLiteral("Musique"), {}, {}},
        {QString::fromUtf8("Vidéos"), {}, {}},
    };
}

bool EstVolumeReel(const QString &peripherique, const QString &typeSysteme, bool pret) {
    // A tmpfs or proc mount names no device under "/dev/", so the prefix test alone drops it.
    if (!pret || !peripherique.startsWith(QLatin1String("/dev/")))
        return false;
    // Read-only images mounted by package systems are not places for photos.
    return typeSysteme != QLatin1String("squashfs");
}

QList<RacineArbre> VolumesMontes() {
    QList<RacineArbre> volumes;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !EstVolumeReel(QString::fromUtf8(v.device()),
                                           QString::fromUtf8(v.fileSystemType()), v.isReady()))
            continue;
        const QString racine = QDir::cleanPath(v.rootPath());
        // A volume named PHOTOS mounted at /media/cle reads "PHOTOS (/media/cle)"; with no name,
        // or one equal to the root, the path stands alone.
        QString nom = v.displayName();
        if (nom.isEmpty() || nom == racine)
            nom = racine;
        else
            nom += QStringLiteral(" (") + QDir::toNativeSeparators(racine) + QLatin1Char(')');
        volumes.append({nom, racine, {}});
    }
    return volumes;
}

} // namespace vistarel::browser
