// Every operation asked of the optional outside tools (jhead, jpegtran, exiftool, ffmpeg,
// udisksctl). Each builds an argument vector, never a shell line, and runs it with the logged
// runner. A missing tool (empty path) makes the operation return false without running.
// Operations that write a given output file delete it first and succeed only when the tool
// ran well and the file exists afterwards (jhead exits with 0 when it did nothing).
#pragma once

#include "app/travail_voisin.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A work file of its own in the program folder, named after a model ("Thumbnail.jpg" gives
// "Thumbnail-a1B2c3.jpg"), so a copy thread and the main thread never share one. The name is
// reserved (an empty file is created) and the file removed when the object dies.
class FichierTravail {
public:
    explicit FichierTravail(const QString &modele);
    ~FichierTravail();
    FichierTravail(const FichierTravail &) = delete;
    FichierTravail &operator=(const FichierTravail &) = delete;

    // Empty when the program folder cannot hold a new file.
    const QString &Chemin() const { return chemin_; }

private:
    QString chemin_;
};

// A unique path in the program folder after the model; the empty file is left for the caller
// to remove. Empty on failure.
QString CreerCheminTravail(const QString &modele);

// jhead

// Turns a photo upright as its orientation tag says, and resets the tag (jhead -autorot).
bool RedresserPhoto(const QString &photo);
// Writes the photo's EXIF thumbnail to sortie (jhead -st).
bool SauverMiniatureExif(const QString &photo, const QString &sortie);
// Gives photo the EXIF header of source (jhead -te).
bool CopierEnteteExif(const QString &source, const QString &photo);
// Replaces the photo's EXIF thumbnail by the JPEG file miniature (jhead -rt).
bool RemplacerMiniatureExif(const QString &miniature, const QString &photo);
// Gives a photo without EXIF a minimal EXIF header (jhead -mkexif).
bool CreerEnteteExifMinimal(const QString &photo);
// Gives nouvelle the EXIF header of source, then sets its file time from its EXIF date
// (jhead -te source -ft).
bool CopierEnteteExifEtDateFichier(const QString &source, const QString &nouvelle);

// jpegtran (angle 90 or 270)

// Rotates a thumbnail into sortie, trimming the edge blocks that cannot turn.
bool TournerMiniature(int angle, const QString &entree, const QString &sortie);
// Rotates the kept copy of a photo into photo, keeping every marker (EXIF included); a
// rotation that is not perfect is done again without -perfect (the edge blocks stay as they
// are) so the photo always comes back.
bool TournerPhotoSansPerte(int angle, const QString &copieGardee, const QString &photo);
// One lossless transform of a whole JPEG (jpegtran's switches, such as "-rotate 90" or
// "-transpose") into sortie, every marker kept (-copy all). A transform that is not perfect
// for the picture's size is done again with -trim, which drops the edge blocks that cannot
// move (*rogne then tells so). An empty transform is refused.
bool TransformerJpegSansPerte(const QStringList &transformation, const QString &entree,
                              const QString &sortie, bool *rogne = nullptr);
// The same transform of a thumbnail, trimmed, into sortie.
bool TransformerMiniature(const QStringList &transformation, const QString &entree,
                          const QString &sortie);
// Crops losslessly; jpegtran moves a left or top edge that is not on a block boundary up and
// left to the boundary, the size growing by as much.
bool RecadrerSansPerte(int largeur, int hauteur, int gauche, int haut, const QString &source,
                       const QString &destination);

// jpegtran's switches (a transform with -perfect or -trim, a crop) applied to a whole JPEG
// into a work file beside the photo, every marker kept (-copy all). The work file is emptied
// first and written in place; true when jpegtran ran well and wrote something.
bool JpegtranVersTravail(const QStringList &options, const QString &entree, TravailVoisin &sortie);

// exiftool

// The bytes of the embedded ICC profile; empty when there is none or exiftool is missing.
QByteArray LireProfilIcc(const QString &photo);
// Removes all metadata; exiftool keeps the previous file beside it as photo + "_original".
bool SupprimerToutesMetadonnees(const QString &photo);
// Writes a copy of a RAW file with a GPS position (decimal degrees, south and west negative)
// in its EXIF into `sortie` (emptied first), the caller's work file: exiftool writes it to its
// standard output, so that it leaves no file of its own (no temporary, no "_original") and
// `fichier` is untouched. False when exiftool is missing, the position invalid, or exiftool
// could not write it.
bool EcrireGpsExif(const QString &fichier, double latitude, double longitude,
                   const QString &sortie);

// ffmpeg

// The first frame of a video as a JPEG picture, whatever sortie's extension (".piv", ".jpg")
// and even when the name holds "%"; an existing sortie is replaced.
bool ExtrairePremiereImage(const QString &video, const QString &sortie);
// One still every two seconds into dossier, named 0001.jpg, 0002.jpg ...
bool ExtraireImagesToutesLesDeuxSecondes(const QString &video, const QString &dossier);

// udisks

// The block device mounted at a mount point ("/media/moi/CARTE" gives "/dev/sdb1"); a path
// under /dev/ is returned as it is; empty when nothing is mounted there.
QString PeripheriqueDuPointDeMontage(const QString &pointDeMontage);
// Unmounts a removable drive and powers it off (never forced), given its mount point or its
// block device.
bool EjecterMedia(const QString &pointDeMontageOuPeripherique);
