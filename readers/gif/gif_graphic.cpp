#include "readers/gif/gif_graphic.h"

#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/decoders/lzw_decoders.h"
#include "readers/graphic_errors.h"
#include "readers/pixel_budget.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vistarel::readers {

namespace {

constexpr const char *kFormatName = "GIF";
constexpr uint8_t kExtension = 33, kImage = ',', kTrailer = ';';
constexpr uint8_t kGraphicControl = 249, kComment = 254;

std::unique_ptr<TGraphic> CreateGIF() {
    return std::make_unique<TGIFGraphic>();
}

// Skips sub-blocks up to and with the empty one that ends them.
void SkipSubBlocks(ByteSource &in) {
    while (const uint8_t length = in.ReadU8())
        in.Skip(length);
}

struct ImageDescriptor {
    uint16_t width, height;
    uint8_t packed;
    bool LocalTable() const { return packed & 0x80; }
    bool Interlaced() const { return packed & 0x40; }
    unsigned TableBits() const { return (packed & 7u) + 1; }
};

// The descriptor after its ",".
ImageDescriptor ReadDescriptor(ByteSource &source) {
    ByteCursor in(source.ReadBytes(9));
    in.Skip(4); // left and top are not used
    ImageDescriptor d;
    d.width = in.ReadU16LE();
    d.height = in.ReadU16LE();
    d.packed = in.ReadU8();
    return d;
}

// The image data's sub-blocks as one stream of codes, decoded part after part.
class GifImageData {
public:
    GifImageData(ByteSource &source, uint8_t codeSize) : source_(source), lzw_(codeSize) {}

    // Fills `dest`; false when the data ends first.
    bool Next(std::span<uint8_t> dest) {
        size_t done = 0;
        for (;;) {
            done += lzw_.Decode(block_, dest.subspan(done));
            if (done == dest.size())
                return true;
            if (!block_.empty() || ended_)
                return false; // codes of the block are left, yet none fits: cannot happen
            // The next sub-block, whole: its length byte, then at most 255 bytes.
            source_.Skip(taken_);
            const uint8_t length = source_.ReadU8();
            if (length == 0) {
                ended_ = true;
                return false;
            }
            if (source_.Remaining() < length)
                RaiseTruncated();
            block_ = source_.Window(length).first(length);
            taken_ = length;
        }
    }

    // Passes over the rest of the sub-blocks, which must be whole up to the empty one.
    void Finish() {
        if (ended_)
            return;
        source_.Skip(taken_);
        taken_ = 0;
        block_ = {};
        SkipSubBlocks(source_);
        ended_ = true;
    }

private:
    ByteSource &source_;
    GifLzwStream lzw_;
    std::span<const uint8_t> block_; // what is left of the current sub-block
    size_t taken_ = 0;               // its length, skipped when the next one is read
    bool ended_ = false;
};

} // namespace

const GraphicClass TGIFGraphic::Class{"TGIFGraphic", &TImageReaderGraphic::Class, CreateGIF,
                                      &TGIFGraphic::CanLoad};

bool TGIFGraphic::CanLoad(std::span<const uint8_t> data) {
    return data.size() >= 23 && CompareSignatureIgnoreCase(data, "GIF", 3) == 0;
}

bool TGIFGraphic::WalkExtensions(ByteSource &in) {
    FImageProperties.Comment.clear();
    for (;;) {
        const uint8_t b = in.ReadU8();
        if (b == kImage)
            return true;
        if (b == kTrailer)
            return false;
        if (b != kExtension)
            continue;
        const uint8_t label = in.ReadU8();
        if (label == kGraphicControl) {
            const uint8_t length = in.ReadU8();
            if (length != 0) {
                const auto block = in.ReadBytes(length);
                if (block[0] & 1) {
                    FTransparent = true;
                    FTransparentIndex = length >= 4 ? block[3] : 0;
                }
                SkipSubBlocks(in);
            }
        } else if (label == kComment) {
            while (const uint8_t length = in.ReadU8()) {
                const auto text = in.ReadBytes(length);
                FImageProperties.Comment.append(text.begin(), text.end());
            }
        } else {
            // Plain text, application and unknown extensions alike: their sub-blocks are
            // data, not blocks.
            SkipSubBlocks(in);
        }
    }
}

bool TGIFGraphic::DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    TImageReaderGraphic::DoReadImageProperties(data, imageIndex);
    ByteSource source(data);
    return ReadProperties(source);
}

