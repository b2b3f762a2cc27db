// The Targa reader against netpbm's tgatoppm and ImageMagick (upright: ImageMagick keeps the
// stored row order of a bottom-up file and only notes it), the Pillow samples of the corpus,
// the writer's files read back by ImageMagick, and damaged files failing with the readers'
// exception only.
#include "readers/graphic_errors.h"
#include "readers/targa/targa_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using Bytes = std::vector<uint8_t>;

// A fresh reader serves each call, so no state carries from one file to the next. An exception
// from LoadFromFile is not caught here and fails the calling test. Pictures of different pixel
// formats become comparable because ToRgba brings them to one layout.
test::Rgba Load(const std::filesystem::path &file) {
    TTargaGraphic tga;
    tga.LoadFromFile(file.string());
    return test::ToRgba(tga.Picture());
}

// tgatoppm's reading, with the file's alpha when it has one (32-bit pixels).
test::Rgba Tgatoppm(const std::filesystem::path &file, const std::filesystem::path &work) {
    // The tool writes the alpha plane to this file and the colours to its standard output, so two
    // results are put together below. The name is fixed: a later call with the same work directory
    // replaces the file.
    const auto alpha = work / "alpha.pgm";
    const auto r = RunCommand({"tgatoppm", "-alphaout=" + alpha.string(), file.string()});
    // An empty result marks a run that failed, so no partial output is taken for a picture.
    if (r.exitCode != 0)
        return {};
    // Byte 16 of a Targa header is the pixel depth. Only a depth of 32 brings in the alpha file;
    // for 8, 16 or 24 the empty text stands for no alpha plane.
    const bool hasAlpha = vistarel::test::ReadFileBytes(file)[16] == 32;
    return test::NetpbmRgba(r.out, hasAlpha ? vistarel::test::ReadFileText(alpha) : "");
}

