/*
 * Reads and writes 16-bit and 32-bit numbers at a position in a byte buffer, in either byte order.
 * Values are put together by shifting single bytes, so the host's own byte order and alignment do
 * not matter. Reads take the order as an argument, writes take it from MotorolaOrder; both call
 * Check first, and writes never grow the buffer.
 */
#include "metadata/light/end_ind.h"

#include <algorithm>
#include <stdexcept>

namespace lightexif {

namespace {

void Check(std::size_t size, std::uint64_t position, std::uint64_t length) {
    // Written without position + length, which could overflow; the first test keeps the
    // subtraction from wrapping. With size 10, position 8 and length 4, 4 > 2 throws.
    if (position > size || length > size - position)
        throw std::out_of_range("position outside the buffer");
}

} // namespace

std::uint32_t ReadU16(std::string_view buffer, std::uint64_t position, bool motorola) {
    Check(buffer.size(), position, 2);
    const auto *p = reinterpret_cast<const unsigned char *>(buffer.data()) + position;
    return motorola ? (std::uint32_t(p[0]) << 8 | p[1]) : (std::uint32_t(p[1]) << 8 | p[0]);
}

std::uint32_t ReadU32(std::string_view buffer, std::uint64_t position, bool motorola) {
    Check(buffer.size(), position, 4);
    const auto *p = reinterpret_cast<const unsigned char *>(buffer.data()) + position;
    if (motorola)
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
               p[3];
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

void tEndInd::WriteInt16(std::string &buff, std::uint16_t value, std::uint64_t posn) const {
    Check(buff.size(), posn, 2);
    const char hi = char(value >> 8), lo = char(value & 0xFF);
    buff[posn] = MotorolaOrder ? hi : lo;
    buff[posn + 1] = MotorolaOrder ? lo : hi;
}

void tEndInd::WriteInt32(std::string &buff, std::uint32_t value, std::uint64_t posn) const {
    Check(buff.size(), posn, 4);
    for (int i = 0; i < 4; ++i) {
        // For 0x01020304 the big-endian shifts 24, 16, 8, 0 store 01 02 03 04.
        const int shift = MotorolaOrder ? 24 - 8 * i : 8 * i;
        buff[posn + i] = char((value >> shift) & 0xFF);
    }
}

std::string tEndInd::Put32s(std::string_view bytes) const {
    std::string r(bytes);
    if (MotorolaOrder)
        std::reverse(r.begin(), r.end());
    return r;
}

} // namespace lightexif
