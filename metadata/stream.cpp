/*
 * Implements the seekable streams over owned memory, borrowed memory and a file descriptor. Each
 * concrete stream keeps its own logical position, and the shared helpers for exact reads and
 * copies are built on the virtual Read, Write, Seek and Size. Seeks in all three go through
 * ResolveSeek, so they share the same limits. The file stream reads and writes at explicit offsets
 * and keeps two caches, a read-ahead buffer and the file size, which its writes and resizes must
 * drop or update.
 */
#include "metadata/stream.h"

#include "metadata/exceptions.h"
#include "platform/base/system_error_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace orvex {

namespace {

constexpr size_t kCopyBufferSize = 1 << 20;
// Both the size of a buffer refill and the request size from which Read bypasses the buffer:
// 65,535 missing bytes go through it, 65,536 do not.
constexpr size_t kReadAhead = 64 * 1024;

// Positions past the end are accepted: with size 100, End and -4 give 96, Begin and 500 give 500,
// while Current and -11 from position 10 would give -1 and throws.
int64_t ResolveSeek(int64_t offset, SeekOrigin origin, int64_t pos, int64_t size) {
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos : size;
    // Tested before adding, because signed overflow is undefined. A negative offset cannot
    // overflow, as the base is never below 0.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
        throw EStreamError("Position de flux invalide");
    int64_t result = base + offset;
    if (result < 0)
        throw EStreamError("Position de flux invalide");
    return result;
}

} // namespace

int64_t Stream::Remaining() {
    int64_t pos = Position();
    int64_t size = Size();
    // A position past the end leaves 0 bytes, not a negative count.
    return size > pos ? size - pos : 0;
}

void Stream::ReadBuffer(void *buffer, size_t count) {
    // A short read throws after the position has already moved over the bytes that were there.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError();
}

void Stream::CopyFrom(Stream &source, int64_t count) {
    if (count <= 0)
        return;
    // Small copies allocate only what they need. A copy of 2.5 MiB takes three rounds of 1, 1 and
    // 0.5 MiB; when a later round fails, the earlier ones stay written.
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(count, kCopyBufferSize)));
    while (count > 0) {
        size_t chunk = size_t(std::min<int64_t>(count, int64_t(buffer.size())));
        source.ReadBuffer(buffer.data(), chunk);
        Write(buffer.data(), chunk);
        count -= int64_t(chunk);
    }
}

int64_t Stream::CopyRest(Stream &source) {
    int64_t count = source.Remaining();
    CopyFrom(source, count);
    return count;
}

std::shared_ptr<Stream> BorrowStream(Stream &stream) {
    return std::shared_ptr<Stream>(&stream, [](Stream *) {});
}

// --- TMemoryStream

size_t TMemoryStream::Read(void *buffer, size_t count) {
    // Without this test a position past the end would make the difference below negative, and a
    // huge count once cast to size_t.
    if (pos_ >= int64_t(data_.size()))
        return 0;
    size_t n = std::min(count, size_t(int64_t(data_.size()) - pos_));
    if (n)
        std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += int64_t(n);
    return n;
}

void TMemoryStream::Write(const void *buffer, size_t count) {
    if (count == 0)
        return;
    // Checked before anything changes, so an oversized write leaves content and position as they
    // were.
    uint64_t end = uint64_t(pos_) + count;
    if (end > data_.max_size())
        throw EWriteError();
    // Writing past the end fills the gap with zeros: size 4, position 10 and 2 bytes give size 12,
    // with bytes 4 to 9 zero.
    if (end > data_.size())
        data_.resize(size_t(end));
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ = int64_t(end);
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    pos_ = ResolveSeek(offset, origin, pos_, int64_t(data_.size()));
    return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0 || uint64_t(size) > data_.max_size())
        throw EStreamError("Taille de flux invalide");
    data_.resize(size_t(size));
    if (pos_ > size)
        pos_ = size;
}

std::vector<uint8_t> TMemoryStream::TakeBytes() {
    // The stream stays usable afterwards, empty and at position 0.
    pos_ = 0;
    return std::exchange(data_, {});
}

void TMemoryStream::Clear() {
    data_.clear();
    pos_ = 0;
}

// --- TUserMemoryStream

void TUserMemoryStream::ChangeMemory(const void *memory, size_t size) {
    memory_ = static_cast<const uint8_t *>(memory);
    // A null pointer forces size 0, so Read never touches it.
    size_ = memory ? size : 0;
    pos_ = 0;
}

