/*
 * Reads Targa files into a bitmap and writes a bitmap back as Targa. On loading, ReadHeader and
 * KnownHeader serve both the probe and DoReadImageProperties, whose FImageProperties then steer
 * DoLoadFromSource. That method walks the source strictly forward: header, image id, colour map,
 * then pixels, which come verbatim or through TargaRunLengthRows. Rows that need no rearranging
 * are decoded straight into the bitmap, the others pass through a row buffer. SaveToStream goes
 * the other way, building header and map first and then converting, optionally packing and writing
 * one row at a time.
 */
#include "readers/targa/targa_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/decoders/run_length_decoders.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "Targa";
constexpr size_t kHeaderSize = 18;
constexpr uint8_t kTopDown = 0x20;
constexpr uint8_t kRightToLeft = 0x10;

std::unique_ptr<TGraphic> CreateTarga() {
    return std::make_unique<TTargaGraphic>();
}

// The header's fields as stored. The helpers rely on KnownHeader having accepted the values:
// Compressed, for instance, tests just for 9 and above because the types are then limited to 0 to
// 3 and 9 to 11.
struct TargaHeader {
    uint8_t idLength, colorMapType, imageType;
    uint16_t firstEntry, mapLength;
    uint8_t entrySize;
    uint16_t width, height;
    uint8_t pixelSize, descriptor;

    bool Grey() const { return imageType == 3 || imageType == 11; }
    bool Compressed() const { return imageType >= 9; }
    // Grey pixels of 16 bits are a grey level and its alpha, 8 bits each.
    bool GreyAlpha() const { return Grey() && pixelSize == 16; }
    // Rounds up to whole bytes, so 15 bits take (15 + 7) / 8 = 2 bytes, the same as 16. For a
    // known header the result is 1 to 4.
    size_t PixelBytes() const { return (pixelSize + 7u) / 8u; }
};

// Reads the fields in file order, low byte first, which uses up exactly the 18 bytes of
// kHeaderSize. Callers check that many are there.
TargaHeader ReadHeader(std::span<const uint8_t> data) {
    ByteCursor in(data);
    TargaHeader h;
    h.idLength = in.ReadU8();
    h.colorMapType = in.ReadU8();
    h.imageType = in.ReadU8();
    h.firstEntry = in.ReadU16LE();
    h.mapLength = in.ReadU16LE();
    h.entrySize = in.ReadU8();
    in.Skip(4); // origin
    h.width = in.ReadU16LE();
    h.height = in.ReadU16LE();
    h.pixelSize = in.ReadU8();
    h.descriptor = in.ReadU8();
    return h;
}

// The gate for everything after it: the pixel sizes allowed here keep a pixel within 4 bytes,
// which the pixel buffer of TargaRunLengthRows needs, and the entry sizes allowed are those the
// colour map code can handle. An entry size of 0 passes, since files without a map may have it.
bool KnownHeader(const TargaHeader &h) {
    const bool type = h.imageType <= 3 || (h.imageType >= 9 && h.imageType <= 11);
    const uint8_t e = h.entrySize, p = h.pixelSize;
    return type && h.colorMapType < 2 && (e == 0 || e == 15 || e == 16 || e == 24 || e == 32) &&
           (p == 8 || p == 15 || p == 16 || p == 24 || p == 32);
}

// The palette of a 15- or 16-bit colour map: five bits each of red, green and blue, spread
// evenly over 0 to 255 (31 is white, not 248).
std::vector<PaletteColor> Palette16(std::span<const uint8_t> map, size_t count) {
    std::vector<PaletteColor> palette(count);
    auto level = [](unsigned five) { return uint8_t(five * 255 / 31); };
    for (size_t i = 0; i < count; ++i) {
        const unsigned v = unsigned(map[2 * i]) | unsigned(map[2 * i + 1]) << 8;
        palette[i] = RgbColor(level(v >> 10 & 31), level(v >> 5 & 31), level(v & 31));
    }
    return palette;
}

// The run-length packets decoded row after row, as one stream: a packet may go on into the
// next row.
class TargaRunLengthRows {
public:
    TargaRunLengthRows(ByteSource &source, size_t pixelBytes)
        : source_(source), pixelBytes_(pixelBytes) {}

