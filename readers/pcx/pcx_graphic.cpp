#include "readers/pcx/pcx_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/decoders/run_length_decoders.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"
#include "readers/system_palette.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "PCX, PCC or SCR";
constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteBlockSize = 769;

std::unique_ptr<TGraphic> CreatePCX() {
    return std::make_unique<TPCXGraphic>();
}

struct PcxHeader {
    uint8_t manufacturer, version, encoding, bitsPerPixel;
    uint16_t xMin, yMin, xMax, yMax, hRes, vRes;
    std::array<uint8_t, 48> palette16;
    uint8_t planes;
    uint16_t bytesPerLine, paletteType;
};

PcxHeader ReadHeader(std::span<const uint8_t> data) {
    ByteCursor in(data);
    PcxHeader h;
    h.manufacturer = in.ReadU8();
    h.version = in.ReadU8();
    h.encoding = in.ReadU8();
    h.bitsPerPixel = in.ReadU8();
    h.xMin = in.ReadU16LE();
    h.yMin = in.ReadU16LE();
    h.xMax = in.ReadU16LE();
    h.yMax = in.ReadU16LE();
    h.hRes = in.ReadU16LE();
    h.vRes = in.ReadU16LE();
    const auto palette16 = in.ReadBytes(48);
    std::copy(palette16.begin(), palette16.end(), h.palette16.begin());
    in.Skip(1);
    h.planes = in.ReadU8();
    h.bytesPerLine = in.ReadU16LE();
    h.paletteType = in.ReadU16LE();
    return h;
}

// The plane layouts PCX defines: one plane of 1, 2, 4 or 8 bits, two to four planes of 1 bit
// (4, 8 or 16 colours) and three planes of 8 bits (red, green, blue).
bool KnownLayout(uint8_t bits, uint8_t planes) {
    if (planes == 1)
        return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    return (planes <= 4 && bits == 1) || (planes == 3 && bits == 8);
}

// Whether the header's 16 colours say anything: writers without palette information leave
// them all zero.
bool HasHeaderPalette(const PcxHeader &h) {
    return std::any_of(h.palette16.begin(), h.palette16.end(), [](uint8_t b) { return b != 0; });
}

// The run-length data decoded row after row, as one stream: a run may go on into the next
// row. Only the first `size` bytes from the source's position are data.
class PcxRunLengthRows {
public:
    PcxRunLengthRows(ByteSource &source, uint64_t size) : source_(source), left_(size) {}

    // Fills `row`; false when the data ends first.
    bool Next(std::span<uint8_t> row) {
        uint8_t *out = row.data();
        size_t room = row.size();
        const size_t carried = std::min(pending_, room);
        std::memset(out, value_, carried);
        out += carried;
        room -= carried;
        pending_ -= carried;
        while (room > 0) {
            // Two bytes at least, so that a run's count and value come together.
            auto window = source_.Window(2);
            const size_t available = size_t(std::min<uint64_t>(window.size(), left_));
            const uint8_t *in = window.data(), *end = in + available;
            while (room > 0 && in != end) {
                const uint8_t b = *in;
                if (b < 192) {
                    *out++ = b;
                    --room;
                    ++in;
                    continue;
                }
                if (end - in < 2)
                    break;
                const size_t count = b & 0x3F;
                value_ = in[1];
                in += 2;
                const size_t n = std::min(count, room);
                std::memset(out, value_, n);
                out += n;
                room -= n;
                pending_ = count - n;
            }
            const size_t used = size_t(in - window.data());
            if (used == 0)
                return false; // no data, or a run's count as the last byte
            source_.Skip(used);
            left_ -= used;
        }
        return true;
    }

private:
    ByteSource &source_;
    uint64_t left_;
    size_t pending_ = 0; // what a run that filled the last row still owes
    uint8_t value_ = 0;
};

} // namespace

const GraphicClass TPCXGraphic::Class{"TPCXGraphic", &TImageReaderGraphic::Class, CreatePCX,
                                      &TPCXGraphic::CanLoad};

bool TPCXGraphic::CanLoad(std::span<const uint8_t> data) {
    if (data.size() <= kHeaderSize)
        return false;
    const uint8_t version = data[1];
    return (data[0] == 10 || data[0] == 12) &&
           (version == 0 || version == 2 || version == 3 || version == 5) && data[2] < 2;
}

