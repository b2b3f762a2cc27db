// The bytes a reader decodes, read in order or at any offset: memory is used in place, a file
// is read through a buffer of its own, so that a reader going through its data once holds a
// small part of the file at a time and writes its pixels straight into the picture's rows.
//
// Every read is checked against the size: a read, skip or seek past the end (or a file that was
// shortened while it is read) raises EInvalidGraphic as truncated data. Spans returned by the
// source stay valid until its next read, skip or seek. The source never writes into its input.
// No Qt here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vistarel::readers {

class FileReader;

class ByteSource {
public:
    // The bytes a buffered source reads at once.
    static constexpr size_t kDefaultChunk = size_t(64) << 10;

    // Memory, used in place; it must outlive the source.
    explicit ByteSource(std::span<const uint8_t> data);
    // A file, read through a buffer of `chunk` bytes. A file that is no regular file (a pipe)
    // is read whole first. Opening fails with EOSError; a file larger than kMaxFileBytes is
    // refused with EImageTooLarge.
    explicit ByteSource(const std::string &fileName, size_t chunk = kDefaultChunk);
    // Memory read through a buffer of `chunk` bytes exactly as a file is: the buffered path,
    // for tests and fuzzing.
    ByteSource(std::span<const uint8_t> data, size_t chunk);
    ~ByteSource();
    ByteSource(const ByteSource &) = delete;
    ByteSource &operator=(const ByteSource &) = delete;

    uint64_t Size() const { return size_; }
    uint64_t Position() const { return pos_; }
    uint64_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }

    // Absolute position; the end itself is allowed.
    void Seek(uint64_t position);
    void Skip(uint64_t count);

    // At least min(`count`, Remaining()) bytes from the position in one piece, often more; the
    // position does not move.
    std::span<const uint8_t> Window(size_t count);
    // The next `count` bytes, moving past them.
    std::span<const uint8_t> ReadBytes(uint64_t count);
    uint8_t ReadU8() { return ReadBytes(1)[0]; }
    // Copies the next `dest.size()` bytes into `dest`, moving past them; large reads go
    // straight from the file into `dest`.
    void Read(std::span<uint8_t> dest);
    // `count` bytes at `offset`, the position unchanged: in place for memory, else read into
    // `scratch`.
    std::span<const uint8_t> ReadAt(uint64_t offset, uint64_t count, std::vector<uint8_t> &scratch);

    // All the bytes from the start: memory in place, a file read whole.
    std::span<const uint8_t> WholeData();

private:
    void RequireRemaining(uint64_t count) const;
    // Copies `dest.size()` bytes at `offset` from the backing file or memory.
    void Fetch(uint64_t offset, std::span<uint8_t> dest);
    // Makes the buffer start at the position and hold at least `count` bytes.
    void Fill(size_t count);

    std::span<const uint8_t> data_; // the memory, in place or behind the buffer
    std::string fileName_;
    std::unique_ptr<FileReader> file_;
    std::vector<uint8_t> owned_; // a file read whole
    uint64_t size_ = 0;
    uint64_t pos_ = 0;

    // The buffered path: `buffer_` holds the bytes from `bufferStart_` on.
    bool buffered_ = false;
    size_t chunk_ = kDefaultChunk;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    uint64_t bufferStart_ = 0;
    size_t bufferLength_ = 0;
};

} // namespace vistarel::readers