size_t TUserMemoryStream::Read(void *buffer, size_t count) {
    if (pos_ >= int64_t(size_))
        return 0;
    size_t n = std::min(count, size_t(int64_t(size_) - pos_));
    if (n)
        std::memcpy(buffer, memory_ + pos_, n);
    pos_ += int64_t(n);
    return n;
}

void TUserMemoryStream::Write(const void *, size_t) {
    throw EStreamError("Stream is read-only");
}

void TUserMemoryStream::SetSize(int64_t) {
    throw EStreamError("Stream is read-only");
}

int64_t TUserMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    pos_ = ResolveSeek(offset, origin, pos_, int64_t(size_));
    return pos_;
}

// --- TFileStream

TFileStream::TFileStream(const std::filesystem::path &path, Mode mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    case Mode::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        // Saved first, since building the message may change errno.
        const int code = errno;
        throw EStreamError("Impossible d'ouvrir le fichier " + path.string() + " : " +
                               vistarel::files::SystemErrorText(code),
                           code);
    }
}

// The position starts at 0 whatever the descriptor's own offset, which pread and pwrite neither
// use nor move.
TFileStream::TFileStream(int fd) : fd_(fd) {}

TFileStream::~TFileStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

void TFileStream::DropBuffer() {
    bufferFill_ = 0;
    bufferStart_ = 0;
}

size_t TFileStream::Read(void *buffer, size_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    while (done < count) {
        // Seek leaves the buffer alone, so short jumps back and forth are still served from here
        // while the position lies in the window.
        if (bufferFill_ && pos_ >= bufferStart_ && pos_ < bufferStart_ + int64_t(bufferFill_)) {
            size_t offset = size_t(pos_ - bufferStart_);
            size_t n = std::min(count - done, bufferFill_ - offset);
            std::memcpy(out + done, buffer_.data() + offset, n);
            done += n;
            pos_ += int64_t(n);
            continue;
        }
        size_t want = count - done;
        if (want >= kReadAhead) {
            // Large reads go straight into the caller's buffer.
            ssize_t got = ::pread(fd_, out + done, want, pos_);
            if (got < 0 && errno == EINTR)
                continue;
            // An error other than EINTR ends the read just as the end of the file does: the caller
            // gets a short count, which ReadBuffer turns into EReadError.
            if (got <= 0)
                break;
            done += size_t(got);
            pos_ += got;
            continue;
        }
        buffer_.resize(kReadAhead);
        ssize_t got = ::pread(fd_, buffer_.data(), kReadAhead, pos_);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            DropBuffer();
            break;
        }
        // Nothing is copied here; the next round of the loop takes the bytes from the refilled
        // buffer.
        bufferStart_ = pos_;
        bufferFill_ = size_t(got);
    }
    return done;
}

void TFileStream::Write(const void *buffer, size_t count) {
    // The buffered bytes may overlap what is written and would be stale afterwards.
    DropBuffer();
    const auto *in = static_cast<const uint8_t *>(buffer);
    while (count > 0) {
        ssize_t n = ::pwrite(fd_, in, count, pos_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EWriteError(errno);
        // Without progress the loop would never end.
        if (n == 0)
            throw EWriteError();
        in += n;
        count -= size_t(n);
        pos_ += n;
        // An unknown size (-1) stays unknown and is asked of the system later.
        if (size_ >= 0 && pos_ > size_)
            size_ = pos_;
    }
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    // Only a seek from the end needs the size, so other seeks cost no system call.
    int64_t size = origin == SeekOrigin::End ? Size() : 0;
    pos_ = ResolveSeek(offset, origin, pos_, size);
    return pos_;
}

int64_t TFileStream::Size() {
    if (size_ >= 0)
        return size_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int code = errno;
        throw EStreamError("Impossible de lire la taille du fichier : " +
                               vistarel::files::SystemErrorText(code),
                           code);
    }
    size_ = int64_t(st.st_size);
    return size_;
}

void TFileStream::SetSize(int64_t size) {
    DropBuffer();
    // FAT through its user-space driver refuses a truncate to the size the file already has.
    struct stat st {};
    const bool alreadyThatSize =
        size >= 0 && (size_ == size || (size_ < 0 && ::fstat(fd_, &st) == 0 && st.st_size == size));
    if (!alreadyThatSize && (size < 0 || ::ftruncate(fd_, size) != 0)) {
        // After a failure the size is forgotten, so the next Size() asks the system again.
        size_ = -1;
        throw EStreamError("Taille de flux invalide");
    }
    size_ = size;
    if (pos_ > size)
        pos_ = size;
}

} // namespace orvex
