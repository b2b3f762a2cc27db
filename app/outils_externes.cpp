/*
 * Builds the command lines of jhead, jpegtran, exiftool, ffmpeg and udisksctl and runs them, for
 * work on photos, thumbnails, videos and removable media. The tools' paths are shared globals that
 * must be filled in first: with an empty path the call gives up, returning false or nothing,
 * before it touches a file. Calls that write a separate file refuse one that is also the input,
 * then mostly go through a helper that deletes the old output and looks for a new one. Calls that
 * change a photo in place have only the command's own result to go by. Work files made here are
 * reserved under unique names and removed by their owner object.
 */
#include "app/outils_externes.h"

#include "app/commandes.h"
#include "app/journal.h"
#include "app/utilitaires.h"
#include "platform/console_runner.h"
#include "platform/file_names.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <fmt/format.h>

#include <cmath>

using vistarel::platform::PathFile;
using vistarel::platform::PathInfo;

namespace {

// Absolute paths only: a relative name starting with "-" would read as an option.
QString Absolu(const QString &chemin) {
    return PathInfo(chemin).absoluteFilePath();
}

// Guards the calls that delete their output before the tool reads its input: with the same file on
// both sides, the source would be gone.
bool MemeFichier(const QString &a, const QString &b) {
    const PathInfo fa(a), fb(b);
    // Canonical paths see through symbolic links, so a link and its target count as one file. A
    // missing file has no canonical path, hence the comparison of absolute names when either is
    // absent.
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// Runs a tool whose only evidence of success is the output file it writes.
bool LancerVersSortie(const QString &outil, const QStringList &arguments, const QString &sortie) {
    // A file left by an earlier run would pass for this run's result. The old output is therefore
    // lost even when the tool then fails.
    PathFile::remove(sortie);
    const bool lance = LancerCommande(outil, arguments);
    return lance && PathInfo(sortie).isFile();
}

QString Angle(int angle) {
    return QString::number(angle);
}

// Quarter turns only, clockwise as jpegtran counts them: 0, 180 and -90 are refused.
bool AngleValide(int angle) {
    return angle == 90 || angle == 270;
}

// The sign is dropped because the hemisphere goes in a separate tag: -1.5 gives "1.50000000". fmt
// writes a point whatever the locale, and eight decimals of a degree are about a millimetre on the
// ground.
QString Decimal(double valeur) {
    return QString::fromStdString(fmt::format("{:.8f}", std::abs(valeur)));
}

} // namespace

// Keeps the model's name and extension round a random part: "a.b.jpg" gives "a.b-" plus six
// characters plus ".jpg". The folder is joined as it stands, with no slash added. Returns an empty
// string if the file can't be created.
QString CreerCheminTravail(const QString &modele) {
    const PathInfo infos(modele);
    const QString suffixe =
        infos.suffix().isEmpty() ? QString() : QLatin1Char('.') + infos.suffix();
    QTemporaryFile fichier(RepertoireAppli + infos.completeBaseName() + QStringLiteral("-XXXXXX") +
                           suffixe);
    // The empty file must outlive this object: its presence on disk is what reserves the name.
    fichier.setAutoRemove(false);
    if (!fichier.open())
        return {};
    return fichier.fileName();
}

FichierTravail::FichierTravail(const QString &modele) : chemin_(CreerCheminTravail(modele)) {}

FichierTravail::~FichierTravail() {
    // An empty path means that creation failed, so there is nothing to remove.
    if (!chemin_.isEmpty())
        PathFile::remove(chemin_);
}

// jhead

bool RedresserPhoto(const QString &photo) {
    // jhead turns the file in place according to its Orientation tag and calls jpegtran by itself,
    // so CheminJpegTran plays no part here.
    if (CheminJHead.isEmpty())
        return false;
    return LancerCommande(CheminJHead, {QStringLiteral("-autorot"), Absolu(photo)});
}

bool SauverMiniatureExif(const QString &photo, const QString &sortie) {
    if (CheminJHead.isEmpty() || MemeFichier(photo, sortie))
        return false;
    return LancerVersSortie(CheminJHead, {QStringLiteral("-st"), Absolu(sortie), Absolu(photo)},
                            sortie);
}

bool CopierEnteteExif(const QString &source, const QString &photo) {
    if (CheminJHead.isEmpty())
        return false;
    return LancerCommande(CheminJHead, {QStringLiteral("-te"), Absolu(source), Absolu(photo)});
}

bool RemplacerMiniatureExif(const QString &miniature, const QString &photo) {
    if (CheminJHead.isEmpty())
        return false;
    return LancerCommande(CheminJHead, {QStringLiteral("-rt"), Absolu(miniature), Absolu(photo)});
}

bool CreerEnteteExifMinimal(const QString &photo) {
    if (CheminJHead.isEmpty())
        return false;
    // Any Exif header already in the photo is replaced by the minimal one.
    return LancerCommande(CheminJHead, {QStringLiteral("-mkexif"), Absolu(photo)});
}

bool CopierEnteteExifEtDateFichier(const QString &source, const QString &nouvelle) {
    if (CheminJHead.isEmpty())
        return false;
    // One run does both: -te brings in the header of `source`, and -ft sets the file's time from
    // the Exif date.
    return LancerCommande(CheminJHead, {QStringLiteral("-te"), Absolu(source),
                                        QStringLiteral("-ft"), Absolu(nouvelle)});
}

// jpegtran: Debian's jpegtran takes its output through -outfile only.

bool TournerMiniature(int angle, const QString &entree, const QString &sortie) {
    if (CheminJpegTran.isEmpty() || !AngleValide(angle) || MemeFichier(entree, sortie))
        return false;
    // -trim drops the partial edge blocks without reporting it, which a thumbnail can bear.
    return LancerVersSortie(CheminJpegTran,
                            {QStringLiteral("-rotate"), Angle(angle), QStringLiteral("-trim"),
                             QStringLiteral("-outfile"), Absolu(sortie), Absolu(entree)},
                            sortie);
}

// `copieGardee` is the input and `photo` the output, deleted before jpegtran runs: the copy must
// be complete before this call.
bool TournerPhotoSansPerte(int angle, const QString &copieGardee, const QString &photo) {
    if (!AngleValide(angle))
        return false;
    // The fallback without -perfect trims the partial edge blocks, like every other turn.
    return TransformerJpegSansPerte({QStringLiteral("-rotate"), Angle(angle)}, copieGardee, photo);
}

bool TransformerJpegSansPerte(const QStringList &transformation, const QString &entree,
                              const QString &sortie, bool *rogne) {
    // Cleared first, so that a caller reads false after an early refusal or a failure too.
    if (rogne)
        *rogne = false;
    // The input is checked here, before anything is deleted: a missing source leaves the existing
    // output alone.
    if (CheminJpegTran.isEmpty() || transformation.isEmpty() || MemeFichier(entree, sortie) ||
        !PathInfo(entree).isFile())
        return false;
    const QStringList fin{QStringLiteral("-copy"), QStringLiteral("all"),
                          QStringLiteral("-outfile"), Absolu(sortie), Absolu(entree)};
    // -perfect makes jpegtran fail rather than leave edge blocks unturned. With blocks of 16
    // pixels, a height of 3000 is 187 blocks and 8 rows over, so a 90 degree turn fails here and
    // the -trim run below gives 2992.
    if (LancerVersSortie(CheminJpegTran,
                         transformation + QStringList{QStringLiteral("-perfect")} + fin, sortie))
        return true;
    if (!LancerVersSortie(CheminJpegTran,
                          transformation + QStringList{QStringLiteral("-trim")} + fin, sortie))
        return false;
    if (rogne)
        *rogne = true;
    return true;
}

bool TransformerMiniature(const QStringList &transformation, const QString &entree,
                          const QString &sortie) {
    if (CheminJpegTran.isEmpty() || transformation.isEmpty() || MemeFichier(entree, sortie))
        return false;
    return LancerVersSortie(CheminJpegTran,
                            transformation + QStringList{QStringLiteral("-trim"),
                                                         QStringLiteral("-outfile"), Absolu(sortie),
                                                         Absolu(entree)},
                            sortie);
}

bool RecadrerSansPerte(int largeur, int hauteur, int gauche, int haut, const QString &source,
                       const QString &destination) {
    // Only signs are checked; whether the region fits inside the picture is left to jpegtran.
    if (CheminJpegTran.isEmpty() || largeur <= 0 || hauteur <= 0 || gauche < 0 || haut < 0 ||
        MemeFichier(source, destination))
        return false;
    // Width, height, left, top, as in "800x600+16+32". jpegtran moves the left and top edges back
    // to a block boundary: with 16-pixel blocks, a left of 20 starts at 16.
    const QString region =
        QString::fromStdString(fmt::format("{}x{}+{}+{}", largeur, hauteur, gauche, haut));
    return LancerVersSortie(CheminJpegTran,
                            {QStringLiteral("-crop"), region, QStringLiteral("-copy"),
                             QStringLiteral("all"), QStringLiteral("-outfile"), Absolu(destination),
                             Absolu(source)},
                            destination);
}

// The work file already exists, so it is emptied rather than deleted, and success is judged by its
// size instead of its presence. Vider() comes last in the test, so a refused call leaves its
// content alone.
bool JpegtranVersTravail(const QStringList &options, const QString &entree, TravailVoisin &sortie) {
    if (CheminJpegTran.isEmpty() || options.isEmpty() || sortie.Chemin().isEmpty() ||
        !PathInfo(entree).isFile() || !sortie.Vider())
        return false;
    return LancerCommande(CheminJpegTran,
                          options + QStringList{QStringLiteral("-copy"), QStringLiteral("all"),
                                                QStringLiteral("-outfile"), sortie.Chemin(),
                                                Absolu(entree)}) &&
           sortie.Taille() > 0;
}

// exiftool

QByteArray LireProfilIcc(const QString &photo) {
    if (CheminExifTool.isEmpty())
        return {};
    vistarel::platform::ConsoleOptions options;
    options.captureOutput = true;
    const auto resultat = vistarel::platform::RunConsole(
        CheminExifTool, {QStringLiteral("-icc_profile"), QStringLiteral("-b"), Absolu(photo)},
        options);
    // The exit code is not examined. An empty result can mean a photo without a profile as well as
    // a failed run.
    if (!resultat.started || !resultat.finished || resultat.crashed)
        return {};
    return resultat.output;
}

bool SupprimerToutesMetadonnees(const QString &photo) {
    if (CheminExifTool.isEmpty())
        return false;
    // Without -overwrite_original, exiftool keeps the untouched photo beside the new one, with
    // "_original" added to its name.
    return LancerCommande(CheminExifTool, {QStringLiteral("-all="), Absolu(photo)});
}

bool EcrireGpsExif(const QString &fichier, double latitude, double longitude,
                   const QString &sortie) {
    // The finite tests are needed because NaN compares false with everything and would pass both
    // range tests.
    if (CheminExifTool.isEmpty() || sortie.isEmpty() || !std::isfinite(latitude) ||
        !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180)
        return false;
    // Zero counts as north and east. For example, -33.5 and 151.25 are written as 33.50000000 S
    // and 151.25000000 E.
    const QString refLatitude = latitude < 0 ? QStringLiteral("S") : QStringLiteral("N");
    const QString refLongitude = longitude < 0 ? QStringLiteral("W") : QStringLiteral("E");
    const QStringList arguments{QStringLiteral("-q"),
                                QStringLiteral("-exif:gpslatitude=") + Decimal(latitude),
                                QStringLiteral("-exif:gpslatituderef=") + refLatitude,
                                QStringLiteral("-exif:gpslongitude=") + Decimal(longitude),
                                QStringLiteral("-exif:gpslongituderef=") + refLongitude,
                                QStringLiteral("-o"),
                                QStringLiteral("-"),
                                Absolu(fichier)};
    // This run bypasses LancerCommande because its standard output goes to a file, so it is logged
    // here; the number ties a later error line to its command.
    const int numero = JournaliserCommande(LigneCommandeLisible(CheminExifTool, arguments));
    vistarel::platform::ConsoleOptions options;
    // "-o -" makes exiftool write the tagged picture to standard output, which lands in `sortie`;
    // `fichier` is left unchanged.
    options.outputFile = sortie;
    const bool reussi =
        vistarel::platform::RunConsole(CheminExifTool, arguments, options).Succeeded() &&
        PathInfo(sortie).size() > 0;
    if (!reussi)
        AjouterLigneLog(QStringLiteral("Erreur d'exécution de la commande ") +
                        QString::number(numero));
    return reussi;
}

// ffmpeg: -update 1 makes the image writer take the output name as it is, "%" included.

bool ExtrairePremiereImage(const QString &video, const QString &sortie) {
    if (CheminFFMpeg.isEmpty() || MemeFichier(video, sortie))
        return false;
    // The codec is forced to JPEG whatever the extension of `sortie`, and -nostdin keeps ffmpeg
    // from reading the terminal.
    return LancerVersSortie(
        CheminFFMpeg,
        {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
         QStringLiteral("error"), QStringLiteral("-i"), Absolu(video), QStringLiteral("-frames:v"),
         QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2"),
         QStringLiteral("-update"), QStringLiteral("1"), QStringLiteral("-c:v"),
         QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("2"), Absolu(sortie)},
        sortie);
}

bool ExtraireImagesToutesLesDeuxSecondes(const QString &video, const QString &dossier) {
    if (CheminFFMpeg.isEmpty())
        return false;
    // The folder's own "%" must not read as part of the numbering pattern.
    QString motif = QDir(Absolu(dossier)).absolutePath();
    // Done before the numbering pattern is added, or that pattern would be doubled too: "/a/50%"
    // becomes "/a/50%%/%04d.jpg".
    motif.replace(QLatin1Char('%'), QStringLiteral("%%"));
    motif += QStringLiteral("/%04d.jpg");
    // A frame every two seconds: about five files for a ten-second video, from 0001.jpg on. -y
    // overwrites files of the same names.
    return LancerCommande(CheminFFMpeg, {QStringLiteral("-nostdin"), QStringLiteral("-y"),
                                         QStringLiteral("-loglevel"), QStringLiteral("error"),
                                         QStringLiteral("-i"), Absolu(video), QStringLiteral("-vf"),
                                         QStringLiteral("fps=1/2"), QStringLiteral("-f"),
                                         QStringLiteral("image2"), QStringLiteral("-q:v"),
                                         QStringLiteral("2"), motif});
}

// udisks

QString PeripheriqueDuPointDeMontage(const QString &pointDeMontage) {
    if (pointDeMontage.startsWith(QLatin1String("/dev/")))
        return pointDeMontage;
    const QString chemin = QDir::cleanPath(Absolu(pointDeMontage));
    const QStorageInfo stockage(chemin);
    // QStorageInfo answers for whichever volume holds the path. Without the comparison of roots,
    // an ordinary folder would yield the device of the disk it lies on, and that disk would be
    // ejected.
    if (!stockage.isValid() || QDir::cleanPath(stockage.rootPath()) != chemin)
        return {};
    return QString::fromLocal8Bit(stockage.device());
}

bool EjecterMedia(const QString &pointDeMontageOuPeripherique) {
    if (CheminUdisksctl.isEmpty())
        return false;
    const QString peripherique = PeripheriqueDuPointDeMontage(pointDeMontageOuPeripherique);
    // Also turns away an empty answer and mounts with no block device, such as tmpfs or a network
    // share.
    if (!peripherique.startsWith(QLatin1String("/dev/")))
        return false;
    const QString sansQuestion = QStringLiteral("--no-user-interaction");
    // Unmounting comes first, since a drive in use can't be powered off. If the second command
    // fails, the result is false although the volume is already unmounted.
    if (!LancerCommande(CheminUdisksctl, {QStringLiteral("unmount"), sansQuestion,
                                          QStringLiteral("-b"), peripherique}))
        return false;
    return LancerCommande(CheminUdisksctl, {QStringLiteral("power-off"), sansQuestion,
                                            QStringLiteral("-b"), peripherique});
}
