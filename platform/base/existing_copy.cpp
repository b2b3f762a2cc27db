#include "platform/base/existing_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vistarel::files {

namespace {

// Large enough that each read is one long sequential request, small enough that three files
// compared side by side stay in the processor's reach.
constexpr std::size_t kChunk = std::size_t(2) << 20;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd &&other) noexcept : fd(other.fd) { other.fd = -1; }
    Fd &operator=(Fd &&other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Up to `size` bytes at `offset`; fewer only at the file's end (or on an error: -1).
ssize_t ReadAt(int fd, char *buffer, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

// Where the copy differs from the source, it holds zeros: data that never reached its disk.
bool OnlyHoles(const char *source, const char *copy, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (copy[i] != source[i] && copy[i] != 0)
            return false;
    return true;
}

// A file under comparison.
struct Candidate {
    std::size_t index = 0;
    Fd file;
    off_t size = 0;
    bool holes = false;
    std::unique_ptr<char[]> buffer;
};

} // namespace

std::vector<ExistingCopy> CheckExistingCopies(const std::filesystem::path &source,
                                              const std::vector<std::filesystem::path> &copies) {
    std::vector<ExistingCopy> result(copies.size(), ExistingCopy::Different);
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat src {};
    const bool sourceOk = in.fd >= 0 && ::fstat(in.fd, &src) == 0 && S_ISREG(src.st_mode);

    std::vector<Candidate> pending;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        struct stat dst {};
        if (::lstat(copies[i].c_str(), &dst) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                result[i] = ExistingCopy::Absent;
            continue;
        }
        // A link, a folder, a device: never the copy, whatever it leads to.
        if (!S_ISREG(dst.st_mode) || !sourceOk)
            continue;
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            result[i] = ExistingCopy::Complete;
            continue;
        }
        if (dst.st_size > src.st_size)
            continue;
        if (dst.st_size == 0) {
            result[i] = src.st_size == 0 ? ExistingCopy::Complete : ExistingCopy::Incomplete;
            continue;
        }
        Fd out(::open(copies[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (out.fd < 0)
            continue;
        // The copies' first reads are started at once, side by side with the source's.
        ::posix_fadvise(out.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(out.fd, 0, off_t(kChunk) * 2, POSIX_FADV_WILLNEED);
        Candidate candidate;
        candidate.index = i;
        candidate.file = std::move(out);
        candidate.size = dst.st_size;
        pending.push_back(std::move(candidate));
    }
    if (pending.empty())
        return result;

    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(in.fd, 0, off_t(kChunk) * 2, POSIX_FADV_WILLNEED);
    // Buffers of the source's size at most, left unfilled: a rerun checks thousands of photos.
    const std::size_t chunk = std::size_t(std::min<off_t>(off_t(kChunk), src.st_size));
    const auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    for (Candidate &c : pending)
        c.buffer = std::make_unique_for_overwrite<char[]>(chunk);
    const auto settle = [&](Candidate &c, ExistingCopy verdict) {
        result[c.index] = verdict;
        c.file = Fd();
    };
    for (off_t offset = 0; offset < src.st_size; offset += off_t(chunk)) {
        const bool open = std::any_of(pending.begin(), pending.end(),
                                      [](const Candidate &c) { return c.file.fd >= 0; });
        if (!open)
            break;
        const ssize_t read = ReadAt(in.fd, buffer.get(), chunk, offset);
        if (read <= 0) {
            // The source cannot be read to its end: nothing is known to be its copy.
            for (Candidate &c : pending)
                if (c.file.fd >= 0)
                    settle(c, ExistingCopy::Different);
            break;
        }
        for (Candidate &c : pending) {
            if (c.file.fd < 0)
                continue;
            const std::size_t want =
                std::size_t(std::min<off_t>(off_t(read), std::max<off_t>(c.size - offset, 0)));
            const ssize_t got = ReadAt(c.file.fd, c.buffer.get(), want, offset);
            if (got < 0) {
                settle(c, ExistingCopy::Different);
                continue;
            }
            const std::size_t n = std::size_t(got);
            if (std::memcmp(buffer.get(), c.buffer.get(), n) != 0) {
                if (!OnlyHoles(buffer.get(), c.buffer.get(), n)) {
                    settle(c, ExistingCopy::Different);
                    continue;
                }
                c.holes = true;
            }
            // A copy that ends here (shorter, or cut while being read) is the source's start.
            if (n < std::size_t(read) || offset + off_t(n) >= c.size) {
                if (offset + off_t(n) < src.st_size)
                    settle(c, ExistingCopy::Incomplete);
            }
        }
    }
    for (Candidate &c : pending)
        if (c.file.fd >= 0)
            settle(c, c.holes || c.size < src.st_size ? ExistingCopy::Incomplete
                                                      : ExistingCopy::Complete);
    return result;
}

ExistingCopy CheckExistingCopy(const std::filesystem::path &source,
                               const std::filesystem::path &destination) {
    return CheckExistingCopies(source, {destination}).front();
}

} // namespace vistarel::files