    // Fills `row` (whole pixels); false when the data ends first.
    bool Next(std::span<uint8_t> row) {
        const size_t w = pixelBytes_;
        uint8_t *out = row.data();
        size_t room = row.size() / w; // pixels
        while (room > 0) {
            if (run_ > 0) {
                // A run longer than the row is split: 128 pixels in a row of 100 fill it and leave
                // run_ at 28, which the next call spends first.
                const size_t n = std::min(run_, room);
                for (size_t i = 0; i < n; ++i, out += w)
                    std::memcpy(out, pixel_, w);
                run_ -= n;
                room -= n;
                continue;
            }
            if (raw_ > 0) {
                // Whole pixels of the packet, as far as the data has them.
                const auto window = source_.Window(w);
                // The window may end inside the packet, so this takes what is there and the loop
                // asks again for the rest. Zero means that not even one whole pixel is left.
                const size_t n = std::min({raw_, room, window.size() / w});
                if (n == 0)
                    return false;
                std::memcpy(out, window.data(), n * w);
                source_.Skip(n * w);
                out += n * w;
                raw_ -= n;
                room -= n;
                continue;
            }
            // A packet's header, and the pixel of a run: the largest run packet is 5 bytes.
            const auto window = source_.Window(1 + w);
            if (window.empty())
                return false;
            const uint8_t header = window[0];
            // The low seven bits hold the count less one: 0x83 is a run of 4 pixels, 0x03
            // announces 4 raw ones. A packet thus has 1 to 128 pixels, never none, so the loop
            // always moves on.
            const size_t n = (header & 0x7F) + 1u;
            if (header & 0x80) {
                if (window.size() < 1 + w)
                    return false;
                // The pixel is copied out before the source moves on, because run_ may be spent
                // over several later rows.
                std::memcpy(pixel_, window.data() + 1, w);
                source_.Skip(1 + w);
                run_ = n;
            } else {
                source_.Skip(1);
                raw_ = n;
            }
        }
        return true;
    }

private:
    ByteSource &source_;
    size_t pixelBytes_;
    size_t run_ = 0, raw_ = 0; // what the current packet still owes
    uint8_t pixel_[4] = {};
};

} // namespace

const GraphicClass TTargaGraphic::Class{"TTargaGraphic", &TImageReaderGraphic::Class, CreateTarga,
                                        &TTargaGraphic::CanLoad};

bool TTargaGraphic::CanLoad(std::span<const uint8_t> data) {
    return data.size() > kHeaderSize && KnownHeader(ReadHeader(data));
}

bool TTargaGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    // Targa has no signature: only a header Targa knows is taken for one.
    if (data.size() < kHeaderSize)
        return false;
    const TargaHeader h = ReadHeader(data);
    if (!KnownHeader(h))
        return false;
    TImageProperties &p = FImageProperties;
    p.Width = h.width;
    p.Height = h.height;
    p.BitsPerSample = 8;
    // Must come before the test for sizes up to 16 bits, which would otherwise take grey with
    // alpha for five-bit colour.
    if (h.GreyAlpha()) {
        p.ColorScheme = csGA;
        p.SamplesPerPixel = 2;
        p.HasAlpha = true;
    } else if (h.pixelSize == 8) {
        p.ColorScheme = h.Grey() ? csG : csIndexed;
        p.SamplesPerPixel = 1;
    } else if (h.pixelSize <= 16) {
        // 15- and 16-bit pixels are both described as three samples of 5 bits, so BitsPerPixel
        // becomes 15 and the spare bit of a 16-bit pixel is not reported as alpha.
        p.ColorScheme = csRGB;
        p.BitsPerSample = 5;
        p.SamplesPerPixel = 3;
    } else if (h.pixelSize == 24) {
        p.ColorScheme = csRGB;
        p.SamplesPerPixel = 3;
    } else {
        // Only 32 bits are left here, as KnownHeader has ruled out other sizes. The fourth byte
        // counts as alpha whatever the descriptor says about alpha bits.
        p.ColorScheme = csRGBA;
        p.SamplesPerPixel = 4;
        p.HasAlpha = true;
    }
    p.BitsPerPixel = uint8_t(p.SamplesPerPixel * p.BitsPerSample);
    p.Compression = h.Compressed() ? TCompressionType::ctRLE : TCompressionType::ctNone;
    p.BottomUp = !(h.descriptor & kTopDown);
    return true;
}

