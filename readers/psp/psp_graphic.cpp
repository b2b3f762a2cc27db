/*
 * Recognises Paint Shop Pro files and decodes their first picture layer into a bitmap. The file is
 * a chain of nested blocks, which NextBlock hands out as bounded cursors, while ReadChunk hides
 * how records differ between format 3 and later ones. DoReadImageProperties fills FImageProperties
 * from the attributes block; DoLoadFromMemory needs that to set up the colour manager and size the
 * bitmap before it walks the palette and layer bank. ReadLayer unpacks each channel on its own,
 * lets the colour manager merge them row by row, and answers whether loading is finished.
 */
#include "readers/psp/psp_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/decoders/lz77_decoder.h"
#include "readers/decoders/run_length_decoders.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <array>
#include <optional>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "PSP";
constexpr std::string_view kSignature = "Paint Shop Pro Image File";
// The first block starts at this offset. The major version lies inside the header, in the two
// bytes at offset 32.
constexpr size_t kFileHeaderSize = 36;
constexpr uint16_t kAttributesBlock = 0, kPaletteBlock = 2, kLayerBankBlock = 3, kLayerBlock = 4;
constexpr size_t kLayerInfoSize = 115; // the layer information of format 3, after its name
constexpr uint16_t kCompositeChannel = 0;
constexpr uint16_t kImageBitmap = 0;

std::unique_ptr<TGraphic> CreatePSP() {
    return std::make_unique<TPSPGraphic>();
}

struct Block {
    uint16_t id = 0;
    ByteCursor data;
};

// The next block of `in`, or nothing when no block header starts there. A block longer than
// what holds it is damaged.
std::optional<Block> NextBlock(ByteCursor &in, uint32_t major) {
    // 4 signature bytes, a 2-byte id and a 4-byte length make 10; format 3 has one more 4-byte
    // length in front, which makes 14.
    const uint64_t headerSize = major == 3 ? 14 : 10;
    if (!in.CanRead(headerSize) || in.PeekU8() != '~')
        return std::nullopt;
    in.Skip(4);
    Block block;
    block.id = in.ReadU16LE();
    if (major == 3)
        in.Skip(4); // initial data length
    const uint32_t length = in.ReadU32LE();
    // Moves `in` past the whole block, so callers may leave a block partly read and still find the
    // next one.
    block.data = in.ReadSub(length);
    return block;
}

// Format 4 and later open most records with their own length: `read` reads the record's
// fields, and the cursor then moves to the record's stated end.
template <typename F> void ReadChunk(ByteCursor &in, uint32_t major, F &&read) {
    if (major == 3) {
        read(in);
        return;
    }
    // The stated size counts its own 4 bytes, so the end is measured from before the length. A
    // record at 100 with size 20 ends at 120 and has 16 bytes of fields.
    const uint64_t start = in.Position();
    const uint32_t size = in.ReadU32LE();
    // The sub-span starts at 0 rather than at the record, so positions mean the same in both
    // cursors and the Seek below can use the outer one directly.
    ByteCursor chunk = ByteCursor(
        in.Data().subspan(0, size_t(std::min<uint64_t>(in.Size(), CheckedAdd(start, size)))));
    chunk.Seek(in.Position());
    read(chunk);
    in.Seek(CheckedAdd(start, size));
}

struct Attributes {
    uint32_t width = 0, height = 0;
    double resolution = 0;
    uint8_t resolutionUnit = 0;
    uint16_t compression = 0, bitDepth = 0;
    bool grey = false;
};

// Reads the fields in file order; the callback fills `a` by reference because ReadChunk returns
// nothing.
Attributes ReadAttributes(ByteCursor &block, uint32_t major) {
    Attributes a;
    ReadChunk(block, major, [&](ByteCursor &in) {
        a.width = in.ReadU32LE();
        a.height = in.ReadU32LE();
        a.resolution = in.ReadDoubleLE();
        a.resolutionUnit = in.ReadU8();
        a.compression = in.ReadU16LE();
        a.bitDepth = in.ReadU16LE();
        in.Skip(2 + 4); // plane count, colour count
        a.grey = in.ReadU8() != 0;
    });
    return a;
}

