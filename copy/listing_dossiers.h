// Names looked up in a folder whatever their case, each folder read once: a RAW companion
// beside its photo (IMG_0001.JPG and IMG_0001.nef), or a copy on a drive that ignores case
// (exFAT, FAT) or that was written there under a name the drive changed.
#pragma once

#include <QHash>
#include <QString>

namespace vistarel::copie {

class TListingDossiers {
public:
    // The name in `dossier` (ending with "/") that is `nom` once case is set aside, as the
    // folder holds it; empty when there is none.
    QString Trouver(const QString &dossier, const QString &nom);

private:
    QHash<QString, QHash<QString, QString>> dossiers_;
};

// Where a copy expected under `attendu` really is: `attendu` itself when it is a file, else
// the file of its folder whose name differs only by case, or by the characters some drives
// refuse (each replaced by "_", drive_names.h); empty when there is none.
QString TrouverCopie(const QString &attendu, TListingDossiers &listing);

} // namespace vistarel::copie
