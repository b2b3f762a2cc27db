#include "platform/base/safe_copy.h"

#include "platform/base/copy_staging.h"
#include "platform/base/drive_answers.h"
#include "platform/base/drive_names.h"
#include "platform/base/naming.h"
#include "platform/base/work_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace vistarel::files {

namespace {

struct FdGuard {
    int fd = -1;
    ~FdGuard() {
        if (fd >= 0)
            ::close(fd);
    }
};

void SetError(std::string *error, const std::string &text) {
    if (error)
        *error = text;
}

bool IsDiskFull(int code) {
    return code == ENOSPC || code == EDQUOT;
}

// A read failure of the source, told apart from the writer's failures.
struct SourceReadError {
    int code;
};

[[noreturn]] void ThrowWrite(int code, const std::filesystem::path &where) {
    throw std::system_error(code, std::generic_category(), "cannot write " + where.string());
}

// File systems without unnamed temporary files (or a system without /proc to name them) take
// the work-file path; once seen, that is remembered for the process.
std::atomic<bool> gTmpfileUnusable{::access("/proc/self/fd", F_OK) != 0};

void Write(int fd, const void *data, std::size_t size, const std::filesystem::path &shown) {
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowWrite(errno, shown);
        }
        p += n;
        size -= std::size_t(n);
    }
}

// The source's mode, whatever the umask took from it at the creation. Not asked where the file
// has it already, nor of a drive seen to keep no modes (exFAT and FAT through their user-space
// drivers answer yes and keep nothing), where each call costs a request to the driver.
void GiveMode(int fd, mode_t mode, DriveAnswers &drive) {
    struct stat before {};
    const bool known = ::fstat(fd, &before) == 0;
    if (known && ((before.st_mode & 07777) == mode || drive.keepsNoModes == before.st_dev))
        return;
    const int refused = ::fchmod(fd, mode) == 0 ? 0 : errno;
    struct stat after {};
    if (known && (refused == EPERM || refused == ENOSYS || refused == EOPNOTSUPP ||
                  (refused == 0 && ::fstat(fd, &after) == 0 &&
                   (after.st_mode & 07777) == (before.st_mode & 07777))))
        drive.keepsNoModes = before.st_dev;
}

// One copy buffer per thread, kept from file to file: a job of many small files would
// otherwise allocate and clear a megabyte for each.
constexpr std::size_t kBufferSize = std::size_t(1) << 20;
char *CopyBuffer() {
    thread_local const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    return buffer.get();
}

// Moves up to `size` bytes with the kernel's copy where the file systems allow it (no trip
// through user memory, reflinks where supported), else through a buffer. Returns the bytes
// moved, 0 at the end of the source.
class ChunkMover {
public:
    ChunkMover(int in, int out, const std::filesystem::path &shown)
        : in_(in), out_(out), shown_(shown) {}

    std::uint64_t Move(std::uint64_t size) {
        if (kernelCopy_) {
            for (;;) {
                const ssize_t n = ::copy_file_range(in_, nullptr, out_, nullptr, size, 0);
                if (n >= 0)
                    return std::uint64_t(n);
                if (errno == EINTR)
                    continue;
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF) {
                    kernelCopy_ = false;
                    break;
                }
                if (errno == EIO)
                    throw SourceReadError{errno};
                ThrowWrite(errno, shown_);
            }
        }
        char *buffer = CopyBuffer();
        std::uint64_t moved = 0;
        while (moved < size) {
            const std::size_t want =
                std::size_t(std::min<std::uint64_t>(kBufferSize, size - moved));
            const ssize_t n = ::read(in_, buffer, want);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw SourceReadError{errno};
            }
            if (n == 0)
                break;
            Write(out_, buffer, std::size_t(n), shown_);
            moved += std::uint64_t(n);
        }
        return moved;
    }

private:
    int in_;
    int out_;
    const std::filesystem::path &shown_;
    bool kernelCopy_ = true;
};

