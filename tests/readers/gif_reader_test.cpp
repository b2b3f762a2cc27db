// The GIF reader against ImageMagick: the corpus samples, a first image with a local colour
// table and a transparent index (whose colour comes from that table), interlaced files,
// comments, and damaged files failing with the readers' exception only.
#include "readers/gif/gif_graphic.h"
#include "readers/graphic_errors.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using Bytes = std::vector<uint8_t>;

// ImageMagick's pixels, transparency included: a pixel is transparent exactly where its
// palette index is the transparent one.
void ExpectSamePicture(const TGIFGraphic &gif, const std::filesystem::path &file) {
    const test::Rgba ours = test::ToRgba(gif.Picture());
    const test::Rgba magick = test::MagickRgba(file);
    ASSERT_EQ(ours.size(), magick.size());
    EXPECT_EQ(test::MaxDifference(ours, magick), 0);
}

TEST(GifReader, CorpusSamplesEqualImageMagick) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_TOOL("convert");
    int read = 0;
    for (const auto &file : vistarel::test::FilesWithExtensions(formats, {".gif"})) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        TGIFGraphic gif;
        // A size its data cannot give, and a width of 0 with data cut short.
        if (name == "decompression_bomb.gif" || name == "zero_width.gif") {
            EXPECT_THROW(gif.LoadFromFile(file.string()), EInvalidGraphic);
            continue;
        }
        ++read;
        gif.LoadFromFile(file.string());
        ExpectSamePicture(gif, file);
    }
    EXPECT_GE(read, 35);
}

// The blocks of a GIF file as ImageMagick writes it: header and screen, global table, then
// everything up to the image descriptor, the descriptor, and the rest.
struct GifParts {
    Bytes screen, table, extensions, descriptor, rest;
};

GifParts Split(const Bytes &gif) {
    GifParts p;
    p.screen.assign(gif.begin(), gif.begin() + 13);
    size_t at = 13;
    if (gif[10] & 0x80) {
        const size_t size = 3u << ((gif[10] & 7) + 1);
        p.table.assign(gif.begin() + 13, gif.begin() + ptrdiff_t(13 + size));
        at += size;
    }
    const size_t start = at;
    while (gif[at] == 0x21) {
        at += 2;
        while (gif[at] != 0)
            at += gif[at] + 1u;
        ++at;
    }
    p.extensions.assign(gif.begin() + ptrdiff_t(start), gif.begin() + ptrdiff_t(at));
    p.descriptor.assign(gif.begin() + ptrdiff_t(at), gif.begin() + ptrdiff_t(at + 10));
    p.rest.assign(gif.begin() + ptrdiff_t(at + 10), gif.end());
    return p;
}

Bytes Join(const std::vector<const Bytes *> &parts) {
    Bytes all;
    for (const Bytes *p : parts)
        all.insert(all.end(), p->begin(), p->end());
    return all;
}

