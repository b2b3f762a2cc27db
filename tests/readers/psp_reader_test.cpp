// The Paint Shop Pro reader on files made by a small writer of the format's layout (file
// header, blocks, chunks of format 4 and later, layer bank, layers and channels): formats 3
// and 5, the three compressions, colour-mapped, grey and colour layers with or without
// transparency, layer rectangles inside and across the picture; the corpus sample against
// exiftool's size; and damaged files failing with the readers' exception only.
#include "readers/graphic_errors.h"
#include "readers/psp/psp_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using Bytes = std::vector<uint8_t>;

using test::Put16;
using test::Put32;
// `more` has to be another vector than `b`: inserting a vector's own range into itself is
// undefined.
void Append(Bytes &b, const Bytes &more) {
    b.insert(b.end(), more.begin(), more.end());
}

// The value goes into the picture attributes as it stands. The fixed underlying type makes a cast
// such as Compression(7) well defined, which the damaged-file test uses to announce a method
// outside the list.
enum Compression : uint16_t { kNone = 0, kRle = 1, kLz77 = 2, kJpeg = 3 };

// A picture plane has bitmapType 0, with channelType 0 for palette indices or grey levels and 1,
// 2, 3 for red, green and blue. A transparency mask has bitmapType 1 and channelType 0.
struct Channel {
    uint16_t bitmapType = 0, channelType = 0;
    Bytes data; // uncompressed, rows of the layer's row size
};

// Right and bottom are exclusive, so the width is right - left. The meaning of `type` depends on
// the format: the picture's own layer is 0 in format 3 and 1 in format 5, a floating selection 1
// and 2.
struct Layer {
    uint8_t type = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<Channel> channels;
};

// Nothing here is checked for consistency, neither channel sizes against rectangles nor depth
// against data. The damaged-file test relies on that to describe contradictory files.
struct Document {
    uint16_t major = 5;
    uint32_t width = 0, height = 0;
    uint16_t bitDepth = 24;
    bool grey = false;
    Compression compression = kNone;
    double resolution = 72;
    uint8_t resolutionUnit = 1;
    // When empty, no palette block is written at all.
    std::vector<PaletteColor> palette;
    std::vector<Layer> layers;
};

class PspWriter {
public:
    explicit PspWriter(const Document &d) : d_(d) {}

    // The signature text takes 27 bytes and is padded with zeros to 32. The major version follows
    // at offset 32 and the first block, the attributes, at offset 36; the damaged-file test
    // patches bytes at these offsets, so a change of this layout must be carried over there.
    Bytes File() const {
        Bytes f;
        const std::string text = "Paint Shop Pro Image File\n\x1a";
        f.assign(text.begin(), text.end());
        f.resize(32, 0);
        Put16(f, d_.major);
        Put16(f, 0);
        Append(f, Block(0, Chunk(Attributes())));
        if (!d_.palette.empty()) {
            Bytes count;
            Put32(count, uint32_t(d_.palette.size()));
            // The chunk holds just the count, so its length is 8 in format 5 whatever the number
            // of colours; the entries follow it inside the block.
            Bytes palette = Chunk(count);
            for (const PaletteColor c : d_.palette)
                Put32(palette, c & 0xFFFFFF); // blue, green, red, reserved
            Append(f, Block(2, palette));
        }
        // Layer blocks are nested: the bank is built first because its block header needs the
        // total length of the layers in it.
        Bytes bank;
        for (const Layer &layer : d_.layers)
            Append(bank, Block(4, LayerData(layer)));
        Append(f, Block(3, bank));
        return f;
    }