TEST(TargaReader, NetpbmFilesEqualTgatoppm) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("pamtotga");
    VISTAREL_REQUIRE_TOOL("tgatoppm");
    TempDir dir;
    // Every coding appears raw and run-length encoded, since pamtotga compresses unless -norle is
    // given. The palette rows reduce the picture to 200 and 60 colours because a map indexed by 8
    // bits holds at most 256. The alpha row gives no options and leaves the file type to pamtotga.
    struct Case {
        const char *name;
        std::vector<std::string> picture; // ImageMagick's arguments for the netpbm source
        std::vector<std::string> options; // pamtotga's
    } cases[] = {
        {"rgb", {"rose:"}, {"-rgb", "-norle"}},
        {"rgb_rle", {"rose:"}, {"-rgb"}},
        {"cmap", {"rose:", "+dither", "-colors", "200"}, {"-cmap", "-norle"}},
        {"cmap_rle", {"rose:", "+dither", "-colors", "60"}, {"-cmap"}},
        {"mono", {"rose:", "-colorspace", "Gray"}, {"-mono", "-norle"}},
        {"mono_rle", {"rose:", "-colorspace", "Gray"}, {"-mono"}},
        {"alpha", {"rose:", "-alpha", "set", "-channel", "A", "-fx", "i/w"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // PAM is used rather than PPM because it can carry the alpha channel of the last case.
        const auto pam = dir / (std::string(c.name) + ".pam");
        std::vector<std::string> make = {"convert"};
        make.insert(make.end(), c.picture.begin(), c.picture.end());
        make.push_back(pam.string());
        ASSERT_EQ(RunCommand(make).exitCode, 0);
        std::vector<std::string> toTga = {"pamtotga"};
        toTga.insert(toTga.end(), c.options.begin(), c.options.end());
        toTga.push_back(pam.string());
        const auto tga = RunCommand(toTga);
        ASSERT_EQ(tga.exitCode, 0) << tga.err;
        const auto file = dir / (std::string(c.name) + ".tga");
        // pamtotga writes the picture to its standard output, while the reader and tgatoppm both
        // take a path, so the captured bytes go to disk once and both decode the same file.
        vistarel::test::WriteFileText(file, tga.out);
        EXPECT_EQ(test::MaxDifference(Load(file), Tgatoppm(file, dir.path())), 0);
    }
}

TEST(TargaReader, TopDownFilesEqualImageMagickAndTheirBottomUpTwins) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("pamtotga");
    TempDir dir;
    // The coding follows from the arguments: without -compress RLE the rows are stored raw. The
    // alpha case uses j/h, a ramp down the picture, so a reader that took the rows in the wrong
    // order would show it in the alpha too.
    struct Case {
        const char *name;
        std::vector<std::string> args;
    } cases[] = {
        {"rgb.tga", {"rose:"}},
        {"rgb_rle.tga", {"rose:", "-compress", "RLE"}},
        {"palette_rle.tga", {"rose:", "+dither", "-colors", "100", "-compress", "RLE"}},
        {"grey.tga", {"rose:", "-type", "Grayscale"}},
        {"alpha_rle.tga",
         {"rose:", "-alpha", "set", "-channel", "A", "-fx", "j/h", "-compress", "RLE"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        std::vector<std::string> make = {"convert"};
        make.insert(make.end(), c.args.begin(), c.args.end());
        // These arguments come after those of the case because the output name must be last on
        // convert's command line.
        make.insert(make.end(), {"-orient", "TopLeft", file.string()});
        ASSERT_EQ(RunCommand(make).exitCode, 0);
        // Bit 0x20 of byte 17 says that the top row comes first. Without this check an ImageMagick
        // that ignored -orient would let the test pass on bottom-up files only.
        ASSERT_TRUE(vistarel::test::ReadFileBytes(file)[17] & 0x20) << "not a top-down file";
        // No -auto-orient is needed here: the stored order of a top-down file is already the
        // upright one.
        EXPECT_EQ(test::MaxDifference(Load(file), test::MagickRgba(file)), 0);
    }
    // The same picture stored bottom row first loads identically.
    const auto top = dir / "rgb.tga", ppm = dir / "rose.ppm", bottom = dir / "bottom.tga";
    // The PPM step gives pamtotga the same source pixels that rgb.tga was made from in the loop
    // above; that file must still be in the directory for the last comparison.
    ASSERT_EQ(RunCommand({"convert", "rose:", ppm.string()}).exitCode, 0);
    const auto netpbm = RunCommand({"pamtotga", "-rgb", "-norle", ppm.string()});
    ASSERT_EQ(netpbm.exitCode, 0);
    vistarel::test::WriteFileText(bottom, netpbm.out);
    // The opposite of the check in the loop: if this file were top-down as well, the comparison
    // below would prove nothing about turning the rows.
    ASSERT_FALSE(vistarel::test::ReadFileBytes(bottom)[17] & 0x20);
    EXPECT_EQ(Load(bottom), Load(top));
}

TEST(TargaReader, PillowSamplesEqualImageMagickUpright) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_TOOL("convert");
    int files = 0;
    for (const auto &file : vistarel::test::FilesWithExtensions(formats, {".tga"})) {
        const std::string name = file.filename().string();
        // Grey with alpha (read by both oracles as 5-bit colour) and the damaged samples have
        // tests of their own.
        if (name.find("_la_") != std::string::npos || name == "la.tga" ||
            name == "cross_scan_line_truncated.tga" || name == "p_8.tga" || name == "rgba16.tga")
            continue;
        SCOPED_TRACE(name);
        // Counted after the exclusions, so the total at the end covers compared files only.
        ++files;
        // Five bits of a 16-bit colour map spread over eight: ImageMagick rounds.
        const int tolerance = name == "p_16.tga" ? 1 : 0;
        // The samples come in both row orders, so ImageMagick has to turn its result upright
        // before it can be set against the reader's.
        EXPECT_LE(test::MaxDifference(Load(file), test::MagickRgba(file, {"-auto-orient"})),
                  tolerance);
    }
    // A lower bound, because a corpus directory with no matching files would otherwise let the
    // loop run zero times and the test pass.
    EXPECT_GE(files, 25);
}

TEST(TargaReader, GreyWithAlphaIsTheGreyFileWithTheStoredAlpha) {
    VISTAREL_REQUIRE_CORPUS(tga, "formats/tga/common");
    VISTAREL_REQUIRE_TOOL("convert");
    for (const char *order : {"bl", "tl"}) {
        for (const char *coding : {"raw", "rle"}) {
            // The two loops give four names, such as bl_raw.tga. The same suffix picks the grey
            // file that serves as the reference for the colours.
            const std::string suffix = std::string(order) + "_" + coding + ".tga";
            SCOPED_TRACE(suffix);
            TTargaGraphic la;
            la.LoadFromFile((tga / ("200x32_la_" + suffix)).string());
            EXPECT_EQ(la.Picture().Alpha(), AlphaFormat::afDefined);
            const test::Rgba grey =
                test::MagickRgba(tga / ("200x32_l_" + suffix), {"-auto-orient"});
            const test::Rgba rgba = test::ToRgba(la.Picture());
            // Alpha is taken out of this comparison, as the grey file has none; it is checked by
            // itself against the stored bytes.
            EXPECT_EQ(test::Opaque(rgba), grey);
            // The alpha is the second byte of each stored pixel.
            const Bytes raw = vistarel::test::ReadFileBytes(tga / "200x32_la_tl_raw.tga");
            // Counting pixels below 255 proves that the sample has some transparency. With a
            // wholly opaque file, a reader that dropped the alpha and filled in 255 would pass the
            // loop.
            size_t transparent = 0;
            for (size_t i = 0; i < 200 * 32; ++i) {
                // The raw top-left file is the reference for all four variants because its pixels
                // lie in picture order right after the 18-byte header, two bytes each. Pixel 3 has
                // its grey at byte 24 and its alpha at byte 25.
                ASSERT_EQ(rgba[4 * i + 3], raw[18 + 2 * i + 1]) << i;
                transparent += rgba[4 * i + 3] < 255;
            }
            EXPECT_GT(transparent, 0u);
        }
    }
}

TEST(TargaReader, FifteenBitPixelsGiveAFifteenBitPicture) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_TOOL("convert");
    TTargaGraphic tga;
    tga.LoadFromFile((formats / "rgba16.tga").string());
    EXPECT_EQ(tga.Picture().Format(), PixelFormat::pf15bit);
    // Two bytes for each pixel and no padding at the end of a row: a width of 10 must give 20
    // bytes.
    EXPECT_EQ(tga.Picture().RowBytes(), 2u * size_t(tga.Picture().Width()));
    // Three samples of five bits account for 15 of the 16 stored bits; the remaining one is not
    // reported as a fourth sample.
    EXPECT_EQ(tga.ImageProperties().BitsPerSample, 5);
    EXPECT_EQ(tga.ImageProperties().SamplesPerPixel, 3);
    // The colours only: a 15-bit picture has no alpha.
    EXPECT_LE(test::MaxDifference(test::ToRgba(tga.Picture()),
                                  test::Opaque(test::MagickRgba(formats / "rgba16.tga"))),
              1);
}

