#include "platform/base/existing_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace vistarel::files {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool ReadAt(int fd, std::vector<char> &buffer, std::size_t size, off_t offset) {
    buffer.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer.data() + done, size - done, offset + off_t(done));
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

ExistingCopy CheckExistingCopy(const std::filesystem::path &source,
                               const std::filesystem::path &destination) {
    struct stat dst {};
    if (::lstat(destination.c_str(), &dst) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ExistingCopy::Absent : ExistingCopy::Complete;
    // A link is judged by what it points to, and a dangling one is left alone.
    if (S_ISLNK(dst.st_mode) && ::stat(destination.c_str(), &dst) != 0)
        return ExistingCopy::Complete;
    struct stat src {};
    if (!S_ISREG(dst.st_mode) || ::stat(source.c_str(), &src) != 0 || !S_ISREG(src.st_mode))
        return ExistingCopy::Complete;
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
        return ExistingCopy::Complete;
    if (dst.st_size > src.st_size || src.st_size == 0)
        return ExistingCopy::Complete;
    if (dst.st_size == 0)
        return ExistingCopy::Incomplete;

    // Where the copy has bytes, they are the source's or zeros (data that never reached the
    // disk); a sample of anything else is another file.
    Fd in, out;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    out.fd = ::open(destination.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0 || out.fd < 0)
        return ExistingCopy::Complete;
    constexpr off_t kSample = 64 * 1024;
    const off_t size = dst.st_size;
    const off_t length = std::min(size, kSample);
    std::vector<char> a, b;
    bool same = true;
    for (const off_t offset : {off_t(0), (size - length) / 2, size - length}) {
        if (!ReadAt(in.fd, a, std::size_t(length), offset) ||
            !ReadAt(out.fd, b, std::size_t(length), offset))
            return ExistingCopy::Complete;
        if (a == b)
            continue;
        same = false;
        for (std::size_t i = 0; i < b.size(); ++i)
            if (b[i] != a[i] && b[i] != 0)
                return ExistingCopy::Different;
    }
    return same && dst.st_size == src.st_size ? ExistingCopy::Complete : ExistingCopy::Incomplete;
}

} // namespace vistarel::files