    // The header is the four-byte mark, the id and the data length, which excludes the header
    // itself. Format 3 has two length fields, both given the same value here, so its header is 14
    // bytes against 10 later.
    Bytes Block(uint16_t id, const Bytes &data) const {
        Bytes b = {'~', 'B', 'K', 0};
        Put16(b, id);
        if (d_.major == 3)
            Put32(b, uint32_t(data.size()));
        Put32(b, uint32_t(data.size()));
        Append(b, data);
        return b;
    }
    // Format 4 and later lead their records with the record's length.
    Bytes Chunk(const Bytes &fields) const {
        // Format 3 has bare fields, so callers can wrap their records without asking for the
        // version.
        if (d_.major == 3)
            return fields;
        Bytes c;
        // The length counts its own four bytes: the 42 bytes of attributes give 46.
        Put32(c, uint32_t(fields.size() + 4));
        Append(c, fields);
        return c;
    }

private:
    Bytes Attributes() const {
        Bytes a;
        Put32(a, d_.width);
        Put32(a, d_.height);
        uint64_t resolution;
        // The double is stored by its bit pattern, not converted to an integer; its low half goes
        // first, in keeping with the little-endian fields around it.
        std::memcpy(&resolution, &d_.resolution, 8);
        Put32(a, uint32_t(resolution));
        Put32(a, uint32_t(resolution >> 32));
        a.push_back(d_.resolutionUnit);
        Put16(a, d_.compression);
        Put16(a, d_.bitDepth);
        Put16(a, 1);
        Put32(a, 0);
        a.push_back(d_.grey ? 1 : 0);
        Put32(a, 0);
        Put32(a, 0);
        Put16(a, uint16_t(d_.layers.size()));
        Put32(a, 0);
        return a;
    }

    // The two layouts differ in more than the chunk lengths: format 3 has a name field of fixed
    // size in front of the layer information, format 5 a name led by its 16-bit length inside the
    // same chunk.
    Bytes LayerData(const Layer &layer) const {
        Bytes info;
        info.push_back(layer.type);
        for (int32_t v : {layer.left, layer.top, layer.right, layer.bottom})
            Put32(info, uint32_t(v));
        // Type and rectangle fill the first 17 bytes. In format 5 the whole chunk is then 4 + 2 +
        // 4 + 115 = 125 bytes long.
        info.resize(115, 0); // the rest of the layer information
        Bytes data;
        if (d_.major == 3) {
            data.resize(256, 0); // name
            Append(data, info);
            Put16(data, 1);
            Put16(data, uint16_t(layer.channels.size()));
        } else {
            Bytes named;
            Put16(named, 4);
            Append(named, Bytes{'L', 'a', 'y', 'r'});
            Append(named, info);
            Append(data, Chunk(named));
            Bytes bitmaps;
            Put16(bitmaps, 1);
            Put16(bitmaps, uint16_t(layer.channels.size()));
            Append(data, Chunk(bitmaps));
        }
        for (const Channel &c : layer.channels) {
            const Bytes packed = Compress(c.data);
            Bytes fields;
            // Packed size first, then unpacked size. Both are taken from the channel's data and
            // not from the layer rectangle, so a channel that is too short is described by a
            // header that agrees with its data but not with the layer.
            Put32(fields, uint32_t(packed.size()));
            Put32(fields, uint32_t(c.data.size()));
            Put16(fields, c.bitmapType);
            Put16(fields, c.channelType);
            Bytes channel = Chunk(fields);
            // The packed bytes lie in the channel block but outside the chunk, whose length stays
            // 16 for the 12 bytes of fields.
            Append(channel, packed);
            Append(data, Block(5, channel));
        }
        return data;
    }

    // The whole channel is packed in one go, so a run may continue from one row into the next.
    Bytes Compress(const Bytes &data) const {
        Bytes out;
        switch (d_.compression) {
        case kRle:
            // Runs of equal bytes as 128 + count, the others copied in groups.
            for (size_t i = 0; i < data.size();) {
                size_t run = 1;
                // The cap of 127 keeps 128 + run within a byte, at most 255. A longer stretch is
                // split into several runs.
                while (i + run < data.size() && run < 127 && data[i + run] == data[i])
                    ++run;
                // Shorter stretches are copied, so a group here has one or two bytes. The bytes 7
                // 7 7 7 5 become 132 7 1 5.
                if (run >= 3) {
                    out.push_back(uint8_t(128 + run));
                    out.push_back(data[i]);
                    i += run;
                } else {
                    const size_t n = std::min<size_t>(run, data.size() - i);
                    out.push_back(uint8_t(n));
                    out.insert(out.end(), data.begin() + ptrdiff_t(i),
                               data.begin() + ptrdiff_t(i + n));
                    i += n;
                }
            }
            return out;
        case kLz77: {
            // compressBound gives room for the worst case; compress2 replaces `size` by the length
            // really used, and the second resize cuts the buffer to it.
            uLongf size = compressBound(uLong(data.size()));
            out.resize(size);
            compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
            out.resize(size);
            return out;
        }
        // Besides kNone this takes kJpeg and unknown values: their channels hold plain bytes and
        // just the attributes announce the compression.
        default:
            return data;
        }
    }

