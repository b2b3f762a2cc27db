// The PCX reader against netpbm's pcxtoppm: files of ImageMagick and ppmtopcx in every plane
// layout, the corpus samples, the palettes the header asks for, and damaged files failing
// with the readers' exception only.
#include "readers/graphic_errors.h"
#include "readers/pcx/pcx_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using Bytes = std::vector<uint8_t>;

test::Rgba Pcxtoppm(const std::filesystem::path &file) {
    return test::NetpbmRgba({"pcxtoppm", file.string()});
}

TEST(PcxReader, FilesOfImageMagickAndPpmtopcxEqualPcxtoppm) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("ppmtopcx");
    VISTAREL_REQUIRE_TOOL("pcxtoppm");
    TempDir dir;
    // Without dithering: ImageMagick's dithering is slow.
    const auto ppm = [&](const char *colours) {
        const auto file = dir / (std::string("rose") + colours + ".ppm");
        RunCommand({"convert", "rose:", "+dither", "-colors", colours, file.string()});
        return file.string();
    };
    // One bit is black and white.
    const auto bilevel = dir / "bilevel.ppm";
    RunCommand({"convert", "rose:", "-colorspace", "Gray", "-threshold", "50%", "-type",
                "TrueColor", bilevel.string()});
    struct Case {
        const char *name;
        std::vector<std::string> command; // writes the PCX file to standard output
        PixelFormat format;
    } cases[] = {
        {"bilevel", {"ppmtopcx", bilevel.string()}, PixelFormat::pf1bit},
        {"two_bits", {"ppmtopcx", "-packed", ppm("4")}, PixelFormat::pf4bit},
        {"nibbles", {"ppmtopcx", "-packed", ppm("16")}, PixelFormat::pf4bit},
        {"four_planes", {"ppmtopcx", ppm("16")}, PixelFormat::pf4bit},
        {"palette", {"ppmtopcx", "-8bit", ppm("100")}, PixelFormat::pf8bit},
        {"true_colour", {"ppmtopcx", "-24bit", ppm("256")}, PixelFormat::pf24bit},
        {"magick_palette",
         {"convert", "rose:", "+dither", "-colors", "200", "pcx:-"},
         PixelFormat::pf8bit},
        {"magick_rgb", {"convert", "rose:", "pcx:-"}, PixelFormat::pf24bit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = RunCommand(c.command);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const auto file = dir / (std::string(c.name) + ".pcx");
        vistarel::test::WriteFileText(file, made.out);
        TPCXGraphic pcx;
        pcx.LoadFromFile(file.string());
        EXPECT_EQ(pcx.Picture().Format(), c.format);
        EXPECT_EQ(test::MaxDifference(test::ToRgba(pcx.Picture()), Pcxtoppm(file)), 0);
    }
}

TEST(PcxReader, CorpusSamplesEqualPcxtoppmOrAreRefused) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_TOOL("pcxtoppm");
    for (const char *name :
         {"odd_stride.pcx", "p_4_planes.pcx", "pil184.pcx", "../metadata/PCX.pcx"}) {
        SCOPED_TRACE(name);
        TPCXGraphic pcx;
        pcx.LoadFromFile((formats / name).string());
        EXPECT_EQ(test::MaxDifference(test::ToRgba(pcx.Picture()), Pcxtoppm(formats / name)), 0);
    }
    // Lines shorter than the picture (the second has none at all).
    for (const char *name : {"01r_00.pcx", "ossfuzz-4836216264589312.pcx"}) {
        TPCXGraphic pcx;
        EXPECT_THROW(pcx.LoadFromFile((formats / name).string()), EInvalidGraphic) << name;
    }
}

// A 128-byte header.
Bytes Header(uint8_t version, uint8_t encoding, uint8_t bits, uint16_t width, uint16_t height,
             uint8_t planes, uint16_t bytesPerLine, uint16_t paletteType = 1) {
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = version;
    h[2] = encoding;
    h[3] = bits;
    h[8] = uint8_t(width - 1);
    h[9] = uint8_t((width - 1) >> 8);
    h[10] = uint8_t(height - 1);
    h[11] = uint8_t((height - 1) >> 8);
    h[65] = planes;
    h[66] = uint8_t(bytesPerLine);
    h[67] = uint8_t(bytesPerLine >> 8);
    h[68] = uint8_t(paletteType);
    return h;
}