// The bytes and the times of the source into the target; false when stopped.
bool Fill(int in, const struct stat &src, int out, const CopyControl &control, std::string *error,
          const std::filesystem::path &destination) {
    const std::uint64_t total = std::uint64_t(src.st_size);
    const std::uint64_t chunk = std::max<std::uint64_t>(control.chunkSize, 4096);
    ChunkMover mover(in, out, destination);
    std::uint64_t written = 0;
    if (control.progress && !control.progress(0, total)) {
        SetError(error, destination.string() + ": copie interrompue");
        return false;
    }
    for (;;) {
        if (control.writeFault) {
            if (const int code = control.writeFault(written))
                ThrowWrite(code, destination);
        }
        // The end of a regular file is its size when it was opened: no call is spent to
        // find it (a file still growing is copied as it was then).
        if (total > 0 && written >= total)
            break;
        const std::uint64_t n = mover.Move(chunk);
        if (n == 0)
            break;
        written += n;
        if (control.progress && !control.progress(written, total)) {
            SetError(error, destination.string() + ": copie interrompue");
            return false;
        }
    }
    // Times are set before the name is given, so the final name never shows a half state.
    struct timespec times[2] = {src.st_atim, src.st_mtim};
    ::futimens(out, times);
    return true;
}

} // namespace

// StagedFile

StagedFile::StagedFile(WorkFile work) : fd_(work.fd), workPath_(std::move(work.path)) {}

StagedFile::~StagedFile() {
    discard();
}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), workPath_(std::move(other.workPath_)) {
    other.workPath_.clear();
}

StagedFile &StagedFile::operator=(StagedFile &&other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        workPath_ = std::move(other.workPath_);
        other.workPath_.clear();
    }
    return *this;
}

std::filesystem::path StagedFile::dataPath() const {
    if (!workPath_.empty())
        return workPath_;
    return "/proc/self/fd/" + std::to_string(fd_);
}