    // A reference, not a copy: the document must outlive the writer, and File() sees its state at
    // the time of the call.
    const Document &d_;
};

// A colour picture of `width` x `height` as its red, green and blue planes.
std::array<Bytes, 3> Planes(uint32_t width, uint32_t height) {
    // Rows run from top to bottom without padding. The planes suit both kinds of RLE packet: red
    // changes from pixel to pixel, green is constant along a row and blue is flat in the left
    // half. Values wrap at 256: in a layer 18 wide, x = 17 in row 0 gives red 340 - 256 = 84.
    std::array<Bytes, 3> planes;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            planes[0].push_back(uint8_t(x * 20 + y));
            planes[1].push_back(uint8_t(y * 30));
            planes[2].push_back(uint8_t(x < width / 2 ? 200 : x * y));
        }
    return planes;
}

// The rectangle starts at the picture's corner and the type is that of format 5; tests of format 3
// or of other positions overwrite these fields.
Layer ColourLayer(uint32_t width, uint32_t height, bool alpha = false) {
    Layer layer;
    layer.type = 1;
    layer.right = int32_t(width);
    layer.bottom = int32_t(height);
    const auto planes = Planes(width, height);
    for (uint16_t c = 0; c < 3; ++c)
        layer.channels.push_back({0, uint16_t(c + 1), planes[c]});
    if (alpha) {
        Bytes mask;
        // Must stay the same formula as in Expected(). It wraps too: pixel 37 gets 259 - 256 = 3.
        for (uint32_t i = 0; i < width * height; ++i)
            mask.push_back(uint8_t(i * 7));
        layer.channels.push_back({1, 0, mask});
    }
    return layer;
}

// The answer for a ColourLayer of the same size, interleaved as red, green, blue, alpha; without a
// mask the alpha is 255.
test::Rgba Expected(uint32_t width, uint32_t height, bool alpha) {
    const auto planes = Planes(width, height);
    test::Rgba rgba;
    for (uint32_t i = 0; i < width * height; ++i) {
        rgba.insert(rgba.end(), {planes[0][i], planes[1][i], planes[2][i]});
        rgba.push_back(alpha ? uint8_t(i * 7) : 255);
    }
    return rgba;
}

// Exceptions of the reader pass through, so a file that does not load fails the calling test.
Bitmap Load(const Bytes &file) {
    TPSPGraphic psp;
    psp.LoadFromMemory(file, 0);
    return psp.TakePicture();
}

// The odd width of 13 shows up confusion between the unpadded rows of the file and rows of another
// length.
TEST(PspReader, ColourLayersOfFormatsThreeAndFiveInEveryCompression) {
    for (const uint16_t major : {3, 5}) {
        for (const Compression compression : {kNone, kRle, kLz77}) {
            for (const bool alpha : {false, true}) {
                SCOPED_TRACE(std::to_string(major) + " " + std::to_string(compression) +
                             (alpha ? " alpha" : ""));
                Document d;
                d.major = major;
                d.width = 13;
                d.height = 7;
                d.compression = compression;
                // A floating selection first: not the picture.
                Layer floating = ColourLayer(13, 7);
                floating.type = major == 3 ? 1 : 2;
                // A red plane of nothing but 9 makes the floating selection differ from the
                // expected picture, so taking the wrong layer fails the pixel comparison.
                floating.channels[0].data.assign(13 * 7, 9);
                Layer raster = ColourLayer(13, 7, alpha);
                raster.type = major == 3 ? 0 : 1;
                d.layers = {floating, raster};
                const Bitmap picture = Load(PspWriter(d).File());
                EXPECT_EQ(picture.Format(), alpha ? PixelFormat::pf32bit : PixelFormat::pf24bit);
                EXPECT_EQ(picture.Alpha(), alpha ? AlphaFormat::afDefined : AlphaFormat::afIgnored);
                EXPECT_EQ(test::ToRgba(picture), Expected(13, 7, alpha));
            }
        }
    }
}