TEST(PcxReader, PalettesFollowTheHeaderAndThePaletteType) {
    // A header without colours (version 3 says it carries none): the Windows 16-colour palette
    // stands in for the header's.
    Bytes sixteen = Header(3, 0, 4, 16, 1, 1, 8);
    for (uint8_t i = 0; i < 8; ++i)
        sixteen.push_back(uint8_t(2 * i << 4 | (2 * i + 1)));
    TPCXGraphic pcx;
    pcx.LoadFromMemory(sixteen, 0);
    const std::vector<PaletteColor> windows = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000,
                                               0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
                                               0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                               0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    EXPECT_EQ(pcx.Picture().Format(), PixelFormat::pf4bit);
    EXPECT_EQ(pcx.Picture().Palette(), windows);
    // Colours in the header are used, whatever the version, as netpbm and ImageMagick do.
    for (uint8_t i = 0; i < 48; ++i)
        sixteen[16 + i] = uint8_t(i * 5);
    for (const uint8_t version : {3, 5}) {
        sixteen[1] = version;
        pcx.LoadFromMemory(sixteen, 0);
        ASSERT_EQ(pcx.Picture().Palette().size(), 16u);
        EXPECT_EQ(pcx.Picture().Palette()[3], RgbColor(45, 50, 55));
    }

    // An 8-bit picture without the 256-colour block keeps all its rows, in grey levels when
    // the header says grey.
    Bytes grey = Header(5, 0, 8, 4, 3, 1, 4, 2);
    const Bytes pixels = {0, 64, 128, 255, 1, 2, 3, 4, 250, 251, 252, 253};
    grey.insert(grey.end(), pixels.begin(), pixels.end());
    pcx.LoadFromMemory(grey, 0);
    ASSERT_EQ(pcx.Picture().Height(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (size_t x = 0; x < 4; ++x)
            EXPECT_EQ(pcx.Picture().ScanLine(y)[x], pixels[size_t(y) * 4 + x]);
    ASSERT_EQ(pcx.Picture().Palette().size(), 256u);
    EXPECT_EQ(pcx.Picture().Palette()[128], RgbColor(128, 128, 128));
}

// Rows of planes, run-length encoded as the peers require: bytes of 192 and more as runs of 1.
Bytes Encoded(const std::vector<Bytes> &rows) {
    Bytes out;
    for (const Bytes &row : rows)
        for (const uint8_t b : row) {
            if (b >= 192)
                out.push_back(0xC1);
            out.push_back(b);
        }
    return out;
}

// One-bit planes: a 1-bit picture is drawn with the two colours of its header, a picture of
// two to four planes of 1 bit takes bit k of each pixel from plane k. Where netpbm and
// ImageMagick agree both are compared; ImageMagick draws every 1-bit picture black for bit 1
// whatever its palette, so the other 1-bit cases follow netpbm alone.
TEST(PcxReader, OneBitPlanesTakeTheHeadersColours) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("pcxtoppm");
    const Bytes colours = {10, 20, 30,  200, 0, 0,   0, 200, 0,   250, 250, 0,
                           0,  0,  200, 200, 0, 200, 0, 200, 200, 220, 220, 220,
                           50, 50, 50,  255, 0, 0,   0, 255, 0,   255, 255, 0,
                           0,  0,  255, 255, 0, 255, 0, 255, 255, 255, 255, 255};
    // 16 x 2 pixels; pixel x of row y has the value (x + 3y) modulo 2^planes.
    auto picture = [&](uint8_t version, uint8_t planes, const Bytes &palette) {
        Bytes file = Header(version, 1, 1, 16, 2, planes, 2);
        std::copy(palette.begin(), palette.end(), file.begin() + 16);
        std::vector<Bytes> rows;
        for (unsigned y = 0; y < 2; ++y) {
            Bytes row(size_t(2) * planes, 0);
            for (unsigned x = 0; x < 16; ++x) {
                const unsigned v = (x + 3 * y) % (1u << planes);
                for (unsigned k = 0; k < planes; ++k)
                    if (v >> k & 1)
                        row[k * 2 + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
            rows.push_back(row);
        }
        const Bytes data = Encoded(rows);
        file.insert(file.end(), data.begin(), data.end());
        return file;
    };
    const Bytes blackOnWhite = {255, 255, 255, 0, 0, 0};
    const Bytes whiteOnBlack = {0, 0, 0, 255, 255, 255};
    const Bytes redAndBlue = {0, 0, 200, 200, 0, 0};
    struct Case {
        const char *name;
        Bytes file;
        bool magickAgrees;
        PixelFormat format;
    } cases[] = {
        {"1 bit, black on white", picture(5, 1, blackOnWhite), true, PixelFormat::pf1bit},
        {"1 bit, version 2, black on white", picture(2, 1, blackOnWhite), true,
         PixelFormat::pf1bit},
        {"1 bit, white on black", picture(5, 1, whiteOnBlack), false, PixelFormat::pf1bit},
        {"1 bit, red and blue", picture(5, 1, redAndBlue), false, PixelFormat::pf1bit},
        {"1 bit, no colours", picture(5, 1, {}), false, PixelFormat::pf1bit},
        {"2 planes", picture(5, 2, colours), true, PixelFormat::pf4bit},
        {"3 planes", picture(5, 3, colours), true, PixelFormat::pf4bit},
        {"3 planes, version 3", picture(3, 3, colours), true, PixelFormat::pf4bit},
        {"4 planes", picture(5, 4, colours), true, PixelFormat::pf4bit},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "planes.pcx";
        vistarel::test::WriteFileBytes(path, c.file);
        TPCXGraphic pcx;
        pcx.LoadFromFile(path.string());
        EXPECT_EQ(pcx.Picture().Format(), c.format);
        const test::Rgba ours = test::ToRgba(pcx.Picture());
        EXPECT_EQ(test::MaxDifference(ours, Pcxtoppm(path)), 0);
        if (c.magickAgrees) {
            EXPECT_EQ(test::MaxDifference(ours, test::MagickRgba(path)), 0);
        }
    }
    // Black on white: bit 1 is black.
    TPCXGraphic pcx;
    pcx.LoadFromMemory(picture(5, 1, blackOnWhite), 0);
    EXPECT_EQ(pcx.Picture().Palette(),
              (std::vector<PaletteColor>{RgbColor(255, 255, 255), RgbColor(0, 0, 0)}));
    // Two equal colours would hide the picture: black and white instead.
    pcx.LoadFromMemory(picture(5, 1, {90, 90, 90, 90, 90, 90}), 0);
    EXPECT_EQ(pcx.Picture().Palette(),
              (std::vector<PaletteColor>{RgbColor(0, 0, 0), RgbColor(255, 255, 255)}));
}

TEST(PcxReader, DamagedFilesFailWithTheReadersErrorOnly) {
    Bytes backwards = Header(5, 0, 8, 4, 4, 1, 4);
    backwards[8] = 0; // XMax before XMin
    backwards[4] = 9;
    backwards.resize(backwards.size() + 64);
    Bytes shortLines = Header(5, 0, 8, 100, 2, 1, 10);
    shortLines.resize(shortLines.size() + 2000);
    Bytes twoPlanes = Header(5, 0, 8, 4, 4, 2, 4);
    twoPlanes.resize(twoPlanes.size() + 64);
    Bytes truncated = Header(5, 1, 8, 64, 64, 1, 64);
    truncated.insert(truncated.end(), {0xFF, 0, 0xFF, 0}); // 126 of 4096 bytes
    Bytes huge = Header(5, 1, 8, 65535, 65535, 1, 65535);
    huge.insert(huge.end(), {0xFF, 0});
    Bytes raw = Header(5, 0, 24, 8, 8, 1, 24);
    raw.resize(raw.size() + 100);
    Bytes wrongMaker = Header(5, 0, 8, 4, 4, 1, 4);
    wrongMaker[0] = 12;
    wrongMaker.resize(wrongMaker.size() + 16);
    for (const Bytes *bytes : std::initializer_list<const Bytes *>{
             &backwards, &shortLines, &twoPlanes, &truncated, &huge, &raw, &wrongMaker}) {
        TPCXGraphic pcx;
        EXPECT_THROW(pcx.LoadFromMemory(*bytes, 0), EInvalidGraphic);
        EXPECT_TRUE(pcx.Picture().Empty());
    }
}

} // namespace
} // namespace vistarel::readers
