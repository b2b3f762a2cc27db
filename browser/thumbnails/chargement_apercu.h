// Loading the preview and the facts of one thumbnail cell, away from the windows: the EXIF
// thumbnail first, else a scaled JPEG decode, the system codecs for TIFF, PNG and BMP, the
// PNG an editor document carries at its end, and for a video its ".piv" picture or its first
// frame drawn inside the film picture. A photo is shown upright as its EXIF Orientation says
// (its EXIF thumbnail, stored like the photo, too), and its sizes are the upright ones. A file
// that cannot be read gets the damaged picture; a JPEG cut short shows what decodes, and both
// say so in the hint. The result is shown by TApercuImage.
//
// ChargerApercu may run on any thread (a pool loads a page's cells side by side): it reads
// only its arguments and the tool paths fixed at start, and every work file it makes is its
// own. It never raises.
#pragma once

#include "metadata/exif_data.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Where the picture came from (for the slow-folder judgement and the tests).
enum class TSourceApercu {
    Aucune,            // nothing could be shown
    MiniatureExif,     // the thumbnail of the Exif block
    JpegHuitieme,      // the JPEG decoded at 1/8
    JpegQuart,         // the JPEG decoded at 1/4
    ImageDecodee,      // TIFF, PNG, BMP through the system codecs, PSD through the readers
    PngFinal,          // the PNG appended to an editor document
    IconeSansExif,     // the fixed picture of a photo shown without decoding
    Film,              // a video: the plain film picture
    FilmPremiereImage, // a video: its first frame, made by ffmpeg, inside the film
    FilmPiv,           // a video: its ".piv" picture inside the film
    IconeEndommagee,   // the fixed picture of a file that cannot be read
};

// The hint's line for a file that gives no picture, and for a photo cut short.
inline constexpr const char *TexteFichierIllisible = "Fichier illisible ou endommagé";
inline constexpr const char *TexteFichierIncomplet =
    "Fichier endommagé : seule une partie de la photo a pu être lue";

struct TOptionsApercu {
    QStringList ExtensionsPhotos; // upper case without the dot; anything else is a video
    QStringList ExtensionsRaw;    // RAW companions to look for, in order, without the dot
    bool AfficheQueSiApercu = false;
    bool ApercuVideo = false;
    bool UtiliserPIV = false;
    QImage IconeSansExif;
    QImage IconeFilm; // its inner 142 x 102 box at (8, 24) receives the video's picture
    QImage IconeEndommagee;
};

struct TApercuCharge {
    QString Fichier;
    QImage Image;
    TSourceApercu Source = TSourceApercu::Aucune;
    bool CestUneVideo = false;
    QString FichierRaw; // the RAW companion, empty when none
    int Largeur = 0;    // the upright picture's size
    int Hauteur = 0;
    QString Appareil;
    QString Date;
    std::int64_t TailleFichier = 0;
    QString Conseil; // the hint, lines separated by "\n"
    bool GPSExiste = false;
    QString Latitude; // signed decimal degrees
    QString Longitude;
    // The photo's metadata; an empty object for a video or a file without metadata, never
    // null, so nothing of a previous file survives.
    std::shared_ptr<orvex::TExifData> ExifData;
    std::uint32_t Duree = 0; // milliseconds the load took
    // The file could not be read, or only in part; Erreur says which, in French.
    bool Endommage = false;
    QString Erreur;
};

TApercuCharge ChargerApercu(const QString &fichier, const TOptionsApercu &options);

// The companion of a file with one of the extensions, in their order, whatever the case of
// the extension on disk (an exact match is preferred); empty when none exists.
QString TrouverCompagnon(const QString &fichier, const QStringList &extensions);

// "%.0n koctets" of a size in bytes: kilobytes rounded, grouped as the user's locale groups.
QString Koctets(std::int64_t taille);

// The box a picture of w x h takes inside the film picture's 142 x 102 area at (8, 24).
struct TCadreFilm {
    int Gauche, Haut, Largeur, Hauteur;
};
TCadreFilm CadreDansFilm(int largeur, int hauteur);

// True when an EXIF thumbnail's JPEG header claims no more pixels than its bytes can code.
bool MiniaturePlausible(int largeur, int hauteur, std::size_t octets);
