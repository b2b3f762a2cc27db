// A byte buffer with a byte order: the light reader's endian-aware reads and writes. Every
// read is checked against the buffer; a position outside it raises std::out_of_range.
// Positions are 0-based.
#pragma once

#include "metadata/light/exif_bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lightexif {

std::uint32_t ReadU16(std::string_view buffer, std::uint64_t position, bool motorola);
std::uint32_t ReadU32(std::string_view buffer, std::uint64_t position, bool motorola);

class tEndInd {
public:
    bool MotorolaOrder = false; // true: big-endian ("MM"); false: little-endian ("II")
    ExifBytes llData;

    std::uint32_t Get16u(std::uint64_t oset) const {
        return ReadU16(llData.View(oset, 2), 0, MotorolaOrder);
    }
    std::int32_t Get32s(std::uint64_t oset) const {
        return static_cast<std::int32_t>(Get32u(oset));
    }
    std::uint32_t Get32u(std::uint64_t oset) const {
        return ReadU32(llData.View(oset, 4), 0, MotorolaOrder);
    }

    // Write into `buff` at `posn` in this buffer's byte order; out of range raises.
    void WriteInt16(std::string &buff, std::uint16_t value, std::uint64_t posn) const;
    void WriteInt32(std::string &buff, std::uint32_t value, std::uint64_t posn) const;

    // The 4 bytes reversed in big-endian order, unchanged otherwise.
    std::string Put32s(std::string_view bytes) const;

    std::string GetDataBuff() const { return llData.Whole(); }
    void SetDataBuff(std::string bytes) { llData = std::move(bytes); }
};

} // namespace lightexif
