// The free-space check of a copy: what will really be written on each disk (the destination
// and each backup folder, several of them possibly on one disk) against the space the user
// may still use there.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace vistarel::copie {

struct TEspaceDisque {
    QString Racine;  // the disk's mount point
    QString Dossier; // the first folder of the copy on that disk
    std::int64_t Necessaire = 0;
    std::int64_t Libre = 0; // bytes available to the user
    bool Suffisant() const { return Libre >= Necessaire; }
};

struct TInfosDisque {
    QString Racine;
    std::int64_t Libre = 0;
    bool Valide = false;
};

// QStorageInfo of the folder.
TInfosDisque InfosDisque(const QString &dossier);

// One line per disk, in the order the folders are given; every folder receives octets bytes.
QList<TEspaceDisque>
EspaceParDisque(const QList<QString> &dossiers, std::int64_t octets,
                const std::function<TInfosDisque(const QString &)> &infos = InfosDisque);

} // namespace vistarel::copie
