/*
 * Holds the program's global state and sets it up at start. InitialiserUtilitaires picks the
 * program folder, starts the journal, locates the outside tools and loads the preview icons;
 * FinaliserUtilitaires writes the log if it is active and empties the lists and icons. Most paths
 * derive from RepertoireAppli, so that folder has to be settled before the rest. TickCount stands
 * apart and gives a millisecond clock for measuring durations.
 */
#include "app/utilitaires.h"

#include "app/demarrage.h"
#include "app/journal.h"
#include "platform/file_names.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <time.h>
#include <unistd.h>

// Ends with a slash once initialised, because file names are appended to it directly.
QString RepertoireAppli;
QString RepertoireTmp;
QString RepertoireTemponSmartPhones;
// The tool paths stay empty when the tool is neither in the program folder nor on the PATH.
QString CheminJHead;
QString CheminJpegTran;
QString CheminExifTool;
QString CheminFFMpeg;
QString CheminUdisksctl;
QString NomFichierLog;
bool LogActif = false;
bool SauvegardeAutoListe = true;
bool InstanceRejetee = false;
QImage BmpIconeSansExif;
QImage BmpIconeFilm;
QImage BmpIconeEndommagee;
bool VisuImageActive = false;
bool TraitementEnCours = false;
std::uint8_t DiviseurResolution = 1;
bool PCConnecteInternet = false;
TPositionGPS PositionGPSCopiee;
bool GPSCopieDisponible = false;
std::int64_t TailleTotaleSelection = 0;
QList<TTravailCopie> ListeThreadsCopie;
QThread *DernierThreadCopie = nullptr;
QStringList ListeControleJPEG;
QStringList ListeControleRAW;
bool ControleJPGOk = false;
bool ControleRAWOk = false;
bool ControleRAWDemandes = false;
QStringList ExtensionsPhotos;
QStringList ExtensionsVideos;
QStringList ListeFichiersSmartPhones;
std::int64_t TailleFichiersSmartPhones = 0;
bool AlerteLenteur = false;