// Bytes in one unpacked row of a single channel. Depths other than 1, 4 and 8 raise, which makes
// this the check for supported depths as well.
uint64_t RowSize(uint8_t bitsPerSample, uint64_t width) {
    switch (bitsPerSample) {
    case 1:
        return (width + 7) / 8;
    case 4:
        return width / 2 + 1;
    case 8:
        return width;
    default:
        RaiseGraphicErrorFmt(43, kFormatName);
    }
}

} // namespace

const GraphicClass TPSPGraphic::Class{"TPSPGraphic", &TImageReaderGraphic::Class, CreatePSP,
                                      &TPSPGraphic::CanLoad};

// The signature compare ignores case, and the size test comes first so that the version bytes can
// be read. Versions below 3 are refused.
bool TPSPGraphic::CanLoad(std::span<const uint8_t> data) {
    return data.size() >= 37 &&
           CompareSignatureIgnoreCase(data, kSignature, kSignature.size()) == 0 &&
           (data[32] | data[33] << 8) >= 3;
}

// Decodes no pixels. It answers false for anything that is not a usable file, including damage
// that raises EInvalidGraphic, and DoLoadFromMemory turns that into an error.
bool TPSPGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    if (data.size() < kFileHeaderSize ||
        CompareSignatureIgnoreCase(data, kSignature, kSignature.size()) != 0)
        return false;
    const uint32_t major = data[32] | data[33] << 8;
    if (major < 3)
        return false;
    TImageProperties &p = FImageProperties;
    p.Version = major;
    try {
        ByteCursor in(data);
        in.Seek(kFileHeaderSize);
        std::optional<Block> first = NextBlock(in, major);
        // The attributes have to come first, since everything later depends on their size, depth
        // and compression.
        if (!first || first->id != kAttributesBlock)
            return false;
        const Attributes a = ReadAttributes(first->data, major);
        // Width and height are stored as int32_t below, so larger values would turn negative.
        if (a.width > 0x7FFFFFFF || a.height > 0x7FFFFFFF)
            return false;
        // 24 bits means three separate 8-bit channels. Any other depth is taken as one sample per
        // pixel, grey or indexed by the flag in the file.
        if (a.bitDepth == 24) {
            p.BitsPerSample = 8;
            p.SamplesPerPixel = 3;
            p.ColorScheme = csRGB;
        } else {
            // Capped before narrowing, because a depth of 256 would otherwise become 0.
            p.BitsPerSample = uint8_t(std::min<uint16_t>(a.bitDepth, 255));
            p.SamplesPerPixel = 1;
            p.ColorScheme = a.grey ? csG : csIndexed;
        }
        p.BitsPerPixel = uint8_t(std::min(255u, unsigned(p.BitsPerSample) * p.SamplesPerPixel));
        p.Width = int32_t(a.width);
        p.Height = int32_t(a.height);
        switch (a.compression) {
        case 0:
            p.Compression = TCompressionType::ctNone;
            break;
        case 1:
            p.Compression = TCompressionType::ctRLE;
            break;
        case 2:
            p.Compression = TCompressionType::ctLZ77;
            break;
        case 3:
            p.Compression = TCompressionType::ctJPEG;
            break;
        default:
            p.Compression = TCompressionType::ctUnknown;
            break;
        }
        // Resolutions in pixels per centimetre are given per inch.
        const double resolution = a.resolutionUnit == 2 ? a.resolution * 2.54 : a.resolution;
        p.XResolution = p.YResolution = float(resolution);
    } catch (const EInvalidGraphic &) {
        return false;
    }
    return true;
}