void TTargaGraphic::DoLoadFromSource(ByteSource &in, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory({}, imageIndex);
    const auto data = in.Window(kHeaderSize);
    if (!DoReadImageProperties(data, imageIndex))
        RaiseGraphicErrorFmt(40, kFormatName);
    const TImageProperties &p = FImageProperties;
    const TargaHeader h = ReadHeader(data);
    StartRowProgress(p.Width, std::string(GraphicString(63)));

    in.Seek(kHeaderSize);
    // The image id lies between header and colour map: with an id of 10 bytes the map, or the
    // pixels if there is none, starts at byte 28.
    in.Skip(h.idLength);

    TColorManager &cm = ColorManager();
    cm.SetSourceOptions(0);
    cm.SetTargetOptions(0);
    cm.SetSourceSamplesPerPixel(p.SamplesPerPixel);
    cm.SetTargetSamplesPerPixel(p.SamplesPerPixel);
    cm.SetSourceColorScheme(p.ColorScheme);
    cm.SetTargetColorScheme(csBGR);
    cm.SetSourceBitsPerSample(p.BitsPerSample);
    cm.SetTargetBitsPerSample(p.BitsPerSample);
    // The rows are copied as they are stored: the manager only names the pixel format.
    PixelFormat format = h.GreyAlpha() ? PixelFormat::pf32bit : cm.TargetPixelFormat();

    std::vector<PaletteColor> palette;
    // The map is consumed whatever the image type, as the pixels come after it. All its bytes are
    // read, even those of colours past index 255, or the pixel data would start in the wrong
    // place.
    if (h.colorMapType == 1) {
        const uint64_t mapBytes = uint64_t(h.mapLength) * ((h.entrySize + 7u) / 8u);
        const auto map = in.ReadBytes(mapBytes);
        // The map's first stored colour is that of index `firstEntry`; the indices below
        // it have none (black).
        const size_t first = std::min<size_t>(h.firstEntry, 256);
        // Keeps first + count within 256: a map of 300 colours from index 16 gives 16 black
        // entries and 240 stored ones. A first index of 256 or more leaves no room for stored
        // colours.
        const size_t count = std::min<size_t>(h.mapLength, 256 - first);
        std::vector<PaletteColor> stored;
        if (h.entrySize == 24 || h.entrySize == 32) {
            const std::array<std::span<const uint8_t>, 1> planes = {map};
            stored = cm.CreateColorPalette(
                SourcePlanes(planes), h.entrySize == 24 ? pfInterlaced8Triple : pfInterlaced8Quad,
                uint32_t(count), true);
        } else if (h.entrySize != 0) {
            stored = Palette16(map, count);
        }
        if (h.entrySize != 0) {
            palette.assign(first, RgbColor(0, 0, 0));
            palette.insert(palette.end(), stored.begin(), stored.end());
        }
    }
    // 8-bit grey pixels are levels, not indices, so the grey ramp replaces any colour map the file
    // carries as well.
    if (h.Grey() && h.pixelSize == 8) {
        cm.SetTargetColorScheme(csG);
        palette = cm.CreateGrayscalePalette(false);
    }
    EndRowProgress();
    StartRowProgress(p.Width, std::string(GraphicString(66)));

    // Colour-mapped pixels index a map of at most 256 colours.
    if ((h.imageType == 1 || h.imageType == 9) && h.pixelSize != 8)
        RaiseGraphicErrorFmt(43, kFormatName);
    if (h.imageType == 0 || p.Width == 0 || p.Height == 0) {
        // No image data: the picture stays empty.
        EndRowProgress();
        return;
    }

    const size_t pixelBytes = h.PixelBytes();
    const uint64_t rowBytes = CheckedMul(uint64_t(h.width), pixelBytes);
    const uint64_t imageBytes = CheckedMul(rowBytes, h.height);
    CheckPixelCount(h.width, h.height);
    // Holds the size the header claims against the bytes left, before the bitmap gets its memory.
    // A run packet turns 1 + pixelBytes bytes into 128 pixels at most, so with 24 bits 4 bytes can
    // yield 384.
    if (h.Compressed())
        CheckDecodedBytes(imageBytes, in.Remaining(), kExpansionTargaRle);
    else if (in.Remaining() < imageBytes)
        RaiseTruncated();

    FBitmap.SetPalette(std::move(palette));
    FBitmap.SetAlphaFormat(p.HasAlpha ? AlphaFormat::afDefined : AlphaFormat::afIgnored);
    // Every byte of every row is written below; a load that fails leaves no picture.
    FBitmap.SetSizeForOverwrite(p.Width, p.Height, format);
    const bool topDown = h.descriptor & kTopDown;
    const bool rightToLeft = h.descriptor & kRightToLeft;
    // Rows stored as the picture holds them go straight into it.
    const bool asStored = !h.GreyAlpha() && !rightToLeft;
    const size_t width = h.width;
    try {
        std::vector<uint8_t> stored(asStored ? 0 : size_t(rowBytes));
        std::unique_ptr<TargaRunLengthRows> runs;
        if (h.Compressed())
            runs = std::make_unique<TargaRunLengthRows>(in, pixelBytes);
        for (size_t i = 0; i < h.height; ++i) {
            uint8_t *target = FBitmap.ScanLine(int32_t(topDown ? i : h.height - 1 - i));
            // The span is exactly rowBytes long because Next works out the number of pixels from
            // its size.
            const std::span<uint8_t> row =
                asStored ? std::span<uint8_t>(target, size_t(rowBytes)) : std::span(stored);
            if (runs) {
                if (!runs->Next(row))
                    RaiseTruncated();
            } else {
                in.Read(row);
            }
            // Used by the two rearranging branches alone; for rows kept as stored the buffer is
            // empty and must not be read.
            const uint8_t *source = stored.data();
            if (h.GreyAlpha()) {
                for (size_t x = 0; x < width; ++x) {
                    // Spreads 2 stored bytes over 4 bitmap bytes, the grey level going to all
                    // three colours. In a right-to-left row of 4 pixels, x = 0 takes stored pixel
                    // 3 at byte 6.
                    const uint8_t *s = source + 2 * (rightToLeft ? width - 1 - x : x);
                    uint8_t *t = target + 4 * x;
                    t[0] = t[1] = t[2] = s[0];
                    t[3] = s[1];
                }
            } else if (rightToLeft) {
                // Mirrors from the separate buffer; swapping within the target this way would
                // overwrite pixels still to be read.
                for (size_t x = 0; x < width; ++x)
                    std::memcpy(target + x * pixelBytes, source + (width - 1 - x) * pixelBytes,
                                pixelBytes);
            }
            RowProgress(int64_t(i) + 1, h.height);
        }
    } catch (...) {
        // Rows not reached yet have never been filled, so the bitmap is dropped before the error
        // goes on to the caller.
        FBitmap.Clear();
        throw;
    }
    EndRowProgress();
}

