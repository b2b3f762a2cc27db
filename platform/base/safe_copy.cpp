#include "platform/base/safe_copy.h"

#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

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

} // namespace

CopyResult CopyFileSafely(const std::filesystem::path &source,
                          const std::filesystem::path &destination, CopyOptions options,
                          std::string *error) {
    return CopyFileSafely(source, destination, options, error, CopyControl{});
}

namespace {

// Files on file systems without unnamed temporary files (or without /proc to name them)
// take the temporary-name path; once seen, that is remembered for the process.
std::atomic<bool> gTmpfileUnusable{false};

// Where the copy's bytes go before they get their name.
class Target {
public:
    virtual ~Target() = default;
    virtual int fd() const = 0;
    virtual const std::filesystem::path &shownPath() const = 0;
    void write(const void *data, std::size_t size) {
        const auto *p = static_cast<const char *>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd(), p, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw std::system_error(errno, std::generic_category(),
                                        "cannot write " + shownPath().string());
            }
            p += n;
            size -= std::size_t(n);
        }
    }
};

enum class LinkResult { Linked, Taken, NoProc };

// An unnamed file in the destination's folder (O_TMPFILE), linked to its name at the end:
// one directory entry made, none renamed, and a failure or a crash leaves no trace at all.
class UnnamedTarget final : public Target {
public:
    UnnamedTarget(const std::filesystem::path &destination, mode_t mode)
        : destination_(destination) {
        const auto folder = destination.parent_path().empty() ? std::filesystem::path(".")
                                                              : destination.parent_path();
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    }
    ~UnnamedTarget() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool opened() const { return fd_ >= 0; }
    int fd() const override { return fd_; }
    const std::filesystem::path &shownPath() const override { return destination_; }

    // Gives the file its name, never replacing one. Throws on failures other than a name
    // already taken or a system without /proc (the file cannot be named there).
    LinkResult link(bool flush) {
        if (flush && ::fsync(fd_) != 0)
            throw std::system_error(errno, std::generic_category(),
                                    "cannot flush " + destination_.string());
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination_.c_str(), AT_SYMLINK_FOLLOW) !=
            0) {
            if (errno == EEXIST)
                return LinkResult::Taken;
            if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
                return LinkResult::NoProc;
            throw std::system_error(errno, std::generic_category(),
                                    "cannot write " + destination_.string());
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            // The data may not be on disk (a network share says so only now).
            const int code = errno;
            ::unlink(destination_.c_str());
            throw std::system_error(code, std::generic_category(),
                                    "cannot write " + destination_.string());
        }
        if (flush) {
            const auto folder = destination_.parent_path().empty() ? std::filesystem::path(".")
                                                                   : destination_.parent_path();
            const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd >= 0) {
                ::fsync(dirFd);
                ::close(dirFd);
            }
        }
        return LinkResult::Linked;
    }

private:
    std::filesystem::path destination_;
    int fd_ = -1;
};

class NamedTarget final : public Target {
public:
    explicit NamedTarget(const std::filesystem::path &destination) : writer_(destination) {}
    int fd() const override { return writer_.fd(); }
    const std::filesystem::path &shownPath() const override { return writer_.temporaryPath(); }
    AtomicFileWriter &writer() { return writer_; }

private:
    AtomicFileWriter writer_;
};

// Moves up to `size` bytes with the kernel's copy where the file systems allow it (no trip
// through user memory, reflinks where supported), else through a buffer. Returns the bytes
// moved, 0 at the end of the source.
class ChunkMover {
public:
    ChunkMover(int in, Target &out) : in_(in), out_(out) {}

    std::uint64_t Move(std::uint64_t size) {
        if (kernelCopy_) {
            for (;;) {
                const ssize_t n = ::copy_file_range(in_, nullptr, out_.fd(), nullptr, size, 0);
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
                throw std::system_error(errno, std::generic_category(),
                                        "cannot write " + out_.shownPath().string());
            }
        }
        if (buffer_.empty())
            buffer_.resize(std::size_t(1) << 20);
        std::uint64_t moved = 0;
        while (moved < size) {
            const std::size_t want =
                std::size_t(std::min<std::uint64_t>(buffer_.size(), size - moved));
            const ssize_t n = ::read(in_, buffer_.data(), want);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw SourceReadError{errno};
            }
            if (n == 0)
                break;
            out_.write(buffer_.data(), std::size_t(n));
            moved += std::uint64_t(n);
        }
        return moved;
    }

