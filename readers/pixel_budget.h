// Limits checked before any image buffer is allocated: at most kMaxPixels pixels, and no
// more decoded bytes than the file's data can produce at its compression's largest
// expansion, so that a few bytes of a hostile file never make a huge allocation.
#pragma once

#include <cstdint>

namespace vistarel::readers {

inline constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// Largest output per input byte of each compression: its longest run packet's output over
// the packet's size (zlib's deflate limit is 1032:1).
inline constexpr uint64_t kExpansionNone = 1;
inline constexpr uint64_t kExpansionPackBits = 64;
inline constexpr uint64_t kExpansionTargaRle = 103; // 128 pixels of 4 bytes from 5
inline constexpr uint64_t kExpansionPcxRle = 32;
inline constexpr uint64_t kExpansionSgiRle = 64;
inline constexpr uint64_t kExpansionDeflate = 1032;
inline constexpr uint64_t kExpansionLzw = 2731;   // 4096 bytes from one 12-bit code
inline constexpr uint64_t kExpansionJpeg = 256;   // a block of 64 samples from two bits
inline constexpr uint64_t kExpansionThunder = 32; // 64 pixels of 4 bits from one byte
// Fax: every bit of coded data can end a row (a vertical code), so one byte gives eight rows.
inline constexpr uint64_t FaxExpansion(uint64_t rowBytes) {
    return 8 * (rowBytes == 0 ? 1 : rowBytes);
}

// Refuses negative sizes (EInvalidGraphic) and more than kMaxPixels pixels (EImageTooLarge).
void CheckPixelCount(int64_t width, int64_t height);

// Refuses `decodedBytes` that `inputBytes` of data cannot produce at `maxExpansion` output
// bytes per input byte (EImageTooLarge).
void CheckDecodedBytes(uint64_t decodedBytes, uint64_t inputBytes, uint64_t maxExpansion);

} // namespace vistarel::readers
