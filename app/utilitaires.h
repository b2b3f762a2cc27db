// Shared state and small services of the whole program: the program folder and work
// folders, the optional tools' paths, and the globals the windows share. Initialised once
// from main(), after every other module, and finalised at exit (which writes the log).
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QThread;

// Program folder, with a final "/": $VISTAREL_HOME when set, else the executable's folder
// when writable (a portable install), else ~/.local/share/vistarel.
extern QString RepertoireAppli;
// RepertoireAppli + "Tmp", no final "/"; emptied by the main window when it cannot be created.
extern QString RepertoireTmp;
// RepertoireAppli + "TemponSmartPhones/", created at initialisation.
extern QString RepertoireTemponSmartPhones;

// Full paths of the optional tools, found in the program folder first, then on PATH;
// empty when the tool is missing. Used as the first element of an argument vector.
extern QString CheminJHead;
extern QString CheminJpegTran;
extern QString CheminExifTool;
extern QString CheminFFMpeg;
extern QString CheminUdisksctl;

extern QString NomFichierLog; // RepertoireAppli + start stamp + ".log"
extern bool LogActif;         // write the log at exit
extern bool SauvegardeAutoListe;
extern bool InstanceRejetee;

// Pictures for a photo without EXIF thumbnail, the film frame round video thumbnails and a
// file that cannot be read.
extern QImage BmpIconeSansExif;
extern QImage BmpIconeFilm;
extern QImage BmpIconeEndommagee;
// Loads the three pictures above from the resources; false when one is missing.
bool ChargerIconesApercus();

extern bool VisuImageActive;
// Busy flag: folder reloads, thumbnail-size changes and wheel paging wait while it is set.
extern bool TraitementEnCours;
// Scale divisor of the photo the viewer shows (1, 2, 4 or 8). Each loader also returns its
// own divisor, so parallel thumbnail loads never race on this.
extern std::uint8_t DiviseurResolution;
extern bool PCConnecteInternet;

// An unsigned EXIF fraction; a denominator of 0 means missing.
struct TFractionGPS {
    std::uint32_t Numerateur = 0;
    std::uint32_t Denominateur = 0;
};

// The GPS position copied from a photo, pasted onto others and read by the GPS window.
// References: latitude 0 missing, 1 north, 2 south; longitude 0 missing, 1 west, 2 east.
struct TPositionGPS {
    TFractionGPS LatitudeDegres, LatitudeMinutes, LatitudeSecondes;
    std::uint8_t LatitudeReference = 0;
    std::uint8_t LongitudeReference = 0;
    TFractionGPS LongitudeDegres, LongitudeMinutes, LongitudeSecondes;
};
extern TPositionGPS PositionGPSCopiee;
extern bool GPSCopieDisponible;

// Running total size of the photos marked by the advanced selection.
extern std::int64_t TailleTotaleSelection;

// The copy queue: the job's name (its creation tick) and its thread. At most one job.
struct TTravailCopie {
    QString Nom;
    QThread *Thread = nullptr;
};
extern QList<TTravailCopie> ListeThreadsCopie;
extern QThread *DernierThreadCopie;

// Destination paths of the last copy and the flags of its end-of-copy report, for the check.
extern QStringList ListeControleJPEG;
extern QStringList ListeControleRAW;
extern bool ControleJPGOk;
extern bool ControleRAWOk;
extern bool ControleRAWDemandes;

// Photo and video extensions to show, without the dot, as typed in the preferences.
extern QStringList ExtensionsPhotos;
extern QStringList ExtensionsVideos;

// Files fetched from a smartphone for copying, and their total size.
extern QStringList ListeFichiersSmartPhones;
extern std::int64_t TailleFichiersSmartPhones;

// The slow-load question may still be asked during the current page fill.
extern bool AlerteLenteur;

// The program folder as the rules above choose it (with a final "/").
QString DeterminerRepertoireAppli();

// A tool's path: the program folder first, then PATH; empty when missing.
QString TrouverOutil(const QString &repertoireAppli, const QString &nom);

// Sets the folders, the tool paths and the log's first lines. Needs the application object.
// Also makes what the windows show French, whatever the system's locale.
void InitialiserUtilitaires();

// Writes the log when it is switched on. Returns false only when that write failed.
bool FinaliserUtilitaires();

// The system's 32-bit millisecond tick, and the time elapsed between two ticks modulo 2^32
// (so the wrap after 49.7 days changes nothing).
std::uint32_t TickCount();
constexpr std::uint32_t TempsEcoule(std::uint32_t depuis, std::uint32_t maintenant) {
    return maintenant - depuis;
}
