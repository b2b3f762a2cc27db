/*
 * Decodes PNG data by walking its chunks twice: a first walk fills FImageProperties from IHDR,
 * gAMA and the comments, and the load then starts again behind the signature and decodes. Palette,
 * gamma, background and transparency gather in fields until the first IDAT, where DecodeImage
 * takes over, inflates and unfilters row after row, and writes pixels either through the colour
 * manager or, for most pictures with transparency, by hand as BGRA. Chunk data passes through
 * ReadChecked, which returns a view of the shared FRawBuffer, so a span from it dies at the next
 * call. The colour manager must be set up before a palette is built or a row converted.
 */
#include "readers/png/png_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/decoders/lz77_decoder.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <algorithm>
#include <cstring>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "PNG";
constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

std::unique_ptr<TGraphic> CreatePNG() {
    return std::make_unique<TPNGGraphic>();
}

// One interlace pass: where it starts and how far apart its pixels lie. The mask repeats the
// columns for ConvertRow, one bit per column of a group of eight with the leftmost highest, so
// column 4 is 0x08 and columns 2 and 6 are 0x22.
struct Pass {
    uint32_t row, column, rowStep, columnStep;
    uint8_t mask;
};
// The order is that of the rows in the stream and must not change. DecodeImage also recognises the
// last pass by its full mask, 0xFF.
constexpr Pass kAdam7[] = {{0, 0, 8, 8, 0x80}, {0, 4, 8, 8, 0x08}, {4, 0, 8, 4, 0x88},
                           {0, 2, 4, 4, 0x22}, {2, 0, 4, 2, 0xAA}, {0, 1, 2, 2, 0x55},
                           {1, 0, 2, 1, 0xFF}};