namespace {

QString AvecBarreFinale(QString dossier) {
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    return dossier;
}

// Creating a file in a folder takes both the write and the search permission, hence the two flags.
bool DossierInscriptible(const QString &dossier) {
    return ::access(vistarel::platform::PathBytes(dossier).constData(), W_OK | X_OK) == 0;
}

QImage ChargerIconeRessource(const QString &nom) {
    QSvgRenderer rendu(QStringLiteral(":/") + nom);
    if (!rendu.isValid())
        return {};
    QImage image(rendu.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before the drawing is painted over
    // it.
    image.fill(Qt::transparent);
    QPainter peintre(&image);
    rendu.render(&peintre);
    return image;
}

} // namespace

// Tries VISTAREL_HOME, then the executable's folder if it can be written to, then a folder under
// the user's home. The environment value is made absolute but not tested for write access.
QString DeterminerRepertoireAppli() {
    const QString domicile = qEnvironmentVariable("VISTAREL_HOME");
    if (!domicile.isEmpty())
        return AvecBarreFinale(QDir(domicile).absolutePath());
    const QString dossierExecutable = QCoreApplication::applicationDirPath();
    if (!dossierExecutable.isEmpty() && DossierInscriptible(dossierExecutable))
        return AvecBarreFinale(dossierExecutable);
    return AvecBarreFinale(QDir::homePath() + QStringLiteral("/.local/share/vistarel"));
}

// A copy in the program folder wins over one on the PATH. The folder needs its final slash:
// "/opt/v/" and "jhead" give "/opt/v/jhead". Returns an empty string when nothing is found.
QString TrouverOutil(const QString &repertoireAppli, const QString &nom) {
    const QFileInfo local(repertoireAppli + nom);
    if (local.isFile() && local.isExecutable())
        return local.absoluteFilePath();
    return QStandardPaths::findExecutable(nom);
}

bool ChargerIconesApercus() {
    Q_INIT_RESOURCE(resources);
    BmpIconeSansExif = ChargerIconeRessource(QStringLiteral("IconeSansExif"));
    BmpIconeFilm = ChargerIconeRessource(QStringLiteral("IconeFilm"));
    BmpIconeEndommagee = ChargerIconeRessource(QStringLiteral("IconeEndommagee"));
    // One icon that fails to load is enough for false, but those that did load remain usable.
    return !BmpIconeSansExif.isNull() && !BmpIconeFilm.isNull() && !BmpIconeEndommagee.isNull();
}

void InitialiserUtilitaires() {
    Q_INIT_RESOURCE(resources);
    AppliquerLocaleFrancaise();
    // The result is kept for later because the journal is not started yet; it is logged a few
    // lines below.
    const bool traductionsQt = ChargerTraductionsQt();
    const QString horodatage =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    RepertoireAppli = DeterminerRepertoireAppli();
    QDir().mkpath(RepertoireAppli);
    DemarrerJournal(QCoreApplication::applicationFilePath(), horodatage);
    NomFichierLog = RepertoireAppli + horodatage + QStringLiteral(".log");
    if (!traductionsQt)
        EcrireLog(QStringLiteral("Textes français de Qt introuvables : dialogues standard en "
                                 "anglais"));
    SauvegardeAutoListe = true;
    // Has no final slash, unlike RepertoireTemponSmartPhones, and is not created here.
    RepertoireTmp = RepertoireAppli + QStringLiteral("Tmp");

    CheminJHead = TrouverOutil(RepertoireAppli, QStringLiteral("jhead"));
    CheminJpegTran = TrouverOutil(RepertoireAppli, QStringLiteral("jpegtran"));
    CheminExifTool = TrouverOutil(RepertoireAppli, QStringLiteral("exiftool"));
    CheminFFMpeg = TrouverOutil(RepertoireAppli, QStringLiteral("ffmpeg"));
    CheminUdisksctl = TrouverOutil(RepertoireAppli, QStringLiteral("udisksctl"));

    RepertoireTemponSmartPhones = RepertoireAppli + QStringLiteral("TemponSmartPhones/");
    QDir().mkpath(RepertoireTemponSmartPhones);

    EcrireLog(QStringLiteral("jhead=") + CheminJHead);
    EcrireLog(QStringLiteral("jpegtran=") + CheminJpegTran);
    EcrireLog(QStringLiteral("exiftool=") + CheminExifTool);
    EcrireLog(QStringLiteral("FFMpeg=") + CheminFFMpeg);

    if (!ChargerIconesApercus())
        QMessageBox::critical(
            nullptr, QStringLiteral("Vistarel"),
            QStringLiteral("Les images 'IconeSansExif', 'IconeFilm' et/ou 'IconeEndommagee' n'ont "
                           "pas pu être extraites des ressources de l'application"));

    VisuImageActive = false;
    GPSCopieDisponible = false;
}

// The log is written before the lists are emptied. Returns false when that writing failed; with
// the log inactive there is nothing to write and the result is true.
bool FinaliserUtilitaires() {
    bool ecrit = true;
    if (LogActif)
        ecrit = EcrireFichierLog(NomFichierLog);
    ListeThreadsCopie.clear();
    ListeControleJPEG.clear();
    ListeControleRAW.clear();
    ListeFichiersSmartPhones.clear();
    BmpIconeSansExif = QImage();
    BmpIconeFilm = QImage();
    BmpIconeEndommagee = QImage();
    return ecrit;
}

std::uint32_t TickCount() {
    timespec maintenant{};
    ::clock_gettime(CLOCK_MONOTONIC, &maintenant);
    // Computed in 64 bits, then cut to 32: 12 s and 345678901 ns give 12345. The value wraps after
    // about 49.7 days, so compare two readings by unsigned subtraction: from 4294967290 to 5 gives
    // 11 ms.
    const std::uint64_t ms =
        std::uint64_t(maintenant.tv_sec) * 1000u + std::uint64_t(maintenant.tv_nsec) / 1000000u;
    return std::uint32_t(ms);
}
