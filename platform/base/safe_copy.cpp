#include "platform/base/safe_copy.h"

#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Moves up to `size` bytes with the kernel's copy where the file systems allow it (no trip
// through user memory, reflinks where supported), else through a buffer. Returns the bytes
// moved, 0 at the end of the source.
class ChunkMover {
public:
    ChunkMover(int in, AtomicFileWriter &out) : in_(in), out_(out) {}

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
                                        "cannot write " + out_.temporaryPath().string());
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
    AtomicFileWriter &out_;
    bool kernelCopy_ = true;
    std::vector<char> buffer_;
};

} // namespace

CopyResult CopyFileSafely(const std::filesystem::path &source,
                          const std::filesystem::path &destination, CopyOptions options,
                          std::string *error) {
    return CopyFileSafely(source, destination, options, error, CopyControl{});
}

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
    struct stat dst {};
    if (::stat(destination.c_str(), &dst) == 0) {
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            SetError(error, destination.string() + " est le fichier source lui-même");
            return CopyResult::SameFile;
        }
        if (!options.replaceExisting) {
            SetError(error, destination.string() + " existe déjà");
            return CopyResult::DestinationExists;
        }
    }
    const std::uint64_t total = std::uint64_t(src.st_size);
    const std::uint64_t chunk = std::max<std::uint64_t>(control.chunkSize, 4096);

    try {
        AtomicFileWriter writer(destination);
        writer.setFlushOnCommit(control.flush);
        ChunkMover mover(in.fd, writer);
        std::uint64_t written = 0;
        if (control.progress && !control.progress(0, total)) {
            SetError(error, destination.string() + ": copie interrompue");
            return CopyResult::Stopped;
        }
        for (;;) {
            if (control.writeFault) {
                if (const int code = control.writeFault(written))
                    throw std::system_error(code, std::generic_category(),
                                            "cannot write " + writer.temporaryPath().string());
            }
            const std::uint64_t n = mover.Move(chunk);
            if (n == 0)
                break;
            written += n;
            if (control.progress && !control.progress(written, total)) {
                SetError(error, destination.string() + ": copie interrompue");
                return CopyResult::Stopped;
            }
        }
        // Times are set on the temporary file so the final name never shows a half state.
        struct timespec times[2] = {src.st_atim, src.st_mtim};
        ::futimens(writer.fd(), times);
        writer.setMode(src.st_mode & 0777);
        writer.commit(options.replaceExisting);
    } catch (const SourceReadError &e) {
        setCode(e.code);
        SetError(error, source.string() + ": " + std::strerror(e.code));
        return CopyResult::SourceUnreadable;
    } catch (const std::system_error &e) {
        setCode(e.code().value());
        SetError(error, e.what());
        if (e.code().value() == EEXIST)
            return CopyResult::DestinationExists;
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
