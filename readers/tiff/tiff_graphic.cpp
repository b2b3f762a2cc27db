/*
 * Turns the first picture of a TIFF file, or of the TIFF preview inside a binary EPS file, into
 * FBitmap. ReadTiffProperties walks the directories and fills FImageProperties; property queries
 * stop there, while LoadTiff goes on and takes layout, colours and compression from it. LoadTiff
 * checks those and the decoded size against the stored data before it sizes the bitmap. Each strip
 * or tile is then decoded into one buffer per plane, its rows are rewritten in place as plain
 * unsigned samples (predictor first, sample format second), and the colour manager converts them
 * into bitmap lines. The EPS class only locates the preview and hands it to the same TIFF code.
 */
#include "readers/tiff/tiff_graphic.h"

#include "readers/checked_size.h"
#include "readers/decoders/ccitt_decoders.h"
#include "readers/decoders/jpeg_decoder.h"
#include "readers/decoders/lz77_decoder.h"
#include "readers/decoders/lzw_decoders.h"
#include "readers/decoders/run_length_decoders.h"
#include "readers/decoders/thunder_decoder.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"
#include "readers/tiff/tiff_directory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "TIF/TIFF";

std::unique_ptr<TGraphic> CreateTIFF() {
    return std::make_unique<TTIFFGraphic>();
}
std::unique_ptr<TGraphic> CreateEPS() {
    return std::make_unique<TEPSGraphic>();
}

// Being noreturn lets callers end on it without a value: the default case of the colour switch in
// LoadTiff leaves `target` unset, and SampleFormatOf returns nothing after it.
[[noreturn]] void RaiseUnsupported() {
    RaiseGraphicErrorFmt(43, kFormatName);
}

// Maps tag 259 to a method. A code recognised here is not necessarily decoded: LoadTiff builds
// decoders for some methods and refuses the rest, such as ctOJPEG. Unknown codes do not raise, so
// the properties of such a file can still be read.
TCompressionType CompressionOf(uint32_t code) {
    switch (code) {
    case 1:
        return TCompressionType::ctNone;
    case 2:
        return TCompressionType::ctFaxRLE;
    case 3:
        return TCompressionType::ctFax3;
    case 4:
        return TCompressionType::ctFax4;
    case 5:
        return TCompressionType::ctLZW;
    case 6:
        return TCompressionType::ctOJPEG;
    case 7:
        return TCompressionType::ctJPEG;
    // Deflate data is found under two codes, and both go to the same zlib decoder.
    case 8:
    case 32946:
        return TCompressionType::ctLZ77;
    case 32766:
        return TCompressionType::ctNext;
    case 32771:
        return TCompressionType::ctFaxRLEW;
    case 32773:
        return TCompressionType::ctPackedBits;
    case 32809:
        return TCompressionType::ctThunderscan;
    case 32895:
        return TCompressionType::ctIT8CTPAD;
    case 32896:
        return TCompressionType::ctIT8LW;
    case 32897:
        return TCompressionType::ctIT8MP;
    case 32898:
        return TCompressionType::ctIT8BL;
    case 32908:
        return TCompressionType::ctPixarFilm;
    case 32909:
        return TCompressionType::ctPixarLog;
    case 32947:
        return TCompressionType::ctDCS;
    case 34661:
        return TCompressionType::ctJBIG;
    default:
        return TCompressionType::ctUnknown;
    }
}

// Tag 262 values 0 and 1 both give grey; which end is white is kept apart, in ioMinIsWhite. The
// sample count matters for RGB alone: 3 samples give csRGB and 4 give csRGBA, whether or not the
// file declares the fourth as alpha.
TColorScheme SchemeOf(uint32_t photometric, uint8_t samples) {
    switch (photometric) {
    case 0:
    case 1:
        return csG;
    case 2:
        return samples < 4 ? csRGB : csRGBA;
    case 3:
        return csIndexed;
    case 5:
        return csCMYK;
    case 6:
        return csYCbCr;
    case 8:
        return csCIELab;
    case 10:
        return csITULab;
    case 32844:
        return csCIELog2L;
    case 32845:
        return csCIELog2Luv;
    default:
        return csUnknown;
    }
}

// Undoes horizontal differencing in one row of `samples` samples (8 or 16 bits, in the
// file's byte order), each sample adding the one `stride` samples to its left.
void UndoPredictor(uint8_t *row, size_t samples, unsigned stride, unsigned bits, bool bigEndian) {
    if (bits == 8) {
        // Runs left to right because row[i - stride] must already be restored when it is added.
        // With stride 3, the bytes 10 20 30 5 5 5 become 10 20 30 15 25 35. The first pixel is
        // stored as is, and sums wrap modulo 256 like the differences they undo.
        for (size_t i = stride; i < samples; ++i)
            row[i] = uint8_t(row[i] + row[i - stride]);
        return;
    }
    // 16-bit samples are added as whole numbers, not byte by byte, since a carry crosses the
    // bytes: little-endian FF 00 plus 01 00 has to give 00 01.
    auto get = [&](size_t i) {
        const uint8_t *p = row + 2 * i;
        return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
    };
    for (size_t i = stride; i < samples; ++i) {
        const uint16_t v = uint16_t(get(i) + get(i - stride));
        uint8_t *p = row + 2 * i;
        // The sum goes back in the file's order, which ToUnsignedSamples and the colour manager's
        // byte swap still expect.
        p[bigEndian ? 0 : 1] = uint8_t(v >> 8);
        p[bigEndian ? 1 : 0] = uint8_t(v);
    }
}

