// Facts of a video read with exiftool (or, without exiftool, from a camera-style file name),
// and exiftool's sexagesimal coordinates turned into decimal degrees.
#pragma once

#include <QString>

struct TInfosVideo {
    QString NomFichier;
    QString Repertoire;       // with a final "/"
    QString DateCreation;     // "yyyy-mm-dd hh-mm-ss"
    QString DateModification; // the file's modification date, same form
    QString Duree;            // as exiftool words it ("1.00 s", "0:01:05")
    QString TypeVideo;        // "MP4", "MOV", "M2TS" ...
    QString TailleFichier;    // as exiftool words it ("6.6 kB")
    QString GPS;              // "latitude|longitude", see DmsVersDecimal
    bool DateCreationExiste = false;
    bool DateModificationExiste = false;
    bool InfosGPSExiste = false;
};

// Fills infos from exiftool's tags (by name): the recording date is the QuickTime
// CreationDate for MOV and MP4 (else their CreateDate), the CreateDate for other types; an
// empty or all-zero date means no date; a time zone suffix is dropped. When exiftool is
// missing or gives no date, a name like 20230814_153012*.mp4 gives the date. Returns false
// when neither exiftool nor the file name told anything.
bool LireInfosVideo(const QString &fichier, TInfosVideo &infos);

// exiftool's "48 deg 51' 29.14\" N, 2 deg 17' 40.20\" W[, ...]" to "48.85809444|-2.29450000":
// decimal degrees with 8 decimals and a point (the text is parsed back by code, so it never
// follows the locale), south and west negative. Empty when the text is not of that form.
QString DmsVersDecimal(const QString &texte);
