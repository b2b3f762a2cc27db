/*
 * Decodes SGI images into a bitmap with 8 bits per sample. CanLoad probes the header;
 * DoReadImageProperties parses it again and fills FImageProperties, from which DoLoadFromSource
 * sets up the colour manager. The load runs in two stages: the first checks sizes, allocates the
 * bitmap and, for run-length data, fills FRowStart and FRowSize; the second fetches one stored row
 * per channel, unpacks it if needed and lets the colour manager join the planes. For run-length
 * data both tables must be complete before the second stage, which finds each packed row through
 * them.
 */
#include "readers/sgi/sgi_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/decoders/run_length_decoders.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <array>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "sgi, bw or rgb(a)";
constexpr size_t kHeaderSize = 512;
constexpr uint16_t kMagic = 474;

std::unique_ptr<TGraphic> CreateSGI() {
    return std::make_unique<TSGIGraphic>();
}

struct SgiHeader {
    uint16_t magic;
    uint8_t storage, bytesPerChannel;
    uint16_t dimension, xSize, ySize, zSize;
};

// Takes the first 12 bytes of the 512-byte header, high byte first. Callers make sure beforehand
// that the data holds a whole header.
SgiHeader ReadHeader(std::span<const uint8_t> data) {
    ByteCursor in(data);
    SgiHeader h;
    h.magic = in.ReadU16BE();
    h.storage = in.ReadU8();
    h.bytesPerChannel = in.ReadU8();
    h.dimension = in.ReadU16BE();
    h.xSize = in.ReadU16BE();
    h.ySize = in.ReadU16BE();
    h.zSize = in.ReadU16BE();
    return h;
}

} // namespace

const GraphicClass TSGIGraphic::Class{"TSGIGraphic", &TImageReaderGraphic::Class, CreateSGI,
                                      &TSGIGraphic::CanLoad};

bool TSGIGraphic::CanLoad(std::span<const uint8_t> data) {
    if (data.size() <= kHeaderSize)
        return false;
    const SgiHeader h = ReadHeader(data);
    return h.magic == kMagic && (h.bytesPerChannel == 1 || h.bytesPerChannel == 2) &&
           h.dimension >= 1 && h.dimension <= 3;
}

bool TSGIGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    if (data.size() < kHeaderSize)
        return false;
    const SgiHeader h = ReadHeader(data);
    // zSize goes into the 8-bit SamplesPerPixel, where 256 would wrap to 0; with zero channels
    // there would be no plane to read.
    if (h.magic != kMagic || (h.bytesPerChannel != 1 && h.bytesPerChannel != 2) || h.zSize == 0 ||
        h.zSize > 255)
        return false;
    TImageProperties &p = FImageProperties;
    p.Options = ioBigEndian;
    p.BitsPerSample = uint8_t(8 * h.bytesPerChannel);
    p.Width = h.xSize;
    p.Height = h.ySize;
    p.SamplesPerPixel = uint8_t(h.zSize);
    // Two channels, or five and more, count as indexed like a single one, so the load shows their
    // first channel and no alpha.
    p.ColorScheme = h.zSize == 3 ? csRGB : h.zSize == 4 ? csRGBA : csIndexed;
    p.HasAlpha = h.zSize == 4;
    // 255 channels of 16 bits would make 4080 bits, so the product stops at 255 instead of
    // wrapping in the 8-bit field.
    p.BitsPerPixel = uint8_t(std::min(255u, unsigned(p.BitsPerSample) * h.zSize));
    p.Compression = h.storage == 1 ? TCompressionType::ctRLE : TCompressionType::ctNone;
    p.BottomUp = true;
    return true;
}

