/*
 * Loads a Photoshop document by first working out where its sections lie, then reading the
 * resources, the layer records and finally the merged image. Memory and file loads meet in
 * LoadDocument through PsdSource, whose two versions check each read against the size, so one
 * parser serves both. ReadProperties has to run first: it fills FImageProperties, FMode, FChannels
 * and the PsdLayout that later steps take their offsets from. ReadLayers has to come before
 * DecodeMergedImage, because FLayers.MergedAlpha decides whether the first extra channel becomes
 * alpha. Pixels are then gathered row by row from separate planes, unpacked where needed, and
 * copied or converted into FBitmap.
 */
#include "readers/psd/psd_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/decoders/run_length_decoders.h"
#include "readers/file_bytes.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vistarel::readers {

namespace {

constexpr size_t kHeaderSize = 26;
constexpr const char *kFormatName = "PSD or PDD";
constexpr const char *kCompressionFormatName = "PSD/PDD";

std::unique_ptr<TGraphic> CreatePSD() {
    return std::make_unique<TPSDGraphic>();
}

// `samples` is the channel count capped at 4, so an RGB document with six channels is reported as
// csRGBA. The result is for the properties alone: DecodeMergedImage chooses its path from FMode
// and FChannels, and a csUnknown here does not stop a load.
TColorScheme SchemeOf(uint16_t mode, uint8_t samples) {
    switch (mode) {
    case 0:
        return TColorScheme::csG;
    case 1:
    case 8:
        return samples == 1   ? TColorScheme::csG
               : samples == 2 ? TColorScheme::csGA
                              : TColorScheme::csUnknown;
    case 2:
        return samples == 1   ? TColorScheme::csIndexed
               : samples == 2 ? TColorScheme::csIndexedA
                              : TColorScheme::csUnknown;
    case 3:
    case 7:
        return samples == 3   ? TColorScheme::csRGB
               : samples == 4 ? TColorScheme::csRGBA
                              : TColorScheme::csUnknown;
    case 4:
        return samples == 4 ? TColorScheme::csCMYK : TColorScheme::csUnknown;
    case 9:
        return samples == 3 ? TColorScheme::csCIELab : TColorScheme::csUnknown;
    default:
        return TColorScheme::csUnknown;
    }
}

// Names all four codes for the image properties, although DecodeMergedImage decodes just 0 and 1
// and raises an error for the rest.
TCompressionType CompressionOf(uint16_t code) {
    switch (code) {
    case 0:
        return TCompressionType::ctNone;
    case 1:
        return TCompressionType::ctPackedBits;
    case 2:
        return TCompressionType::ctPlainZip;
    case 3:
        return TCompressionType::ctPredictedZip;
    default:
        return TCompressionType::ctUnknown;
    }
}

[[noreturn]] void RaiseUnsupported() {
    RaiseGraphicErrorFmt(43, kCompressionFormatName);
}

// The merged image of a document with transparency is stored composed over white; the
// colours are recovered from that, clamped, where the alpha is neither 0 nor 255.
void UnblendFromWhite(uint8_t *bgra, uint32_t count) {
    // Works in place on four-byte pixels with alpha last, so it has to run after the row has its
    // final BGRA layout.
    for (uint32_t i = 0; i < count; ++i, bgra += 4) {
        const int a = bgra[3];
        // Alpha 0 would divide by zero and holds no colour to recover; at 255 the stored value
        // already is the colour.
        if (a == 0 || a == 255)
            continue;
        for (int c = 0; c < 3; ++c) {
            // Solves stored = colour * a / 255 + 255 - a for the colour, with a / 2 added for
            // rounding. With a = 128 and stored = 191 this gives (64 * 255 + 64) / 128 = 128. A
            // stored 100 is darker than that alpha allows over white, gives -53 and is clamped to
            // 0.
            const int value = ((int(bgra[c]) - 255 + a) * 255 + a / 2) / a;
            bgra[c] = uint8_t(std::clamp(value, 0, 255));
        }
    }
}

// How the merged image's planes become the bitmap's pixels.
enum class MergedKind { Bits, Grey, Indexed, RGB, CMYK, Lab };

} // namespace

const GraphicClass TPSDGraphic::Class{"TPSDGraphic", &TImageReaderGraphic::Class, CreatePSD,
                                      &TPSDGraphic::CanLoad};