// How the samples are stored (tag 339).
enum class SampleFormat { Unsigned, Signed, HalfFloat };

// Signed 16-bit integers of grey, RGB(A) and CMYK pictures and 16-bit floats of grey and
// RGB(A) ones are read; other floats and signed 16-bit samples elsewhere are refused rather
// than drawn as unsigned integers. Signed samples of other depths are shown as stored, as
// ImageMagick and libtiff show them; L*a*b* samples keep their own signs.
SampleFormat SampleFormatOf(const TiffDirectory &ifd, TColorScheme source, unsigned bps) {
    // Without tag 339 samples are unsigned (1). The tag may list a format per sample; the first
    // one stands for all.
    const std::vector<uint32_t> formats = ifd.Numbers(339);
    const uint32_t format = formats.empty() ? 1 : formats[0];
    // Format 4, undefined data, is read as unsigned. L*a*b* leaves here too, before the signed
    // case, so ToUnsignedSamples does not shift its a* and b* values.
    if (format == 1 || format == 4 || source == csCIELab || (format == 2 && bps != 16))
        return SampleFormat::Unsigned;
    const bool grey = source == csG || source == csGA;
    const bool colour = source == csRGB || source == csRGBA;
    if (format == 2 && (grey || colour || source == csCMYK))
        return SampleFormat::Signed;
    if (format == 3 && bps == 16 && (grey || colour))
        return SampleFormat::HalfFloat;
    // Reached, for example, by 16-bit float CMYK, signed 16-bit YCbCr and format 3 with 8-bit
    // samples.
    RaiseUnsupported();
}

// An IEEE 754 half-precision value.
float HalfToFloat(uint16_t h) {
    const int exponent = h >> 10 & 0x1F;
    const int mantissa = h & 0x3FF;
    float v;
    // Exponent 0 holds zero and the subnormals, which have no hidden bit and count in units of
    // 2^-24. Other finite values add the hidden bit 0x400, and the bias of 15 plus 10 mantissa
    // bits make the 25: 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^-10 = 1. Infinity is
    // kept for the caller to clamp.
    if (exponent == 0)
        v = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        v = mantissa ? 0.0f : std::numeric_limits<float>::infinity(); // not a number: black
    else
        v = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return h & 0x8000 ? -v : v;
}

// Undoes the floating-point predictor in one row of `samples` 16-bit samples: the bytes were
// differenced with the byte `stride` places to their left, after being stored as a plane of
// the high bytes and then one of the low bytes. The samples come back in the file's order.
void UndoFloatPredictor(uint8_t *row, size_t samples, unsigned stride, bool bigEndian,
                        std::vector<uint8_t> &scratch) {
    const size_t bytes = 2 * samples;
    // The sums run over the whole row, from the high-byte plane on into the low-byte plane, so
    // they have to be undone before the planes are interleaved. `stride` counts bytes here, not
    // 16-bit samples.
    for (size_t i = stride; i < bytes; ++i)
        row[i] = uint8_t(row[i] + row[i - stride]);
    // Interleaving needs a copy, as writing the first sample would overwrite the second high byte
    // before it is read. For two big-endian samples, H0 H1 L0 L1 becomes H0 L0 H1 L1. The caller
    // owns `scratch` so that its memory serves every row.
    scratch.assign(row, row + bytes);
    const unsigned high = bigEndian ? 0 : 1, low = 1 - high;
    for (size_t i = 0; i < samples; ++i) {
        row[2 * i + high] = scratch[i];
        row[2 * i + low] = scratch[samples + i];
    }
}

// Brings one row of `samples` 16-bit samples to the unsigned integers the colour manager converts,
// in the file's byte order: signed samples offset by half their range (the lowest value
// black), half floats from 0 to 1 spread over 0 to 65535 (values outside clamped).
void ToUnsignedSamples(uint8_t *row, size_t samples, bool bigEndian, SampleFormat format) {
    // `high` and `low` are the places of the two bytes within a sample. Any format other than
    // Signed is taken as half floats below, so callers must not pass Unsigned.
    const unsigned high = bigEndian ? 0 : 1, low = 1 - high;
    for (size_t i = 0; i < samples; ++i) {
        uint8_t *p = row + 2 * i;
        if (format == SampleFormat::Signed) {
            // Flipping the top bit adds 32768 modulo 65536: -32768 becomes 0, 0 becomes 32768 and
            // 32767 becomes 65535. The low byte does not change.
            p[high] ^= 0x80;
            continue;
        }
        const float f = HalfToFloat(uint16_t(p[high] << 8 | p[low]));
        // 0.5 gives 32767.5, which lround takes to 32768. Infinity clamps to 65535 and negative
        // values to 0. HalfToFloat has already turned not-a-number into 0, which clamp could not
        // have done.
        const auto v = uint16_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 65535.0f));
        p[high] = uint8_t(v >> 8);
        p[low] = uint8_t(v);
    }
}

} // namespace

// Each descriptor ties a class name to its parent's descriptor, a factory and a signature test;
// EPS names TIFF as its parent.
const GraphicClass TTIFFGraphic::Class{"TTIFFGraphic", &TImageReaderGraphic::Class, CreateTIFF,
                                       &TTIFFGraphic::CanLoad};