TEST(PspReader, ColourMappedAndGreyLayersUseTheirPalette) {
    Document d;
    d.width = 10;
    d.height = 3;
    d.bitDepth = 8;
    d.compression = kLz77;
    // Red equals the index and green runs against it, so each entry is distinct and swapped colour
    // components are noticed.
    for (unsigned i = 0; i < 256; ++i)
        d.palette.push_back(RgbColor(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
    Layer layer;
    layer.type = 1;
    layer.right = 10;
    layer.bottom = 3;
    Bytes indices;
    for (unsigned i = 0; i < 30; ++i)
        indices.push_back(uint8_t(i * 8));
    layer.channels.push_back({0, 0, indices});
    // The transparency mask after the picture is no picture.
    layer.channels.push_back({1, 0, Bytes(30, 0)});
    d.layers = {layer};
    Bitmap picture = Load(PspWriter(d).File());
    ASSERT_EQ(picture.Format(), PixelFormat::pf8bit);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const uint8_t index = picture.ScanLine(y)[x];
            EXPECT_EQ(index, indices[size_t(y * 10 + x)]);
            EXPECT_EQ(picture.Palette()[index], RgbColor(index, uint8_t(255 - index), index / 2));
        }

    // One bit a pixel, rows of whole bytes.
    d.bitDepth = 1;
    d.palette = {RgbColor(10, 20, 30), RgbColor(200, 100, 50)};
    // Ten pixels need two bytes a row, of which the second uses just its top two bits: 0xA5 0x80
    // is row 0 and 0xFF 0xC0 row 2. The check below masks with 0xC0 to leave the six spare bits
    // out.
    d.layers[0].channels = {{0, 0, {0xA5, 0x80, 0x0F, 0x40, 0xFF, 0xC0}}};
    picture = Load(PspWriter(d).File());
    ASSERT_EQ(picture.Format(), PixelFormat::pf1bit);
    EXPECT_EQ(picture.ScanLine(0)[0], 0xA5);
    EXPECT_EQ(picture.ScanLine(2)[1] & 0xC0, 0xC0);
    EXPECT_EQ(picture.Palette()[1], RgbColor(200, 100, 50));

    // Grey without a palette block: grey levels.
    d.bitDepth = 8;
    d.grey = true;
    d.palette.clear();
    d.layers[0].channels = {{0, 0, indices}};
    picture = Load(PspWriter(d).File());
    ASSERT_EQ(picture.Format(), PixelFormat::pf8bit);
    EXPECT_EQ(picture.Palette()[200], RgbColor(200, 200, 200));
    // Row 1, column 4 is sample 1 * 10 + 4 = 14, with the value 14 * 8 = 112.
    EXPECT_EQ(picture.ScanLine(1)[4], indices[14]);
}

TEST(PspReader, LayerRectanglesArePlacedAndClippedToThePicture) {
    // A layer larger than the picture on every side, and one inside it away from its corner.
    struct Case {
        // The third case lies wholly outside the picture, which must then load without error and
        // be black throughout.
        int32_t left, top, right, bottom;
    } cases[] = {{-3, -2, 15, 9}, {4, 2, 9, 5}, {-20, -20, -10, -10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        Document d;
        d.width = 10;
        d.height = 5;
        d.compression = kRle;
        // The size of the layer's own planes, not of the visible part: the first case has 18 x 11
        // samples for a picture of 10 x 5.
        const uint32_t w = uint32_t(c.right - c.left), h = uint32_t(c.bottom - c.top);
        Layer layer = ColourLayer(w, h);
        layer.left = c.left;
        layer.top = c.top;
        layer.right = c.right;
        layer.bottom = c.bottom;
        d.layers = {layer};
        const test::Rgba ours = test::ToRgba(Load(PspWriter(d).File()));
        const test::Rgba source = Expected(w, h, false);
        ASSERT_EQ(ours.size(), 10u * 5 * 4);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const size_t at = size_t(y * 10 + x) * 4;
                for (size_t k = 0; k < 3; ++k) {
                    // Outside the layer the picture is black. Inside, the source pixel is counted
                    // from the layer's corner: in the first case picture pixel (0, 0) is layer
                    // pixel (3, 2), at index 2 * 18 + 3 = 39. Alpha is not compared.
                    const uint8_t expected =
                        inside ? source[(size_t(y - c.top) * w + size_t(x - c.left)) * 4 + k] : 0;
                    ASSERT_EQ(ours[at + k], expected) << x << "," << y;
                }
            }
    }
}

TEST(PspReader, ResolutionInCentimetresIsGivenInInches) {
    Document d;
    d.width = 2;
    d.height = 2;
    d.resolution = 100;
    d.resolutionUnit = 2;
    d.layers = {ColourLayer(2, 2)};
    TPSPGraphic psp;
    ASSERT_TRUE(psp.ReadImageProperties(PspWriter(d).File(), 0));
    // 100 dots per centimetre times 2.54 are 254 per inch. The properties are read here without
    // loading the picture.
    EXPECT_FLOAT_EQ(psp.ImageProperties().XResolution, 254.0f);
    EXPECT_EQ(psp.ImageProperties().Version, 5u);
    EXPECT_EQ(psp.ImageProperties().ColorScheme, csRGB);
    EXPECT_EQ(psp.ImageProperties().Compression, TCompressionType::ctNone);
}

TEST(PspReader, CorpusSampleHasExiftoolsSize) {
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    VISTAREL_REQUIRE_TOOL("exiftool");
    const auto file = metadata / "PSP.psp";
    // Three -s options make exiftool print bare values, one to a line, so the output can be
    // compared as a whole with width and height.
    const auto size =
        RunCommand({"exiftool", "-s", "-s", "-s", "-ImageWidth", "-ImageHeight", file.string()});
    ASSERT_EQ(size.exitCode, 0);
    TPSPGraphic psp;
    psp.LoadFromFile(file.string());
    EXPECT_EQ(std::to_string(psp.Picture().Width()) + "\n" +
                  std::to_string(psp.Picture().Height()) + "\n",
              size.out);
}

// EXPECT_THROW asks for EInvalidGraphic, so a load that succeeds or an exception of an unrelated
// type fails the test as well.
TEST(PspReader, DamagedFilesFailWithTheReadersErrorOnly) {
    Document d;
    d.width = 6;
    d.height = 4;
    d.layers = {ColourLayer(6, 4)};
    std::vector<Bytes> files;
    // JPEG channels are not decoded, and other compressions are unknown.
    d.compression = kJpeg;
    files.push_back(PspWriter(d).File());
    d.compression = Compression(7);
    files.push_back(PspWriter(d).File());
    // Channels shorter than the layer, in every compression.
    for (const Compression c : {kNone, kRle, kLz77}) {
        d.compression = c;
        Document shorter = d;
        // Green keeps 10 of its 24 bytes. The channel header says 10 too, so the mismatch shows
        // only against the 6 x 4 rectangle.
        shorter.layers[0].channels[1].data.resize(10);
        files.push_back(PspWriter(shorter).File());
    }
    // A file cut inside its layer; a block longer than the file; a missing green channel.
    d.compression = kLz77;
    Bytes cut = PspWriter(d).File();
    // The block lengths were written before the cut and still promise the missing 20 bytes.
    cut.resize(cut.size() - 20);
    files.push_back(cut);
    Bytes longBlock = PspWriter(d).File();
    // In format 5 the length of the first block lies 6 bytes after its start at 36. Changing its
    // lowest and highest bytes turns 46 into 0x7F0000FF, large but still positive as a signed
    // number.
    longBlock[36 + 6] = 0xFF;
    longBlock[36 + 9] = 0x7F;
    files.push_back(longBlock);
    Document twoChannels = d;
    twoChannels.layers[0].channels.erase(twoChannels.layers[0].channels.begin() + 1);
    files.push_back(PspWriter(twoChannels).File());
    // A picture far larger than its data, and an unknown depth.
    Document huge = d;
    // Just the attributes grow; the layer stays 6 x 4. At 24 bits the announced picture would take
    // 10.8 billion bytes.
    huge.width = huge.height = 60000;
    files.push_back(PspWriter(huge).File());
    Document depth = d;
    depth.bitDepth = 16;
    files.push_back(PspWriter(depth).File());
    // Not Paint Shop Pro, or of too early a format.
    Bytes old = PspWriter(d).File();
    // The low byte of the major version; the rest of the file keeps the layout of format 5.
    old[32] = 2;
    files.push_back(old);
    for (const Bytes &file : files) {
        // A new reader for each file, so that no state of one failed load reaches the next.
        TPSPGraphic psp;
        EXPECT_THROW(psp.LoadFromMemory(file, 0), EInvalidGraphic);
    }
}

} // namespace
} // namespace vistarel::readers