private:
    int in_;
    Target &out_;
    bool kernelCopy_ = true;
    std::vector<char> buffer_;
};

// The bytes, the times and the mode of the source into the target; false when stopped.
bool Fill(int in, const struct stat &src, Target &target, const CopyControl &control,
          std::string *error, const std::filesystem::path &destination) {
    const std::uint64_t total = std::uint64_t(src.st_size);
    const std::uint64_t chunk = std::max<std::uint64_t>(control.chunkSize, 4096);
    ChunkMover mover(in, target);
    std::uint64_t written = 0;
    if (control.progress && !control.progress(0, total)) {
        SetError(error, destination.string() + ": copie interrompue");
        return false;
    }
    for (;;) {
        if (control.writeFault) {
            if (const int code = control.writeFault(written))
                throw std::system_error(code, std::generic_category(),
                                        "cannot write " + target.shownPath().string());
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
    ::futimens(target.fd(), times);
    return true;
}

} // namespace

CopyResult CopyFileSafely(const std::filesystem::path &source,
                          const std::filesystem::path &destination, CopyOptions options,
                          std::string *error, const CopyControl &control) {
    const auto setCode = [&control](int code) {
        if (control.errorCode)
            *control.errorCode = code;
    };
    setCode(0);
    FdGuard in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat src {};
    int sourceCode = 0;
    if (in.fd < 0 || ::fstat(in.fd, &src) != 0)
        sourceCode = errno ? errno : EIO;
    else if (!S_ISREG(src.st_mode))
        sourceCode = EINVAL;
    if (sourceCode != 0) {
        setCode(sourceCode);
        SetError(error, source.string() + ": " + std::strerror(sourceCode));
        return CopyResult::SourceUnreadable;
    }
    // The name taken is found out by the final link when the copy may not replace it; only a
    // copy that may replace must make sure first that it is not the source itself.
    const auto refuseExisting = [&]() -> std::optional<CopyResult> {
        struct stat dst {};
        if (::stat(destination.c_str(), &dst) != 0)
            return std::nullopt;
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            SetError(error, destination.string() + " est le fichier source lui-même");
            return CopyResult::SameFile;
        }
        if (!options.replaceExisting) {
            SetError(error, destination.string() + " existe déjà");
            return CopyResult::DestinationExists;
        }
        return std::nullopt;
    };
    if (options.replaceExisting) {
        if (auto refusal = refuseExisting())
            return *refusal;
    }
    const mode_t mode = src.st_mode & 0777;

    try {
        if (!options.replaceExisting && !gTmpfileUnusable.load(std::memory_order_relaxed)) {
            UnnamedTarget target(destination, mode);
            if (!target.opened() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
                gTmpfileUnusable.store(true);
            // Any other failure is found again, and told, by the named path below.
            if (target.opened()) {
                // The source's mode, whatever the umask took from it at the creation.
                ::fchmod(target.fd(), mode);
                if (!Fill(in.fd, src, target, control, error, destination))
                    return CopyResult::Stopped;
                switch (target.link(control.flush)) {
                case LinkResult::Linked:
                    return CopyResult::Copied;
                case LinkResult::Taken:
                    if (auto refusal = refuseExisting())
                        return *refusal;
                    SetError(error, destination.string() + " existe déjà");
                    return CopyResult::DestinationExists;
                case LinkResult::NoProc:
                    gTmpfileUnusable.store(true);
                    if (::lseek(in.fd, 0, SEEK_SET) != 0)
                        throw SourceReadError{errno};
                    break;
                }
            }
        }
        NamedTarget target(destination);
        target.writer().setFlushOnCommit(control.flush);
        if (!Fill(in.fd, src, target, control, error, destination))
            return CopyResult::Stopped;
        target.writer().setMode(mode);
        target.writer().commit(options.replaceExisting);
    } catch (const SourceReadError &e) {
        setCode(e.code);
        SetError(error, source.string() + ": " + std::strerror(e.code));
        return CopyResult::SourceUnreadable;
    } catch (const std::system_error &e) {
        setCode(e.code().value());
        SetError(error, e.what());
        if (e.code().value() == EEXIST) {
            if (auto refusal = refuseExisting())
                return *refusal;
            return CopyResult::DestinationExists;
        }
        return IsDiskFull(e.code().value()) ? CopyResult::DiskFull : CopyResult::WriteFailed;
    } catch (const std::exception &e) {
        SetError(error, e.what());
        return CopyResult::WriteFailed;
    }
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