void TSGIGraphic::DoLoadFromSource(ByteSource &source, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory({}, imageIndex);
    FRowStart.clear();
    FRowSize.clear();
    const auto header = source.Window(kHeaderSize);
    if (!DoReadImageProperties(header, imageIndex))
        RaiseGraphicErrorFmt(40, kFormatName);
    const TImageProperties &p = FImageProperties;
    const SgiHeader h = ReadHeader(header);
    StartRowProgress(p.Width, std::string(GraphicString(63)));
    const bool rle = p.Compression == TCompressionType::ctRLE;
    const bool colour = p.ColorScheme != csIndexed;
    // A grey picture shows its first channel only.
    const size_t channels = colour ? h.zSize : 1;
    const uint64_t width = h.xSize, height = h.ySize;
    const uint64_t sampleBytes = h.bytesPerChannel;
    const uint64_t rowBytes = width * sampleBytes;
    CheckPixelCount(p.Width, p.Height);

    TColorManager &cm = ColorManager();
    cm.SetSourceOptions(coNeedByteSwap);
    cm.SetTargetOptions(0);
    cm.SetSourceBitsPerSample(p.BitsPerSample);
    cm.SetTargetBitsPerSample(8);
    cm.SetSourceSamplesPerPixel(uint8_t(channels));
    cm.SetTargetSamplesPerPixel(uint8_t(channels));
    cm.SetSourceColorScheme(colour ? p.ColorScheme : csIndexed);
    cm.SetTargetColorScheme(p.ColorScheme == csRGB    ? csBGR
                            : p.ColorScheme == csRGBA ? csBGRA
                                                      : csIndexed);

    // Counts just the channels that are shown: 640 x 480 in RGB with 8 bits needs 640 * 480 * 3 =
    // 921600 bytes.
    const uint64_t imageBytes = CheckedMul(CheckedMul(rowBytes, height), channels);
    const uint64_t size = source.Size();
    if (rle) {
        // Both tables cover every channel of the file, the first ones used or not.
        const uint64_t entries = CheckedMul(height, h.zSize);
        std::vector<uint8_t> tablesBuffer;
        // All start offsets come first, then all lengths, 4 bytes each: 480 rows of 3 channels
        // give 1440 entries and 11520 bytes of tables behind the header.
        ByteCursor tables(source.ReadAt(kHeaderSize, CheckedMul(entries, 8), tablesBuffer));
        FRowStart.resize(size_t(entries));
        FRowSize.resize(size_t(entries));
        for (uint32_t &start : FRowStart)
            start = tables.ReadU32BE();
        for (uint32_t &length : FRowSize)
            length = tables.ReadU32BE();
        CheckDecodedBytes(imageBytes, size, kExpansionSgiRle);
        Decoder = std::make_unique<TSGIRLEDecoder>(p.BitsPerSample);
    } else if (CheckedAdd(kHeaderSize, imageBytes) > size) {
        RaiseTruncated();
    }

    FBitmap.SetPalette(colour ? std::vector<PaletteColor>() : cm.CreateGrayscalePalette(false));
    FBitmap.SetAlphaFormat(p.HasAlpha ? AlphaFormat::afDefined : AlphaFormat::afIgnored);
    // Every byte of every row is written below; a load that fails leaves no picture.
    FBitmap.SetSizeForOverwrite(p.Width, p.Height, cm.TargetPixelFormat());
    EndRowProgress();
    if (FBitmap.Empty())
        return;
    StartRowProgress(p.Width, std::string(GraphicString(66)));

    // One buffer per channel, because ConvertRow reads all planes of a row together; a shared
    // buffer would hold just the channel decoded last.
    std::vector<std::vector<uint8_t>> buffers(rle ? channels : 0,
                                              std::vector<uint8_t>(size_t(rowBytes)));
    // Each channel's stored row: read where it lies (in place in memory).
    std::vector<std::vector<uint8_t>> stored(channels);
    // Four spans are enough: colour means 3 or 4 channels, and other pictures use one.
    std::array<std::span<const uint8_t>, 4> planes;
    try {
        if (Decoder)
            Decoder->DecodeInit();
        for (uint64_t r = 0; r < height; ++r) {
            for (size_t c = 0; c < channels; ++c) {
                if (rle) {
                    // With 480 rows, row 2 of the second channel is entry 1 * 480 + 2 = 482.
                    const size_t index = size_t(c * height + r);
                    const auto packed = source.ReadAt(FRowStart[index], FRowSize[index], stored[c]);
                    const DecodeResult d = Decoder->Decode(packed, buffers[c]);
                    // From the second row on the buffer still holds the row before, so a short row
                    // would end in old pixels.
                    if (d.produced < rowBytes)
                        RaiseTruncated();
                    planes[c] = buffers[c];
                } else {
                    // Verbatim planes follow the header directly: with 480 rows of 640 bytes, row
                    // 2 of the second channel lies at 512 + 482 * 640 = 308992.
                    const uint64_t at = kHeaderSize + (c * height + r) * rowBytes;
                    planes[c] = source.ReadAt(at, rowBytes, stored[c]);
                }
            }
            // Stored row 0 is the bottom one; in a picture of 480 rows it lands in bitmap row 479.
            const auto target = FBitmap.Row(int32_t(height - 1 - r));
            if (colour)
                cm.ConvertRow(SourcePlanes(planes.data(), channels), target, uint32_t(width));
            else
                cm.ConvertRow(planes[0], target, uint32_t(width));
            RowProgress(int64_t(r) + 1, int64_t(height));
        }
        if (Decoder)
            Decoder->DecodeEnd();
    } catch (...) {
        FBitmap.Clear();
        throw;
    }
    EndRowProgress();
}

} // namespace vistarel::readers
