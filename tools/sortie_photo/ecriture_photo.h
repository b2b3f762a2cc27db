// Writing a new JPEG picture made by a photo tool: its EXIF block (when kept) tells the truth
// about the new picture (Orientation 1, the new size, a thumbnail drawn from the new
// picture), and the file appears whole under its name or not at all.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vistarel::outils {

struct TOptionsEcriture {
    // The photo whose EXIF block (and XMP packet) goes with the new picture; empty: none.
    QString sourceExif;
    // The bytes already carry a copy of the source's metadata (a lossless crop): bring it up
    // to date.
    bool metadonneesIncluses = false;
    // An existing file of that name is replaced (atomically, once the new one is complete);
    // otherwise the write fails rather than replace it, or with `numeroter` takes the first
    // free name among "_01" to "_98" (even one taken by another writer meanwhile).
    bool remplacer = false;
    bool numeroter = false;
    // The destination is the photo the job read, edited in place: through a symbolic link the
    // photo behind it is replaced. Otherwise the destination is a new output, and a link under
    // its name is only a name: replaced itself when replacing, never written through.
    bool enPlace = false;
    // The new picture's full size when `image` is a reduced copy of it.
    QSize tailleReelle;
};

// Writes the JPEG bytes to `destination`. `image` is the new upright picture, for the EXIF
// thumbnail; `ecrit` gets the name written. A photo edited in place is replaced behind its
// symbolic links, keeps its owner and mode, and is refused when read-only or hard-linked. False
// with a French reason (and, in `code`, the system's error number when there is one) when the file
// could not be written or the metadata could not be carried over; the destination is then as
// it was and no work file remains.
bool EcrirePhotoJpeg(QByteArray jpeg, const QImage &image, const QString &destination,
                     const TOptionsEcriture &options, QString *erreur, QString *ecrit = nullptr,
                     int *code = nullptr);

} // namespace vistarel::outils
