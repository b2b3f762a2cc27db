#include "copy/espace_disque.h"
#include "platform/file_names.h"

#include <QStorageInfo>

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

using vistarel::platform::PathBytes;
using vistarel::platform::PathInfo;

namespace vistarel::copie {

TInfosDisque InfosDisque(const QString &dossier) {
    // A folder still to be created is on its nearest existing parent's disk.
    PathInfo existant(dossier);
    while (!existant.exists() && existant.absoluteFilePath() != existant.absolutePath())
        existant = PathInfo(existant.absolutePath());
    const QStorageInfo s(existant.absoluteFilePath());
    TInfosDisque r;
    r.Valide = s.isValid() && s.isReady();
    r.Racine = s.rootPath();
    r.Libre = s.bytesAvailable();
    // The folder's own file system answers (a drive mounted there included). One that tells
    // nothing of its size (FAT through fusefat gives 0 blocks, 0 free) is not said to be full:
    // the copy itself will tell a disk that fills up.
    struct statvfs taille {};
    if (r.Valide && ::statvfs(PathBytes(existant.absoluteFilePath()).constData(), &taille) == 0) {
        r.Libre = taille.f_blocks == 0
                      ? std::numeric_limits<std::int64_t>::max()
                      : std::int64_t(taille.f_bavail) * std::int64_t(taille.f_frsize);
    }
    return r;
}

QList<TEspaceDisque> EspaceParDisque(const QStringList &dossiers, std::int64_t octets,
                                     const std::function<TInfosDisque(const QString &)> &infos) {
    QList<TEspaceDisque> r;
    for (const QString &d : dossiers) {
        const TInfosDisque i = infos(d);
        const QString racine = i.Valide ? i.Racine : d;
        auto it = std::find_if(r.begin(), r.end(),
                               [&](const TEspaceDisque &e) { return e.RacineDisque == racine; });
        if (it == r.end()) {
            TEspaceDisque e;
            e.RacineDisque = racine;
            e.Disponible = i.Valide ? i.Libre : 0;
            r << e;
            it = r.end() - 1;
        }
        it->Dossiers << d;
        it->Necessaire = it->Necessaire > std::numeric_limits<std::int64_t>::max() - octets
                             ? std::numeric_limits<std::int64_t>::max()
                             : it->Necessaire + octets;
    }
    return r;
}

} // namespace vistarel::copie
