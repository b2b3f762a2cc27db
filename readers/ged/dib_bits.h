// Drawing the bits of a Windows device-independent bitmap onto a 24-bit picture, as a
// device context shows them: 1-, 4- and 8-bit colour-mapped pixels (uncompressed, RLE4 and
// RLE8), 16-bit (5-5-5 or bit fields), 24-bit and 32-bit (alpha left aside) pixels, bottom-up
// or top-down. Pixels an RLE stream skips stay black.
//
// Everything is read inside the given spans; a stream that ends early raises EInvalidGraphic.
// No Qt here.
#pragma once

#include "readers/bitmap.h"

#include <cstdint>
#include <span>

namespace vistarel::readers {

struct DibHeader {
    int32_t width = 0;
    int32_t height = 0; // negative: top row first
    uint16_t bitCount = 0;
    uint32_t compression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t colorsUsed = 0;

    // Entries of the colour table that follows the header (before the bit fields' masks).
    uint64_t ColorTableEntries() const;
    // Whether this library can draw the bitmap.
    bool Supported() const;
};

// Reads the 40-byte BITMAPINFOHEADER at the cursor's start.
DibHeader ReadDibHeader(std::span<const uint8_t> header);

// Draws the bitmap of `header` whose colour table (RGBQUAD entries) and, for bit fields,
// masks are `table` and `masks`, and whose pixels are `bits`, onto `target`: a 24-bit
// picture of the bitmap's size. EInvalidGraphic when the bits are too short.
void DrawDibBits(const DibHeader &header, std::span<const uint8_t> table,
                 std::span<const uint8_t> masks, std::span<const uint8_t> bits, Bitmap &target);

} // namespace vistarel::readers
