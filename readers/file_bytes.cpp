/*
 * Reads files and streams into memory, turning system errors into exceptions that carry the error
 * code. Whole files go into a buffer sized from fstat, which grows or is trimmed to what read()
 * really delivers. FileReader instead keeps its descriptor open and serves ranges checked against
 * the size noted at opening. Streams are rewound and read in steps of 1 MiB.
 */
#include "readers/file_bytes.h"

#include "platform/base/system_error_text.h"
#include "readers/graphic_errors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistarel::readers {

namespace {

// `code` is passed by value, so errno is captured before the formatting can change it.
[[noreturn]] void RaiseFileError(const char *what, const std::string &fileName, int code) {
    throw EOSError(fmt::format("{} « {} » : {}", what, fileName, files::SystemErrorText(code)),
                   code);
}

// Closes the descriptor on every way out of ReadFileBytes, exceptions included. Copying is
// disabled because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// read() retried on interruption; an error raises EOSError.
ssize_t ReadSome(int fd, std::uint8_t *data, size_t size, const std::string &fileName) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            RaiseFileError("Impossible de lire le fichier", fileName, errno);
    }
}

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string &fileName) {
    FileDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        RaiseFileError("Impossible d'ouvrir le fichier", fileName, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        RaiseFileError("Impossible de lire le fichier", fileName, errno);
    if (S_ISDIR(info.st_mode))
        RaiseFileError("Impossible de lire le fichier", fileName, EISDIR);
    if (info.st_size < 0 || std::uint64_t(info.st_size) > kMaxFileBytes)
        throw EImageTooLarge(fmt::format("Le fichier « {} » est trop grand", fileName));

    // The size is only a hint: the file may shrink or grow while it is read.
    std::vector<std::uint8_t> bytes(S_ISREG(info.st_mode) ? size_t(info.st_size) : 0);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // Full: a small read tells the end of the file from a file that grew.
            std::uint8_t probe[4096];
            const ssize_t n = ReadSome(fd.get(), probe, sizeof probe, fileName);
            if (n == 0)
                break;
            if (bytes.size() + size_t(n) > kMaxFileBytes)
                throw EImageTooLarge(fmt::format("Le fichier « {} » est trop grand", fileName));
            // Doubling keeps the number of reallocations low: a full buffer of 10000 bytes that
            // gets 50 more grows to 20000, an empty one to just 50. The cap still leaves room for
            // the probe's bytes, because the test above has bounded their sum.
            bytes.resize(std::min<std::uint64_t>(
                kMaxFileBytes, std::max<size_t>(bytes.size() * 2, bytes.size() + size_t(n))));
            std::memcpy(bytes.data() + filled, probe, size_t(n));
            filled += size_t(n);
            continue;
        }
        const ssize_t n =
            ReadSome(fd.get(), bytes.data() + filled, bytes.size() - filled, fileName);
        if (n == 0)
            break;
        filled += size_t(n);
    }
    // Drops the unused tail left by the doubling or by a file that shrank.
    bytes.resize(filled);
    return bytes;
}

FileReader::FileReader(const std::string &fileName) : fileName_(fileName) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        RaiseFileError("Impossible d'ouvrir le fichier", fileName, errno);
    struct stat info {};
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand,
    // after errno has been saved. `info` starts zeroed, so a failed fstat is not mistaken for a
    // directory.
    if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd_);
        RaiseFileError("Impossible de lire le fichier", fileName, code);
    }
    size_ = info.st_size < 0 ? 0 : std::uint64_t(info.st_size);
}

FileReader::~FileReader() {
    ::close(fd_);
}

void FileReader::AdviseSequential() const {
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void FileReader::ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) const {
    // Written as a subtraction because offset + dest.size() could overflow; the first test keeps
    // size_ - offset from wrapping.
    if (offset > size_ || dest.size() > size_ - offset)
        RaiseTruncated();
    size_t done = 0;
    while (done < dest.size()) {
        // pread may return fewer bytes than asked, hence the loop. It takes its own offset and
        // leaves the file position alone, so calls do not depend on their order.
        const ssize_t n =
            ::pread(fd_, dest.data() + done, dest.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileError("Impossible de lire le fichier", fileName_, errno);
        }
        if (n == 0)
            RaiseTruncated(); // the file was shortened while it was read
        done += size_t(n);
    }
}

std::vector<std::uint8_t> ReadStreamBytes(std::istream &stream, bool restorePosition) {
    const std::istream::pos_type start = stream.tellg();
    // seekg does nothing on a stream whose failbit is set, so the old state is cleared first.
    stream.clear();
    if (!stream.seekg(0, std::ios::beg))
        throw EOSError("Erreur de lecture du flux", EIO);
    std::vector<std::uint8_t> bytes;
    constexpr size_t kStep = size_t(1) << 20;
    for (;;) {
        if (bytes.size() >= kMaxFileBytes)
            throw EImageTooLarge("Le flux est trop grand");
        const size_t filled = bytes.size();
        bytes.resize(filled + kStep);
        stream.read(reinterpret_cast<char *>(bytes.data() + filled), std::streamsize(kStep));
        bytes.resize(filled + size_t(stream.gcount()));
        // A short last read sets failbit together with eofbit, so the end has to be tested before
        // the error.
        if (stream.eof())
            break;
        if (!stream)
            throw EOSError("Erreur de lecture du flux", EIO);
    }
    // The final read leaves failbit set, which would make the seek below fail.
    stream.clear();
    if (restorePosition && start != std::istream::pos_type(-1))
        stream.seekg(start);
    return bytes;
}

} // namespace vistarel::readers