// The pairs of colour type and depth that PNG allows. The load checks this before it handles
// further chunks, because the shifts and divisions by depth in SampleAt and To8 rely on it.
bool ValidDepth(uint8_t colourType, uint8_t depth) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// An unknown type counts as one sample, because DoReadImageProperties asks before the colour type
// has been validated.
unsigned SamplesOf(uint8_t colourType) {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// Sample `i` of a row packed most significant bit first (16-bit samples big-endian).
uint32_t SampleAt(const uint8_t *row, size_t i, unsigned depth) {
    switch (depth) {
    case 16:
        return uint32_t(row[2 * i] << 8 | row[2 * i + 1]);
    case 8:
        return row[i];
    default: {
        // Depths 1, 2 and 4 divide 8, so a sample never straddles two bytes. With depth 2 and i =
        // 5, bit is 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
        const size_t bit = i * depth;
        return uint32_t(row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    }
    }
}

// A sample scaled to 8 bits: low depths over the whole range, 16 bits truncated.
uint8_t To8(uint32_t v, unsigned depth) {
    switch (depth) {
    case 16:
        // This equals v / 257 rounded down: 65535 gives 255, 4660 gives 18. The product stays well
        // inside 32 bits.
        return uint8_t(v * 255 / 65535);
    case 8:
        return uint8_t(v);
    default:
        // The largest values 1, 3 and 15 all divide 255, so nothing is rounded: with depth 2 the
        // value 2 becomes 510 / 3 = 170.
        return uint8_t(v * 255 / ((1u << depth) - 1));
    }
}

// Restores a row in place from left to right, so row[i - bpp] is already a final value when it is
// used. `previous` must hold the restored row above, or zeros for the first row of a picture or
// pass. `bpp` is the distance in bytes to the same byte of the pixel on the left, at least 1. Sums
// wrap modulo 256, as the format demands.
void Unfilter(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t n, size_t bpp) {
    switch (filter) {
    case 1:
        // The first pixel has no left neighbour, which counts as zero, so its bytes stay as they
        // are.
        for (size_t i = bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + row[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            row[i] = uint8_t(row[i] + previous[i]);
        break;
    case 3:
        for (size_t i = 0; i < n; ++i) {
            const unsigned left = i >= bpp ? row[i - bpp] : 0;
            // The sum is formed in unsigned before halving and may reach 510. Wrapping it to a
            // byte first would give a wrong average: 200 and 101 must give 150.
            row[i] = uint8_t(row[i] + (left + previous[i]) / 2);
        }
        break;
    case 4:
        for (size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i],
                      c = i >= bpp ? previous[i - bpp] : 0;
            // Picks whichever of left, above and upper left is nearest to a + b - c. With a = 100,
            // b = 120, c = 105, p is 115 and the distances are 15, 5 and 10, so b is added. Ties
            // go to a, then b, then c; another order would decode differently from the encoder.
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            row[i] = uint8_t(row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
        break;
    default:
        break;
    }
}

} // namespace

const GraphicClass TPNGGraphic::Class{"TPNGGraphic", &TImageReaderGraphic::Class, CreatePNG,
                                      &TPNGGraphic::CanLoad};

// Compares with the ASCII case bit masked out, so "idat" matches "IDAT" too. ReadHeader lets
// nothing but letters through, so the mask cannot make other characters equal.
bool TPNGGraphic::Header::Is(const char *name) const {
    for (int i = 0; i < 4; ++i)
        if ((type[i] & ~0x20) != (name[i] & ~0x20))
            return false;
    return true;
}

bool TPNGGraphic::CanLoad(std::span<const uint8_t> data) {
    if (data.size() < 18)
        return false;
    // Letters are folded on both sides, so a signature with "png" in lower case passes here.
    // DoReadImageProperties later compares the eight bytes exactly and has the last word.
    for (int i = 0; i < 8; ++i) {
        uint8_t a = data[size_t(i)], b = kSignature[i];
        if (a >= 'A' && a <= 'Z')
            a = uint8_t(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = uint8_t(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// Takes the 8 bytes of length and type and leaves the cursor on the chunk's data. On return the
// data and its 4 CRC bytes are known to be present, which ReadChecked and SkipChunk build on.
// Callers first make sure that a smallest chunk of 12 bytes remains.
TPNGGraphic::Header TPNGGraphic::ReadHeader(ByteCursor &in) {
    Header h;
    h.length = in.ReadU32BE();
    const auto type = in.ReadBytes(4);
    std::memcpy(h.type, type.data(), 4);
    // Lengths are bounded by the format and by what the file holds.
    if (h.length > 0x7FFFFFFFu || !in.CanRead(uint64_t(h.length) + 4))
        RaiseTruncated();
    // A type that is not four letters means the cursor has lost the chunk boundaries, so nothing
    // after it can be interpreted.
    for (char c : h.type)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            RaiseTruncated();
    return h;
}

// Copies the chunk's data into FRawBuffer and returns a view of that copy. The next call
// overwrites or reallocates the buffer, so callers finish with one chunk, or copy it, before
// reading another. The cursor ends behind the CRC.
std::span<const uint8_t> TPNGGraphic::ReadChecked(ByteCursor &in, const Header &header) {
    const auto data = in.ReadBytes(header.length);
    const uint32_t stored = in.ReadU32BE();
    // The CRC covers the type and the data but not the length, so the sum starts over the four
    // type bytes and carries on over the data.
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(header.type), 4);
    crc = crc32_z(crc, data.data(), data.size());
    if (uint32_t(crc) != stored)
        RaiseGraphicErrorFmt(47, kFormatName);
    FRawBuffer.assign(data.begin(), data.end());
    return FRawBuffer;
}

// Passes over the data and the CRC together without computing a checksum.
void TPNGGraphic::SkipChunk(ByteCursor &in, const Header &header) {
    in.Skip(uint64_t(header.length) + 4);
}

// Returns false when the start is not a usable PNG header. A damaged IHDR raises instead, since it
// is read outside the try block below. DoLoadFromMemory calls this first and relies on the size
// and signature checks made here.
bool TPNGGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    // The signature, then IHDR's length and type, its 13 data bytes and its CRC: 33 bytes in all.
    if (data.size() < 8 + 8 + 13 + 4 || std::memcmp(data.data(), kSignature, 8) != 0)
        return false;
    ByteCursor in(data);
    in.Skip(8);
    const Header ihdr = ReadHeader(in);
    if (!ihdr.Is("IHDR") || ihdr.length != 13)
        return false;
    TImageProperties &p = FImageProperties;
    p.Options = ioBigEndian;
    ByteCursor h(ReadChecked(in, ihdr));
    const uint32_t width = h.ReadU32BE(), height = h.ReadU32BE();
    // Width and Height are stored as int32_t, so larger values would turn negative in the casts
    // below.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return false;
    p.Width = int32_t(width);
    p.Height = int32_t(height);
    const uint8_t depth = h.ReadU8(), colourType = h.ReadU8();
    const uint8_t compression = h.ReadU8(), filter = h.ReadU8(), interlace = h.ReadU8();
    // Method 0 is deflate. Another method still yields properties here, and the load refuses it
    // later through ctUnknown.
    p.Compression = compression == 0 ? TCompressionType::ctLZ77 : TCompressionType::ctUnknown;
    p.BitsPerSample = depth;
    p.SamplesPerPixel = uint8_t(SamplesOf(colourType));
    switch (colourType) {
    case 0:
        p.ColorScheme = csG;
        break;
    case 2:
        p.ColorScheme = csRGB;
        break;
    case 3:
        p.ColorScheme = csIndexed;
        break;
    case 4:
        p.ColorScheme = csGA;
        break;
    case 6:
        p.ColorScheme = csRGBA;
        break;
    // An unknown colour type does not fail the query; the load rejects it through ValidDepth.
    default:
        p.ColorScheme = csUnknown;
        p.SamplesPerPixel = 1;
        break;
    }
    // The depth is still an unchecked byte here: 4 samples of 200 bits make 800, which would wrap
    // in a uint8_t. Valid pictures reach 64 at most.
    p.BitsPerPixel = uint8_t(std::min(255u, unsigned(p.SamplesPerPixel) * depth));
    p.FilterMode = filter;
    p.Interlaced = interlace != 0;
    p.HasAlpha = p.ColorScheme == csGA || p.ColorScheme == csRGBA;
    FColourType = colourType;

    // The ancillary facts: gamma and comments, up to the end chunk.
    try {
        // Twelve bytes are the smallest chunk: length, type and CRC around no data.
        while (in.Remaining() >= 12) {
            const Header chunk = ReadHeader(in);
            if (chunk.Is("IEND"))
                break;
            if (chunk.Is("gAMA") && chunk.length == 4) {
                const uint32_t g = ByteCursor(ReadChecked(in, chunk)).ReadU32BE();
                // gAMA holds the gamma times 100000, so 45455 stands for 0.45455.
                p.FileGamma = float(g) / 100000.0f;
            } else if (chunk.Is("tEXt")) {
                const auto text = ReadChecked(in, chunk);
                // A tEXt chunk is a keyword, a zero byte and the text. Without the zero it is
                // ignored; several "Comment" chunks are joined in file order with nothing between
                // them.
                const auto zero = std::find(text.begin(), text.end(), uint8_t(0));
                if (zero != text.end() && std::string(text.begin(), zero) == "Comment")
                    p.Comment.append(zero + 1, text.end());
            } else {
                // Image data is stepped over as well, so asking for the properties inflates
                // nothing.
                SkipChunk(in, chunk);
            }
        }
    } catch (const EInvalidGraphic &) {
        // A damaged ancillary part leaves the header facts; loading reports the damage.
    }
    // No view of the buffer is used past this point. clear() alone would keep the capacity, which
    // can be as large as the biggest text chunk.
    FRawBuffer.clear();
    FRawBuffer.shrink_to_fit();
    return true;
}

// Can run twice in a load, before the palette is built at PLTE and again in DecodeImage; with the
// same FGamma the second run changes nothing. The ioUseGamma flag it sets makes DecodeImage send
// hand-written colours through the gamma table.
void TPNGGraphic::UseFileGamma() {
    // An sRGB chunk says how to show the picture: every PNG decoder then leaves gAMA aside.
    if (FGamma == 0 || FSRGB)
        return;
    TColorManager &cm = ColorManager();
    cm.SetGamma(float(FGamma) / 100000.0f, 2.2f);
    cm.SetTargetOptions(cm.TargetOptions() | coApplyGamma);
    FImageProperties.Options |= ioUseGamma;
}

// Describes the stored samples and the wanted pixels to the colour manager. FPaletteSet records
// that this has happened, so DecodeImage does not repeat it after a PLTE chunk already led here.
void TPNGGraphic::SetUpColorManager(uint8_t colourType, uint8_t depth) {
    if (!ValidDepth(colourType, depth))
        RaiseGraphicErrorFmt(43, kFormatName);
    TColorManager &cm = ColorManager();
    cm.SetSourceBitsPerSample(depth);
    cm.SetSourceSamplesPerPixel(uint8_t(SamplesOf(colourType)));
    // Two-bit samples are widened to a four-bit target; depths 1, 4 and 8 stay as they are.
    const uint8_t low = depth == 2 ? 4 : depth;
    switch (colourType) {
    case 0:
        cm.SetSourceColorScheme(csG);
        cm.SetTargetColorScheme(csG);
        cm.SetTargetSamplesPerPixel(1);
        cm.SetTargetBitsPerSample(depth == 16 ? 8 : low);
        FSourceBPP = (depth + 7) / 8;
        break;
    case 2:
        cm.SetSourceColorScheme(csRGB);
        cm.SetTargetColorScheme(csBGR);
        cm.SetTargetSamplesPerPixel(3);
        cm.SetTargetBitsPerSample(8);
        FSourceBPP = 3 * depth / 8;
        break;
    case 3:
        cm.SetSourceColorScheme(csIndexed);
        cm.SetTargetColorScheme(csIndexed);
        cm.SetTargetSamplesPerPixel(1);
        cm.SetTargetBitsPerSample(low);
        FSourceBPP = 1;
        break;
    // DecodeImage writes grey with alpha itself as BGRA, so this target layout does not decide
    // those pixels.
    case 4:
        cm.SetSourceColorScheme(csGA);
        cm.SetTargetColorScheme(csIndexed);
        cm.SetTargetSamplesPerPixel(1);
        cm.SetTargetBitsPerSample(8);
        FSourceBPP = 2 * depth / 8;
        break;
    // Only colour type 6 gets here, since ValidDepth has refused the unknown types.
    default:
        cm.SetSourceColorScheme(csRGBA);
        cm.SetTargetColorScheme(csBGRA);
        cm.SetTargetSamplesPerPixel(4);
        cm.SetTargetBitsPerSample(8);
        FSourceBPP = 4 * depth / 8;
        break;
    }
    // Grey has no PLTE to build from. For colour type 3 the caller makes the palette once this
    // method has returned.
    if (colourType == 0)
        FPalette = cm.CreateGrayscalePalette(false);
    FPaletteSet = true;
}

// Walks the chunks from the start, keeping what DecodeImage needs in fields, and hands over at the
// first IDAT. The zlib state opened on the way is closed on both the normal and the failing path.
void TPNGGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    if (!DoReadImageProperties(data, imageIndex))
        RaiseGraphicErrorFmt(40, kFormatName);
    const TImageProperties &p = FImageProperties;
    StartRowProgress(p.Width, std::string(GraphicString(63)));
    // An object may load more than once, and DecodeImage chooses its path by whether these fields
    // are filled, so a leftover would give the new picture the old one's transparency or palette.
    FPalette.clear();
    FPaletteSet = false;
    FPlte.clear();
    FTransparency.clear();
    FTransparentColor.reset();
    FTransparentSamples.reset();
    FBackgroundColor = 0xFFFFFF;
    FGamma = 0;
    FSRGB = false;
    TColorManager &cm = ColorManager();
    cm.SetSourceOptions(coNeedByteSwap);
    // Assigning the options outright also drops a coApplyGamma left by an earlier load;
    // UseFileGamma adds it again if this file calls for it.
    cm.SetTargetOptions(0);

    ByteCursor in(data);
    in.Skip(8);
    const Header ihdr = ReadHeader(in);
    ByteCursor h(ReadChecked(in, ihdr));
    // Width and height were already taken over by DoReadImageProperties, as was the compression
    // byte skipped below.
    h.Skip(8);
    const uint8_t depth = h.ReadU8(), colourType = h.ReadU8();
    h.Skip(1);
    const uint8_t filter = h.ReadU8(), interlace = h.ReadU8();
    if (p.Compression != TCompressionType::ctLZ77)
        RaiseGraphicErrorFmt(46, GraphicString(54), kFormatName);
    // Later shifts and divisions by depth need a valid pair. PNG defines just filter method 0 and
    // the interlace methods 0 and 1.
    if (!ValidDepth(colourType, depth) || filter != 0 || interlace > 1)
        RaiseGraphicErrorFmt(43, kFormatName);

    TLZ77Decoder zip(Z_PARTIAL_FLUSH, false);
    zip.DecodeInit();
    bool decoded = false;
    try {
        while (in.Remaining() >= 12) {
            const Header chunk = ReadHeader(in);
            if (chunk.Is("IDAT")) {
                if (decoded)
                    RaiseTruncated(); // image data after other chunks
                // Ends the progress phase begun above, because DecodeImage starts its own with
                // another text.
                EndRowProgress();
                // Consumes the whole unbroken run of IDAT chunks and leaves the cursor on the next
                // other chunk. That is why a later IDAT can only be a stray one.
                DecodeImage(in, chunk, zip);
                decoded = true;
            } else if (chunk.Is("PLTE")) {
                // Entries take 3 bytes and there are 1 to 256 of them, hence 768. The two grey
                // colour types must not have a palette.
                if (chunk.length % 3 != 0 || chunk.length > 768 || chunk.length == 0 ||
                    colourType == 0 || colourType == 4)
                    RaiseGraphicErrorFmt(50, kFormatName);
                // For true colour a palette is merely a suggestion, so reading it does no more
                // than check its CRC.
                const auto plte = ReadChecked(in, chunk);
                if (colourType == 3) {
                    // Gamma and sample layout go into the manager first, then the palette is made
                    // from them. FPlte keeps the colours as stored, for bKGD, for tRNS and for the
                    // transparent path, because FRawBuffer is soon overwritten.
                    UseFileGamma();
                    FPlte.assign(plte.begin(), plte.end());
                    SetUpColorManager(colourType, depth);
                    const std::array<std::span<const uint8_t>, 1> planes = {plte};
                    FPalette = cm.CreateColorPalette(SourcePlanes(planes), pfInterlaced8Triple,
                                                     chunk.length / 3, false);
                }
            } else if (chunk.Is("gAMA")) {
                const auto g = ReadChecked(in, chunk);
                if (g.size() == 4)
                    FGamma = ByteCursor(g).ReadU32BE();
            } else if (chunk.Is("sRGB")) {
                ReadChecked(in, chunk);
                FSRGB = true;
            } else if (chunk.Is("bKGD")) {
                ByteCursor b(ReadChecked(in, chunk));
                if ((colourType == 0 || colourType == 4) && b.Size() >= 2) {
                    // The grey value fills two bytes at any depth, with just the low `depth` bits
                    // meaningful: at depth 2 a stored 2 becomes 170.
                    const uint8_t g = To8(b.ReadU16BE() & ((1u << depth) - 1u), depth);
                    FBackgroundColor = RgbColor(g, g, g) & 0xFFFFFF;
                } else if ((colourType == 2 || colourType == 6) && b.Size() >= 6) {
                    // At 8 bits the value sits in the low byte, which To8 keeps by its cast; at 16
                    // bits it is scaled down.
                    const uint8_t r = To8(b.ReadU16BE(), depth == 16 ? 16 : 8);
                    const uint8_t g = To8(b.ReadU16BE(), depth == 16 ? 16 : 8);
                    const uint8_t bl = To8(b.ReadU16BE(), depth == 16 ? 16 : 8);
                    FBackgroundColor = RgbColor(r, g, bl) & 0xFFFFFF;
                } else if (colourType == 3 && b.Size() >= 1) {
                    const size_t index = b.ReadU8();
                    // An index past the palette, or a bKGD before PLTE, leaves the background
                    // white. With two entries FPlte has 6 bytes: index 1 needs byte 5 and passes,
                    // index 2 needs byte 8 and does not.
                    if (3 * index + 2 < FPlte.size())
                        FBackgroundColor =
                            RgbColor(FPlte[3 * index], FPlte[3 * index + 1], FPlte[3 * index + 2]) &
                            0xFFFFFF;
                }
            } else if (chunk.Is("tRNS")) {
                ByteCursor t(ReadChecked(in, chunk));
                if (colourType == 0 && t.Size() == 2) {
                    // The key is kept at the file's own depth because matching must be exact: 4660
                    // and 4661 both scale to 18, yet only one of them may be transparent.
                    const uint16_t v = uint16_t(t.ReadU16BE() & ((1u << depth) - 1u));
                    FTransparentSamples = std::array<uint16_t, 3>{v, v, v};
                    const uint8_t g = To8(v, depth);
                    FTransparentColor = RgbColor(g, g, g) & 0xFFFFFF;
                } else if (colourType == 2 && t.Size() == 6) {
                    std::array<uint16_t, 3> s{};
                    for (uint16_t &v : s)
                        v = t.ReadU16BE();
                    // At 8 bits the low byte alone counts, and SampleAt never returns more than
                    // that, so high bits would prevent every match.
                    if (depth == 8)
                        for (uint16_t &v : s)
                            v &= 0xFF;
                    FTransparentSamples = s;
                    FTransparentColor =
                        RgbColor(To8(s[0], depth), To8(s[1], depth), To8(s[2], depth)) & 0xFFFFFF;
                } else if (colourType == 3 && t.Size() > 0 && t.Size() <= FPlte.size() / 3) {
                    // More alphas than colours (or alphas before the palette) make the chunk
                    // invalid: libpng, and so every peer, leaves the picture opaque.
                    FTransparency.assign(256, 255);
                    const auto alpha = t.Rest();
                    // The size test keeps this within the 256 entries. Palette entries without an
                    // alpha of their own stay opaque: 3 alphas for 10 colours leave entries 3 to 9
                    // at 255.
                    std::copy(alpha.begin(), alpha.end(), FTransparency.begin());
                }
            } else if (chunk.Is("IEND")) {
                SkipChunk(in, chunk);
                break;
            } else {
                // An unknown critical chunk means the picture cannot be shown correctly without
                // understanding it, so the load stops. An unknown ancillary chunk is skipped, and
                // a second IHDR gets its own error below.
                if (chunk.Critical() && !chunk.Is("IHDR"))
                    RaiseGraphicError(std::string(GraphicString(51)));
                if (chunk.Is("IHDR"))
                    RaiseTruncated();
                SkipChunk(in, chunk);
            }
        }
        if (!decoded)
            RaiseGraphicErrorFmt(49, kFormatName);
    } catch (...) {
        // The exception bypasses the clean-up after the loop, so the same three steps are done
        // here before it travels on.
        zip.DecodeEnd();
        FRawBuffer.clear();
        EndRowProgress();
        throw;
    }
    zip.DecodeEnd();
    FRawBuffer.clear();
    EndRowProgress();
}

// Expects `in` just behind the header of the first IDAT, with the depth validated and the chunks
// before it already taken into the fields. On return the cursor stands behind the last IDAT of the
// run.
void TPNGGraphic::DecodeImage(ByteCursor &in, const Header &first, TLZ77Decoder &zip) {
    const TImageProperties &p = FImageProperties;
    const uint8_t depth = p.BitsPerSample, colourType = FColourType;
    StartRowProgress(p.Width, std::string(GraphicString(66)));
    if (colourType == 3 && FPlte.empty())
        RaiseGraphicErrorFmt(50, kFormatName);
    UseFileGamma();
    if (!FPaletteSet)
        SetUpColorManager(colourType, depth);
    TColorManager &cm = ColorManager();
    const uint32_t width = uint32_t(p.Width), height = uint32_t(p.Height);
    // Must precede the bitmap and row buffers, whose sizes come straight from the header.
    CheckPixelCount(width, height);
    const unsigned samples = SamplesOf(colourType);
    const uint64_t bitsPerPixel = uint64_t(samples) * depth;
    // The filters work on whole bytes, so pixels smaller than a byte use a distance of 1; 16-bit
    // RGB uses 6.
    const size_t bpp = size_t(std::max<uint64_t>(1, bitsPerPixel / 8));

    // No more image data than the chunks can give, before anything is allocated.
    {
        ByteCursor scan(in.Data());
        // The first header has been consumed, so the scan goes back 8 bytes to count that chunk
        // too. It has a cursor of its own, which leaves `in` where it was.
        scan.Seek(in.Position() - 8);
        uint64_t packed = 0;
        while (scan.Remaining() >= 12) {
            const uint32_t length = scan.ReadU32BE();
            const auto type = scan.ReadBytes(4);
            if (std::memcmp(type.data(), "IDAT", 4) != 0)
                break;
            packed += length;
            if (!scan.CanRead(uint64_t(length) + 4))
                break;
            scan.Skip(uint64_t(length) + 4);
        }
        const uint64_t rowBytes = PackedRowBytes(width, bitsPerPixel);
        // The extra byte in each row is its filter type.
        CheckDecodedBytes(CheckedMul(height, rowBytes + 1), packed, kExpansionDeflate);
    }

    // Transparency of any kind gives BGRA with the real alpha.
    const bool alpha = colourType == 4 || colourType == 6 || !FTransparency.empty() ||
                       FTransparentSamples.has_value();
    // RGBA rows already carry their alpha and go through ConvertRow. The other transparent kinds
    // have to work it out per pixel and use writeManual.
    const bool manual = alpha && colourType != 6;
    PixelFormat format;
    if (alpha)
        format = PixelFormat::pf32bit;
    else if (colourType == 2)
        format = PixelFormat::pf24bit;
    else
        format = cm.TargetPixelFormat();
    FBitmap.SetPalette(alpha ? std::vector<PaletteColor>() : FPalette);
    FBitmap.SetAlphaFormat(alpha ? AlphaFormat::afDefined : AlphaFormat::afIgnored);
    // The stored key has no alpha bits, so full opacity is added.
    if (FTransparentColor)
        FBitmap.SetTransparentColor(*FTransparentColor | 0xFF000000u);
    FBitmap.SetSize(p.Width, p.Height, format);
    // Pixels that no row has reached yet show the background colour. Bytes go out blue first, so
    // 0x112233 is written as 33, 22, 11.
    if (format == PixelFormat::pf24bit || format == PixelFormat::pf32bit) {
        const uint8_t b = uint8_t(FBackgroundColor), g = uint8_t(FBackgroundColor >> 8),
                      r = uint8_t(FBackgroundColor >> 16);
        const size_t step = format == PixelFormat::pf32bit ? 4 : 3;
        for (int32_t y = 0; y < p.Height; ++y) {
            uint8_t *row = FBitmap.ScanLine(y);
            for (uint32_t x = 0; x < width; ++x) {
                row[x * step] = b;
                row[x * step + 1] = g;
                row[x * step + 2] = r;
                if (step == 4)
                    row[x * step + 3] = 255;
            }
        }
    }

    // The palette of the transparent path, unadapted, with its alpha.
    std::vector<PaletteColor> rgba(256, RgbColor(0, 0, 0));
    const bool gamma = p.Options & ioUseGamma;
    const auto &table = cm.GammaTable();
    // Applied to colour values alone; alpha is never gamma corrected.
    auto colour = [&](uint8_t v) { return gamma ? table[v] : v; };
    // Entries beyond the palette keep their initial colour, so an index of up to 255 still lands
    // inside the table.
    if (manual && colourType == 3)
        for (size_t i = 0; i < FPlte.size() / 3; ++i)
            rgba[i] =
                RgbColor(colour(FPlte[3 * i]), colour(FPlte[3 * i + 1]), colour(FPlte[3 * i + 2]),
                         FTransparency.empty() ? 255 : FTransparency[i]);

    // Writes the `count` pixels of a (pass) row at x = start + i * step, as BGRA.
    auto writeManual = [&](const uint8_t *row, uint32_t y, uint32_t start, uint32_t step,
                           uint32_t count) {
        uint8_t *out = FBitmap.ScanLine(int32_t(y));
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t r, g, b, a = 255;
            if (colourType == 3) {
                const PaletteColor c = rgba[SampleAt(row, i, depth)];
                r = uint8_t(c >> 16);
                g = uint8_t(c >> 8);
                b = uint8_t(c);
                a = uint8_t(c >> 24);
            } else if (colourType == 4) {
                g = r = b = colour(To8(SampleAt(row, 2 * i, depth), depth));
                a = To8(SampleAt(row, 2 * i + 1, depth), depth);
            } else if (colourType == 0) {
                // Grey and RGB pixels reach writeManual only when tRNS gave a key, so
                // FTransparentSamples holds a value here. The comparison uses the raw sample,
                // before scaling and gamma could merge neighbouring values.
                const uint32_t v = SampleAt(row, i, depth);
                g = r = b = colour(To8(v, depth));
                if (v == (*FTransparentSamples)[0])
                    a = 0;
            } else {
                const uint32_t sr = SampleAt(row, 3 * i, depth),
                               sg = SampleAt(row, 3 * i + 1, depth),
                               sb = SampleAt(row, 3 * i + 2, depth);
                r = colour(To8(sr, depth));
                g = colour(To8(sg, depth));
                b = colour(To8(sb, depth));
                const auto &t = *FTransparentSamples;
                if (sr == t[0] && sg == t[1] && sb == t[2])
                    a = 0;
            }
            // With start 2 and step 4, the pixel i = 3 goes to x = 14, byte 56 of the row.
            uint8_t *px = out + size_t(start + i * step) * 4;
            px[0] = b;
            px[1] = g;
            px[2] = r;
            px[3] = a;
        }
    };

    // Inflates exactly `row.size()` bytes, taking the next IDAT chunks as they are needed.
    std::span<const uint8_t> input = ReadChecked(in, first);
    // `input` views FRawBuffer, so it is replaced only once it has been used up.
    size_t inputAt = 0;
    // A row may begin in one IDAT and end in another, since chunk borders mean nothing to the zlib
    // stream; `done` keeps the place across them.
    auto inflateRow = [&](std::span<uint8_t> row) {
        size_t done = 0;
        while (done < row.size()) {
            if (inputAt == input.size()) {
                if (in.Remaining() < 12)
                    RaiseGraphicErrorFmt(49, kFormatName);
                const Header next = ReadHeader(in);
                if (!next.Is("IDAT"))
                    RaiseGraphicErrorFmt(49, kFormatName);
                input = ReadChecked(in, next);
                inputAt = 0;
                // Tests the new chunk from the top, so an empty IDAT simply leads on to the next
                // one.
                continue;
            }
            const DecodeResult r = zip.Decode(input.subspan(inputAt), row.subspan(done));
            inputAt += r.consumed;
            done += r.produced;
            if (zip.Failed())
                RaiseGraphicErrorFmt(48, kFormatName);
            // The stream may end exactly with a full row. Ending earlier means that pixels are
            // missing.
            if (zip.StreamEnded()) {
                if (done < row.size())
                    RaiseGraphicErrorFmt(49, kFormatName);
                break;
            }
            // With input left and room in the row, a step that moves neither would repeat for
            // ever. When the input is merely used up, the next turn fetches another chunk.
            if (r.consumed == 0 && r.produced == 0 && inputAt < input.size())
                RaiseGraphicErrorFmt(48, kFormatName);
        }
    };

    const uint64_t fullRowBytes = PackedRowBytes(width, bitsPerPixel);
    // Byte 0 of each buffer is the filter type and the pixels start at byte 1. Both start zeroed,
    // which provides the blank row above the first one.
    std::vector<uint8_t> current(size_t(fullRowBytes) + 1), previous(size_t(fullRowBytes) + 1);
    // `n` counts the pixel bytes without the filter byte. In the early passes it is shorter than
    // the buffers, whose tails are then left alone.
    auto decodeRow = [&](size_t n) {
        inflateRow(std::span(current).first(n + 1));
        Unfilter(current[0], current.data() + 1, previous.data() + 1, n, bpp);
    };
    if (!p.Interlaced) {
        for (uint32_t y = 0; y < height; ++y) {
            decodeRow(size_t(fullRowBytes));
            if (manual)
                writeManual(current.data() + 1, y, 0, 1, width);
            else
                cm.ConvertRow(std::span<const uint8_t>(current.data() + 1, size_t(fullRowBytes)),
                              FBitmap.Row(int32_t(y)), width);
            // The restored row becomes the row above for the next one without a copy. This has to
            // wait until the pixels have been written out from `current`.
            std::swap(current, previous);
            RowProgress(y + 1, height);
        }
    } else {
        for (const Pass &pass : kAdam7) {
            // A pass with no pixels has no rows in the stream either: a picture 4 wide has nothing
            // in the pass that starts at column 4. Reading for it would eat the next pass's data.
            if (pass.column >= width || pass.row >= height)
                continue;
            // Rounds up to count a last, partly filled step. With column 4 and step 8, a width of
            // 10 gives 13 / 8 = 1 pixel and a width of 13 gives 16 / 8 = 2.
            const uint32_t count = (width - pass.column + pass.columnStep - 1) / pass.columnStep;
            const size_t n = size_t(PackedRowBytes(count, bitsPerPixel));
            // Each pass is filtered as a picture of its own, so the last row of the pass before
            // must not act as the row above.
            std::fill(previous.begin(), previous.end(), uint8_t(0));
            for (uint32_t y = pass.row; y < height; y += pass.rowStep) {
                decodeRow(n);
                if (manual)
                    writeManual(current.data() + 1, y, pass.column, pass.columnStep, count);
                else
                    cm.ConvertRow(std::span<const uint8_t>(current.data() + 1, n),
                                  FBitmap.Row(int32_t(y)), width, pass.mask);
                std::swap(current, previous);
                // Earlier passes also run down the whole height, so reporting them would make the
                // progress jump back again and again.
                if (pass.mask == 0xFF)
                    RowProgress(y + 1, height);
            }
        }
    }
    // Whatever the stream still holds must be its end, with nothing after it.
    if (!zip.StreamEnded() && inputAt < input.size()) {
        // All rows are full by now, so even one byte landing here is surplus data. A proper stream
        // just consumes its end and produces nothing.
        uint8_t spare[16];
        const DecodeResult r = zip.Decode(input.subspan(inputAt), spare);
        inputAt += r.consumed;
        if (r.produced > 0 || zip.Failed())
            RaiseGraphicErrorFmt(49, kFormatName);
    }
    // The remaining image data chunks are read and passed over.
    while (in.Remaining() >= 12) {
        // Looks at the type through a second cursor, 4 bytes on behind the length, so a chunk of
        // another kind stays unread for the caller's loop.
        ByteCursor peek(in.Data());
        peek.Seek(in.Position() + 4);
        if (std::memcmp(peek.ReadBytes(4).data(), "IDAT", 4) != 0)
            break;
        // The CRC is still verified, though the data is not inflated.
        ReadChecked(in, ReadHeader(in));
    }
}

} // namespace vistarel::readers
