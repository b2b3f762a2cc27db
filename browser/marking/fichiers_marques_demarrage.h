// Which marked files survive a restart. A file is dropped only when its folder answered in
// time and the file is not in it: a share that is offline or a drive that is unplugged keeps
// its entries, and a dead network mount never holds up the start (its checks run on threads
// of their own and are abandoned when late).
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// The entries to keep, in their order. Relative paths are kept as they are.
QStringList FichiersMarquesConserves(const QStringList &fichiers, std::chrono::milliseconds delai);

// Whether the path names a folder that answered within the delay.
bool DossierAccessible(const QString &dossier, std::chrono::milliseconds delai);
