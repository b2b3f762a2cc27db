/*
 * Loads the bitmap embedded in a GED file. BitmapHeaderOffset walks a few leading values to find
 * the bitmap header, DoReadImageProperties turns that header into image properties, and
 * DoLoadFromMemory reads it again, splits the data behind it into colour table, masks and pixels,
 * and has DrawDibBits paint them. Sizes are checked before the picture is allocated.
 */
#include "readers/ged/ged_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/ged/dib_bits.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <cstdlib>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "GED";
constexpr size_t kBitmapInfoHeaderSize = 40;
constexpr size_t kFirstValue = 50;
constexpr uint32_t kRle8 = 1, kRle4 = 2, kBitFields = 3;
// RLE8 gives at most 255 pixels of 3 bytes from a 2-byte pair.
constexpr uint64_t kExpansionDibRle = 383;

std::unique_ptr<TGraphic> CreateGED() {
    return std::make_unique<TGEDGraphic>();
}

} // namespace

const GraphicClass TGEDGraphic::Class{"TGEDGraphic", &TImageReaderGraphic::Class, CreateGED,
                                      &TGEDGraphic::CanLoad};

// The size test must come first, as the byte tests after it index the data directly.
bool TGEDGraphic::CanLoad(std::span<const uint8_t> data) {
    // Byte 127 is the last one the test reads.
    return data.size() >= 128 && CompareSignatureIgnoreCase(data, "A&L-", 5) == 0 &&
           data[31] >= 133 && data[32] == 95 && data[127] == 81;
}

// Returns 0 for not found, which no real result can equal: the fixed parts alone put the header at
// 61 or later. A length byte of 10 at offset 54 moves it to 50 + 4 + 1 + 10 + 2 + 4 = 71. A
// non-zero result also promises 40 readable bytes, on which both callers rely.
uint64_t TGEDGraphic::BitmapHeaderOffset(std::span<const uint8_t> data) {
    try {
        ByteCursor in(data);
        in.Seek(kFirstValue);
        if (in.ReadU16LE() < 133 || in.ReadU16LE() != 95)
            return 0;
        in.Skip(in.ReadU8());
        if (in.ReadU16LE() != 81)
            return 0;
        in.Skip(4);
        if (!in.CanRead(kBitmapInfoHeaderSize))
            return 0;
        return in.Position();
    } catch (const EInvalidGraphic &) {
        // Data that ends during the walk counts as not found rather than as an error.
        return 0;
    }
}

bool TGEDGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    const uint64_t offset = BitmapHeaderOffset(data);
    if (offset == 0)
        return false;
    const DibHeader h = ReadDibHeader(data.subspan(size_t(offset)));
    // INT32_MIN is refused because std::abs below could not represent its magnitude.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        return false;
    TImageProperties &p = FImageProperties;
    p.Options = 0;
    p.Width = h.width;
    p.Height = std::abs(h.height);
    p.BitsPerPixel = uint8_t(std::min<uint16_t>(h.bitCount, 255));
    if (h.bitCount <= 8) {
        p.BitsPerSample = uint8_t(h.bitCount);
        p.SamplesPerPixel = 1;
        p.ColorScheme = csIndexed;
    } else {
        p.BitsPerSample = 8;
        p.SamplesPerPixel = uint8_t(std::min(h.bitCount / 8, 255));
        p.ColorScheme = p.SamplesPerPixel == 3 ? csBGR : csBGRA;
    }
    p.Compression = h.compression == kRle8 || h.compression == kRle4 ? TCompressionType::ctRLE
                                                                     : TCompressionType::ctNone;
    p.BottomUp = h.height > 0;
    return true;
}

void TGEDGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    // A header that cannot be read leaves the picture empty, without error.
    if (!DoReadImageProperties(data, imageIndex))
        return;
    const TImageProperties &p = FImageProperties;
    ByteCursor in(data);
    // The offset is not 0 here, since DoReadImageProperties has just succeeded on the same data.
    in.Seek(BitmapHeaderOffset(data));
    const DibHeader h = ReadDibHeader(in.ReadBytes(kBitmapInfoHeaderSize));
    // The limit keeps the table within 4 * 65536 bytes, whatever count the header gives.
    if (!h.Supported() || h.ColorTableEntries() > 65536)
        RaiseGraphicErrorFmt(43, kFormatName);
    // The cursor moves with each read, so the order must stay table, masks, pixels. The masks are
    // three 32-bit values.
    const auto table = in.ReadBytes(4 * h.ColorTableEntries());
    const auto masks = h.compression == kBitFields ? in.ReadBytes(12) : std::span<const uint8_t>();
    const auto bits = in.Rest();
    CheckPixelCount(p.Width, p.Height);
    const uint64_t pictureBytes = CheckedMul(CheckedMul(uint64_t(p.Width), uint64_t(p.Height)), 3);
    // The last argument bounds the output bytes per input byte. Uncompressed 1-bit pixels give 24
    // / 1 + 3 = 27; the added 3 covers the division's rounding, as for 16 bits, where 24 / 16
    // yields 1 instead of 1.5.
    CheckDecodedBytes(pictureBytes, bits.size(),
                      p.Compression == TCompressionType::ctRLE
                          ? kExpansionDibRle
                          : 24 / std::max(1, int(h.bitCount)) + 3);
    // DrawDibBits accepts only a 24-bit target of exactly the bitmap's size, so this must come
    // before it.
    FBitmap.SetSize(p.Width, p.Height, PixelFormat::pf24bit);
    DrawDibBits(h, table, masks, bits, FBitmap);
}

} // namespace vistarel::readers
