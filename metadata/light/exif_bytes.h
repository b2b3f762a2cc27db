// The bytes the light reader walks: a whole block (the EXIF segment of a JPEG), or a TIFF
// file read piece by piece where its offsets point, so that directories lying after megabytes
// of image data are found without reading the image. Every position is checked against the
// size: a read past it, or of bytes that can no longer be fetched, raises std::out_of_range.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lightexif {

class ExifBytes {
public:
    // Reads n bytes at pos into dest; false when it cannot.
    using Loader = std::function<bool(std::uint64_t pos, char *dest, std::size_t n)>;

    ExifBytes() = default;
    ExifBytes(std::string whole) { *this = std::move(whole); } // NOLINT: a block is its bytes
    ExifBytes(const ExifBytes &other) { *this = other; }
    ExifBytes &operator=(const ExifBytes &other);
    ExifBytes(ExifBytes &&) = default;
    ExifBytes &operator=(ExifBytes &&) = default;
    ExifBytes &operator=(std::string whole);

    // A file of `size` bytes of which `head` (its first bytes) is already read; the rest is
    // fetched through the loader as it is asked for, never more than `budget` bytes in all.
    void OpenFile(std::uint64_t size, std::string head, Loader loader, std::uint64_t budget);
    // The loader's source goes away: only the bytes read so far stay readable.
    void CloseFile() { loader_ = nullptr; }

    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // [pos, pos + len), contiguous; valid as long as this object lives unchanged.
    std::string_view View(std::uint64_t pos, std::uint64_t len) const;
    // Overwrites bytes already read; false when they are not.
    bool Write(std::uint64_t pos, std::string_view bytes);
    // The whole content of a block (empty for a file read in pieces).
    std::string Whole() const;

private:
    struct Piece {
        std::uint64_t start = 0;
        std::string bytes;
    };
    const Piece *Find(std::uint64_t pos, std::uint64_t len) const;

    std::uint64_t size_ = 0;
    bool pieces_only_ = false; // a file read in pieces
    mutable std::vector<std::unique_ptr<Piece>> pieces_;
    Loader loader_;
    mutable std::uint64_t loaded_ = 0;
    std::uint64_t budget_ = 0;
};

} // namespace lightexif
