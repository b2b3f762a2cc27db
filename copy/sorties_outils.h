// What the outside tools make for a copy, written into a work file beside the copy's name so
// that it joins the copy's batch and is named only once on disk: the photo turned upright
// (jpegtran, losslessly, then the EXIF orientation, size and thumbnail set to match), and a
// video's first frame (ffmpeg). A tool's failure is told in French, and nothing of it is left:
// no tool ever writes a file of its own choosing in the user's folder.
#pragma once

#include "platform/base/copy_staging.h"

#include <QString>

namespace vistarel::copie {

struct TSortieOutil {
    files::StagedFile Fichier; // the result, locked, for the caller's batch; removed if dropped
    bool Inutile = false;      // nothing to do (the photo is upright already)
    QString Raison;            // French, when the tool failed
    int Code = 0; // the system's error number when writing the result failed (ENOSPC...)
};

// The JPEG `photo` turned upright as its EXIF Orientation says, by the thumbnails' own lossless
// turn (Orientation 1, its EXIF size and thumbnail turned too, every byte after the JPEG's end
// kept), into a work file for `destination`, with the photo's mode and times. A picture whose
// size does not allow a perfect turn loses its partial edge blocks, as jhead -autorot does.
TSortieOutil RedresserVersTravail(const QString &photo, const QString &destination);

// The first frame of `video` as a JPEG picture, into a work file for `destination`.
TSortieOutil PremiereImageVersTravail(const QString &video, const QString &destination);

} // namespace vistarel::copie
