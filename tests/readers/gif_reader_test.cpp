// The GIF reader against ImageMagick: the corpus samples, a first image with a local colour
// table and a transparent index (whose colour comes from that table), interlaced files,
// comments, and damaged files failing with the readers' exception only.
#include "readers/gif/gif_graphic.h"
#include "readers/graphic_errors.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using Bytes = std::vector<uint8_t>;

// The pixels ImageMagick leaves transparent all have the reader's transparent colour, and
// their colours (alpha left aside) are the same.
void ExpectSamePicture(const TGIFGraphic &gif, const std::filesystem::path &file) {
    const test::Rgba ours = test::ToRgba(gif.Picture());
    const test::Rgba magick = test::MagickRgba(file);
    ASSERT_EQ(ours.size(), magick.size());
    EXPECT_EQ(test::MaxDifference(test::Opaque(ours), test::Opaque(magick)), 0);
    for (size_t i = 0; i < ours.size(); i += 4) {
        if (magick[i + 3] != 0)
            continue;
        ASSERT_TRUE(gif.Picture().TransparentColor().has_value()) << i / 4;
        const PaletteColor c = *gif.Picture().TransparentColor();
        ASSERT_EQ(RgbColor(ours[i], ours[i + 1], ours[i + 2]), c | 0xFF000000u) << i / 4;
    }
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
    ASSERT_TRUE(gif.Picture().TransparentColor().has_value());
    EXPECT_EQ(*gif.Picture().TransparentColor() & 0xFFFFFF,
              PaletteColor(local[15]) << 16 | PaletteColor(local[16]) << 8 | local[17]);
    ExpectSamePicture(gif, path);
    // Some pixel is transparent for ImageMagick too.
    const test::Rgba magick = test::MagickRgba(path);
    bool transparent = false;
    for (size_t i = 3; i < magick.size(); i += 4)
        transparent = transparent || magick[i] == 0;
    EXPECT_TRUE(transparent);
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
