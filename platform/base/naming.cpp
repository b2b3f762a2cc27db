#include "platform/base/naming.h"

#include "platform/base/drive_answers.h"
#include "platform/base/drive_names.h"
#include "platform/base/work_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vistarel::files {

namespace {

// The folders kept open on this thread while a FoldersKeptOpen lives, each with its descriptor.
struct KeptFolders {
    int keepers = 0;
    std::vector<std::pair<std::filesystem::path, int>> open;
};
thread_local KeptFolders tKept;

// An exclusive lock on a folder for this program's jobs and threads (each lock is an open file
// description of its own, so two threads of one process exclude each other too). Where the
// folder cannot be opened or locked (a folder one may write but not read, some network
// shares), the name is still looked up: only the exclusion is lost.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path &folder)
        : kept_(tKept.keepers > 0), fd_(Open(folder)) {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ < 0)
            return;
        if (kept_)
            ::flock(fd_, LOCK_UN);
        else
            ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int Open(const std::filesystem::path &folder) const {
        if (kept_)
            for (const auto &[path, fd] : tKept.open)
                if (path == folder)
                    return fd;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (kept_ && fd >= 0)
            tKept.open.emplace_back(folder, fd);
        return fd;
    }

    const bool kept_;
    const int fd_;
};

bool Exists(const std::filesystem::path &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The error of a naming as the caller is to read it: a drive that refuses the name answers
// ENOENT (exfat-fuse), EINVAL (the kernel's drivers) or EPERM (fusefat) although the file, its
// folder and room for a file there are all present (the file was made in that folder), and
// nothing holds the name: that is EILSEQ.
int Told(int code, const std::filesystem::path &from, const std::filesystem::path &to) {
    if (code != EILSEQ && IsNameRefusal(code, to) && Exists(from) && !Exists(to))
        return EILSEQ;
    return code;
}

// A plain rename, and the file's times as they were before it: FAT through fusefat gives a
// renamed file the time of the rename, which would make every copy there look new. Each call
// to the drive counts there (a user-space driver answers each), so once a rename in the folder
// is seen to keep a time that is not the present one, its drive is trusted to.
int RenameKeepingTimes(const std::filesystem::path &from, const std::filesystem::path &to,
                       DriveAnswers &drive) {
    if (drive.renameKeepsTimes)
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : Told(errno, from, to);
    struct stat before {};
    const bool known = ::lstat(from.c_str(), &before) == 0;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Told(errno, from, to);
    struct stat after {};
    if (!known || ::lstat(to.c_str(), &after) != 0)
        return 0;
    if (after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    } else if (std::abs(std::time(nullptr) - before.st_mtim.tv_sec) > 10) {
        // A time of the present proves nothing: the rename could have given it.
        drive.renameKeepsTimes = true;
    }
    return 0;
}

// The name is taken: by another file, or by `from` itself under another case (a change of
// case on a drive that ignores it), which is then made.
int Taken(const std::filesystem::path &from, const std::filesystem::path &to, DriveAnswers &drive) {
    struct stat a {
    }, b{};
    if (from.filename() != to.filename() && ::lstat(from.c_str(), &a) == 0 &&
        ::lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return RenameKeepingTimes(from, to, drive);
    return EEXIST;
}

// Whether the drive is known to take the name of `to`, before a plain rename gives it: FAT
// through fusefat removes the file whose rename to a name it refuses it refuses. A work file
// carries its target's name (".NAME.vistarel-…"), so its own making answered already; any
// other file (a photo the user renames) is answered for by a work file made with that name
// and removed. 0, or the error number of the refusal (EILSEQ when the name is refused).
int AskedOfTheDrive(const std::filesystem::path &from, const std::filesystem::path &to) {
    const std::string name = to.filename().string();
    if (from.filename().string().rfind("." + name + ".vistarel-", 0) == 0)
        return 0;
    try {
        const WorkFile probe = CreateWorkFileKeepingName(to);
        ::unlink(probe.path.c_str());
        ::close(probe.fd);
        return 0;
    } catch (const std::system_error &e) {
        return IsNameRefusal(e.code().value(), to) ? EILSEQ : e.code().value();
    }
}

} // namespace

int NameWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to) {
    const std::filesystem::path folder = FolderOf(to);
    DriveAnswers &drive = AnswersOf(folder);
    if (!drive.refusesRenameFlag) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        const int code = errno;
        if (code == EEXIST)
            return Taken(from, to, drive);
        if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP)
            return Told(code, from, to);
        // The kernel's FAT and exFAT drivers answer EINVAL for a name they refuse too: only a
        // name no drive refuses tells that the flag itself is refused.
        if (!HasCharactersDrivesRefuse(to.filename().string()))
            drive.refusesRenameFlag = true;
    }
    if (!drive.refusesLinks) {
        // A link never takes a name that is there either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return 0;
        }
        const int code = errno;
        if (code == EEXIST)
            return Taken(from, to, drive);
        if (code != EPERM && code != EOPNOTSUPP && code != ENOSYS)
            return Told(code, from, to);
        drive.refusesLinks = true;
    }
    const FolderLock lock(folder);
    if (Exists(to))
        return Taken(from, to, drive);
    if (errno != ENOENT)
        return Told(errno, from, to);
    if (const int refused = AskedOfTheDrive(from, to))
        return refused;
    return RenameKeepingTimes(from, to, drive);
}

int NameReplacing(const std::filesystem::path &from, const std::filesystem::path &to) {
    // A new name is asked of the drive first, as above; a name that holds a file is one the
    // drive takes.
    if (!Exists(to))
        if (const int refused = AskedOfTheDrive(from, to))
            return refused;
    return RenameKeepingTimes(from, to, AnswersOf(FolderOf(to)));
}

FoldersKeptOpen::FoldersKeptOpen() {
    ++tKept.keepers;
}

FoldersKeptOpen::~FoldersKeptOpen() {
    // Nested keepers share the outermost one's folders.
    if (--tKept.keepers > 0)
        return;
    for (const auto &[path, fd] : tKept.open)
        ::close(fd);
    tKept.open.clear();
}

} // namespace vistarel::files