TEST(TargaReader, PropertiesFollowTheHeader) {
    VISTAREL_REQUIRE_CORPUS(tga, "formats/tga/common");
    struct Case {
        const char *file;
        TColorScheme scheme;
        uint8_t bits, samples;
        TCompressionType compression;
        bool bottomUp;
    } cases[] = {
        {"200x32_l_bl_raw.tga", csG, 8, 1, TCompressionType::ctNone, true},
        {"200x32_p_tl_rle.tga", csIndexed, 8, 1, TCompressionType::ctRLE, false},
        {"200x32_rgb_bl_raw.tga", csRGB, 8, 3, TCompressionType::ctNone, true},
        {"200x32_rgba_bl_rle.tga", csRGBA, 8, 4, TCompressionType::ctRLE, true},
        {"200x32_la_tl_rle.tga", csGA, 8, 2, TCompressionType::ctRLE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TTargaGraphic reader;
        // The reader is new for each file, so a property left over from the previous one cannot
        // satisfy the checks.
        ASSERT_TRUE(reader.ReadImageProperties((tga / c.file).string(), 0));
        const TImageProperties &p = reader.ImageProperties();
        EXPECT_EQ(p.Width, 200);
        EXPECT_EQ(p.Height, 32);
        EXPECT_EQ(p.ColorScheme, c.scheme);
        EXPECT_EQ(p.BitsPerSample, c.bits);
        EXPECT_EQ(p.SamplesPerPixel, c.samples);
        // The depth of a whole pixel is the product of the two fields above: 8 * 3 gives 24 for
        // the RGB file and 8 * 2 gives 16 for grey with alpha.
        EXPECT_EQ(p.BitsPerPixel, c.bits * c.samples);
        EXPECT_EQ(p.Compression, c.compression);
        EXPECT_EQ(p.BottomUp, c.bottomUp);
    }
}

// An 18-byte header.
Bytes Header(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor,
             uint8_t mapType = 0, uint16_t mapLength = 0, uint8_t entrySize = 0,
             uint16_t firstEntry = 0) {
    // Values of two bytes are stored low byte first, so a width of 300 becomes 44, 1. The first
    // zero is the length of the identifier, and the four in the middle are the origin. Left at
    // their defaults, the map arguments describe a file without a colour map.
    return {0,
            mapType,
            type,
            uint8_t(firstEntry),
            uint8_t(firstEntry >> 8),
            uint8_t(mapLength),
            uint8_t(mapLength >> 8),
            entrySize,
            0,
            0,
            0,
            0,
            uint8_t(width),
            uint8_t(width >> 8),
            uint8_t(height),
            uint8_t(height >> 8),
            bits,
            descriptor};
}

// A colour map whose first entry is that of index 40 (or 250, running past the 256 colours
// an 8-bit pixel reaches), of 24 and 16 bits, raw and run-length encoded: the pixels index
// the map from that entry on, as ImageMagick reads them.
TEST(TargaReader, ColourMapStartingAboveIndexZeroEqualsImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    // The second and fourth rows use 16-bit and 15-bit entries, which share the two-byte layout
    // built below. In the third row the map covers indices 250 to 259, of which a byte can name
    // only the first six.
    struct Case {
        uint8_t type;
        uint16_t first, length;
        uint8_t entrySize;
        int tolerance; // ImageMagick rounds five bits to eight
    } cases[] = {{1, 40, 30, 24, 0}, {9, 40, 30, 16, 1}, {1, 250, 10, 24, 0}, {1, 0, 30, 15, 1}};
    const uint16_t width = 11, height = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.entrySize));
        Bytes file = Header(c.type, width, height, 8, 0, 1, c.length, c.entrySize, c.first);
        for (uint16_t j = 0; j < c.length; ++j) {
            if (c.entrySize == 24) {
                file.insert(file.end(),
                            {uint8_t(j * 7), uint8_t(j * 31), uint8_t(j * 57 + 3)}); // B, G, R
            } else {
                // Red takes bits 10 to 14, green 5 to 9 and blue 0 to 4, with the top bit clear.
                // For j = 2 that is 10, 29 and 6, so v is 0x2BA6, stored as A6 2B.
                const unsigned v = (j * 5u % 32) << 10 | (31 - j % 32) << 5 | (j * 3u % 32);
                file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8)});
            }
        }
        for (unsigned i = 0; i < unsigned(width) * height; ++i) {
            // Every index of the map, and one below it when there is one.
            const unsigned index = c.first + i % c.length;
            if (c.type == 9)
                file.push_back(0); // a raw packet of one pixel
            // With c.first at 40, pixel 5 gets 39, just under the map, and pixel 6 gets 46. With
            // 250, pixel 6 would be 256 and is cut to 0 by the cast, which is again below the
            // first entry.
            file.push_back(uint8_t(i % 13 == 5 && c.first > 0 ? c.first - 1 : index));
        }
        const auto path = dir / "map.tga";
        vistarel::test::WriteFileBytes(path, std::vector<unsigned char>(file.begin(), file.end()));
        // A descriptor of 0 makes these files bottom-up, hence -auto-orient.
        const test::Rgba expected = test::MagickRgba(path, {"-auto-orient"});
        ASSERT_FALSE(expected.empty());
        EXPECT_LE(test::MaxDifference(Load(path), expected), c.tolerance);
    }
}