// The bytes of a document: in memory, or read from its file part by part, so that a large
// document's layer data is never read at all.
class PsdSource {
public:
    virtual ~PsdSource() = default;
    virtual uint64_t Size() const = 0;
    // `count` bytes at `offset` (EInvalidGraphic beyond the end). A file source reads them
    // into `buffer`; the answer stays valid until `buffer` is used again.
    virtual std::span<const uint8_t> Read(uint64_t offset, uint64_t count,
                                          std::vector<uint8_t> &buffer) = 0;

    // Big-endian, like ReadU32 below. Each call has a buffer of its own, so a span the caller
    // still holds from an earlier Read stays valid.
    uint16_t ReadU16(uint64_t offset) {
        std::vector<uint8_t> buffer;
        const auto b = Read(offset, 2, buffer);
        return uint16_t(b[0] << 8 | b[1]);
    }
    uint32_t ReadU32(uint64_t offset) {
        std::vector<uint8_t> buffer;
        const auto b = Read(offset, 4, buffer);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
};

namespace {

class MemorySource final : public PsdSource {
public:
    explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}
    uint64_t Size() const override { return data_.size(); }
    std::span<const uint8_t> Read(uint64_t offset, uint64_t count,
                                  std::vector<uint8_t> &) override {
        // The offset is tested first so that the subtraction cannot wrap around, and the count is
        // compared with what is left instead of being added to the offset, which could overflow.
        // With 100 bytes, offset 98 and count 4, the test is 4 > 2 and the read is refused.
        if (offset > data_.size() || count > data_.size() - offset)
            RaiseTruncated();
        return data_.subspan(size_t(offset), size_t(count));
    }

private:
    std::span<const uint8_t> data_;
};

class FileSource final : public PsdSource {
public:
    explicit FileSource(const FileReader &file) : file_(file) {}
    uint64_t Size() const override { return file_.Size(); }
    std::span<const uint8_t> Read(uint64_t offset, uint64_t count,
                                  std::vector<uint8_t> &buffer) override {
        // Tested before the resize, so a false length in the document cannot make the buffer
        // larger than the file itself.
        if (offset > file_.Size() || count > file_.Size() - offset)
            RaiseTruncated();
        buffer.resize(size_t(count));
        file_.ReadAt(offset, buffer);
        return buffer;
    }

private:
    // Held by reference: the FileReader has to outlive this source, as it does in DoLoadFromFile,
    // where it is declared first.
    const FileReader &file_;
};

} // namespace

// Where the parts of a document lie.
struct PsdLayout {
    // All offsets count from the start of the document. Those of the first three sections point
    // just past the four-byte length field, while imageData points at the two-byte compression
    // code.
    uint64_t colorModeData = 0, colorModeLength = 0;
    uint64_t resources = 0, resourcesLength = 0;
    uint64_t layers = 0, layersLength = 0;
    uint64_t imageData = 0;
};

bool TPSDGraphic::CanLoad(std::span<const uint8_t> data) {
    // The two bytes after the signature are the big-endian version, which has to be 1.
    return data.size() > kHeaderSize && CompareSignatureIgnoreCase(data, "8BPS", 4) == 0 &&
           data[4] == 0 && data[5] == 1;
}

// Looks at the sections' positions without decoding anything. A bad header gives false, but a
// section length that leads past the end of the data raises an error from Read instead.
bool TPSDGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    MemorySource source(data);
    PsdLayout layout;
    return ReadProperties(source, layout);
}

