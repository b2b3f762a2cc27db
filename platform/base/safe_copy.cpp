#include "platform/base/safe_copy.h"

#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

CopyResult CopyFileSafely(const std::filesystem::path &source, const std::filesystem::path &destination,
                          CopyOptions options, std::string *error) {
    FdGuard in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat src {};
    if (in.fd < 0 || ::fstat(in.fd, &src) != 0 || !S_ISREG(src.st_mode)) {
        SetError(error, source.string() + ": " + std::strerror(errno ? errno : EINVAL));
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

    try {
        AtomicFileWriter writer(destination);
        std::vector<char> buffer(1 << 20);
        for (;;) {
            ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                SetError(error, source.string() + ": " + std::strerror(errno));
                return CopyResult::SourceUnreadable;
            }
            if (n == 0)
                break;
            writer.write(buffer.data(), size_t(n));
        }
        // Times are set on the temporary file so the final name never shows a half state.
        struct timespec times[2] = {src.st_atim, src.st_mtim};
        ::futimens(writer.fd(), times);
        writer.setMode(src.st_mode & 0777);
        writer.commit(options.replaceExisting);
    } catch (const std::system_error &e) {
        SetError(error, e.what());
        return e.code().value() == EEXIST ? CopyResult::DestinationExists : CopyResult::WriteFailed;
    } catch (const std::exception &e) {
        SetError(error, e.what());
        return CopyResult::WriteFailed;
    }
    return CopyResult::Copied;
}

}  // namespace vistarel::files