const GraphicClass TEPSGraphic::Class{"TEPSGraphic", &TTIFFGraphic::Class, CreateEPS,
                                      &TEPSGraphic::CanLoad};

// Tests the header alone: the byte-order mark, 42 read in that order (2A 00 for II, 00 2A for MM)
// and a first directory offset inside the data. The directory is not read, so a file accepted here
// may still be refused when loaded.
bool TTIFFGraphic::CanLoad(std::span<const uint8_t> data) {
    if (data.size() <= 8)
        return false;
    const bool ii = data[0] == 'I' && data[1] == 'I', mm = data[0] == 'M' && data[1] == 'M';
    if (!ii && !mm)
        return false;
    TiffDirectory d(data, mm);
    return d.U16(2) == 42 && d.U32(4) < data.size();
}

bool TTIFFGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    return ReadTiffProperties(data, imageIndex);
}

// Fills FImageProperties from directory `imageIndex`, counted from 0. `data` has to start at the
// TIFF header, since file offsets count from there. False means a wrong version number, too few
// directories or a zero dimension; damaged lists raise instead.
bool TTIFFGraphic::ReadTiffProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    FImageProperties = TImageProperties();
    if (data.size() < 8)
        return false;
    // Any mark other than MM is read as little-endian; the test for 42 below then decides.
    const bool big = data[0] == 'M' && data[1] == 'M';
    TiffDirectory ifd(data, big);
    TImageProperties &p = FImageProperties;
    if (big)
        p.Options |= ioBigEndian;
    p.Version = ifd.U16(2);
    p.FirstIFD = ifd.U32(4);
    if (p.Version != 42)
        return false;
    uint64_t offset = p.FirstIFD;
    uint32_t next = ifd.Read(offset);
    // Index 2 follows two links, and a link of 0 before that means there is no such image. At most
    // `imageIndex` links are followed, so a chain that points back at itself still ends.
    for (uint32_t k = imageIndex; k > 0; --k) {
        if (next == 0)
            return false;
        offset = next;
        next = ifd.Read(offset);
    }
    ReadProperties(ifd);
    return p.Width > 0 && p.Height > 0;
}

// Records the tags with defaults for the absent ones. Combinations that cannot be drawn are mostly
// recorded as they are, and LoadTiff refuses them.
void TTIFFGraphic::ReadProperties(const TiffDirectory &ifd) {
    TImageProperties &p = FImageProperties;
    const uint32_t width = ifd.Value(256, 0), height = ifd.Value(257, 0);
    // The sizes are kept as int32_t: without this limit 0xFFFFFFFF would be stored as -1.
    if (width > uint32_t(std::numeric_limits<int32_t>::max()) ||
        height > uint32_t(std::numeric_limits<int32_t>::max()))
        RaiseTruncated();
    p.Width = int32_t(width);
    p.Height = int32_t(height);
    if (width == 0 || height == 0)
        return;
    // An absent tag or 0xFFFFFFFF means a single strip for the whole picture. Putting the height
    // in its place lets the strip count in LoadTiff come out as 1 without a special case. The full
    // list is kept because some files give a length per strip.
    p.RowsPerStrip = ifd.Numbers(278);
    if (p.RowsPerStrip.empty() || p.RowsPerStrip[0] == 0xFFFFFFFF)
        p.RowsPerStrip = {height};
    p.SamplesPerPixel = CheckedCast<uint8_t>(ifd.Value(277, 1));
    const std::vector<uint32_t> bits = ifd.Numbers(258);
    // Without tag 258 the picture has 1 bit per sample. The first depth listed is used for all
    // samples.
    p.BitsPerSample = bits.empty() ? 1 : CheckedCast<uint8_t>(bits[0]);
    p.TileWidth = ifd.Value(322, 0);
    p.TileLength = ifd.Value(323, 0);
    // Both sizes must be non-zero, so a picture with only one of them is read as strips, and
    // LoadTiff can divide by the tile size.
    if (p.TileWidth != 0 && p.TileLength != 0)
        p.Options |= ioTiled;
    const std::vector<uint32_t> extra = ifd.Numbers(338);
    // Extra samples of type 0, 1 or 2 count as alpha here, but one value of 3 or more clears the
    // flag. LoadTiff looks at the first value again to choose how alpha is applied.
    p.HasAlpha = !extra.empty() &&
                 std::none_of(extra.begin(), extra.end(), [](uint32_t v) { return v >= 3; });
    // Capped to fit a byte: 20 samples of 16 bits make 320, stored as 255. LoadTiff works out its
    // row sizes from the depth and sample count instead.
    p.BitsPerPixel = uint8_t(std::min(255u, unsigned(p.BitsPerSample) * p.SamplesPerPixel));
    p.Compression = CompressionOf(ifd.Value(259, 1));
    const uint32_t photometric = ifd.Value(262, 0);
    p.ColorScheme = SchemeOf(photometric, p.SamplesPerPixel);
    if (photometric == 0)
        p.Options |= ioMinIsWhite;
    // LoadTiff indexes both subsampling factors, so a list shorter than two is replaced as a whole
    // by the TIFF default, 2 by 2. The coefficients likewise fall back to the standard luma
    // weights.
    if (photometric == 6) {
        p.YCbCrSubSampling = ifd.Bytes(530);
        if (p.YCbCrSubSampling.size() < 2)
            p.YCbCrSubSampling = {2, 2};
        FYCbCrPositioning = ifd.Value(531, 1);
        FYCbCrCoefficients = ifd.Floats(529);
        if (FYCbCrCoefficients.empty())
            FYCbCrCoefficients = {0.299f, 0.587f, 0.114f};
    }
    p.JPEGColorMode = 0;
    p.JPEGTablesMode = 3;
    p.PlanarConfig = ifd.Value(284, 0);
    p.XResolution = ifd.Float(282, 0);
    p.YResolution = ifd.Float(283, 0);
    // Unit 3 is the centimetre, so the resolution is brought to dots per inch: 100 per centimetre
    // becomes 254.
    if (ifd.Value(296, 2) == 3) {
        p.XResolution *= 2.54f;
        p.YResolution *= 2.54f;
    }
    p.Predictor = int32_t(ifd.Value(317, 0));
    p.Orientation = uint16_t(ifd.Value(274, 1));
    if (ifd.Value(266, 1) == 2)
        p.Options |= ioReversed;
}

void TTIFFGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    LoadTiff(data);
}

// Loads the picture or raises; there is no partial result to report. `data` starts at the TIFF
// header, which is why the EPS class passes its preview and not the whole file.
void TTIFFGraphic::LoadTiff(std::span<const uint8_t> data) {
    FBitmap.Clear();
    if (!ReadTiffProperties(data, 0))
        RaiseGraphicErrorFmt(40, kFormatName);
    StartRowProgress(0, std::string(GraphicString(63)));
    TImageProperties &p = FImageProperties;
    const bool big = p.Options & ioBigEndian;
    // The directory read by ReadTiffProperties was local to it. The same one is read again for
    // tags that FImageProperties does not carry, such as block offsets, the colour map and the fax
    // options.
    TiffDirectory ifd(data, big);
    ifd.Read(p.FirstIFD);

    const uint32_t width = uint32_t(p.Width), height = uint32_t(p.Height);
    CheckPixelCount(width, height);
    const unsigned bps = p.BitsPerSample, spp = p.SamplesPerPixel;
    if (bps == 0 || spp == 0)
        RaiseUnsupported();

    // Where the data lies. Some old writers put the tiles' offsets and byte counts in the
    // strip tags: the picture is still tiled.
    const bool tiled = p.Options & ioTiled;
    std::vector<uint32_t> offsets, counts;
    if (tiled) {
        offsets = ifd.Numbers(324);
        counts = ifd.Numbers(325);
    }
    if (!tiled || offsets.empty() || counts.empty()) {
        // Offsets and counts are replaced together, so a list from the tile tags is not paired
        // with one from the strip tags. The counts may still be empty; decodeBlock deals with
        // that.
        offsets = ifd.Numbers(273);
        counts = ifd.Numbers(279);
    }
    if (offsets.empty())
        RaiseTruncated();
    // With one sample per pixel both planar layouts store the same bytes, so the simpler chunky
    // path is taken.
    const bool planar = p.PlanarConfig == 2 && spp > 1;

    // The colour layouts this reader converts.
    TColorScheme source = p.ColorScheme, target;
    const std::vector<uint8_t> &sub = p.YCbCrSubSampling;
    const unsigned h = source == csYCbCr ? sub[0] : 1, v = source == csYCbCr ? sub[1] : 1;
    const bool subsampled = h * v > 1;
    // `source` says how the stored rows are read and `target` what the bitmap holds. Only the
    // combinations let through here reach the conversion, and the buffers below count on it: no
    // more than four planes, and subsampled data only with 8 bits and chunky.
    switch (source) {
    case csG:
    case csIndexed:
        if (spp == 2 && (source == csG || p.HasAlpha) && (bps == 8 || bps == 16)) {
            // The extra sample is dropped.
            source = csGA;
        } else if (spp != 1 || bps > 16 || (source == csIndexed && bps > 8)) {
            RaiseUnsupported();
        }
        // Tests p.ColorScheme and not `source`, which may have just become csGA for a palette
        // picture with a second sample.
        target = p.ColorScheme == csIndexed ? csIndexed : csG;
        break;
    case csRGB:
    case csRGBA:
        if ((bps != 8 && bps != 16) || spp > 4)
            RaiseUnsupported();
        target = source == csRGB ? csBGR : csBGRA;
        break;
    case csCMYK:
        if ((bps != 8 && bps != 16) || spp != 4)
            RaiseUnsupported();
        target = csBGR;
        break;
    case csCIELab:
        if ((bps != 8 && bps != 16) || spp != 3)
            RaiseUnsupported();
        target = csBGR;
        break;
    case csYCbCr:
        if (spp != 3 || (bps != 8 && (bps != 16 || subsampled)) || (subsampled && planar))
            RaiseUnsupported();
        target = csBGR;
        break;
    default:
        RaiseUnsupported();
    }
    const SampleFormat sampleFormat = SampleFormatOf(ifd, source, bps);

    // The manager is obtained by reference and keeps its settings, so each one is set here for
    // this picture before a pixel format or a palette is asked of it.
    TColorManager &cm = ColorManager();
    TConvertOptions sourceOptions = big ? coNeedByteSwap : 0;
    if (source == csCIELab)
        sourceOptions |= coLabByteRange;
    cm.SetSourceOptions(sourceOptions);
    cm.SetTargetOptions(0);
    cm.SetSourceBitsPerSample(uint8_t(bps));
    const bool singleChannel = target == csG || target == csIndexed;
    // Depths a 1- or 4-bit picture holds exactly stay there; 3, 5, 6 or 7 bits take a byte,
    // so that every level keeps a shade of its own.
    const uint8_t targetBits = !singleChannel ? 8 : bps == 1 ? 1 : bps == 2 || bps == 4 ? 4 : 8;
    // A 1-bit picture stays at 1 bit, a 2-bit one takes 4, and 3-bit or 16-bit grey takes 8.
    // Colour targets have 8 bits per channel.
    cm.SetTargetBitsPerSample(targetBits);
    cm.SetSourceColorScheme(source);
    cm.SetTargetColorScheme(target);
    cm.SetSourceSamplesPerPixel(uint8_t(spp));
    cm.SetTargetSamplesPerPixel(singleChannel ? 1 : target == csBGRA ? 4 : 3);
    // csGA is let through with 8 or 16 bits only, so its remaining channel always takes one byte.
    const PixelFormat format = source == csGA ? PixelFormat::pf8bit : cm.TargetPixelFormat();
    if (format == PixelFormat::pfCustom || format == PixelFormat::pfDevice)
        RaiseUnsupported();

    // Palette.
    std::vector<PaletteColor> palette;
    if (target == csIndexed) {
        // The colour map holds 16-bit values, first all reds, then all greens, then all blues. A
        // 4-bit picture has 48 values in 96 bytes: 16 colours, with planes starting at bytes 0, 32
        // and 64.
        const auto map = ifd.RawValues(320);
        const size_t n = map.size() / 2;
        if (n > 788)
            RaiseTruncated();
        if (n < 3)
            RaiseUnsupported();
        const size_t colours = n / 3;
        const std::array<std::span<const uint8_t>, 3> planes = {
            map.subspan(0, 2 * colours), map.subspan(2 * colours, 2 * colours),
            map.subspan(4 * colours, 2 * colours)};
        // The largest map accepted, 788 values, gives 262 colours, so the count is capped at the
        // 256 that an 8-bit index can reach.
        palette = cm.CreateColorPalette(SourcePlanes(planes), pfPlane16Triple,
                                        uint32_t(std::min<size_t>(colours, 256)), true);
    } else if (target == csG) {
        // White-is-zero pictures are handled through the palette; the pixel values themselves are
        // not inverted.
        palette = cm.CreateGrayscalePalette(p.Options & ioMinIsWhite);
    } else if (source == csYCbCr) {
        cm.SetYCbCrParameters(FYCbCrCoefficients, uint8_t(h), uint8_t(v));
    }
    AlphaFormat alpha = AlphaFormat::afIgnored;
    if (target == csBGRA && p.HasAlpha) {
        // HasAlpha is set only for a non-empty list, so extra[0] exists. Type 1 is premultiplied,
        // 2 is not, and 0, unspecified, leaves the fourth channel ignored.
        const std::vector<uint32_t> extra = ifd.Numbers(338);
        alpha = extra[0] == 1   ? AlphaFormat::afPremultiplied
                : extra[0] == 2 ? AlphaFormat::afDefined
                                : AlphaFormat::afIgnored;
    }

    // Layout of the stored rows: per plane when planar; rows of data units when subsampled.
    const uint32_t blockWidth = tiled ? p.TileWidth : width;
    const unsigned planes = planar ? spp : 1;
    // A subsampled data unit holds h * v luma samples and one each of Cb and Cr. At 2 by 2 and a
    // width of 5, that is 3 units of 6 bytes: 18 bytes covering two picture rows. Without
    // subsampling, 8-bit RGB of that width takes 15 bytes chunky, or 5 in each plane.
    const uint64_t rowBytes = subsampled ? CheckedMul((uint64_t(blockWidth) + h - 1) / h, h * v + 2)
                              : planar   ? PackedRowBytes(blockWidth, bps)
                                         : PackedRowBytes(blockWidth, uint64_t(bps) * spp);
    p.BytesPerLine = CheckedCast<uint32_t>(rowBytes);
    const unsigned rowsPerUnit = subsampled ? v : 1;

    // Rows of each stored block and how blocks cover the picture.
    uint32_t blockRows, blocksAcross = 1, blocksDown;
    if (tiled) {
        blockRows = p.TileLength;
        if (blockRows == 0 || blockWidth == 0)
            RaiseTruncated();
        const unsigned targetBpp = BitsPerPixel(format);
        // Each tile is written from a whole byte of the bitmap line. At 1 bit per pixel a tile 16
        // wide qualifies, while one 20 wide would start its neighbour in the middle of a byte.
        if (targetBpp < 8 && (uint64_t(blockWidth) * targetBpp) % 8 != 0)
            RaiseUnsupported();
        // Rounded up, so a width of 100 with tiles of 64 gives 2. The sum is made in 64 bits
        // because it can pass the 32-bit range.
        blocksAcross = uint32_t((uint64_t(width) + blockWidth - 1) / blockWidth);
        blocksDown = uint32_t((uint64_t(height) + blockRows - 1) / blockRows);
    } else {
        // 8 rows per strip and a height of 20 give 3 strips, the last with 4 rows.
        blockRows = uint32_t(std::min<uint64_t>(p.RowsPerStrip[0], height));
        if (blockRows == 0)
            RaiseTruncated();
        blocksDown = uint32_t((uint64_t(height) + blockRows - 1) / blockRows);
    }
    // A data unit cannot be split between two blocks: with v = 2, strips of 7 rows would cut one
    // in half. A single block may end inside a unit, since no other follows it.
    if (subsampled && blockRows % v != 0 && blocksDown > 1)
        RaiseUnsupported();
    const uint64_t blocksPerPlane = CheckedMul(blocksAcross, blocksDown);
    // A list of strip lengths other than the first only matters for chunky strips.
    const bool perStripRows = !tiled && !planar && p.RowsPerStrip.size() > 1;
    // With a length per strip the count cannot be worked out from the first one, so every listed
    // strip is available and the loop stops once the height is reached. Otherwise planes follow
    // one another in the list, blocksPerPlane entries each.
    const uint64_t blockCount = perStripRows ? offsets.size() : CheckedMul(blocksPerPlane, planes);
    if (offsets.size() < blockCount)
        RaiseTruncated();
    p.StripCount = CheckedCast<int32_t>(std::min<uint64_t>(offsets.size(), INT32_MAX));

    // The decoder.
    const TCompressionType compression = p.Compression;
    // The T.6 options are in tag 293, those of the other fax methods in tag 292.
    const uint32_t faxOptions = ifd.Value(compression == TCompressionType::ctFax4 ? 293 : 292, 0);
    const bool reversed = p.Options & ioReversed;
    // How far the method can expand its input; CheckDecodedBytes weighs the picture's size against
    // it below.
    uint64_t expansion = kExpansionNone;
    switch (compression) {
    case TCompressionType::ctNone:
        break;
    case TCompressionType::ctPackedBits:
        Decoder = std::make_unique<TPackbitsRLEDecoder>();
        expansion = kExpansionPackBits;
        break;
    case TCompressionType::ctLZW:
        Decoder = std::make_unique<TTIFFLZWDecoder>();
        expansion = kExpansionLzw;
        break;
    case TCompressionType::ctFax3:
        Decoder = std::make_unique<TCCITTFax3Decoder>(faxOptions, reversed, false, blockWidth);
        expansion = FaxExpansion(rowBytes);
        break;
    case TCompressionType::ctFaxRLE:
    case TCompressionType::ctFaxRLEW:
        Decoder = std::make_unique<TCCITTMHDecoder>(
            faxOptions, reversed, compression == TCompressionType::ctFaxRLEW, blockWidth);
        expansion = FaxExpansion(rowBytes);
        break;
    case TCompressionType::ctFax4:
        Decoder = std::make_unique<TCCITTFax4Decoder>(faxOptions, reversed, false, blockWidth);
        expansion = FaxExpansion(rowBytes);
        break;
    case TCompressionType::ctLZ77:
        Decoder = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, true);
        expansion = kExpansionDeflate;
        break;
    case TCompressionType::ctJPEG:
        // The shared tables have to be in `p` before it is handed to the decoder.
        p.JPEGTables = ifd.Bytes(347);
        Decoder = std::make_unique<TJPEGDecoder>(p);
        expansion = kExpansionJpeg;
        break;
    case TCompressionType::ctThunderscan:
        Decoder = std::make_unique<TThunderDecoder>(blockWidth);
        expansion = kExpansionThunder;
        break;
    default:
        // Covers unknown codes as well as recognised ones without a decoder, so the message gives
        // the number from the file.
        RaiseGraphicErrorFmt(46, "Compression method " + std::to_string(ifd.Value(259, 1)) + " is ",
                             kFormatName);
    }
    const bool fax =
        compression == TCompressionType::ctFax3 || compression == TCompressionType::ctFax4 ||
        compression == TCompressionType::ctFaxRLE || compression == TCompressionType::ctFaxRLEW;
    // Fax methods are taken with one sample of 1 bit; Thunderscan may also have 4 bits.
    if ((fax || compression == TCompressionType::ctThunderscan) && (bps != 1 || spp != 1) &&
        !(compression == TCompressionType::ctThunderscan && bps == 4 && spp == 1))
        RaiseUnsupported();
    // Horizontal differencing, as libtiff applies it: LZW and deflate data only.
    const bool predicted =
        compression == TCompressionType::ctLZW || compression == TCompressionType::ctLZ77;
    const bool predictor = p.Predictor == 2 && predicted;
    // The floating-point predictor, for the half floats only.
    const bool floatPredictor = p.Predictor == 3 && predicted;
    if ((predictor && bps != 8 && bps != 16) ||
        (floatPredictor && sampleFormat != SampleFormat::HalfFloat))
        RaiseUnsupported();

    // No more decoded bytes than the stored data can give.
    uint64_t stored = 0;
    // Each count is cut to the bytes left after its offset, so an overstated count does not raise
    // the allowance. Blocks without a count or starting past the end add nothing.
    for (uint64_t i = 0; i < blockCount; ++i) {
        const uint64_t at = offsets[size_t(i)];
        const uint64_t count = i < counts.size() ? counts[size_t(i)] : 0;
        if (at < data.size())
            stored += std::min<uint64_t>(count, data.size() - at);
    }
    // Tiles are stored whole; strips only as far as the picture goes.
    const uint64_t rowsDecoded = tiled ? CheckedMul(blockRows, blocksDown) : uint64_t(height);
    // A 100 by 100 RGB picture of 8 bits in 64 by 64 tiles decodes to 128 rows of 192 bytes, twice
    // across: 49152 bytes. In strips it is 100 rows of 300 bytes, 30000.
    const uint64_t decoded =
        CheckedMul(CheckedMul((rowsDecoded + rowsPerUnit - 1) / rowsPerUnit, rowBytes),
                   CheckedMul(blocksAcross, planes));
    // Has to come before SetSize and the block buffers, which allocate according to the sizes the
    // file claims.
    CheckDecodedBytes(decoded, stored, expansion);

    FBitmap.SetPalette(std::move(palette));
    FBitmap.SetAlphaFormat(alpha);
    FBitmap.SetSize(p.Width, p.Height, format);
    StartRowProgress(p.Width, std::string(GraphicString(63)));
    // One decoder serves all blocks, between this call and DecodeEnd after the last.
    if (Decoder)
        Decoder->DecodeInit();
    EndRowProgress();
    StartRowProgress(p.Width, std::string(GraphicString(66)));

    // Decodes stored block `index` into `buffer` (`rows` rows); short data is an error,
    // except for uncompressed data, which keeps what there is.
    std::vector<uint8_t> reversedBytes;
    auto decodeBlock = [&](uint64_t index, std::vector<uint8_t> &buffer, uint64_t rows) {
        const uint64_t need = CheckedMul((rows + rowsPerUnit - 1) / rowsPerUnit, rowBytes);
        // The zeros are what remains where uncompressed data runs short.
        buffer.assign(size_t(need), 0);
        const uint64_t at = offsets[size_t(index)];
        if (at > data.size())
            RaiseTruncated();
        // Compressed data without a byte count has no known end, so it is refused. Uncompressed
        // data can do without: its length is `need`.
        if (index >= counts.size() && Decoder)
            RaiseTruncated();
        const uint64_t count = std::min<uint64_t>(
            index < counts.size() ? counts[size_t(index)] : need, data.size() - at);
        std::span<const uint8_t> packed = data.subspan(size_t(at), size_t(count));
        // Fill order 2 outside fax data: every byte's bits are reversed before decoding, on
        // a copy.
        if (reversed && !fax) {
            // The copy lives outside the lambda, so `packed` can keep pointing at it and its
            // memory is reused for the next block.
            reversedBytes.assign(packed.begin(), packed.end());
            for (uint8_t &b : reversedBytes)
                b = BitReversalTable[b];
            packed = reversedBytes;
        }
        if (!Decoder) {
            std::memcpy(buffer.data(), packed.data(), size_t(std::min<uint64_t>(count, need)));
            return;
        }
        const DecodeResult r = Decoder->Decode(packed, buffer);
        // Tested before the length, so that a damaged deflate stream is reported as such and not
        // as a truncated file.
        if (auto *zip = dynamic_cast<TLZ77Decoder *>(Decoder.get()); zip && zip->Failed())
            RaiseGraphicErrorFmt(48, kFormatName);
        // The JPEG data states its own dimensions. Rows are located by rowBytes, worked out from
        // the tags, so both must agree or every row after the first would be read from the wrong
        // place.
        if (auto *jpeg = dynamic_cast<TJPEGDecoder *>(Decoder.get());
            jpeg && jpeg->RowSize() != rowBytes)
            RaiseUnsupported();
        if (r.produced < need)
            RaiseTruncated();
        // As libtiff reads it: a warning, not a refusal.
        if (r.padded)
            FWarnings.push_back("Les données de télécopie s'arrêtent dans la dernière ligne de "
                                "la bande " +
                                std::to_string(index + 1) + " : la fin de la ligne est blanche.");
    };

    // The value is in bits, so that 1- and 4-bit formats work too; the division by 8 comes where
    // the line is cut below.
    const size_t targetBytesPerPixel = size_t(BitsPerPixel(format));
    std::vector<uint8_t> scratch;
    std::vector<std::vector<uint8_t>> buffers(planes);
    std::array<std::span<const uint8_t>, 4> rowSpans{};
    uint32_t currentRow = 0;
    p.CurrentRow = 0;
    for (uint64_t down = 0, stripIndex = 0; currentRow < height && stripIndex < blockCount;
         ++down) {
        uint32_t rows = blockRows;
        if (perStripRows) {
            // A list shorter than the number of strips repeats its last entry.
            rows = p.RowsPerStrip[std::min<size_t>(size_t(stripIndex), p.RowsPerStrip.size() - 1)];
            if (rows == 0)
                RaiseTruncated();
        }
        const uint32_t rowsHere = uint32_t(std::min<uint64_t>(rows, height - currentRow));
        for (uint32_t across = 0; across < blocksAcross; ++across) {
            // Blocks are numbered across, then down, then by plane. With 2 by 2 tiles, the last
            // tile of the third plane is 3 + 2 * 4 = 11.
            const uint64_t block = perStripRows ? stripIndex : down * blocksAcross + across;
            for (unsigned plane = 0; plane < planes; ++plane)
                decodeBlock(block + plane * blocksPerPlane, buffers[plane],
                            tiled ? blockRows : rowsHere);
            const uint32_t x0 = across * blockWidth;
            // The rightmost tile is cut at the picture's edge: at a width of 100, the tile
            // starting at 64 gives 36 pixels, although its rows are stored 64 wide.
            const uint32_t pixels = std::min(blockWidth, width - x0);
            // Set again before the first row of each block: ConvertRow receives the same unit row
            // v times and is not told which of its lines is wanted.
            if (subsampled)
                cm.SetYCbCrParameters(FYCbCrCoefficients, uint8_t(h), uint8_t(v));
            for (uint32_t r = 0; r < rowsHere; ++r) {
                // With v = 2, picture rows 0 and 1 both come from stored row 0, and rows 2 and 3
                // from stored row 1.
                const size_t rowAt = size_t(r / rowsPerUnit) * size_t(rowBytes);
                for (unsigned plane = 0; plane < planes; ++plane) {
                    uint8_t *row = buffers[plane].data() + rowAt;
                    // The differences are undone in place, so a unit row shared by several picture
                    // rows must be treated once only; a second pass would add the sums again.
                    if (predictor && (!subsampled || r % rowsPerUnit == 0))
                        UndoPredictor(row, size_t(blockWidth) * (planar ? 1 : spp),
                                      planar ? 1 : spp, bps, big);
                    if (floatPredictor)
                        UndoFloatPredictor(row, size_t(blockWidth) * (planar ? 1 : spp),
                                           planar ? 1 : spp, big, scratch);
                    // Follows the predictors, because the differences were taken on the samples as
                    // stored, before any shift or scaling.
                    if (sampleFormat != SampleFormat::Unsigned)
                        ToUnsignedSamples(row, size_t(blockWidth) * (planar ? 1 : spp), big,
                                          sampleFormat);
                    rowSpans[plane] = std::span<const uint8_t>(row, size_t(rowBytes));
                }
                const std::span<uint8_t> line = FBitmap.Row(int32_t(currentRow + r));
                // At 24 bits per pixel a tile starting at pixel 64 goes to byte 192 of the line,
                // at 1 bit to byte 8.
                const std::span<uint8_t> target = line.subspan(x0 * targetBytesPerPixel / 8);
                cm.ConvertRow(SourcePlanes(rowSpans.data(), planes), target, pixels);
                // Only strips finish a line with each pass; with tiles the same lines come round
                // again for every tile across.
                if (!tiled) {
                    p.CurrentRow = currentRow + r + 1;
                    RowProgress(p.CurrentRow, height);
                }
            }
        }
        currentRow += rowsHere;
        // Counts the blocks of one plane: a full row of tiles at a time, or one strip.
        stripIndex += perStripRows ? 1 : blocksAcross;
        p.CurrentStrip = int32_t(std::min<uint64_t>(stripIndex, INT32_MAX));
    }
    EndRowProgress();
    if (Decoder)
        Decoder->DecodeEnd();
}