bool TPSDGraphic::ReadProperties(PsdSource &source, PsdLayout &layout) {
    // Cleared before any test, so a refused document does not leave the properties of the one
    // before it.
    FImageProperties = TImageProperties();
    std::vector<uint8_t> buffer;
    if (source.Size() < kHeaderSize)
        return false;
    const auto header = source.Read(0, kHeaderSize, buffer);
    if (CompareSignature(header, "8BPS", 4) != 0)
        return false;
    ByteCursor c(header);
    c.Skip(4);
    const uint16_t version = c.ReadU16BE();
    c.Skip(6);
    const uint16_t channels = c.ReadU16BE();
    const uint32_t height = c.ReadU32BE();
    const uint32_t width = c.ReadU32BE();
    const uint16_t depth = c.ReadU16BE();
    const uint16_t mode = c.ReadU16BE();
    // Version 2 (large documents) lays its lengths out differently: another format.
    if (version != 1 || channels < 1 || channels > 56 || width < 1 || width > 30000 || height < 1 ||
        height > 30000 || (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        return false;

    TImageProperties &p = FImageProperties;
    p.Version = version;
    p.Options = ioBigEndian | (mode == 0 ? ioMinIsWhite : 0);
    p.BitsPerSample = uint8_t(depth);
    // The full count is kept because the row length table and the search for extra channels need
    // it; SamplesPerPixel below is capped at 4. The cap also keeps BitsPerPixel within its byte:
    // at most 4 * 32 = 128.
    FChannels = channels;
    p.SamplesPerPixel = uint8_t(std::min<uint16_t>(channels, 4));
    p.BitsPerPixel = uint8_t(p.SamplesPerPixel * depth);
    FMode = mode;
    p.ColorScheme = SchemeOf(mode, p.SamplesPerPixel);
    p.Width = int32_t(width);
    p.Height = int32_t(height);

    // Each section's length has to be read before the next can be found. With 768 bytes of colour
    // mode data, the length is at 26, the data at 30, the resources' length at 798 and their data
    // at 802; if resources and layers are both empty, the layers' length is at 802 and imageData
    // is 806.
    layout.colorModeLength = source.ReadU32(kHeaderSize);
    layout.colorModeData = kHeaderSize + 4;
    const uint64_t resourcesField = CheckedAdd(layout.colorModeData, layout.colorModeLength);
    layout.resourcesLength = source.ReadU32(resourcesField);
    layout.resources = resourcesField + 4;
    const uint64_t layersField = CheckedAdd(layout.resources, layout.resourcesLength);
    layout.layersLength = source.ReadU32(layersField);
    layout.layers = layersField + 4;
    layout.imageData = CheckedAdd(layout.layers, layout.layersLength);
    p.Compression = CompressionOf(source.ReadU16(layout.imageData));
    // A negative layer count says the first extra channel is the merged transparency.
    if (layout.layersLength >= 6 && source.ReadU32(layout.layers) >= 2) {
        // A first answer, good enough for a query of the properties; a load replaces it once
        // DecodeMergedImage has settled whether alpha is drawn. One channel is colour in grey and
        // duotone, three in RGB and multichannel, and there has to be one more.
        p.HasAlpha = int16_t(source.ReadU16(layout.layers + 4)) < 0 &&
                     channels > (mode == 1 || mode == 8 ? 1 : 3) &&
                     (mode == 1 || mode == 8 || mode == 3 || mode == 7);
    }
    return true;
}

void TPSDGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    MemorySource source(data);
    LoadDocument(source);
}

void TPSDGraphic::DoLoadFromFile(const std::string &fileName, uint32_t imageIndex) {
    // The base class gets an empty span because the file's bytes are not in memory; they are
    // fetched through FileSource as they are needed.
    TImageReaderGraphic::DoLoadFromMemory({}, imageIndex);
    const FileReader file(fileName);
    FileSource source(file);
    LoadDocument(source);
}

void TPSDGraphic::LoadDocument(PsdSource &source) {
    // Emptied here because the layer readers add to it, and DecodeMergedImage would otherwise see
    // the MergedAlpha of an earlier document when this one has no layer section.
    FLayers = TPhotoshopLayers();
    PsdLayout layout;
    if (!ReadProperties(source, layout))
        RaiseGraphicErrorFmt(40, kFormatName);

    InitProgress(FImageProperties.Width, 1);
    StartProgressSection(0, {});
    StartProgressSection(1, std::string(GraphicString(63)));
    // Two buffers, since an answer from a file source lasts until its buffer is used again, and
    // the colour mode data is still needed for the palette in DecodeMergedImage.
    std::vector<uint8_t> colorModeBuffer, resourcesBuffer;
    const auto colorModeData =
        source.Read(layout.colorModeData, layout.colorModeLength, colorModeBuffer);
    const auto resources = source.Read(layout.resources, layout.resourcesLength, resourcesBuffer);
    EndProgressSection(false);

    ReadPSDImageResources(ByteCursor(resources), FGridSettings);
    if (layout.layersLength > 0) {
        StartProgressSection(5, std::string(GraphicString(64)));
        ReadLayers(source, layout);
        EndProgressSection(false);
    }
    DecodeMergedImage(source, layout.imageData, colorModeData);
    EndProgressSection(false);
}

void TPSDGraphic::ReadLayerInfo(PsdSource &source, uint64_t offset, uint64_t length) {
    // The records come first and are small: read more only when they go further.
    std::vector<uint8_t> buffer;
    // Starts with at most 1 MiB and goes on fourfold from the same offset: a section of 10 MiB is
    // tried with 1, 4 and then 10 MiB. The second argument tells the parser whether it has been
    // given the whole section.
    uint64_t have = std::min<uint64_t>(length, uint64_t(1) << 20);
    while (!ReadPSDLayerInfo(source.Read(offset, have, buffer), have == length, FLayers))
        have = std::min(length, have * 4);
}

void TPSDGraphic::ReadLayers(PsdSource &source, const PsdLayout &layout) {
    try {
        if (layout.layersLength < 4)
            RaiseTruncated();
        const uint64_t end = layout.layers + layout.layersLength;
        const uint64_t infoLength = source.ReadU32(layout.layers);
        // This keeps `mask` at or before `end`, so the unsigned subtractions that follow cannot
        // wrap around.
        if (infoLength > layout.layersLength - 4)
            RaiseTruncated();
        if (infoLength > 0)
            ReadLayerInfo(source, layout.layers + 4, infoLength);
        const uint64_t mask = layout.layers + 4 + infoLength;
        // Too short for a mask length: the section simply ends here, which is not treated as
        // damage.
        if (end - mask < 4)
            return;
        const uint64_t maskLength = source.ReadU32(mask);
        if (maskLength > end - mask - 4)
            RaiseTruncated();
        std::vector<uint8_t> buffer;
        ReadPSDGlobalLayerMask(source.Read(mask + 4, std::min<uint64_t>(maskLength, 64), buffer),
                               FLayers);
        // Layers found in the usual place settle the matter, and the tagged blocks are not
        // searched.
        if (!FLayers.Layers.empty())
            return;
        // Documents of 16 or 32 bits keep their layers (and the sign that tells whether the
        // merged image has an alpha) in a block after the global mask; the section before it
        // may be empty or hold a count of 0. A document without layer records says that its
        // merged image has an alpha with a block of its own ("Mtrn", "Mt16", "Mt32").
        // Photoshop pads these blocks to 4 bytes, others to 2.
        auto isBlock = [&](uint64_t at) {
            // A block needs 12 bytes before its data: signature, key and length, four each.
            if (end - at < 12)
                return false;
            const auto head = source.Read(at, 4, buffer);
            return std::string_view(reinterpret_cast<const char *>(head.data()), 4) == "8BIM" ||
                   std::string_view(reinterpret_cast<const char *>(head.data()), 4) == "8B64";
        };
        bool mergedTransparency = false;
        for (uint64_t at = mask + 4 + maskLength; isBlock(at);) {
            const auto head = source.Read(at, 8, buffer);
            // Copied into a string, because isBlock reads into the same buffer when it looks for
            // the next block.
            const std::string key(reinterpret_cast<const char *>(head.data()) + 4, 4);
            const uint64_t length = source.ReadU32(at + 8);
            if (length > end - at - 12)
                RaiseTruncated();
            if (key == "Lr16" || key == "Lr32")
                ReadLayerInfo(source, at + 12, length);
            else if (key == "Mtrn" || key == "Mt16" || key == "Mt32")
                mergedTransparency = true;
            // The two-byte padding is tried first and kept if a signature stands there, otherwise
            // the four-byte one is taken. For a length of 5 these are 18 and 20 bytes after `at`;
            // for a length of 8 both are 20.
            const uint64_t even = at + 12 + length + length % 2;
            at = isBlock(even) ? even : at + 12 + length + (4 - length % 4) % 4;
        }
        // Set and not assigned, so that a sign already found in an "Lr16" or "Lr32" block is not
        // cleared.
        if (mergedTransparency)
            FLayers.MergedAlpha = true;
    } catch (const EGraphicError &) {
        // The error ends here so that LoadDocument goes on to the merged image; layers stored
        // before it stay in FLayers.
        FLayers.Damaged = true;
    }
}

void TPSDGraphic::DecodeMergedImage(PsdSource &source, uint64_t imageDataOffset,
                                    std::span<const uint8_t> colorModeData) {
    StartProgressSection(0, std::string(GraphicString(66)));
    const TImageProperties &p = FImageProperties;
    const int32_t width = p.Width, height = p.Height;
    const unsigned depth = p.BitsPerSample;
    CheckPixelCount(width, height);

    // Read again from the source because the properties hold the translated type, not the raw
    // code.
    const uint16_t compression = source.ReadU16(imageDataOffset);
    if (compression > 1)
        RaiseGraphicErrorFmt(46, GraphicString(54), kCompressionFormatName);
    uint64_t pixelStart = imageDataOffset + 2;
    uint64_t remaining = CheckedSub(source.Size(), pixelStart);

    MergedKind kind;
    unsigned colourPlanes = 1;
    switch (FMode) {
    case 0:
        kind = MergedKind::Bits;
        break;
    case 1:
    case 8:
        kind = MergedKind::Grey;
        break;
    case 2:
        kind = MergedKind::Indexed;
        break;
    case 3:
    case 7:
        kind = MergedKind::RGB;
        colourPlanes = 3;
        break;
    case 4:
        kind = MergedKind::CMYK;
        colourPlanes = 4;
        break;
    case 9:
        kind = MergedKind::Lab;
        colourPlanes = 3;
        break;
    default:
        RaiseUnsupported();
    }
    // What passes is bitmap at 1 bit, indexed at 8, and the other kinds at 8 or 16 bits with at
    // least their colour planes present.
    if (FChannels < colourPlanes || (kind == MergedKind::Bits) != (depth == 1) ||
        (kind == MergedKind::Indexed && depth != 8) || depth == 32)
        RaiseUnsupported();
    // Extra channels are saved selections, except the first when the layer count announced
    // merged transparency.
    const bool alpha = FLayers.MergedAlpha && FChannels > colourPlanes &&
                       (kind == MergedKind::Grey || kind == MergedKind::RGB);
    // At most 4: alpha is added to grey or RGB but not to CMYK, so the five-element arrays below
    // are large enough.
    const unsigned planes = colourPlanes + (alpha ? 1 : 0);
    const uint64_t rowBytes = PackedRowBytes(uint64_t(width), depth);
    const uint64_t planeRows = CheckedMul(planes, uint64_t(height));

    // Where each used row of each used plane starts in the pixel data.
    std::vector<uint64_t> rowOffsets(size_t(planeRows) + 1);
    std::vector<uint16_t> packedLengths;
    if (compression == 0) {
        // Planes follow one another whole, so row y of plane p has index p * height + y. The extra
        // last entry is the end of the data, which lets a length be taken as the difference of two
        // entries. For 8-bit RGB of 100 by 50, green starts at entry 50, offset 5000, and the last
        // entry is 15000.
        for (uint64_t i = 0; i <= planeRows; ++i)
            rowOffsets[size_t(i)] = i * rowBytes;
        if (CheckedMul(planeRows, rowBytes) > remaining)
            RaiseTruncated();
    } else {
        // The table covers all stored channels, not just the used planes, and has to be skipped
        // whole to reach the pixels. Five channels of 50 rows take 500 bytes, of which RGB without
        // alpha uses the first 300. The unused channels' rows lie after the used ones, so the
        // running offsets stay right without them.
        const uint64_t tableBytes = CheckedMul(2, CheckedMul(FChannels, uint64_t(height)));
        if (tableBytes > remaining)
            RaiseTruncated();
        std::vector<uint8_t> tableBuffer;
        ByteCursor table(source.Read(pixelStart, tableBytes, tableBuffer));
        pixelStart += tableBytes;
        remaining -= tableBytes;
        packedLengths.resize(size_t(planeRows));
        uint64_t offset = 0;
        for (uint64_t i = 0; i < planeRows; ++i) {
            rowOffsets[size_t(i)] = offset;
            packedLengths[size_t(i)] = table.ReadU16BE();
            offset += packedLengths[size_t(i)];
        }
        rowOffsets[size_t(planeRows)] = offset;
        if (offset > remaining)
            RaiseTruncated();
        // Compares the unpacked size with the packed one before the bitmap is allocated.
        CheckDecodedBytes(CheckedMul(planeRows, rowBytes), offset, kExpansionPackBits);
    }

    // The bitmap and the colour manager.
    TColorManager &cm = ColorManager();
    cm.SetSourceOptions(0);
    cm.SetTargetOptions(0);
    cm.SetTargetBitsPerSample(8);
    cm.SetTargetSamplesPerPixel(1);
    PixelFormat format = PixelFormat::pf8bit;
    std::vector<PaletteColor> palette;
    switch (kind) {
    case MergedKind::Bits:
        format = PixelFormat::pf1bit;
        // A set bit is black in this mode, so white comes first in the palette and the rows can be
        // copied as they are.
        palette = {RgbColor(255, 255, 255), RgbColor(0, 0, 0)};
        break;
    case MergedKind::Grey:
        if (alpha) {
            format = PixelFormat::pf32bit;
        } else {
            palette = cm.CreateGrayscalePalette(false);
        }
        break;
    case MergedKind::Indexed: {
        // Three planes of L / 3 values: red, green, blue.
        const size_t third = colorModeData.size() / 3;
        // The usual 768 bytes give 256 entries from each plane.
        if (third > 0) {
            const std::array<std::span<const uint8_t>, 3> planesOfPalette = {
                colorModeData.subspan(0, third), colorModeData.subspan(third, third),
                colorModeData.subspan(2 * third, third)};
            palette = cm.CreateColorPalette(SourcePlanes(planesOfPalette), pfPlane8Triple,
                                            uint32_t(std::min<size_t>(third, 256)), true);
        }
        // Filled up with black so that each possible pixel byte has an entry, even when the
        // document brings a short palette or none.
        palette.resize(256, RgbColor(0, 0, 0));
        break;
    }
    case MergedKind::RGB:
    case MergedKind::CMYK:
    case MergedKind::Lab:
        format = alpha ? PixelFormat::pf32bit : PixelFormat::pf24bit;
        // Samples of 16 bits are stored high byte first and have to be swapped for the conversion.
        // The Lab branch below adds its flags to this value instead of replacing it.
        cm.SetSourceOptions(depth == 16 ? coNeedByteSwap : 0);
        cm.SetSourceBitsPerSample(uint8_t(depth));
        cm.SetSourceSamplesPerPixel(uint8_t(planes));
        if (kind == MergedKind::RGB) {
            cm.SetSourceColorScheme(alpha ? TColorScheme::csRGBA : TColorScheme::csRGB);
            cm.SetTargetColorScheme(alpha ? TColorScheme::csBGRA : TColorScheme::csBGR);
            cm.SetTargetSamplesPerPixel(uint8_t(planes));
        } else if (kind == MergedKind::CMYK) {
            cm.SetSourceColorScheme(TColorScheme::csCMYK);
            cm.SetTargetColorScheme(TColorScheme::csBGR);
            cm.SetTargetSamplesPerPixel(3);
        } else {
            cm.SetSourceOptions(cm.SourceOptions() | coLabByteRange | coLabChromaOffset);
            cm.SetSourceColorScheme(TColorScheme::csCIELab);
            cm.SetTargetColorScheme(TColorScheme::csBGR);
            cm.SetTargetSamplesPerPixel(3);
        }
        break;
    }
    // Replaces the first answer from ReadProperties, which knew nothing of the blocks after the
    // global mask.
    FImageProperties.HasAlpha = alpha;
    FBitmap.SetPalette(std::move(palette));
    FBitmap.SetAlphaFormat(alpha ? AlphaFormat::afDefined : AlphaFormat::afIgnored);
    FBitmap.SetSize(width, height, format);

    // The stored rows are taken in bands of rows of every used plane (read from the file
    // only then); one decoded row per used plane; raw rows are used in place.
    const int32_t bandRows = int32_t(std::clamp<uint64_t>(
        (uint64_t(1) << 20) / std::max<uint64_t>(rowBytes, 1), 1, uint64_t(height)));
    // One buffer for each plane, because the bands of all planes are in use at once and sharing
    // one would overwrite the earlier planes.
    std::vector<std::vector<uint8_t>> bandBuffers(planes);
    std::array<std::span<const uint8_t>, 5> bands{};
    std::array<uint64_t, 5> bandStarts{};
    TPackbitsRLEDecoder packbits;
    std::vector<std::vector<uint8_t>> rowBuffers(planes, std::vector<uint8_t>(size_t(rowBytes)));
    std::array<const uint8_t *, 5> rows{};
    std::array<std::span<const uint8_t>, 5> rowSpans{};
    const bool invert = kind == MergedKind::CMYK;
    for (int32_t y = 0; y < height; ++y) {
        // The band height comes from the unpacked row size: rows of 30000 bytes give 1048576 /
        // 30000 = 34 rows, so reads happen at y = 0, 34, 68 and so on. The last band may be
        // shorter.
        if (y % bandRows == 0) {
            const int32_t end = std::min(height, y + bandRows);
            for (unsigned plane = 0; plane < planes; ++plane) {
                const size_t first = size_t(plane) * size_t(height) + size_t(y);
                // For a plane's last band this is the first row of the next plane, or the extra
                // end entry for the last plane.
                const size_t last = size_t(plane) * size_t(height) + size_t(end);
                bandStarts[plane] = rowOffsets[first];
                bands[plane] =
                    source.Read(pixelStart + rowOffsets[first],
                                rowOffsets[last] - rowOffsets[first], bandBuffers[plane]);
            }
        }
        for (unsigned plane = 0; plane < planes; ++plane) {
            const size_t index = size_t(plane) * size_t(height) + size_t(y);
            // Offsets count from the start of the pixel data, but the span starts at the band's
            // first row.
            const uint64_t inBand = rowOffsets[index] - bandStarts[plane];
            std::vector<uint8_t> &buffer = rowBuffers[plane];
            if (compression == 0) {
                const auto raw = bands[plane].subspan(size_t(inBand), size_t(rowBytes));
                if (!invert) {
                    rows[plane] = raw.data();
                    continue;
                }
                // CMYK rows are copied before they are inverted, because the raw span may be the
                // caller's own memory.
                std::memcpy(buffer.data(), raw.data(), buffer.size());
            } else {
                const auto packed = bands[plane].subspan(size_t(inBand), packedLengths[index]);
                const DecodeResult result = packbits.Decode(packed, buffer);
                // A row that unpacks to too few bytes would leave values of the row before it in
                // the reused buffer, so it ends the load.
                if (result.produced != buffer.size())
                    RaiseTruncated();
            }
            // CMYK is stored with 0 meaning full ink.
            if (invert)
                for (uint8_t &b : buffer)
                    b = uint8_t(~b);
            rows[plane] = buffer.data();
        }
        for (unsigned plane = 0; plane < planes; ++plane)
            rowSpans[plane] = std::span<const uint8_t>(rows[plane], size_t(rowBytes));

        const std::span<uint8_t> targetRow = FBitmap.Row(y);
        uint8_t *target = targetRow.data();
        switch (kind) {
        case MergedKind::Bits:
            std::memcpy(target, rows[0], size_t(rowBytes));
            break;
        case MergedKind::Indexed:
            std::memcpy(target, rows[0], size_t(width));
            break;
        case MergedKind::Grey: {
            // The high byte of 16-bit samples comes first.
            const size_t step = depth / 8;
            if (alpha) {
                for (int32_t x = 0; x < width; ++x, target += 4) {
                    // With 16-bit samples `step` is 2, so pixel 3 is taken from byte 6 and the low
                    // byte in 7 is dropped.
                    const uint8_t grey = rows[0][size_t(x) * step];
                    target[0] = target[1] = target[2] = grey;
                    target[3] = rows[1][size_t(x) * step];
                }
            } else if (step == 1) {
                std::memcpy(target, rows[0], size_t(width));
            } else {
                for (int32_t x = 0; x < width; ++x)
                    target[x] = rows[0][size_t(x) * step];
            }
            break;
        }
        default:
            // The colour kinds leave it to the manager to merge the separate planes into one row
            // of pixels and convert them.
            cm.ConvertRow(SourcePlanes(rowSpans.data(), planes), targetRow, uint32_t(width));
            break;
        }
        if (alpha)
            UnblendFromWhite(targetRow.data(), uint32_t(width));
        StepProgress(100.0f / float(height), 0, 1, true);
    }
    EndProgressSection(false);
}

} // namespace vistarel::readers
