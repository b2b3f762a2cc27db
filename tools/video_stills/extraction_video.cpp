/*
 * Turns a video into numbered JPEG stills with ffmpeg and copies stills to where they are wanted.
 * ExtraireImages makes two ffmpeg passes through Lancer, and ListerImages reads the folder back
 * afterwards, so the file names are the only link between the two. ExtraireImagesVers chains both
 * in a temporary folder and copies the stills out one by one. For a still picked by hand, the
 * folder is first emptied by PreparerRepertoire, then filled and listed, and NomPropose and
 * EnregistrerImage serve the save.
 */
#include "tools/video_stills/extraction_video.h"

#include "app/commandes.h"
#include "app/journal.h"
#include "app/utilitaires.h"
#include "platform/base/safe_copy.h"
#include "platform/base/system_error_text.h"
#include "platform/file_names.h"
#include "tools/sortie_photo/noms_sortie.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <filesystem>

using vistarel::platform::PathInfo;

namespace vistarel::video {

QString RepertoireExtraction() {
    // The folder name is joined without a separator, so RepertoireAppli has to end with one.
    return RepertoireAppli + QStringLiteral("Video2jpeg/");
}

// Old stills have to go before a new extraction: ListerImages takes each ".jpg" it finds, so
// leftovers of a longer video would be listed after the new ones. Subfolders are not touched.
bool PreparerRepertoire(const QString &dossier) {
    QDir d(dossier);
    if (d.exists()) {
        bool ok = true;
        // remove() stands before the "&&", so one file that resists does not keep the others from
        // being tried; the result is still false.
        for (const QFileInfo &f : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            ok = QFile::remove(f.absoluteFilePath()) && ok;
        return ok;
    }
    return QDir().mkpath(dossier);
}

namespace {

// The logged runner, with a stop checked ten times a second.
bool Lancer(const QString &programme, const QStringList &arguments,
            const std::function<bool()> &arreter) {
    // Without a stop callback there is nothing to poll, and the plain runner does the job.
    if (!arreter)
        return LancerCommande(programme, arguments);
    // The number given by the log is kept so that the error line below can name the same command.
    const int numero = JournaliserCommande(LigneCommandeLisible(programme, arguments));
    QProcess processus;
    processus.setProgram(programme);
    processus.setArguments(arguments);
    vistarel::platform::PassArgumentBytes(processus);
    // With its three streams on the null device, ffmpeg cannot wait for typed input and its output
    // does not pile up in this process.
    processus.setStandardInputFile(QProcess::nullDevice());
    processus.setStandardOutputFile(QProcess::nullDevice());
    processus.setStandardErrorFile(QProcess::nullDevice());
    processus.start();
    // A program that cannot be started gives false here, which skips the loop and goes straight to
    // the error line.
    bool reussi = processus.waitForStarted(-1);
    while (reussi && !processus.waitForFinished(100)) {
        if (arreter()) {
            // The wait after the kill matters: on return ffmpeg has ended and no longer writes
            // into the folder.
            processus.kill();
            processus.waitForFinished(-1);
            reussi = false;
        }
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    reussi = reussi && processus.exitStatus() == QProcess::NormalExit && processus.exitCode() == 0;
    if (!reussi)
        AjouterLigneLog(QStringLiteral("Erreur d'exécution de la commande ") +
                        QString::number(numero));
    return reussi;
}

} // namespace

bool ExtraireImages(const QString &video, const QString &dossier, int secondes,
                    const std::function<bool()> &arreter) {
    // A step of 0 would give the filter "fps=1/0".
    if (CheminFFMpeg.isEmpty() || secondes <= 0)
        return false;
    // Absolute paths keep a name that begins with "-" or holds a ":" from being read as an option
    // or a protocol.
    const QString base = PathInfo(dossier).absoluteFilePath();
    // Shared by both passes. "-y" is needed because the second pass writes "0000.jpg" again;
    // without it ffmpeg would refuse the existing file.
    const QStringList debut{QStringLiteral("-nostdin"),  QStringLiteral("-y"),
                            QStringLiteral("-loglevel"), QStringLiteral("error"),
                            QStringLiteral("-i"),        PathInfo(video).absoluteFilePath()};
    // With "-update 1" the output name is taken literally, not as a numbering pattern, so the
    // folder's "%" needs no doubling here.
    const bool premiere = Lancer(
        CheminFFMpeg,
        debut + QStringList{QStringLiteral("-frames:v"), QStringLiteral("1"),
                            QStringLiteral("-update"), QStringLiteral("1"), QStringLiteral("-q:v"),
                            QStringLiteral("2"), base + QStringLiteral("/0000.jpg")},
        arreter);
    // A stop during the first pass must not launch the second.
    if (arreter && arreter())
        return false;
    // The folder's own "%" must not read as part of the numbering pattern.
    QString motif = base;
    // A folder "/a/50%d" becomes "/a/50%%d", which ffmpeg reads back as "/a/50%d"; only the "%04d"
    // added below is a counter.
    motif.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // ffmpeg's rate filter keeps, for each still, the last frame of the span that rounds to
    // its time: the stills would fall at 0.9, 2.9, 4.9 s..., the first one a second after the
    // first frame. Rounded up, they fall at 0, 2, 4 s...: the one at 0 is the first frame
    // again and rewrites "0000.jpg", the next ones follow every `secondes` seconds.
    const bool suite = Lancer(
        CheminFFMpeg,
        debut + QStringList{QStringLiteral("-vf"),
                            QStringLiteral("fps=1/%1:round=up").arg(secondes), QStringLiteral("-f"),
                            QStringLiteral("image2"), QStringLiteral("-start_number"),
                            QStringLiteral("0"), QStringLiteral("-q:v"), QStringLiteral("2"),
                            motif + QStringLiteral("/%04d.jpg")},
        arreter);
    // The second pass runs even when the first failed, but both must succeed for a true result.
    return premiere && suite;
}

QStringList ListerImages(const QString &dossier) {
    QStringList noms;
    for (const QFileInfo &f : QDir(dossier).entryInfoList(QDir::Files))
        if (f.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0)
            noms << f.fileName();
    // Four padded digits make name order time order ("0002.jpg" before "0010.jpg"), up to
    // "9999.jpg".
    std::sort(noms.begin(), noms.end());
    return noms;
}

TExtractionVers ExtraireImagesVers(const QString &video, const QString &dossier, int secondes) {
    TExtractionVers r;
    const auto natif = [](const QString &c) { return vistarel::platform::NativePath(c); };
    std::error_code ec;
    std::filesystem::create_directories(natif(dossier), ec);
    // create_directories reports no error for a folder that exists already. The second test covers
    // a path that is still no folder without an error code; ENOTDIR then supplies the text.
    if (ec || !PathInfo(dossier).isDir()) {
        r.Erreur = QStringLiteral("Impossible de créer le dossier « %1 » : %2")
                       .arg(dossier, QString::fromStdString(vistarel::files::SystemErrorText(
                                         ec ? ec.value() : ENOTDIR)));
        return r;
    }
    // ffmpeg names its stills itself and replaces what is there: it never writes into the
    // user's folder.
    QTemporaryDir travail(QDir::tempPath() + QStringLiteral("/vistarel-stills-XXXXXX"));
    // The temporary folder is deleted with its stills when this function returns, so the copies
    // must be finished by then.
    if (!travail.isValid()) {
        r.Erreur = QStringLiteral("Impossible de créer le dossier temporaire pour extraire les "
                                  "photos de la vidéo. Abandon de la procédure.");
        return r;
    }
    // A failed extraction does not end the work: the stills it did produce are still copied, and
    // Extrait tells the caller.
    r.Extrait = ExtraireImages(video, travail.path(), secondes);
    bool disquePlein = false;
    for (const QString &nom : ListerImages(travail.path())) {
        TStillPlacee still;
        still.Prevu = QDir(dossier).filePath(nom);
        // After a full disk every later still would fail the same way: they are not reached.
        for (int n = 0; !disquePlein && n <= 98; ++n) {
            // n = 0 tries the plain name, then n = 1 to 98 try "_01" to "_98": 99 names at most.
            const QString essai =
                n == 0
                    ? still.Prevu
                    : vistarel::outils::RemplacerExtension(
                          still.Prevu, QStringLiteral("_%1.jpg").arg(n, 2, 10, QLatin1Char('0')));
            int code = 0;
            vistarel::files::CopyControl controle;
            controle.errorCode = &code;
            std::filesystem::path prise;
            const auto copie = vistarel::files::CopyFileSafely(
                natif(QDir(travail.path()).filePath(nom)), natif(essai), {.nameGiven = &prise},
                nullptr, controle);
            // The copy itself reports a taken name, so there is no gap between a test and the
            // write. Only this result moves on to the next number; any other one ends the tries.
            if (copie == vistarel::files::CopyResult::DestinationExists)
                continue;
            if (copie == vistarel::files::CopyResult::Copied) {
                // A drive that refuses a character of the name took it replaced by "_".
                still.Ecrit = vistarel::platform::PathFromNative(prise);
            } else {
                // The still that met the full disk gets this message; the later ones skip the loop
                // and keep both Ecrit and Erreur empty.
                disquePlein = copie == vistarel::files::CopyResult::DiskFull;
                still.Erreur =
                    QStringLiteral("Impossible d'enregistrer « %1 » : %2")
                        .arg(essai,
                             code != 0
                                 ? QString::fromStdString(vistarel::files::SystemErrorText(code))
                                 : QString::fromUtf8(vistarel::files::CopyResultText(copie)));
            }
            break;
        }
        // Reached with nothing set when all 99 names were taken. The disk test leaves out the
        // stills that were not tried.
        if (still.Ecrit.isEmpty() && still.Erreur.isEmpty() && !disquePlein)
            still.Erreur = QStringLiteral("Aucun nom libre pour « %1 ».").arg(still.Prevu);
        r.Stills.push_back(still);
    }
    return r;
}

QString NomPropose(const QString &video, int index) {
    const QString nom =
        vistarel::outils::RemplacerExtension(video, QStringLiteral("Extract%1.jpg").arg(index + 1));
    // When no free name is found, the taken one is proposed after all; this function only suggests
    // and writes nothing.
    const QString libre = vistarel::outils::NomLibre(nom);
    return libre.isEmpty() ? nom : libre;
}

bool EnregistrerImage(const QString &image, const QString &destination, bool remplacer,
                      QString *erreur) {
    vistarel::files::CopyOptions options;
    options.replaceExisting = remplacer;
    std::string raison;
    vistarel::files::CopyControl controle;
    int code = 0;
    controle.errorCode = &code;
    const auto r = vistarel::files::CopyFileSafely(vistarel::platform::NativePath(image),
                                                   vistarel::platform::NativePath(destination),
                                                   options, &raison, controle);
    if (r == vistarel::files::CopyResult::Copied)
        return true;
    // The system's error number is used only for a failed write; the other results are explained
    // by their own text.
    if (erreur)
        *erreur = QStringLiteral("Impossible d'enregistrer « %1 » : %2")
                      .arg(destination,
                           r == vistarel::files::CopyResult::WriteFailed && code != 0
                               ? QString::fromStdString(vistarel::files::SystemErrorText(code))
                               : QString::fromUtf8(vistarel::files::CopyResultText(r)));
    return false;
}

} // namespace vistarel::video