void StagedFile::discard() {
    // The name first: the lock held through fd_ keeps a cleanup away until then.
    if (!workPath_.empty())
        ::unlink(workPath_.c_str());
    workPath_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int StagedFile::name(std::filesystem::path &destination, bool replace) {
    if (fd_ < 0)
        return EBADF;
    const auto give = [&](const std::filesystem::path &to) {
        if (!workPath_.empty())
            return replace ? NameReplacing(workPath_, to) : NameWithoutReplacing(workPath_, to);
        if (replace)
            return EINVAL;
        // A file without a name yet: a link never takes a name that is there.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        const int code = errno;
        return code != EEXIST && IsNameRefusal(code, to) ? EILSEQ : code;
    };
    // A drive that refuses a character of the name takes the file with it replaced.
    if (const int code = GiveNameTheDriveTakes(destination, give); code != 0)
        return code;
    workPath_.clear();
    // The data was made durable before the name was given: a late error of close() tells
    // nothing more.
    ::close(fd_);
    fd_ = -1;
    return 0;
}

int FlushFileSystemOf(int fd) {
    return ::syncfs(fd) == 0 ? 0 : errno;
}

CopyResult StageCopy(const std::filesystem::path &source, const std::filesystem::path &destination,
                     CopyOptions options, std::string *error, const CopyControl &control,
                     StagedFile *staged, bool namedWorkFile) {
    const auto setCode = [&control](int code) {
        if (control.errorCode)
            *control.errorCode = code;
    };
    setCode(0);
    staged->discard();
    FdGuard in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat src {};
    int sourceCode = 0;
    if (in.fd < 0 || ::fstat(in.fd, &src) != 0)
        sourceCode = errno ? errno : EIO;
    else if (!S_ISREG(src.st_mode))
        sourceCode = S_ISDIR(src.st_mode) ? EISDIR : EINVAL;
    if (sourceCode != 0) {
        setCode(sourceCode);
        SetError(error, source.string() + ": " + std::strerror(sourceCode));
        return CopyResult::SourceUnreadable;
    }
    // A name taken now is refused before the copy is made; the name is checked again when
    // it is given, in case it was taken meanwhile.
    const auto refuseExisting = [&]() -> std::optional<CopyResult> {
        struct stat dst {};
        if (::lstat(destination.c_str(), &dst) != 0)
            return std::nullopt;
        struct stat followed {};
        if (::stat(destination.c_str(), &followed) == 0 && followed.st_dev == src.st_dev &&
            followed.st_ino == src.st_ino) {
            SetError(error, destination.string() + " est le fichier source lui-même");
            return CopyResult::SameFile;
        }
        if (!options.replaceExisting) {
            setCode(EEXIST);
            SetError(error, destination.string() + " existe déjà");
            return CopyResult::DestinationExists;
        }
        return std::nullopt;
    };
    if (!options.nameFoundFree)
        if (auto refusal = refuseExisting())
            return *refusal;
    const mode_t mode = src.st_mode & 0777;

    try {
        StagedFile target;
        if (!options.replaceExisting && !namedWorkFile &&
            !gTmpfileUnusable.load(std::memory_order_relaxed)) {
            target.fd_ =
                ::open(FolderOf(destination).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (target.fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
                gTmpfileUnusable.store(true);
            // Any other failure is found again, and told, by the work file below.
        }
        if (!target.valid())
            target = StagedFile(CreateWorkFile(destination));
        GiveMode(target.fd(), mode, AnswersOf(FolderOf(destination)));
        if (!Fill(in.fd, src, target.fd(), control, error, destination))
            return CopyResult::Stopped;
        *staged = std::move(target);
    } catch (const SourceReadError &e) {
        setCode(e.code);
        SetError(error, source.string() + ": " + std::strerror(e.code));
        return CopyResult::SourceUnreadable;
    } catch (const std::system_error &e) {
        setCode(e.code().value());
        SetError(error, destination.string() + ": " + std::strerror(e.code().value()));
        return IsDiskFull(e.code().value()) ? CopyResult::DiskFull : CopyResult::WriteFailed;
    }
    return CopyResult::Copied;
}

CopyResult CopyFileSafely(const std::filesystem::path &source,
                          const std::filesystem::path &destination, CopyOptions options,
                          std::string *error) {
    return CopyFileSafely(source, destination, options, error, CopyControl{});
}

CopyResult CopyFileSafely(const std::filesystem::path &source,
                          const std::filesystem::path &destination, CopyOptions options,
                          std::string *error, const CopyControl &control) {
    StagedFile staged;
    const CopyResult result = StageCopy(source, destination, options, error, control, &staged);
    if (result != CopyResult::Copied)
        return result;
    const auto fail = [&](int code) {
        if (control.errorCode)
            *control.errorCode = code;
        SetError(error, destination.string() + ": " + std::strerror(code));
        return IsDiskFull(code) ? CopyResult::DiskFull : CopyResult::WriteFailed;
    };
    // One file: its own data flushed, then the name, then the folder that holds the name.
    if (::fsync(staged.fd()) != 0)
        return fail(errno);
    std::filesystem::path named = destination;
    const int code = staged.name(named, options.replaceExisting);
    if (options.nameGiven)
        *options.nameGiven = code == 0 ? named : destination;
    if (code == EEXIST) {
        if (control.errorCode)
            *control.errorCode = code;
        SetError(error, destination.string() + " existe déjà");
        return CopyResult::DestinationExists;
    }
    if (code != 0)
        return fail(code);
    // A folder that cannot be flushed leaves the copy under its name, but nothing vouches
    // for the name: the copy has failed. (EINVAL: a file system that keeps its folders
    // durable on its own.)
    FdGuard folder;
    folder.fd = ::open(FolderOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0 && ::fsync(folder.fd) != 0 && errno != EINVAL)
        return fail(errno);
    return CopyResult::Copied;
}

bool FlushFileSystem(const std::filesystem::path &folder, std::string *error) {
    FdGuard dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0 || ::syncfs(dir.fd) != 0) {
        SetError(error, folder.string() + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

const char *CopyResultText(CopyResult result) {
    switch (result) {
    case CopyResult::Copied:
        return "copié";
    case CopyResult::SameFile:
        return "la destination est le fichier source lui-même";
    case CopyResult::DestinationExists:
        return "le fichier de destination existe déjà";
    case CopyResult::SourceUnreadable:
        return "le fichier source ne peut pas être lu";
    case CopyResult::WriteFailed:
        return "l'écriture du fichier de destination a échoué";
    case CopyResult::DiskFull:
        return "le disque de destination est plein";
    case CopyResult::Stopped:
        return "copie interrompue";
    }
    return "";
}

} // namespace vistarel::files
