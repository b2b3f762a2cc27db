// Whole files and streams read into memory for the readers.
//
// Files are read with read() into a buffer of our own rather than mapped: a file truncated by
// another program while it is decoded cannot kill the process (no SIGBUS), and the decoders
// work on bytes that cannot change under them. No Qt here.
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

namespace vistarel::readers {

// Larger files are refused with EImageTooLarge before anything is allocated.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t(4) << 30;

// The whole file. A file that cannot be opened or read raises EOSError; an empty file gives
// an empty buffer (the loaders refuse it as an invalid graphic).
std::vector<std::uint8_t> ReadFileBytes(const std::string &fileName);

// The whole stream from its start to its end, whatever its current position; with
// `restorePosition` the position is set back afterwards, else it is left at the end. A
// stream that fails raises EOSError.
std::vector<std::uint8_t> ReadStreamBytes(std::istream &stream, bool restorePosition);

// Reads parts of a file where they lie, for readers that need only some of a large file.
// Opening fails with EOSError; a part beyond the end of the file (or a file shortened since
// it was opened) raises EInvalidGraphic as truncated data.
class FileReader {
public:
    explicit FileReader(const std::string &fileName);
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    std::uint64_t Size() const { return size_; }
    // Fills `dest` with the bytes at `offset`.
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) const;
    // Tells the system the file will be read from its start to its end.
    void AdviseSequential() const;

private:
    std::string fileName_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace vistarel::readers