TEST(GifReader, LocalTableAndTransparentIndexOfTheFirstImage) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto source = dir / "rose.gif";
    ASSERT_EQ(
        RunCommand({"convert", "rose:", "+dither", "-colors", "16", source.string()}).exitCode, 0);
    GifParts p = Split(vistarel::test::ReadFileBytes(source));
    ASSERT_EQ(p.table.size(), 48u);
    // The picture's colours move to a local table; the global table is their negative.
    const Bytes local = p.table;
    for (uint8_t &b : p.table)
        b = uint8_t(255 - b);
    p.descriptor[9] = uint8_t(p.descriptor[9] | 0x80 | (p.screen[10] & 7));
    const Bytes control = {0x21, 0xF9, 4, 1, 0, 0, 5, 0};
    const Bytes file = Join({&p.screen, &p.table, &control, &p.descriptor, &local, &p.rest});
    const auto path = dir / "local.gif";
    vistarel::test::WriteFileBytes(path, file);

    TGIFGraphic gif;
    gif.LoadFromFile(path.string());
    EXPECT_TRUE(gif.ImageProperties().LocalColorTable);
    EXPECT_EQ(gif.ImageProperties().BitsPerSample, 4);
    EXPECT_TRUE(gif.Transparent());
    EXPECT_EQ(gif.TransparentIndex(), 5);
    EXPECT_EQ(gif.Picture().TransparentIndex(), std::optional<uint8_t>(5));
    ASSERT_EQ(gif.Picture().Palette().size(), 16u);
    EXPECT_EQ(gif.Picture().Palette()[5] & 0xFFFFFF,
              PaletteColor(local[15]) << 16 | PaletteColor(local[16]) << 8 | local[17]);
    ExpectSamePicture(gif, path);
    // Some pixel is transparent for ImageMagick too.
    const test::Rgba magick = test::MagickRgba(path);
    bool transparent = false;
    for (size_t i = 3; i < magick.size(); i += 4)
        transparent = transparent || magick[i] == 0;
    EXPECT_TRUE(transparent);
}

// A GIF of 8-bit indices coded without compression: a clear code before every 200 codes
// keeps the codes 9 bits wide.
Bytes GifOfIndices(uint16_t width, uint16_t height, const Bytes &table, const Bytes &indices,
                   std::optional<uint8_t> transparent) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    gif.insert(gif.end(), {uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                           uint8_t(height >> 8), 0xF7, 0, 0});
    gif.insert(gif.end(), table.begin(), table.end());
    if (transparent)
        gif.insert(gif.end(), {0x21, 0xF9, 4, 1, 0, 0, *transparent, 0});
    gif.insert(gif.end(), {',', 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                           uint8_t(height >> 8), 0, 8});
    Bytes data;
    uint32_t bits = 0, count = 0;
    auto put = [&](uint32_t code) {
        bits |= code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            data.push_back(uint8_t(bits));
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 200 == 0)
            put(256);
        put(indices[i]);
    }
    put(257);
    if (count > 0)
        data.push_back(uint8_t(bits));
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        gif.push_back(uint8_t(n));
        gif.insert(gif.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + n));
    }
    gif.insert(gif.end(), {0, ';'});
    return gif;
}

// Transparency belongs to a palette index, not to its colour: with entries 254 and 255 both
// white and 255 transparent, the pixels of 254 stay opaque white.
TEST(GifReader, TransparencyBelongsToTheIndexNotToItsColour) {
    VISTAREL_REQUIRE_TOOL("convert");
    Bytes table(768);
    for (size_t i = 0; i < 254; ++i)
        table[3 * i] = table[3 * i + 1] = table[3 * i + 2] = uint8_t(i);
    std::fill(table.begin() + 3 * 254, table.end(), uint8_t(255));
    Bytes indices;
    for (size_t i = 0; i < 24 * 16; ++i)
        indices.push_back(i % 3 == 0 ? 255 : i % 3 == 1 ? 254 : uint8_t(i % 97));
    const Bytes file = GifOfIndices(24, 16, table, indices, 255);
    TempDir dir;
    const auto path = dir / "two_whites.gif";
    vistarel::test::WriteFileBytes(path, file);

    TGIFGraphic gif;
    gif.LoadFromFile(path.string());
    const test::Rgba ours = test::ToRgba(gif.Picture());
    ASSERT_EQ(ours.size(), indices.size() * 4);
    for (size_t i = 0; i < indices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours[4 * i + 3], indices[i] == 255 ? 0 : 255);
        if (indices[i] >= 254) {
            EXPECT_EQ(ours[4 * i], 255);
        }
    }
    ExpectSamePicture(gif, path);
}