TEST(TargaReader, DamagedFilesFailWithTheReadersErrorOnly) {
    Bytes rle = Header(10, 65535, 65535, 32, 0x20);
    // One run packet of 128 pixels cannot justify 17 GB of pixels.
    rle.insert(rle.end(), {0xFF, 1, 2, 3, 4});
    // 99 of the 100 rows are present, so the file runs out only at the last one.
    Bytes shortRaw = Header(2, 100, 100, 24, 0);
    shortRaw.resize(shortRaw.size() + 100 * 99 * 3);
    Bytes shortRle = Header(10, 4, 4, 24, 0);
    shortRle.insert(shortRle.end(), {0x83, 1, 2, 3}); // 4 of the 16 pixels
    // The header promises 256 map entries of three bytes, 768 in all, and 100 follow.
    Bytes longMap = Header(1, 2, 2, 8, 0, 1, 256, 24);
    longMap.resize(longMap.size() + 100);
    // 16 bytes are more than four pixels of 7 bits need, so the depth itself is the reason for
    // refusal and not a lack of data.
    Bytes oddDepth = Header(2, 2, 2, 7, 0);
    oddDepth.resize(oddDepth.size() + 16);
    // The six map bytes and eight pixel bytes are complete; what has to be refused is an index of
    // 16 bits.
    Bytes wideIndex = Header(1, 2, 2, 16, 0, 1, 2, 24);
    wideIndex.resize(wideIndex.size() + 6 + 8);
    Bytes identifier = Header(2, 1, 1, 24, 0);
    identifier[0] = 200; // an identifier longer than the file
    identifier.resize(identifier.size() + 3);
    const Bytes tiny = {0, 0, 2, 0, 0};
    for (const Bytes *bytes : std::initializer_list<const Bytes *>{
             &rle, &shortRaw, &shortRle, &longMap, &oddDepth, &wideIndex, &identifier, &tiny}) {
        TTargaGraphic tga;
        EXPECT_THROW(tga.LoadFromMemory(*bytes, 0), EInvalidGraphic);
        // A failed load must leave no half-decoded picture behind, even where the error comes
        // after some rows, as in shortRaw.
        EXPECT_TRUE(tga.Picture().Empty());
    }
    // No image data at all: an empty picture, without error.
    const Bytes none = Header(0, 10, 10, 8, 0);
    TTargaGraphic empty;
    empty.LoadFromMemory(none, 0);
    EXPECT_TRUE(empty.Picture().Empty());
}