// Sets up the bitmap from the properties, then walks the top-level blocks until ReadLayer reports
// that it is done. If no layer does, the bitmap stays as it was sized.
void TPSPGraphic::DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory(data, imageIndex);
    if (!DoReadImageProperties(data, imageIndex))
        RaiseGraphicErrorFmt(40, kFormatName);
    const TImageProperties &p = FImageProperties;
    StartRowProgress(p.Width, std::string(GraphicString(63)));
    const uint32_t major = p.Version;
    ByteCursor in(data);
    in.Seek(kFileHeaderSize);
    // Steps over the attributes block, which DoReadImageProperties has already read.
    NextBlock(in, major);

    // Called only for its exception: an unsupported depth stops here, before the colour manager is
    // set up and memory is taken.
    RowSize(p.BitsPerSample, uint64_t(p.Width));
    TColorManager &cm = ColorManager();
    cm.SetSourceOptions(0);
    cm.SetTargetOptions(0);
    cm.SetSourceBitsPerSample(p.BitsPerSample);
    cm.SetTargetBitsPerSample(p.BitsPerSample);
    cm.SetSourceSamplesPerPixel(p.SamplesPerPixel);
    cm.SetTargetSamplesPerPixel(p.SamplesPerPixel);
    cm.SetSourceColorScheme(p.ColorScheme);
    // RGB data is stored in the bitmap as BGR; grey and indexed data keep their scheme.
    cm.SetTargetColorScheme(p.ColorScheme == csRGB ? csBGR : p.ColorScheme);
    if (p.Compression == TCompressionType::ctJPEG || p.Compression == TCompressionType::ctUnknown)
        RaiseGraphicErrorFmt(46, GraphicString(54), kFormatName);
    // Nothing larger than the file's data could give once inflated.
    const uint64_t pictureBytes = CheckedMul(CheckedMul(uint64_t(p.Width), uint64_t(p.Height)),
                                             (uint64_t(p.BitsPerPixel) + 7) / 8);
    // Both checks must precede SetSize, which would otherwise allocate whatever size a small
    // damaged file claims.
    CheckPixelCount(p.Width, p.Height);
    CheckDecodedBytes(pictureBytes, data.size(), kExpansionDeflate);
    if (p.ColorScheme == csG)
        FBitmap.SetPalette(cm.CreateGrayscalePalette(false));
    FBitmap.SetSize(p.Width, p.Height, cm.TargetPixelFormat());
    EndRowProgress();
    if (FBitmap.Empty())
        return;

    while (std::optional<Block> block = NextBlock(in, major)) {
        if (block->id == kPaletteBlock) {
            ByteCursor &b = block->data;
            uint32_t count = 0;
            ReadChunk(b, major, [&](ByteCursor &c) { count = c.ReadU32LE(); });
            // Pixels of at most 8 bits can address 256 entries. The cap also bounds the read below
            // to 1024 bytes, at 4 bytes per entry.
            count = std::min<uint32_t>(count, 256);
            const std::array<std::span<const uint8_t>, 1> planes = {
                b.ReadBytes(uint64_t(count) * 4)};
            // The palette acts only on layers that come after it, as loading returns once a
            // picture layer is done.
            FBitmap.SetPalette(
                cm.CreateColorPalette(SourcePlanes(planes), pfInterlaced8Quad, count, true));
        } else if (block->id == kLayerBankBlock) {
            ByteCursor &bank = block->data;
            while (std::optional<Block> layer = NextBlock(bank, major)) {
                StartRowProgress(p.Width, std::string(GraphicString(64)));
                if (layer->id != kLayerBlock)
                    break;
                // False means the layer is not one to show, and the next in the bank is tried.
                // Later layers are not merged onto a finished one.
                if (ReadLayer(layer->data))
                    return;
            }
        }
    }
}

