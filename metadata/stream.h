// The byte streams every container of the metadata library reads and writes: an abstract
// seekable stream, a growable memory stream, a read-only stream over memory the caller owns
// and a buffered stream over a POSIX file descriptor. No iostreams, no Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace orvex {

enum class SeekOrigin { Begin, Current, End };

class Stream {
public:
    virtual ~Stream() = default;

    // Reads up to count bytes; fewer at the end of the stream.
    virtual size_t Read(void *buffer, size_t count) = 0;
    // Writes all bytes or throws EWriteError (or EStreamError for a read-only stream).
    virtual void Write(const void *buffer, size_t count) = 0;
    // Any position from 0 upwards is allowed, past the end too; a negative one throws.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual int64_t Size() = 0;
    // Grows with zero bytes or cuts; the position is kept unless it lies past the new end.
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t pos) { Seek(pos, SeekOrigin::Begin); }
    int64_t Remaining();

    // All or EReadError.
    void ReadBuffer(void *buffer, size_t count);
    void WriteBuffer(const void *buffer, size_t count) { Write(buffer, count); }
    void Write(std::span<const uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
    // Copies count bytes from the source's position (EReadError when it has fewer), through a
    // 1 MiB buffer.
    void CopyFrom(Stream &source, int64_t count);
    // Copies everything from the source's position to its end; answers the byte count.
    int64_t CopyRest(Stream &source);
};

// A stream shared without ownership: the caller keeps the stream alive while it is used.
std::shared_ptr<Stream> BorrowStream(Stream &stream);

class TMemoryStream : public Stream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

    size_t Read(void *buffer, size_t count) override;
    void Write(const void *buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return int64_t(data_.size()); }
    void SetSize(int64_t size) override;
    using Stream::Write;

    uint8_t *Memory() { return data_.data(); }
    const std::vector<uint8_t> &Bytes() const { return data_; }
    std::vector<uint8_t> TakeBytes();
    void Clear();

protected:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

// Read-only stream over memory that the caller allocates and frees.
class TUserMemoryStream : public Stream {
public:
    TUserMemoryStream() = default;
    TUserMemoryStream(const void *memory, size_t size) { ChangeMemory(memory, size); }
    explicit TUserMemoryStream(std::span<const uint8_t> bytes)
        : TUserMemoryStream(bytes.data(), bytes.size()) {}

    void ChangeMemory(const void *memory, size_t size);
    const uint8_t *Memory() const { return memory_; }

    size_t Read(void *buffer, size_t count) override;
    // Both throw EStreamError "Stream is read-only".
    void Write(const void *buffer, size_t count) override;
    void SetSize(int64_t size) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return int64_t(size_); }
    using Stream::Write;

private:
    const uint8_t *memory_ = nullptr;
    size_t size_ = 0;
    int64_t pos_ = 0;
};

// A file on a POSIX descriptor, with a read-ahead buffer: the parsers read 2 to 4 bytes at
// a time, and ask its size as often. The file changes only through the stream while it is
// open (the photos it reads are locked against other edits): its size is asked of the system
// once and then followed.
class TFileStream : public Stream {
public:
    enum class Mode { Read, ReadWrite, Create };
    // Throws EStreamError with the path when the file cannot be opened.
    TFileStream(const std::filesystem::path &path, Mode mode);
    // Takes over an open descriptor (closed by the stream).
    explicit TFileStream(int fd);
    ~TFileStream() override;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    size_t Read(void *buffer, size_t count) override;
    void Write(const void *buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;
    using Stream::Write;

private:
    void DropBuffer();

    int fd_ = -1;
    int64_t pos_ = 0;             // the logical position
    int64_t size_ = -1;           // the file's size once known
    std::vector<uint8_t> buffer_; // bytes of the file from bufferStart_
    int64_t bufferStart_ = 0;
    size_t bufferFill_ = 0;
};

} // namespace orvex