bool TPCXGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    if (data.size() < kHeaderSize)
        return false;
    const PcxHeader h = ReadHeader(data);
    if (h.manufacturer != 10 && h.manufacturer != 205)
        return false;
    // A window whose end lies before its start has no pixels.
    const int32_t width = int32_t(h.xMax) - int32_t(h.xMin) + 1;
    const int32_t height = int32_t(h.yMax) - int32_t(h.yMin) + 1;
    if (width <= 0 || height <= 0 || h.planes == 0 || h.bitsPerPixel == 0 ||
        unsigned(h.planes) * h.bitsPerPixel > 32)
        return false;
    TImageProperties &p = FImageProperties;
    p.Version = h.version;
    p.Width = width;
    p.Height = height;
    p.SamplesPerPixel = h.planes;
    p.BitsPerSample = h.bitsPerPixel;
    p.BitsPerPixel = uint8_t(h.planes * h.bitsPerPixel);
    p.ColorScheme = p.BitsPerPixel > 8 ? csRGB : csIndexed;
    p.Compression = h.encoding == 1 ? TCompressionType::ctRLE : TCompressionType::ctNone;
    p.XResolution = h.hRes;
    p.YResolution = h.vRes;
    p.BytesPerLine = h.bytesPerLine;
    return true;
}

