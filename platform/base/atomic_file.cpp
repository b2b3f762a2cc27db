#include "platform/base/atomic_file.h"

#include "platform/base/drive_names.h"
#include "platform/base/file_error.h"
#include "platform/base/file_identity.h"
#include "platform/base/naming.h"
#include "platform/base/work_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vistarel::files {

namespace {

std::string Quoted(const std::filesystem::path &path) {
    return "« " + path.string() + " »";
}

// The extended attributes of the file replaced (a file manager's tags, an access list) go to
// its new version; what the system refuses to copy stays behind, as cp does.
void CopyExtendedAttributes(const std::filesystem::path &from, int toFd) {
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(size_t(size) + 1, '\0');
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    for (ssize_t at = 0; got > 0 && at < got;) {
        const char *name = names.data() + at;
        at += ssize_t(std::char_traits<char>::length(name)) + 1;
        const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0)
            continue;
        std::vector<char> value(static_cast<size_t>(length));
        const ssize_t read = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (read >= 0)
            ::fsetxattr(toFd, name, value.data(), size_t(read), 0);
    }
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path &target)
    : AtomicFileWriter(target, true) {}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path &target, bool followLinks)
    : target_(followLinks ? FollowLinks(target) : target) {
    WorkFile work = CreateWorkFile(target_);
    temp_ = std::move(work.path);
    fd_ = work.fd;
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_)
        discard();
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty())
        ::unlink(temp_.c_str());
}

void AtomicFileWriter::write(const void *data, size_t size) {
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(errno, "Impossible d'écrire " + Quoted(target_));
        }
        p += n;
        size -= size_t(n);
    }
}

void AtomicFileWriter::finishWriting(bool replacing) {
    if (fd_ < 0 || finished_)
        return;
    struct stat original {};
    // A link under an output's name is replaced as a name: the new file is a new file.
    if (replacing && ::lstat(target_.c_str(), &original) == 0 && S_ISREG(original.st_mode)) {
        // The new version is the same file for everyone: same owner and group (before the
        // mode, which a change of owner may clear).
        struct stat made {};
        if (::fstat(fd_, &made) == 0 &&
            (made.st_uid != original.st_uid || made.st_gid != original.st_gid))
            if (const int code = GiveOwner(fd_, original.st_uid, original.st_gid))
                throw FileError(code, "Impossible de garder le propriétaire de " + Quoted(target_));
        // Drives without modes (memory cards) refuse some: their files have the card's.
        ::fchmod(fd_, mode_ >= 0 ? mode_t(mode_) : original.st_mode & 07777);
        // Drives without extended attributes (or access lists) refuse them: nothing to keep.
        CopyExtendedAttributes(target_, fd_);
    } else {
        // A new file gets the usual mode under the user's umask.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, mode_ >= 0 ? mode_t(mode_) : 0666 & ~mask);
    }
    if (flush_ && ::fsync(fd_) != 0)
        throw FileError(errno, "Impossible d'enregistrer " + Quoted(target_) + " sur le disque");
    finished_ = true;
}

// Closed only once the work file has its final name: its lock tells a cleanup in the folder
// that this writer is alive until then.
void AtomicFileWriter::closeAfterRename() {
    committed_ = true;
    // Its data was flushed before the rename, or the batch's caller flushes the disk and
    // checks that: a late error of close() tells nothing more.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void AtomicFileWriter::syncFolder() {
    if (!flush_)
        return;
    // Make the rename itself durable: until then a power cut may bring the old file back, or
    // leave neither, and the disk's refusal here is a failure of the write like any other.
    const auto folder = FolderOf(target_);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder this user may write but not read cannot be opened to be flushed.
    if (dirFd < 0 && errno == EACCES)
        return;
    int code = dirFd < 0 ? errno : ::fsync(dirFd) == 0 ? 0 : errno;
    if (dirFd >= 0 && ::close(dirFd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    // File systems that cannot flush a folder (some network shares) answer EINVAL.
    if (code != 0 && code != EINVAL)
        throw NotConfirmed(code, "L'enregistrement de " + Quoted(target_) +
                                     " sur le disque n'a pas pu être confirmé");
}

int AtomicFileWriter::nameAs(const std::filesystem::path &target, bool replaceExisting) {
    // A drive that refuses a character of the name takes the file under the name with it
    // replaced; the caller reads the name given from target().
    std::filesystem::path named = target;
    const int code = GiveNameTheDriveTakes(named, [&](const std::filesystem::path &to) {
        return replaceExisting ? NameReplacing(temp_, to) : NameWithoutReplacing(temp_, to);
    });
    if (code == 0)
        target_ = std::move(named);
    return code;
}

void AtomicFileWriter::commit(bool replaceExisting) {
    finishWriting(replaceExisting);
    if (const int code = nameAs(target_, replaceExisting))
        throw FileError(code, "Impossible d'écrire " + Quoted(target_));
    closeAfterRename();
    syncFolder();
}

bool AtomicFileWriter::commitAsNew(const std::filesystem::path &target) {
    finishWriting(false);
    if (const int code = nameAs(target, false)) {
        if (code == EEXIST)
            return false;
        throw FileError(code, "Impossible d'écrire " + Quoted(target));
    }
    closeAfterRename();
    syncFolder();
    return true;
}

void AtomicFileWriter::commitOver(const std::filesystem::path &target) {
    target_ = target;
    commit(true);
}

int FlushFileSystemOf(const std::filesystem::path &folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

bool WriteFileAtomically(const std::filesystem::path &target, std::span<const std::uint8_t> bytes,
                         std::string *error) {
    try {
        AtomicFileWriter writer(target);
        writer.write(bytes);
        writer.commit();
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

} // namespace vistarel::files