// A picture of each format with varied pixels (runs and single pixels both).
Bitmap Picture(PixelFormat format, AlphaFormat alpha = AlphaFormat::afIgnored) {
    Bitmap b;
    // With 37 pixels, rows of 1 and 4 bits end inside a byte (37 and 148 bits), which tests the
    // unpacking of the last pixels.
    const int32_t width = 37, height = 21;
    // Indexed formats get one colour for each possible index: 2, 16 or 256 entries. The casts wrap
    // the products, so i = 7 gives a red of 259 - 256 = 3.
    if (BitsPerPixel(format) <= 8) {
        std::vector<PaletteColor> palette;
        for (unsigned i = 0; i < (1u << BitsPerPixel(format)); ++i)
            palette.push_back(RgbColor(uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11)));
        b.SetPalette(palette);
    }
    b.SetAlphaFormat(alpha);
    b.SetSize(width, height, format);
    // Runs in the first half of each row, a different byte at every place in the second.
    for (int32_t y = 0; y < height; ++y) {
        auto row = b.Row(y);
        const size_t n = b.RowBytes();
        // The fill works on bytes, not pixels. A value holds for 12 bytes, which is 12 pixels of 8
        // bits, 4 of 24 or 3 of 32, so that every depth of a byte or more gets runs. In the second
        // half neighbouring bytes differ by 13.
        for (size_t i = 0; i < n; ++i)
            row[i] = uint8_t(i < n / 2 ? y * 7 + i / 12 : i * 13 + size_t(y) * 29);
    }
    return b;
}