void TPCXGraphic::DoLoadFromSource(ByteSource &source, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory({}, imageIndex);
    const auto header = source.Window(kHeaderSize);
    if (!DoReadImageProperties(header, imageIndex))
        RaiseGraphicErrorFmt(40, kFormatName);
    const TImageProperties &p = FImageProperties;
    StartRowProgress(p.Width, std::string(GraphicString(63)));
    const PcxHeader h = ReadHeader(header);
    if (!KnownLayout(h.bitsPerPixel, h.planes))
        RaiseGraphicErrorFmt(43, "PCX");
    // Each plane's line must hold the picture's width.
    const uint64_t width = uint64_t(p.Width), height = uint64_t(p.Height);
    if (h.bytesPerLine < PackedRowBytes(width, h.bitsPerPixel))
        RaiseGraphicErrorFmt(40, kFormatName);
    CheckPixelCount(p.Width, p.Height);

    TColorManager &cm = ColorManager();
    // Two to four planes of one bit each give one bit of a 4-bit pixel each.
    const bool bitPlanes = h.planes > 1 && h.bitsPerPixel == 1;
    PixelFormat format = PixelFormat::pf4bit;
    if (!bitPlanes) {
        cm.SetSourceOptions(0);
        cm.SetTargetOptions(0);
        cm.SetSourceColorScheme(p.ColorScheme);
        cm.SetSourceBitsPerSample(p.BitsPerSample);
        cm.SetSourceSamplesPerPixel(p.SamplesPerPixel);
        cm.SetTargetColorScheme(p.ColorScheme == csIndexed ? csIndexed : csBGR);
        cm.SetTargetBitsPerSample(p.BitsPerPixel == 2 ? 4 : p.BitsPerSample);
        cm.SetTargetSamplesPerPixel(p.SamplesPerPixel);
        format = cm.TargetPixelFormat();
    }

    // The 256-colour block counts only when it is there.
    std::vector<uint8_t> blockBuffer;
    std::span<const uint8_t> block;
    uint64_t pixelBytes = source.Size() - kHeaderSize;
    if (format == PixelFormat::pf8bit && pixelBytes >= kPaletteBlockSize) {
        const auto end =
            source.ReadAt(source.Size() - kPaletteBlockSize, kPaletteBlockSize, blockBuffer);
        if (end[0] == 12) {
            block = end.subspan(1);
            pixelBytes -= kPaletteBlockSize;
        }
    }

    std::vector<PaletteColor> palette;
    if (format != PixelFormat::pf24bit) {
        const bool grey = h.paletteType == 2;
        // Up to 16 colours the header's palette is used whatever the version says, as netpbm
        // and ImageMagick use it; only a palette left empty stands for none.
        const bool headerPalette = HasHeaderPalette(h);
        auto headerColour = [&](unsigned i) {
            const uint8_t *c = h.palette16.data() + 3 * i;
            return RgbColor(c[0], c[1], c[2]);
        };
        if (format == PixelFormat::pf1bit) {
            // Its two colours, unless they are none or one: then black and white.
            if (headerPalette && headerColour(0) != headerColour(1))
                palette = {headerColour(0), headerColour(1)};
            else
                palette = cm.CreateGrayscalePalette(false);
        } else if (format == PixelFormat::pf4bit) {
            // Pixels of 2 or 3 bits keep their index in the 4-bit picture.
            const unsigned levels = 1u << p.BitsPerPixel;
            if (grey) {
                for (unsigned i = 0; i < levels; ++i) {
                    const uint8_t v = uint8_t(i * 255 / (levels - 1));
                    palette.push_back(RgbColor(v, v, v));
                }
            } else if (headerPalette) {
                for (unsigned i = 0; i < levels; ++i)
                    palette.push_back(headerColour(i));
            } else {
                palette = WindowsSystemPalette16();
            }
        } else if (h.version == 3) {
            palette = WindowsSystemPalette16();
        } else if (!block.empty()) {
            const std::array<std::span<const uint8_t>, 1> planes = {block};
            palette = cm.CreateColorPalette(SourcePlanes(planes), pfInterlaced8Triple, 256, false);
        } else if (grey) {
            palette = cm.CreateGrayscalePalette(false);
        }
    }

    const uint64_t rowSize = uint64_t(h.planes) * h.bytesPerLine;
    const uint64_t imageBytes = CheckedMul(height, rowSize);
    const bool rle = p.Compression == TCompressionType::ctRLE;
    if (rle)
        CheckDecodedBytes(imageBytes, pixelBytes, kExpansionPcxRle);
    else if (pixelBytes < imageBytes)
        RaiseGraphicErrorFmt(44, "PCX");

    FBitmap.SetPalette(std::move(palette));
    // Every byte of every row is written below; a load that fails leaves no picture.
    FBitmap.SetSizeForOverwrite(p.Width, p.Height, format);
    EndRowProgress();
    StartRowProgress(p.Width, std::string(GraphicString(66)));
    try {
        source.Seek(kHeaderSize);
        PcxRunLengthRows runs(source, pixelBytes);
        std::vector<uint8_t> row(static_cast<size_t>(rowSize));
        const size_t bpl = h.bytesPerLine;
        for (uint64_t y = 0; y < height; ++y) {
            if (rle) {
                if (!runs.Next(row))
                    RaiseGraphicErrorFmt(44, "PCX");
            } else {
                source.Read(row);
            }
            const auto target = FBitmap.Row(int32_t(y));
            if (bitPlanes) {
                // Bit k of a pixel comes from plane k; the planes' first bits are the first pixel.
                for (size_t x = 0; x < width; ++x) {
                    const unsigned shift = 7 - unsigned(x % 8);
                    unsigned v = 0;
                    for (unsigned k = 0; k < h.planes; ++k)
                        v |= unsigned(row[k * bpl + x / 8] >> shift & 1) << k;
                    target[x / 2] = uint8_t(x % 2 ? (target[x / 2] & 0xF0) | v : v << 4);
                }
            } else if (h.bitsPerPixel == 2) {
                // Two-bit pixels keep their index in the 4-bit picture.
                for (size_t x = 0; x < width; ++x) {
                    const unsigned v = row[x / 4] >> (6 - 2 * (x % 4)) & 3;
                    target[x / 2] = uint8_t(x % 2 ? (target[x / 2] & 0xF0) | v : v << 4);
                }
            } else if (h.planes == 3) {
                const std::span<const uint8_t> line = row;
                const std::array<std::span<const uint8_t>, 3> planes = {
                    line.subspan(0, bpl), line.subspan(bpl, bpl), line.subspan(2 * bpl, bpl)};
                cm.ConvertRow(SourcePlanes(planes), target, uint32_t(width));
            } else {
                cm.ConvertRow(row, target, uint32_t(width));
            }
            RowProgress(int64_t(y) + 1, int64_t(height));
        }
    } catch (...) {
        FBitmap.Clear();
        throw;
    }
    EndRowProgress();
}

} // namespace vistarel::readers
