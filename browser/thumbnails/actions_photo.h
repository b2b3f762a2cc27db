// The per-photo actions of a thumbnail's context menu, without their windows: the lossless
// quarter turn of a JPEG, the GPS position read, pasted and removed, the rename with the RAW
// and ".piv" companions, and the copy under another name. Each may run off the GUI thread
// (the turn does, in the thumbnail frame), reads and writes only the files it is given and
// its own work files, and reports in French. None of them ever leaves a user's file
// half-written: every new content is made beside the photo, flushed to the disk and renamed
// into place. An edit keeps the photo's identity (the file behind a symbolic link, its owner,
// group and mode) and refuses a read-only photo or one with several hard links.
#pragma once

#include "app/utilitaires.h"

#include <QSize>
#include <QString>

#include <optional>

namespace vistarel::browser {

struct TResultatAction {
    bool Reussi = false;
    QString Erreur; // for the user, empty on success
    // A turn refused because the picture's size allows no perfect one: the columns and rows
    // of pixels its edges would lose (Erreur says so and asks).
    bool RognageNecessaire = false;
    QSize PixelsPerdus;
};

// Whether the file's first bytes are a JPEG's, whatever its name.
bool EstFichierJpeg(const QString &chemin);
// Whether the turn is offered for a file: a ".jpg" or ".jpeg" (any case).
bool RotationProposee(const QString &chemin);
// The copy of the photo kept by a turn: its path with the extension replaced by ".old"; the
// other names tried when that one is taken: "_01.old" to "_98.old" in its place (the name cut
// to fit 255 bytes).
QString CheminSauvegardeRotation(const QString &photo, int numero = 0);

// Turns a JPEG a quarter turn right (90) or left (270) as the user sees it: the stored
// Orientation and the turn make one lossless jpegtran transform, the EXIF thumbnail is turned
// the same way, and the photo then has Orientation 1 and the turned picture's Exif sizes; the
// bytes after the JPEG's end (a phone's motion-photo video) are kept as they were. When the
// picture's size allows no perfect turn, the edge pixels that cannot move would be lost: the
// turn is then refused (RognageNecessaire, with how many) unless `rognageAccepte`.
// The photo's original bytes stay recoverable after any number of turns: before the first
// turn they are copied beside it as ".old" (or "_01.old"... when that name is taken by a file
// the program did not make for this photo); while the photo is as the last turn left it, that
// copy is kept as it is, and no copy is ever replaced. On failure the photo is left
// byte-identical and no work file remains. Needs jpegtran.
TResultatAction TournerPhoto(const QString &photo, int angle, bool rognageAccepte = false);

// The GPS position of a photo as read from the file now; nothing when it has none (latitude
// or longitude missing) or cannot be read.
std::optional<TPositionGPS> LirePositionGPS(const QString &photo);
// Writes a position into the photo's metadata as loaded from the file now (another program
// may have changed it since the thumbnail was shown).
TResultatAction CollerPositionGPS(const QString &photo, const TPositionGPS &position);
// Removes every GPS tag of the photo, and their XMP copies.
TResultatAction SupprimerPositionGPS(const QString &photo);

struct TResultatRenommage {
    bool Reussi = false;
    QString Erreur;        // the photo was not renamed: why
    QString Avertissement; // the photo was renamed but a companion was not: why
    QString NouvellePhoto; // the photo's new path
    QString NouveauRaw;    // the RAW companion's new path; empty when not renamed
    QString AncienPiv;     // the video's ".piv" picture, before and after; empty when none
    QString NouveauPiv;
};

// Renames a photo or video within its folder to nouveauNom + its own extension, and, when
// fichierRaw is given, that RAW companion to nouveauNom + the RAW file's own extension; a
// video's ".piv" picture follows it. A name that is taken is refused (nothing is replaced).
TResultatRenommage RenommerPhoto(const QString &photo, const QString &nouveauNom,
                                 const QString &fichierRaw);

// Copies the photo to another name, never replacing a file.
TResultatAction EnregistrerCopieSous(const QString &photo, const QString &destination);

} // namespace vistarel::browser
