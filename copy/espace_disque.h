// The free space of the disks a copy writes to: every folder (destination and backups, several
// possibly on one disk) receives the same bytes; each disk is weighed against the space the
// user may still use there. Zip extraction and the copy job (EspaceNecessaire) both use it.
#pragma once

#include "copy/thread_copier_photos.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace vistarel::copie {

struct TInfosDisque {
    QString Racine;
    std::int64_t Libre = 0;
    bool Valide = false;
};

// QStorageInfo of the folder, or of its nearest existing parent when it is still to be made.
TInfosDisque InfosDisque(const QString &dossier);

// One line per disk, in the order of the folders; every folder receives octets bytes.
QList<TEspaceDisque>
EspaceParDisque(const QStringList &dossiers, std::int64_t octets,
                const std::function<TInfosDisque(const QString &)> &infos = InfosDisque);

} // namespace vistarel::copie
