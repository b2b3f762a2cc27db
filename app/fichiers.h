// Small file helpers shared by the windows: existence, the work-folder emptier, the list of
// JPEG files of a folder, a file's date and size, and why a photo could not be read.
#pragma once

#include <QString>

#include <cstdint>

struct TFichierInfos {
    QString CreateDateOs;         // last-write time in the user's date and time format
    QString CreateDateFormatExif; // the same time as "yyyy:MM:dd HH:mm:ss"
    std::int64_t Taille = 0;
};

// True when a file, a folder or a link of that name exists. "*" and "?" are ordinary
// characters here, not wildcards.
bool CheminExiste(const QString &chemin);

// Deletes every file under a work folder of the program, keeping the folders themselves.
// Refuses (false) an empty path, the root, the home folder and anything that is not strictly
// inside the program folder; links are removed, never followed. False too when an entry
// could not be deleted.
bool ViderRepertoire(const QString &dossier);

// The full paths of the folder's "*.jpg" files (case-insensitive), as a comma text: an item
// holding a blank, a comma or a quote is enclosed in double quotes, inner quotes doubled.
QString ListerJpeg(const QString &dossier);

// A missing file gives an empty CreateDateOs, "::" as CreateDateFormatExif and a size of 0.
void LireInfosFichier(const QString &chemin, TFichierInfos &infos);

// Why a file cannot be opened as a photo (missing, refused, a folder), in French; empty when it
// can be opened for reading.
QString RaisonFichierInaccessible(const QString &chemin);

// Why a file given as a photo gave no picture, in French, for the reports of the jobs that read
// many: missing or refused (the system's reason), a folder, an empty file; else
// `raisonDecodage` when the decoder gave one, or a format unknown or a damaged content.
QString RaisonPhotoIllisible(const QString &chemin, const QString &raisonDecodage = {});