// Needs the colour manager and bitmap as DoLoadFromMemory prepared them. Returns false only for a
// skipped layer type; unreadable channel data raises.
bool TPSPGraphic::ReadLayer(ByteCursor &layer) {
    const TImageProperties &p = FImageProperties;
    const uint32_t major = p.Version;
    uint8_t type = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    auto readInfo = [&](ByteCursor &info) {
        type = info.ReadU8();
        left = info.ReadI32LE();
        top = info.ReadI32LE();
        right = info.ReadI32LE();
        bottom = info.ReadI32LE();
    };
    uint16_t channelCount = 0;
    if (major == 3) {
        layer.Skip(256); // name
        // Cut to its fixed size so that `layer` lands behind the information block although
        // readInfo takes just 17 bytes of it.
        ByteCursor info = layer.ReadSub(kLayerInfoSize);
        readInfo(info);
        layer.Skip(2); // bitmap count
        channelCount = layer.ReadU16LE();
    } else {
        ReadChunk(layer, major, [&](ByteCursor &c) {
            c.Skip(c.ReadU16LE()); // name
            readInfo(c);
        });
        // Later versions put extension blocks of the layer before its bitmap information.
        while (NextBlock(layer, major)) {
        }
        ReadChunk(layer, major, [&](ByteCursor &c) {
            c.Skip(2); // bitmap count
            channelCount = c.ReadU16LE();
        });
    }
    // Format 3 accepts type 0 only, later formats 0 and 1. The layer is refused before the bitmap
    // or the colour manager is changed.
    if (major == 3 ? type != 0 : type >= 2)
        return false;

    const bool rgb = p.ColorScheme == csRGB;
    const bool alpha = rgb && channelCount > 3;
    TColorManager &cm = ColorManager();
    // A fourth channel is taken as transparency. The bitmap was sized for three samples per pixel,
    // so both it and the colour manager must switch to four before any row is written.
    if (alpha) {
        cm.SetSourceColorScheme(csRGBA);
        cm.SetTargetColorScheme(csBGRA);
        cm.SetSourceSamplesPerPixel(4);
        cm.SetTargetSamplesPerPixel(4);
        FBitmap.SetAlphaFormat(AlphaFormat::afDefined);
        FBitmap.SetSize(p.Width, p.Height, PixelFormat::pf32bit);
    }
    EndRowProgress();

    // Colour layers fill their rectangle, clipped to the picture; the others the picture.
    const int64_t layerWidth = rgb ? int64_t(right) - left : p.Width;
    const int64_t layerHeight = rgb ? int64_t(bottom) - top : p.Height;
    // An empty or inverted rectangle has nothing to draw, yet it still ends the load and leaves
    // the bitmap without layer pixels.
    if (layerWidth <= 0 || layerHeight <= 0)
        return true;
    const uint64_t rowSize = RowSize(p.BitsPerSample, uint64_t(layerWidth));
    // The unpacked size of each channel, worked out from the layer and not from the length in the
    // file. Every compression below must deliver at least this much.
    const uint64_t needed = CheckedMul(rowSize, uint64_t(layerHeight));

    std::array<std::vector<uint8_t>, 4> channels; // composite, red, green, blue
    std::array<bool, 4> present{};
    // The channel count is only an upper limit: the loop ends early when no further block is
    // found, and the checks on `present` then decide whether enough was read.
    for (uint16_t i = 0; i < channelCount; ++i) {
        std::optional<Block> block = NextBlock(layer, major);
        if (!block)
            break;
        uint32_t compressedLength = 0;
        uint16_t bitmapType = 0, channelType = 0;
        ReadChunk(block->data, major, [&](ByteCursor &c) {
            compressedLength = c.ReadU32LE();
            c.Skip(4); // uncompressed length: the layer's size says what is needed
            bitmapType = c.ReadU16LE();
            channelType = c.ReadU16LE();
        });
        const auto packed = block->data.ReadBytes(compressedLength);
        // The block is already consumed, so skipping a channel type without a slot in the arrays
        // does not disturb the next one.
        if (channelType > 3)
            continue;
        // A colour-mapped or grey layer's picture is its image composite, never its masks.
        if (channelType == kCompositeChannel && !rgb &&
            (bitmapType != kImageBitmap || present[kCompositeChannel]))
            continue;
        std::vector<uint8_t> &buffer = channels[channelType];
        switch (p.Compression) {
        case TCompressionType::ctNone:
            if (packed.size() < needed)
                RaiseGraphicErrorFmt(44, kFormatName);
            buffer.assign(packed.begin(), packed.begin() + ptrdiff_t(needed));
            break;
        case TCompressionType::ctRLE: {
            // Compares the size to be allocated with what the packed bytes could expand to, before
            // the buffer is made.
            CheckDecodedBytes(needed, packed.size(), kExpansionRunLength64);
            buffer.assign(size_t(needed), 0);
            Decoder = std::make_unique<TPSPRLEDecoder>();
            const DecodeResult r = Decoder->Decode(packed, buffer);
            if (r.produced < needed)
                RaiseGraphicErrorFmt(44, kFormatName);
            break;
        }
        // Only LZ77 gets here, because DoLoadFromMemory has already refused JPEG and unknown
        // compression.
        default: {
            // Every channel is a zlib stream of its own.
            CheckDecodedBytes(needed, packed.size(), kExpansionDeflate);
            buffer.assign(size_t(needed), 0);
            auto zip = std::make_unique<TLZ77Decoder>(Z_FINISH, false);
            zip->DecodeInit();
            const DecodeResult r = zip->Decode(packed, buffer);
            // Asked before the move, after which `zip` is empty. The result is tested only after
            // DecodeEnd, so the stream is closed on failure too.
            const bool failed = zip->Failed();
            Decoder = std::move(zip);
            Decoder->DecodeEnd();
            if (failed || r.produced < needed)
                RaiseGraphicErrorFmt(44, kFormatName);
            break;
        }
        }
        present[channelType] = true;
    }
    Decoder.reset();

    StartRowProgress(p.Width, std::string(GraphicString(66)));
    // Grey and indexed layers use a single plane as large as the picture, so rows are copied
    // without clipping.
    if (!rgb) {
        if (!present[kCompositeChannel])
            RaiseGraphicErrorFmt(44, kFormatName);
        for (int32_t y = 0; y < p.Height; ++y) {
            cm.ConvertRow(
                std::span<const uint8_t>(channels[0]).subspan(size_t(y) * rowSize, size_t(rowSize)),
                FBitmap.Row(y), uint32_t(p.Width));
            RowProgress(y + 1, p.Height);
        }
    } else {
        // Transparency is required once `alpha` is set, since the bitmap already has room for it
        // and planes[3] would otherwise view an empty buffer.
        if (!present[1] || !present[2] || !present[3] || (alpha && !present[kCompositeChannel]))
            RaiseGraphicErrorFmt(44, kFormatName);
        const size_t pixelBytes = alpha ? 4 : 3;
        // The part of the rectangle inside the picture.
        const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(right, p.Width);
        const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(bottom, p.Height);
        // The test on x0 and x1 keeps a layer that lies wholly beside the picture from producing a
        // negative count.
        for (int64_t y = y0; y < y1 && x0 < x1; ++y) {
            // The offset is in the layer's own coordinates. Colour samples are 8 bits, so a pixel
            // is one byte in each plane and pixel distances serve as byte distances.
            const size_t offset = size_t(y - top) * rowSize + size_t(x0 - left);
            const size_t count = size_t(x1 - x0);
            std::array<std::span<const uint8_t>, 4> planes;
            for (size_t c = 0; c < 3; ++c)
                planes[c] = std::span<const uint8_t>(channels[c + 1]).subspan(offset, count);
            if (alpha)
                planes[3] = std::span<const uint8_t>(channels[0]).subspan(offset, count);
            cm.ConvertRow(SourcePlanes(planes.data(), alpha ? 4 : 3),
                          FBitmap.Row(int32_t(y)).subspan(size_t(x0) * pixelBytes),
                          uint32_t(count));
            RowProgress(y + 1, p.Height);
        }
    }
    EndRowProgress();
    return true;
}

} // namespace vistarel::readers
