// The lossless turn of a JPEG photo, one for every job that turns one: the thumbnail's quarter
// turn (in place) and the copy's turn upright (into the copy). jpegtran turns the stored picture
// and the EXIF thumbnail, the EXIF block then says Orientation 1 with the turned picture's
// sizes, and every byte after the JPEG's end (a phone's motion-photo video) follows as it was.
// The result goes into a file the caller owns and names once it is on disk; the photo is only
// read, and the tool's own work files lie beside the caller's target and are removed.
#pragma once

#include "app/orientation_photo.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <filesystem>

namespace orvex {
class Stream;
}

struct TTourJpeg {
    bool Reussi = false;
    QString Erreur; // French, when the turn failed
    int Code = 0;   // the system's error number when writing failed (ENOSPC...), else 0
    // Refused because the picture's size allows no perfect turn and the loss was not accepted.
    bool RognageNecessaire = false;
    QSize TailleStockee; // of the photo's picture, as stored
    QSize TailleVoulue;  // of the turned picture with every pixel kept
    QSize Taille;        // of the turned picture written (smaller when the edges were trimmed)
};

// Writes `photo` turned by `transformation` into the open file `sortie` (at `cheminSortie`,
// from its start). A size that allows no perfect turn is trimmed of its edge blocks when
// `rognageAccepte`, refused otherwise. `cible` is the file the result is meant for: the work
// files of the tools go beside it. Needs jpegtran.
TTourJpeg TournerJpegVers(const QString &photo, OrientationPhoto transformation,
                          bool rognageAccepte, const QString &cible, int sortie,
                          const QString &cheminSortie);

// A file's bytes from `debut` up to `fin` (its end when negative) into a stream; throws the
// stream's errors.
void CopierOctets(const std::filesystem::path &source, std::int64_t debut, std::int64_t fin,
                  orvex::Stream &sortie);
