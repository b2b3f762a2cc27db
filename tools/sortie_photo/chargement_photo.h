// A photo decoded as the user sees it: turned upright by its EXIF Orientation, a JPEG
// reduced by the codec's DCT scaling when the tool needs fewer pixels.
#pragma once

#include "app/orientation_photo.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace vistarel::outils {

struct TPhotoChargee {
    QImage image;          // upright, at 1 / diviseur of the full size (rounded up)
    QSize tailleRedressee; // the full upright size
    int diviseur = 1;
    OrientationPhoto orientation;
    bool jpeg = false;
};

// `diviseur` gives, from the full upright size, the largest reduction (1, 2, 4 or 8) the
// caller can use; no function: the full size. False with the French reason on failure.
bool ChargerPhotoRedressee(const QString &chemin, TPhotoChargee &photo, QString *erreur,
                           const std::function<int(QSize)> &diviseur = {});

// Why a file cannot be read as a photo (missing, a folder, refused), in French; empty when it
// can be opened for reading.
QString RaisonFichierIllisible(const QString &chemin);

// The largest DCT reduction that still leaves at least `besoin` pixels on both sides of the
// region `zone` (full upright pixels).
int DiviseurPour(QSize zone, QSize besoin);

} // namespace vistarel::outils