TEST(TargaWriter, FilesReadBackByImageMagickAndByTheReader) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    // pixelSize is the depth expected in the file, not that of the picture: the 1-bit and 4-bit
    // pictures are to be written with 8-bit indices.
    struct Case {
        const char *name;
        PixelFormat format;
        AlphaFormat alpha;
        uint8_t pixelSize;
    } cases[] = {
        {"bits", PixelFormat::pf1bit, AlphaFormat::afIgnored, 8},
        {"nibbles", PixelFormat::pf4bit, AlphaFormat::afIgnored, 8},
        {"palette", PixelFormat::pf8bit, AlphaFormat::afIgnored, 8},
        {"fifteen", PixelFormat::pf15bit, AlphaFormat::afIgnored, 16},
        {"rgb", PixelFormat::pf24bit, AlphaFormat::afIgnored, 24},
        {"rgba", PixelFormat::pf32bit, AlphaFormat::afDefined, 32},
        {"rgbx", PixelFormat::pf32bit, AlphaFormat::afIgnored, 32},
    };
    for (const Case &c : cases) {
        for (const bool compressed : {true, false}) {
            const std::string name = std::string(c.name) + (compressed ? "_rle.tga" : ".tga");
            SCOPED_TRACE(name);
            TTargaGraphic writer;
            writer.Assign(Picture(c.format, c.alpha));
            const test::Rgba expected = test::ToRgba(writer.Picture());
            std::ostringstream out;
            writer.SaveToStream(out, compressed);
            const std::string bytes = out.str();
            const auto file = dir / name;
            vistarel::test::WriteFileText(file, bytes);
            // The header checks index up to byte 17, so a shorter output has to end the test here.
            ASSERT_GE(bytes.size(), 18u);
            const bool mapped = c.pixelSize == 8;
            EXPECT_EQ(uint8_t(bytes[1]), mapped ? 1 : 0);
            // Types 1 and 2 are mapped and true colour; adding 8 gives their run-length encoded
            // forms, 9 and 10.
            EXPECT_EQ(uint8_t(bytes[2]), (mapped ? 1 : 2) + (compressed ? 8 : 0));
            EXPECT_EQ(uint8_t(bytes[16]), c.pixelSize);
            // The top row comes first, and 32-bit pixels carry 8 bits of alpha.
            EXPECT_EQ(uint8_t(bytes[17]), 0x20 | (c.pixelSize == 32 ? 8 : 0));
            if (mapped) {
                // The map length is 256 even for the 1-bit picture with its two colours.
                EXPECT_EQ(uint8_t(bytes[5]) | uint8_t(bytes[6]) << 8, 256);
                EXPECT_EQ(uint8_t(bytes[7]), 24);
            }
            const int tolerance = c.format == PixelFormat::pf15bit ? 1 : 0;
            EXPECT_LE(test::MaxDifference(test::MagickRgba(file), expected), tolerance);
            // Unlike the comparison with ImageMagick this one allows no difference, not even at 15
            // bits, because the same ToRgba conversion is applied to both pictures.
            EXPECT_EQ(Load(file), expected);
        }
    }
}

TEST(TargaWriter, AnEmptyPictureIsRefusedAndNothingIsWritten) {
    TTargaGraphic writer;
    std::ostringstream out;
    EXPECT_THROW(writer.SaveToStream(out), EInvalidGraphic);
    // The refusal must come before the header is written, or the caller would be left with a
    // partial file.
    EXPECT_TRUE(out.str().empty());
    // A stream that fails is an error too, not a silent loss.
    writer.Assign(Picture(PixelFormat::pf24bit));
    // This stream was never opened, so writing to it fails. The picture assigned above is valid,
    // which leaves the stream as the only cause of the error.
    std::ofstream closed;
    EXPECT_THROW(writer.SaveToStream(closed), EOSError);
}

} // namespace
} // namespace vistarel::readers