void TTargaGraphic::SaveToStream(std::ostream &stream, bool compressed) {
    StartRowProgress(FBitmap.Width(), std::string(GraphicString(63)));
    if (FBitmap.Empty())
        throw EInvalidGraphic(std::string(GraphicString(kEmptyPictureEntry)));
    const int32_t width = FBitmap.Width(), height = FBitmap.Height();
    // The header has 16 bits for each size; 65536 would be written as 0.
    if (width > 0xFFFF || height > 0xFFFF)
        RaiseGraphicErrorFmt(43, kFormatName);

    size_t bytesPerPixel;
    switch (FBitmap.Format()) {
    case PixelFormat::pf1bit:
    case PixelFormat::pf4bit:
    case PixelFormat::pf8bit:
        bytesPerPixel = 1;
        break;
    case PixelFormat::pf15bit:
    case PixelFormat::pf16bit:
        bytesPerPixel = 2;
        break;
    case PixelFormat::pf24bit:
        bytesPerPixel = 3;
        break;
    case PixelFormat::pf32bit:
        bytesPerPixel = 4;
        break;
    default:
        RaiseGraphicErrorFmt(43, kFormatName);
    }

    // The rows are written top row first, which the descriptor says; 32-bit pixels carry
    // eight bits of alpha.
    std::array<uint8_t, kHeaderSize> header{};
    // Pixels of one byte are written as map indices, which is why even grey pictures get a colour
    // map and type 1 or 9, not a grey type.
    header[1] = bytesPerPixel == 1 ? 1 : 0;
    header[2] = uint8_t(bytesPerPixel == 1 ? (compressed ? 9 : 1) : (compressed ? 10 : 2));
    if (bytesPerPixel == 1) {
        header[5] = 0x00; // 256 entries
        header[6] = 0x01;
        header[7] = 24;
    }
    // Low byte first: a width of 640, 0x0280, is stored as 80 02.
    header[12] = uint8_t(width);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height);
    header[15] = uint8_t(height >> 8);
    header[16] = uint8_t(8 * bytesPerPixel);
    // Bit 0x20 marks the top row as first, matching the loop below that starts at y = 0; 32-bit
    // pictures get 0x28.
    header[17] = uint8_t(kTopDown | (bytesPerPixel == 4 ? 8 : 0));

    auto write = [&](const uint8_t *bytes, size_t count) {
        stream.write(reinterpret_cast<const char *>(bytes), std::streamsize(count));
        if (!stream)
            throw EOSError(std::string(GraphicString(kWriteErrorEntry)), EIO);
    };
    write(header.data(), header.size());
    if (bytesPerPixel == 1) {
        // The header promises 256 entries, so all 768 bytes are written: a palette of 16 colours
        // fills 48 of them and the rest stays black.
        std::array<uint8_t, 768> map{};
        std::vector<PaletteColor> palette = FBitmap.Palette();
        if (palette.empty()) {
            // A picture without palette shows grey levels over its depth.
            const size_t levels = size_t(1) << BitsPerPixel(FBitmap.Format());
            for (size_t i = 0; i < levels; ++i) {
                // Spreads the levels from 0 to 255: 16 levels are 17 apart, 2 levels give black
                // and white. The divisor is at least 1, as the smallest depth is 1 bit.
                const uint8_t v = uint8_t(i * 255 / (levels - 1));
                palette.push_back(RgbColor(v, v, v));
            }
        }
        for (size_t i = 0; i < palette.size() && i < 256; ++i) {
            map[3 * i] = uint8_t(palette[i]);
            map[3 * i + 1] = uint8_t(palette[i] >> 8);
            map[3 * i + 2] = uint8_t(palette[i] >> 16);
        }
        write(map.data(), map.size());
    }
    EndRowProgress();
    StartRowProgress(width, std::string(GraphicString(66)));

    const size_t rowBytes = size_t(width) * bytesPerPixel;
    std::vector<uint8_t> row(rowBytes);
    TTargaRLEDecoder encoder(int(8 * bytesPerPixel));
    // Sized for the encoder's worst case, since a row with few repeats can come out longer than it
    // went in. Each row is packed by its own Encode call.
    std::vector<uint8_t> packed(compressed ? encoder.MaxEncodedSize(uint32_t(width)) : 0);
    encoder.EncodeInit();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *line = FBitmap.ScanLine(y);
        switch (FBitmap.Format()) {
        case PixelFormat::pf1bit:
            for (int32_t x = 0; x < width; ++x)
                row[size_t(x)] = uint8_t(line[x / 8] >> (7 - x % 8) & 1);
            break;
        case PixelFormat::pf4bit:
            for (int32_t x = 0; x < width; ++x)
                row[size_t(x)] = uint8_t(x % 2 ? line[x / 2] & 0x0F : line[x / 2] >> 4);
            break;
        case PixelFormat::pf16bit:
            // Targa's 16-bit pixels have five bits of green.
            for (int32_t x = 0; x < width; ++x) {
                const unsigned v = unsigned(line[2 * x]) | unsigned(line[2 * x + 1]) << 8;
                // Shifts red and green down one place, which drops the lowest green bit, and keeps
                // blue: pure green 0x07E0 becomes 0x03E0, white 0xFFFF becomes 0x7FFF.
                const unsigned w = (v >> 1 & 0x7FE0) | (v & 0x1F);
                row[size_t(2 * x)] = uint8_t(w);
                row[size_t(2 * x + 1)] = uint8_t(w >> 8);
            }
            break;
        case PixelFormat::pf32bit:
            // Works on a copy, so that the alpha changes below do not touch the bitmap.
            std::memcpy(row.data(), line, rowBytes);
            for (size_t x = 0; x < size_t(width); ++x) {
                uint8_t *px = row.data() + 4 * x;
                if (FBitmap.Alpha() == AlphaFormat::afIgnored) {
                    // The descriptor declares eight alpha bits, so a meaningless fourth byte is
                    // set to opaque instead of being stored as transparency.
                    px[3] = 255;
                } else if (FBitmap.Alpha() == AlphaFormat::afPremultiplied && px[3] != 0 &&
                           px[3] != 255) {
                    // Divides the alpha out again with rounding: 64 at alpha 128 gives (64 * 255 +
                    // 64) / 128 = 128. Alpha 0 cannot be divided by and 255 changes nothing, so
                    // both are passed over; the limit catches colours larger than their alpha.
                    for (int c = 0; c < 3; ++c)
                        px[c] = uint8_t(std::min(255, (px[c] * 255 + px[3] / 2) / px[3]));
                }
            }
            break;
        default:
            std::memcpy(row.data(), line, rowBytes);
            break;
        }
        if (compressed) {
            const size_t stored = encoder.Encode(row, uint32_t(width), packed);
            write(packed.data(), stored);
        } else {
            write(row.data(), rowBytes);
        }
        RowProgress(0, height);
    }
    encoder.EncodeEnd();
    // A buffered stream may report a failed write only when it is flushed, so the state is tested
    // once more afterwards.
    stream.flush();
    if (!stream)
        throw EOSError(std::string(GraphicString(kWriteErrorEntry)), EIO);
    EndRowProgress();
}

} // namespace vistarel::readers
