/*
 * Runs an outside tool on a photo or video and hands its result to the caller as a locked work
 * file. Both entry points first settle the cases that need no file, then create the work file, let
 * the tool fill it, and move it into the result only once the tool's success is established. Until
 * that move the local StagedFile owns the file, so an early return or an exception removes it. The
 * caller tells the outcomes apart by Inutile, Raison and Code.
 */
#include "copy/sorties_outils.h"

#include "app/orientation_photo.h"
#include "app/rotation_jpeg.h"
#include "app/utilitaires.h"
#include "platform/base/system_error_text.h"
#include "platform/console_runner.h"
#include "platform/file_names.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

using vistarel::platform::NativePath;
using vistarel::platform::PathBytes;
using vistarel::platform::PathFromBytes;
using vistarel::platform::PathInfo;

namespace vistarel::copie {

namespace {

std::filesystem::path Chemin(const QString &chemin) {
    return NativePath(chemin);
}

// A work file for `destination`, removed unless handed over.
files::StagedFile Travail(const QString &destination) {
    return files::StagedFile(files::CreateWorkFile(Chemin(destination)));
}

QString CheminTravail(const files::StagedFile &travail) {
    return PathFromBytes(travail.dataPath().c_str());
}

// The source's mode and times on the result, as a copy keeps them.
void CommeLaSource(int fd, const QString &source) {
    // If the source can no longer be examined, the result keeps the mode and times it has: this
    // alone does not fail the copy.
    struct stat st {};
    if (::stat(PathBytes(source).constData(), &st) != 0)
        return;
    ::fchmod(fd, st.st_mode & 0777);
    // Access time first, then modification time, the order futimens expects. The mask above drops
    // the set-user-ID, set-group-ID and sticky bits, so 04755 becomes 0755.
    const struct timespec dates[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, dates);
}

} // namespace

TSortieOutil RedresserVersTravail(const QString &photo, const QString &destination) {
    TSortieOutil r;
    const OrientationPhoto transformation = LireOrientationPhoto(photo);
    // Decided before looking for jpegtran, so an upright photo is reported as needing nothing even
    // where the tool is absent.
    if (transformation.EstNeutre()) {
        r.Inutile = true;
        return r;
    }
    if (CheminJpegTran.isEmpty()) {
        r.Raison = QStringLiteral("jpegtran est introuvable");
        return r;
    }
    try {
        files::StagedFile travail = Travail(destination);
        // The same turn as the thumbnail menu's, whatever the size: the edge blocks that cannot
        // move are trimmed, as jhead -autorot does.
        const TTourJpeg tour = TournerJpegVers(photo, transformation, true, destination,
                                               travail.fd(), CheminTravail(travail));
        if (!tour.Reussi) {
            r.Code = tour.Code;
            r.Raison = tour.Erreur;
            return r;
        }
        // Must come after the turn, since any later write to the file would renew its modification
        // time.
        CommeLaSource(travail.fd(), photo);
        r.Fichier = std::move(travail);
    } catch (const std::system_error &e) {
        // Creating the work file can throw; the number is kept beside the text so that the caller
        // can recognise a case such as ENOSPC.
        r.Code = e.code().value();
        r.Raison = QString::fromStdString(files::SystemErrorText(r.Code));
    }
    return r;
}

TSortieOutil PremiereImageVersTravail(const QString &video, const QString &destination) {
    TSortieOutil r;
    if (CheminFFMpeg.isEmpty()) {
        r.Raison = QStringLiteral("ffmpeg est introuvable");
        return r;
    }
    try {
        // The video goes to ffmpeg by absolute path, so a colon in its name is not read as a
        // protocol prefix. Format and codec are given outright, so they do not depend on the work
        // file's extension.
        files::StagedFile travail = Travail(destination);
        // ffmpeg writes over the work file it is given (the same file, still locked by us); -update
        // 1 takes its name as it is.
        const platform::ConsoleResult resultat = platform::RunConsole(
            CheminFFMpeg,
            {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
             QStringLiteral("error"), QStringLiteral("-i"), PathInfo(video).absoluteFilePath(),
             QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
             QStringLiteral("image2"), QStringLiteral("-update"), QStringLiteral("1"),
             QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-q:v"),
             QStringLiteral("2"), CheminTravail(travail)});
        struct stat st {};
        // An exit without error does not prove that a frame was written, so an empty file counts
        // as a failure too. Code stays 0 here, as no system error number is known.
        if (!resultat.Succeeded() || ::fstat(travail.fd(), &st) != 0 || st.st_size == 0) {
            r.Raison = QStringLiteral("ffmpeg n'a pas pu extraire la première image");
            return r;
        }
        r.Fichier = std::move(travail);
    } catch (const std::system_error &e) {
        r.Code = e.code().value();
        r.Raison = QString::fromStdString(files::SystemErrorText(r.Code));
    }
    return r;
}

} // namespace vistarel::copie
