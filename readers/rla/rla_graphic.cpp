/*
 * Reads a run-length coded picture whose fixed header is followed by a table of row offsets. The
 * header is turned into image properties first, and loading relies on them to set up the colour
 * manager and the buffers. Each row is then found through the table, its channels are decoded one
 * after another into separate planes, and the colour manager merges these into one bitmap row.
 * Sizes are checked before the bitmap and buffers are allocated.
 */
#include "readers/rla/rla_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/decoders/run_length_decoders.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "RLA";
constexpr size_t kHeaderSize = 740;
constexpr size_t kActiveWindow = 8, kColorChannels = 20, kMatteChannels = 22, kRevision = 26;
constexpr size_t kGamma = 28, kGammaSize = 16, kChannelKind = 580, kChannelBits = 658;

std::unique_ptr<TGraphic> CreateRLA() {
    return std::make_unique<TRLAGraphic>();
}

// High byte first: the bytes FF FE give 0xFFFE. There is no bounds check, so callers must first
// make sure that the data is longer than the header.
uint16_t WordAt(std::span<const uint8_t> data, size_t offset) {
    return uint16_t(data[offset] << 8 | data[offset + 1]);
}

// The gamma text as a number, read without the locale; 1.0 when it is none.
float ParseGamma(std::span<const uint8_t> text) {
    // The field may fill all its bytes without a closing zero, so the search also stops at its
    // end.
    size_t end = 0;
    while (end < text.size() && text[end] != 0)
        ++end;
    const char *first = reinterpret_cast<const char *>(text.data());
    const char *last = first + end;
    while (first < last && (*first == ' ' || *first == '\t'))
        ++first;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t'))
        --last;
    // std::from_chars does not accept a leading plus sign.
    if (first < last && *first == '+')
        ++first;
    double value = 0;
    const auto [stop, error] = std::from_chars(first, last, value);
    // The whole text must be a number: "2.2" is taken, but "2.2x" stops early and gives 1.0.
    if (error != std::errc() || stop != last || first == last || !std::isfinite(value))
        return 1.0f;
    return float(value);
}

} // namespace

const GraphicClass TRLAGraphic::Class{"TRLAGraphic", &TImageReaderGraphic::Class, CreateRLA,
                                      &TRLAGraphic::CanLoad};

bool TRLAGraphic::CanLoad(std::span<const uint8_t> data) {
    // The size test must come first, as WordAt and subspan below rely on it.
    if (data.size() <= kHeaderSize || WordAt(data, kRevision) != 0xFFFE)
        return false;
    const auto kind = data.subspan(kChannelKind, 3);
    return CompareSignatureIgnoreCase(kind, "rgb", 3) == 0 ||
           CompareSignatureIgnoreCase(kind, "xyz", 3) == 0;
}

bool TRLAGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    if (data.size() <= kHeaderSize)
        return false;
    TImageProperties &p = FImageProperties;
    p.Options = ioBigEndian;
    // Window edges are signed, so 0xFFFF means -1 here.
    const auto word = [&](size_t offset) { return int16_t(WordAt(data, offset)); };
    const unsigned colour = WordAt(data, kColorChannels), matte = WordAt(data, kMatteChannels);
    // One matte channel is the alpha; more are left aside.
    const unsigned samples = colour + (matte == 1 ? 1 : 0);
    // Clamped before the cast, because 256 would otherwise wrap to 0.
    p.SamplesPerPixel = uint8_t(std::min(samples, 255u));
    p.BitsPerSample = uint8_t(std::min<unsigned>(WordAt(data, kChannelBits), 255));
    p.BitsPerPixel = uint8_t(std::min(255u, unsigned(p.BitsPerSample) * p.SamplesPerPixel));
    if (CompareSignatureIgnoreCase(data.subspan(kChannelKind, 3), "rgb", 3) == 0)
        p.ColorScheme = matte == 1 ? csRGBA : csRGB;
    else
        p.ColorScheme = csUnknown;
    p.HasAlpha = p.ColorScheme == csRGBA;
    p.FileGamma = ParseGamma(data.subspan(kGamma, kGammaSize));
    p.Compression = TCompressionType::ctRLE;
    // Both edges belong to the picture: left 0 and right 639 give a width of 640. Bottom 0 and top
    // 479 give a height of 480 with the rows stored from the bottom up.
    const int32_t left = word(kActiveWindow), right = word(kActiveWindow + 2),
                  bottom = word(kActiveWindow + 4), top = word(kActiveWindow + 6);
    p.Width = right - left + 1;
    p.Height = std::abs(bottom - top) + 1;
    p.BottomUp = bottom < top;
    // The height is at least 1 by its formula, so only the width can be unusable, when right lies
    // before left.
    return p.Width > 0;
}

void TRLAGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    // A header that cannot be read leaves the picture empty, without error.
    if (!DoReadImageProperties(data, imageIndex))
        return;
    const TImageProperties &p = FImageProperties;
    StartRowProgress(p.Width, std::string(GraphicString(66)));
    const unsigned bits = p.BitsPerSample;
    // Exactly three colour channels are accepted, so with the optional alpha there are 3 or 4
    // samples, which the four buffers below depend on.
    if (p.ColorScheme == csUnknown || WordAt(data, kColorChannels) != 3 ||
        (bits != 8 && bits != 16))
        RaiseGraphicErrorFmt(43, kFormatName);
    const unsigned samples = p.SamplesPerPixel;
    const uint64_t width = uint64_t(p.Width), height = uint64_t(p.Height);
    const uint64_t channelBytes = width * (bits / 8);

    TColorManager &cm = ColorManager();
    cm.SetSourceOptions(bits == 16 ? coNeedByteSwap : 0);
    cm.SetTargetOptions(0);
    cm.SetSourceSamplesPerPixel(uint8_t(samples));
    cm.SetTargetSamplesPerPixel(uint8_t(samples));
    cm.SetSourceBitsPerSample(uint8_t(bits));
    cm.SetTargetBitsPerSample(8);
    cm.SetSourceColorScheme(p.ColorScheme);
    cm.SetTargetColorScheme(p.ColorScheme == csRGBA ? csBGRA : csBGR);
    // 1.0, which also stands for an unreadable gamma text, leaves the samples without gamma
    // correction.
    if (p.FileGamma != 1.0f) {
        cm.SetGamma(p.FileGamma, 2.2f);
        cm.SetTargetOptions(coApplyGamma);
        FImageProperties.Options |= ioUseGamma;
    }

    CheckPixelCount(p.Width, p.Height);
    // 640 by 480 pixels with 3 samples of 8 bits need 921600 bytes; this is weighed against the
    // file's size, so a tiny file cannot ask for a huge picture.
    CheckDecodedBytes(CheckedMul(CheckedMul(channelBytes, height), samples), data.size(),
                      kExpansionRunLength64);
    ByteCursor table(data);
    // The table has 4 bytes per row, so 480 rows need 1920 bytes after the header.
    table.Seek(kHeaderSize);
    if (!table.CanRead(CheckedMul(height, 4)))
        RaiseTruncated();
    FBitmap.SetAlphaFormat(p.HasAlpha ? AlphaFormat::afDefined : AlphaFormat::afIgnored);
    FBitmap.SetSize(p.Width, p.Height, cm.TargetPixelFormat());

    std::array<std::vector<uint8_t>, 4> buffers;
    std::array<std::span<const uint8_t>, 4> planes;
    for (unsigned c = 0; c < samples; ++c) {
        // The planes refer to this memory, so the buffers must not be resized once the planes are
        // set.
        buffers[c].resize(size_t(channelBytes));
        planes[c] = buffers[c];
    }
    Decoder = std::make_unique<TRLADecoder>();
    Decoder->DecodeInit();
    for (uint64_t r = 0; r < height; ++r) {
        // A second cursor for the row leaves the table cursor at the next offset. Offsets count
        // from the start of the file, so rows may lie in any order.
        ByteCursor line(data);
        line.Seek(table.ReadU32BE());
        for (unsigned c = 0; c < samples; ++c) {
            // Each channel has its own length in front, so the next one is found even if the
            // decoder does not use all the bytes.
            const uint16_t length = line.ReadU16BE();
            const DecodeResult d = Decoder->Decode(line.ReadBytes(length), buffers[c]);
            if (d.produced < channelBytes)
                RaiseTruncated();
        }
        // With 480 rows stored from the bottom up, row 0 of the file goes to bitmap row 479.
        const int32_t target = int32_t(p.BottomUp ? height - 1 - r : r);
        cm.ConvertRow(SourcePlanes(planes.data(), samples), FBitmap.Row(target), uint32_t(width));
        RowProgress(int64_t(r) + 1, int64_t(height));
    }
    Decoder->DecodeEnd();
    EndRowProgress();
}

} // namespace vistarel::readers
