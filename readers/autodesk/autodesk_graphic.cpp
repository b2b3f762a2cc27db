/*
 * Loads an 8-bit picture laid out as a 32-byte header, a 768-byte palette and uncompressed rows
 * from the top down. CanLoad judges the header alone, DoReadImageProperties turns it into the
 * image properties, and DoLoadFromMemory relies on those for the size before it fills the bitmap.
 */
#include "readers/autodesk/autodesk_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <algorithm>
#include <cstring>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "Autodesk";
constexpr size_t kHeaderSize = 32;
constexpr uint16_t kMagic = 0x9119;

std::unique_ptr<TGraphic> CreateAutodesk() {
    return std::make_unique<TAutodeskGraphic>();
}

struct AutodeskHeader {
    uint16_t magic, width, height;
    uint8_t depth, compression;
};

// Reads the first 12 bytes, field by field in file order; the rest of the 32 is left unread.
// CanLoad checks the length before calling this, so a short file is refused there rather than
// raising an error.
AutodeskHeader ReadHeader(std::span<const uint8_t> data) {
    ByteCursor in(data);
    AutodeskHeader h;
    h.magic = in.ReadU16LE();
    h.width = in.ReadU16LE();
    h.height = in.ReadU16LE();
    in.Skip(4); // position
    h.depth = in.ReadU8();
    h.compression = in.ReadU8();
    return h;
}

} // namespace

const GraphicClass TAutodeskGraphic::Class{"TAutodeskGraphic", &TImageReaderGraphic::Class,
                                           CreateAutodesk, &TAutodeskGraphic::CanLoad};

bool TAutodeskGraphic::CanLoad(std::span<const uint8_t> data) {
    if (data.size() <= kHeaderSize)
        return false;
    const AutodeskHeader h = ReadHeader(data);
    return h.magic == kMagic && h.depth == 8 && h.compression == 0;
}

bool TAutodeskGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    // Other files share the extensions (pic above all): only an Autodesk header is read.
    if (!CanLoad(data))
        return false;
    const AutodeskHeader h = ReadHeader(data);
    TImageProperties &p = FImageProperties;
    p.ColorScheme = csIndexed;
    p.Width = h.width;
    p.Height = h.height;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    p.BitsPerPixel = 8;
    p.Compression = TCompressionType::ctNone;
    return true;
}

void TAutodeskGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    if (!DoReadImageProperties(data, imageIndex))
        RaiseGraphicErrorFmt(40, kFormatName);
    const TImageProperties &p = FImageProperties;
    StartRowProgress(p.Width, std::string(GraphicString(66)));
    ByteCursor in(data);
    // Skips the unread part of the header, as the palette starts at byte 32.
    in.Seek(kHeaderSize);
    const auto map = in.ReadBytes(768);
    const uint64_t width = uint64_t(p.Width), height = uint64_t(p.Height);
    // Taken before the bitmap is sized: a 320 x 200 picture needs 32 + 768 + 64000 = 64800 bytes,
    // and a shorter file raises here.
    const auto pixels = in.ReadBytes(CheckedMul(width, height));
    // Components of 0 to 63; a damaged larger one stays white rather than wrapping.
    auto component = [&](size_t i) { return uint8_t(std::min(255, map[i] * 4)); };
    std::vector<PaletteColor> palette(256);
    // Three bytes per entry in the order red, green, blue. A component of 63 becomes 252, and 64
    // or more is held at 255.
    for (size_t i = 0; i < 256; ++i)
        palette[i] = RgbColor(component(3 * i), component(3 * i + 1), component(3 * i + 2));
    FBitmap.SetPalette(std::move(palette));
    FBitmap.SetSize(p.Width, p.Height, PixelFormat::pf8bit);
    // Copied row by row because the file's rows are packed while the bitmap's are padded to 4
    // bytes: a width of 5 has a stride of 8. An empty width has nothing to copy.
    for (uint64_t y = 0; y < height && width > 0; ++y) {
        std::memcpy(FBitmap.ScanLine(int32_t(y)), pixels.data() + y * width, size_t(width));
        RowProgress(int64_t(y) + 1, int64_t(height));
    }
    EndRowProgress();
}

} // namespace vistarel::readers