// --- EPS -----------------------------------------------------------------------------------

std::span<const uint8_t> TEPSGraphic::Preview(std::span<const uint8_t> data) {
    // Locates the TIFF preview through the fixed 30-byte header of a binary EPS file, and raises
    // if there is none. The result is a view into `data`, not a copy.
    if (data.size() < 30 || data[0] != 0xC5 || data[1] != 0xD0 || data[2] != 0xD3 ||
        data[3] != 0xC6)
        RaiseGraphicErrorFmt(40, "EPS");
    // Header fields are little-endian whatever the byte order of the TIFF inside. The casts come
    // before the shifts so that a high byte above 127 is not shifted into the sign of an int.
    auto u32 = [&](size_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    const uint64_t offset = u32(20), length = u32(24);
    // An offset below 30 would point into the header itself, and a zero length means there is no
    // preview.
    if (offset < 30 || length == 0)
        RaiseGraphicErrorFmt(40, "EPS");
    // The first test keeps the subtraction in the second from wrapping. With 1000 bytes, offset
    // 900 and length 200, only 100 bytes are left, so it raises.
    if (offset > data.size() || length > data.size() - offset)
        RaiseTruncated();
    return data.subspan(size_t(offset), size_t(length));
}

// Checks the signature and that a preview is announced, not that it fits in the file; Preview does
// that and can still raise for data accepted here.
bool TEPSGraphic::CanLoad(std::span<const uint8_t> data) {
    if (data.size() <= 30 || data[0] != 0xC5 || data[1] != 0xD0 || data[2] != 0xD3 ||
        data[3] != 0xC6)
        return false;
    const uint32_t offset = uint32_t(data[20]) | uint32_t(data[21]) << 8 |
                            uint32_t(data[22]) << 16 | uint32_t(data[23]) << 24;
    const uint32_t length = uint32_t(data[24]) | uint32_t(data[25]) << 8 |
                            uint32_t(data[26]) << 16 | uint32_t(data[27]) << 24;
    return offset > 29 && length > 0;
}

void TEPSGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    LoadTiff(Preview(data));
}

bool TEPSGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    // Data that is not an EPS file with a preview gives false here, where Preview would raise.
    if (!CanLoad(data))
        return false;
    return ReadTiffProperties(Preview(data), imageIndex);
}

} // namespace vistarel::readers
