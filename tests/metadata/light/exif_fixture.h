// Hand-made EXIF blocks and JPEG files for the light reader's tests: directories are laid
// out by the test, so damaged values (counts, formats, offsets) can be put anywhere.
#pragma once

#include "metadata/light/jpeg_image.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lightexif::fixture {

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t format = 0;
    std::uint32_t count = 0;
    std::string value;      // the value bytes, already in the block's byte order
    bool rawOffset = false; // `offset` is written as is instead of placing `value`
    std::uint32_t offset = 0;
};

class TiffWriter {
public:
    explicit TiffWriter(bool motorola) : mm_(motorola) {
        bytes_ = mm_ ? std::string("MM\x00\x2A", 4) : std::string("II\x2A\x00", 4);
        bytes_ += U32(0);
    }

    std::string U16(std::uint32_t v) const {
        std::string s(2, '\0');
        s[mm_ ? 0 : 1] = char(v >> 8);
        s[mm_ ? 1 : 0] = char(v & 0xFF);
        return s;
    }
    std::string U32(std::uint32_t v) const {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[mm_ ? 3 - i : i] = char((v >> (8 * i)) & 0xFF);
        return s;
    }

    Entry Short(std::uint16_t tag, std::uint32_t v) const { return {tag, 3, 1, U16(v)}; }
    Entry Long(std::uint16_t tag, std::uint32_t v) const { return {tag, 4, 1, U32(v)}; }
    Entry Ascii(std::uint16_t tag, const std::string &text) const {
        return {tag, 2, std::uint32_t(text.size() + 1), text + std::string(1, '\0')};
    }
    Entry Rational(std::uint16_t tag, std::uint32_t n, std::uint32_t d) const {
        return {tag, 5, 1, U32(n) + U32(d)};
    }
    Entry Undefined(std::uint16_t tag, const std::string &bytes) const {
        return {tag, 7, std::uint32_t(bytes.size()), bytes};
    }
    Entry Pointer(std::uint16_t tag, std::uint32_t offset) const { return Long(tag, offset); }

    // Appends a directory (entries sorted as given) and its out-of-line values; returns its
    // offset from the start of the TIFF header.
    std::uint32_t AddIfd(const std::vector<Entry> &entries, std::uint32_t next = 0) {
        const std::uint32_t start = std::uint32_t(bytes_.size());
        std::uint32_t data = start + 2 + 12 * std::uint32_t(entries.size()) + 4;
        std::string dir = U16(std::uint32_t(entries.size()));
        std::string values;
        for (const Entry &e : entries) {
            dir += U16(e.tag) + U16(e.format) + U32(e.count);
            if (e.rawOffset) {
                dir += U32(e.offset);
            } else if (e.value.size() <= 4) {
                dir += e.value + std::string(4 - e.value.size(), '\0');
            } else {
                dir += U32(data + std::uint32_t(values.size()));
                values += e.value;
                if (values.size() % 2)
                    values += '\0';
            }
        }
        dir += U32(next);
        bytes_ += dir + values;
        (void)data;
        return start;
    }

    void AppendRaw(const std::string &bytes) { bytes_ += bytes; }
    std::uint32_t Size() const { return std::uint32_t(bytes_.size()); }
    void SetFirstIfd(std::uint32_t offset) { bytes_.replace(4, 4, U32(offset)); }
    void PatchU32(std::uint32_t at, std::uint32_t v) { bytes_.replace(at, 4, U32(v)); }
    const std::string &Bytes() const { return bytes_; }

private:
    bool mm_;
    std::string bytes_;
};

inline std::string ExifPayload(const std::string &tiff) {
    return std::string("Exif\0\0", 6) + tiff;
}

// A small JPEG (grey gradient) with the given segments (marker, payload) after its SOI.
inline std::string MakeJpeg(const std::vector<std::pair<int, std::string>> &segments,
                            int width = 64, int height = 48) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t((i * 7) & 0xFF);
    return JpegImage::FromPixels(width, height, 3, std::move(pixels)).Encode(segments);
}

// A JPEG whose segments are written by hand, with a short scan, for damaged headers.
inline std::string RawJpeg(const std::string &afterSoi) {
    return std::string("\xFF\xD8", 2) + afterSoi + std::string("\xFF\xDA\x00\x02\xFF\xD9", 6);
}

inline std::string Segment(int marker, const std::string &payload) {
    const std::size_t n = payload.size() + 2;
    return std::string{'\xFF', char(marker), char(n >> 8), char(n & 0xFF)} + payload;
}

} // namespace lightexif::fixture
