// The top nodes shown above the folder tree: the user's special folders and the mounted
// volumes, each opening the folder it names.
#pragma once

#include <QList>
#include <QString>

namespace vistarel::browser {

struct RacineArbre {
    QString texte;  // the node's caption
    QString chemin; // the volume's root; empty for a special folder (resolved when chosen)
    QList<RacineArbre> enfants;
};

// "Documents", "Images" (with "Images enregistrées" and "Pellicule" under it), "Musique",
// "Vidéos": resolved through DossierSpecial when chosen, so a folder made later still opens.
QList<RacineArbre> RacinesSpeciales();

// The mounted volumes backed by a device, ready, and not a pseudo or image file system
// (proc, tmpfs, overlay, squashfs...), in mount order.
QList<RacineArbre> VolumesMontes();

// Whether a mount is one a user keeps files on.
bool EstVolumeReel(const QString &peripherique, const QString &typeSysteme, bool pret);

} // namespace vistarel::browser