TEST(GifReader, InterlacedFileGivesTheSamePicture) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto straight = dir / "straight.gif", interlaced = dir / "interlaced.gif";
    for (const auto &[file, mode] : {std::pair{straight, "None"}, std::pair{interlaced, "GIF"}})
        ASSERT_EQ(RunCommand({"convert", "rose:", "+dither", "-colors", "64", "-interlace", mode,
                              file.string()})
                      .exitCode,
                  0);
    TGIFGraphic a, b;
    a.LoadFromFile(straight.string());
    b.LoadFromFile(interlaced.string());
    EXPECT_FALSE(a.ImageProperties().Interlaced);
    EXPECT_TRUE(b.ImageProperties().Interlaced);
    EXPECT_EQ(test::ToRgba(b.Picture()), test::ToRgba(a.Picture()));
    ExpectSamePicture(b, interlaced);
}

TEST(GifReader, CommentsAreJoinedAndOtherExtensionsPassedOver) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto source = dir / "rose.gif";
    ASSERT_EQ(RunCommand({"convert", "rose:", "+dither", "-colors", "8", source.string()}).exitCode,
              0);
    const GifParts p = Split(vistarel::test::ReadFileBytes(source));
    // Two comments, an unknown extension whose data holds "," and ";", and plain text.
    const Bytes blocks = {0x21, 0xFE, 3,    'a',  'b', 'c', 2,   'd',  'e',  0, 0x21,
                          0x42, 4,    ',',  ';',  ',', ';', 0,   0x21, 0xFE, 2, 'f',
                          'g',  0,    0x21, 0x01, 3,   'x', ',', 'y',  0};
    const Bytes file = Join({&p.screen, &p.table, &blocks, &p.descriptor, &p.rest});
    TGIFGraphic gif;
    gif.LoadFromMemory(file, 0);
    EXPECT_EQ(gif.ImageProperties().Comment, "abcdefg");
    const auto path = dir / "comments.gif";
    vistarel::test::WriteFileBytes(path, file);
    ExpectSamePicture(gif, path);
}

TEST(GifReader, DamagedFilesFailWithTheReadersErrorOnly) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto source = dir / "rose.gif";
    ASSERT_EQ(
        RunCommand({"convert", "rose:", "+dither", "-colors", "32", source.string()}).exitCode, 0);
    const Bytes good = vistarel::test::ReadFileBytes(source);
    const GifParts p = Split(good);
    // The image data cut short, at a sub-block and inside one.
    const Bytes cut = Bytes(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
    Bytes lzwShort = Join({&p.screen, &p.table, &p.extensions, &p.descriptor});
    lzwShort.insert(lzwShort.end(), {p.rest[0], 2, p.rest[2], p.rest[3], 0, ';'});
    // A code size past the table, and a size its data cannot give.
    Bytes codeSize = Join({&p.screen, &p.table, &p.extensions, &p.descriptor, &p.rest});
    codeSize[p.screen.size() + p.table.size() + p.extensions.size() + 10] = 12;
    GifParts huge = p;
    huge.descriptor[5] = huge.descriptor[6] = huge.descriptor[7] = huge.descriptor[8] = 0xFF;
    const Bytes bomb =
        Join({&huge.screen, &huge.table, &huge.extensions, &huge.descriptor, &huge.rest});
    const Bytes notGif = {'G', 'I', 'F', 'x', 'y', 'a', 1, 0, 1, 0, 0, 0,
                          0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0};
    for (const Bytes *bytes :
         std::initializer_list<const Bytes *>{&cut, &lzwShort, &codeSize, &bomb, &notGif}) {
        TGIFGraphic gif;
        EXPECT_THROW(gif.LoadFromMemory(*bytes, 0), EInvalidGraphic);
    }
    // Without any image the picture stays empty.
    Bytes none = Join({&p.screen, &p.table, &p.extensions});
    none.push_back(';');
    TGIFGraphic gif;
    gif.LoadFromMemory(none, 0);
    EXPECT_TRUE(gif.Picture().Empty());
}

} // namespace
} // namespace vistarel::readers
