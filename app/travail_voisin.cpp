/*
 * Creates, reads, rewrites and removes a temporary file placed beside a target. The constructor
 * obtains a descriptor and a path; the descriptor serves for truncating, writing and querying the
 * disk, while reading goes through a fresh one opened by path. If creation failed, fd_ stays -1
 * and the methods that need the file return their failure value.
 */
#include "app/travail_voisin.h"

#include "platform/base/system_error_text.h"
#include "platform/base/work_files.h"
#include "platform/file_names.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

using vistarel::platform::PathBytes;
using vistarel::platform::PathFromBytes;

TravailVoisin::TravailVoisin(const QString &cible) {
    try {
        auto travail = vistarel::files::CreateWorkFile(PathBytes(cible).toStdString());
        fd_ = travail.fd;
        chemin_ = PathFromBytes(travail.path.c_str());
    } catch (const std::exception &e) {
        erreur_ = QString::fromStdString(e.what());
    }
}

TravailVoisin::~TravailVoisin() {
    // The two tests are separate because a failed construction leaves no descriptor and no path to
    // clean up.
    if (fd_ >= 0)
        ::close(fd_);
    if (!chemin_.isEmpty())
        ::unlink(PathBytes(chemin_).constData());
}

bool TravailVoisin::Vider() {
    return fd_ >= 0 && ::ftruncate(fd_, 0) == 0;
}

int TravailVoisin::OuvrirEnLecture() const {
    if (fd_ < 0)
        return -1;
    return ::open(PathBytes(chemin_).constData(), O_RDONLY | O_CLOEXEC);
}

qint64 TravailVoisin::Taille() const {
    struct stat etat {};
    if (fd_ < 0 || ::stat(PathBytes(chemin_).constData(), &etat) != 0)
        return -1;
    return qint64(etat.st_size);
}

QByteArray TravailVoisin::Lire() const {
    const int fd = OuvrirEnLecture();
    struct stat etat {};
    if (fd < 0 || ::fstat(fd, &etat) != 0 || etat.st_size <= 0) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    const qint64 taille = qint64(etat.st_size);
    QByteArray octets(taille, Qt::Uninitialized);
    qint64 lus = 0;
    // pread takes its own offset, so a short read resumes at lus. An interrupted call is repeated;
    // an error or an early end stops the loop, and the array is cut to the bytes really read.
    while (lus < taille) {
        const ssize_t n = ::pread(fd, octets.data() + lus, size_t(taille - lus), lus);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        lus += n;
    }
    ::close(fd);
    octets.truncate(lus);
    return octets;
}

bool TravailVoisin::Ecrire(const QByteArray &octets) {
    if (!Vider()) {
        // Without a descriptor the constructor's message is kept, since errno would not describe
        // that failure.
        if (fd_ >= 0)
            erreur_ = QString::fromStdString(vistarel::files::SystemErrorText(errno));
        return false;
    }
    qint64 ecrits = 0;
    while (ecrits < octets.size()) {
        // If 6 of 10 bytes are written, the next call sends the remaining 4 at offset 6.
        const ssize_t n =
            ::pwrite(fd_, octets.constData() + ecrits, size_t(octets.size() - ecrits), ecrits);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in for it.
            erreur_ = QString::fromStdString(vistarel::files::SystemErrorText(n < 0 ? errno : EIO));
            return false;
        }
        ecrits += n;
    }
    return true;
}

QString TravailVoisin::RaisonDisque(qint64 besoin) const {
    const int code = CodeDisque(besoin);
    return code == 0 ? QString() : QString::fromStdString(vistarel::files::SystemErrorText(code));
}

int TravailVoisin::CodeDisque(qint64 besoin) const {
    struct statvfs disque {};
    if (fd_ < 0 || ::fstatvfs(fd_, &disque) != 0)
        return 0;
    // Tested before the free space, so a read-only disk gives EROFS even when it is also full.
    if (disque.f_flag & ST_RDONLY)
        return EROFS;
    // A drive that tells nothing of its size (FAT through fusefat: 0 blocks) is not full.
    if (disque.f_blocks != 0 && qint64(disque.f_bavail) * qint64(disque.f_frsize) < besoin)
        return ENOSPC;
    return 0;
}