bool TGIFGraphic::ReadProperties(ByteSource &in) {
    const auto data = in.Window(13);
    if (data.size() < 13 || CompareSignatureIgnoreCase(data, "GIF", 3) != 0)
        return false;
    const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    if (!digit(data[3]) || !digit(data[4]))
        return false;
    TImageProperties &p = FImageProperties;
    p.Version = uint32_t((data[3] - '0') * 10 + (data[4] - '0'));
    p.ColorScheme = csIndexed;
    p.SamplesPerPixel = 1;
    p.BitsPerSample = 8;
    p.Compression = TCompressionType::ctLZW;
    ByteCursor screen(data.first(13));
    screen.Seek(6);
    const uint16_t screenWidth = screen.ReadU16LE(), screenHeight = screen.ReadU16LE();
    const uint8_t packed = screen.ReadU8();
    in.Seek(13);
    p.Width = screenWidth;
    p.Height = screenHeight;
    try {
        if (packed & 0x80) {
            p.BitsPerSample = uint8_t((packed & 7) + 1);
            in.Skip(3u << p.BitsPerSample);
        }
        FTransparent = false;
        if (WalkExtensions(in)) {
            const ImageDescriptor d = ReadDescriptor(in);
            if (d.width != 0)
                p.Width = d.width;
            if (d.height != 0)
                p.Height = d.height;
            p.LocalColorTable = d.LocalTable();
            if (d.LocalTable())
                p.BitsPerSample = uint8_t(d.TableBits());
            p.Interlaced = d.Interlaced();
        }
    } catch (const EInvalidGraphic &) {
        // A file cut short keeps the facts read so far; loading reports it.
    }
    p.BitsPerPixel = uint8_t(p.SamplesPerPixel * p.BitsPerSample);
    return true;
}

void TGIFGraphic::DoLoadFromSource(ByteSource &in, uint32_t imageIndex) {
    TImageReaderGraphic::DoLoadFromMemory({}, imageIndex);
    TImageReaderGraphic::DoReadImageProperties({}, imageIndex);
    if (!ReadProperties(in))
        RaiseGraphicErrorFmt(40, kFormatName);
    FTransparent = false;
    const TImageProperties &p = FImageProperties;
    StartRowProgress(p.Width, std::string(GraphicString(63)));

    TColorManager &cm = ColorManager();
    cm.SetSourceOptions(0);
    cm.SetTargetOptions(0);
    cm.SetSourceBitsPerSample(8);
    cm.SetTargetBitsPerSample(8);
    auto readTable = [&](ByteSource &in, unsigned bits) {
        const uint32_t count = 1u << bits;
        const std::array<std::span<const uint8_t>, 1> planes = {in.ReadBytes(3 * count)};
        return cm.CreateColorPalette(SourcePlanes(planes), pfInterlaced8Triple, count, false);
    };

    in.Seek(10);
    const uint8_t packed = in.ReadU8();
    in.Skip(2);
    std::vector<PaletteColor> palette;
    if (packed & 0x80)
        palette = readTable(in, (packed & 7u) + 1);
    const bool image = WalkExtensions(in);
    EndRowProgress();
    if (!image)
        return; // no image: the picture stays empty

    StartRowProgress(p.Width, std::string(GraphicString(64)));
    const ImageDescriptor d = ReadDescriptor(in);
    if (d.LocalTable())
        palette = readTable(in, d.TableBits());
    // The transparent index names one entry of the table in force for this image: another
    // entry of the same colour stays opaque.
    if (FTransparent && FTransparentIndex < palette.size())
        FBitmap.SetTransparentIndex(FTransparentIndex);
    const uint8_t codeSize = in.ReadU8();

    const uint64_t width = uint64_t(p.Width), height = uint64_t(p.Height);
    CheckPixelCount(p.Width, p.Height);
    const uint64_t pixels = width * height;
    // The image data lies within the rest of the file.
    CheckDecodedBytes(pixels, in.Remaining(), kExpansionLzw);
    FBitmap.SetPalette(std::move(palette));
    if (pixels == 0) {
        // The data must still be whole.
        SkipSubBlocks(in);
        EndRowProgress();
        return;
    }
    GifImageData data(in, codeSize);
    EndRowProgress();

    StartRowProgress(p.Width, std::string(GraphicString(66)));
    // Every byte of every row is written below; a load that fails leaves no picture.
    FBitmap.SetSizeForOverwrite(p.Width, p.Height, PixelFormat::pf8bit);
    struct Pass {
        uint64_t start, step;
    };
    static constexpr Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    static constexpr Pass kStraight[] = {{0, 1}};
    const std::span<const Pass> passes =
        d.Interlaced() ? std::span<const Pass>(kInterlaced) : std::span<const Pass>(kStraight);
    try {
        for (const Pass &pass : passes) {
            for (uint64_t y = pass.start; y < height; y += pass.step) {
                if (!data.Next({FBitmap.ScanLine(int32_t(y)), size_t(width)}))
                    RaiseGraphicErrorFmt(44, kFormatName);
                if (pass.step <= 2)
                    RowProgress(int64_t(y) + 1, int64_t(height));
            }
        }
        data.Finish();
    } catch (...) {
        FBitmap.Clear();
        throw;
    }
    EndRowProgress();
}

} // namespace vistarel::readers
