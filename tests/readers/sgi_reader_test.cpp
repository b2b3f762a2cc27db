// The SGI reader against netpbm's sgitopnm (colours) and ImageMagick (alpha): files of
// ImageMagick and pnmtosgi, 8 and 16 bits, verbatim and run-length, grey, RGB and RGBA, the
// corpus samples and its crash files, and damaged files failing with the readers' exception
// only.
#include "readers/graphic_errors.h"
#include "readers/sgi/sgi_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using Bytes = std::vector<uint8_t>;

test::Rgba Sgitopnm(const std::filesystem::path &file) {
    return test::NetpbmRgba({"sgitopnm", file.string()});
}

TEST(SgiReader, FilesOfImageMagickAndPnmtosgiEqualSgitopnm) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("pnmtosgi");
    VISTAREL_REQUIRE_TOOL("sgitopnm");
    TempDir dir;
    const auto grey16 = dir / "grey16.pgm", rgb16 = dir / "rgb16.ppm";
    // Sixteen bits that are no 8-bit value widened.
    ASSERT_EQ(RunCommand({"convert", "rose:", "-colorspace", "Gray", "-depth", "16", "-evaluate",
                          "add", "97", grey16.string()})
                  .exitCode,
              0);
    ASSERT_EQ(
        RunCommand({"convert", "rose:", "-depth", "16", "-evaluate", "add", "97", rgb16.string()})
            .exitCode,
        0);
    struct Case {
        const char *name;
        std::vector<std::string> command; // writes the SGI file to standard output
        PixelFormat format;
    } cases[] = {
        {"rle", {"convert", "rose:", "-compress", "RLE", "sgi:-"}, PixelFormat::pf24bit},
        {"verbatim", {"convert", "rose:", "-compress", "None", "sgi:-"}, PixelFormat::pf24bit},
        {"rgb16_rle", {"pnmtosgi", "-rle", rgb16.string()}, PixelFormat::pf24bit},
        {"rgb16", {"pnmtosgi", "-verbatim", rgb16.string()}, PixelFormat::pf24bit},
        {"grey", {"convert", "rose:", "-colorspace", "Gray", "sgi:-"}, PixelFormat::pf8bit},
        // Grey 16-bit rows are wider than the picture's: they are converted, never copied.
        {"grey16_rle", {"pnmtosgi", "-rle", grey16.string()}, PixelFormat::pf8bit},
        {"grey16", {"pnmtosgi", "-verbatim", grey16.string()}, PixelFormat::pf8bit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = RunCommand(c.command);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const auto file = dir / (std::string(c.name) + ".sgi");
        vistarel::test::WriteFileText(file, made.out);
        TSGIGraphic sgi;
        sgi.LoadFromFile(file.string());
        EXPECT_EQ(sgi.Picture().Format(), c.format);
        // 16-bit samples are cut to 8 bits, where netpbm rounds.
        const int tolerance = sgi.ImageProperties().BitsPerSample == 16 ? 1 : 0;
        EXPECT_LE(test::MaxDifference(test::ToRgba(sgi.Picture()), Sgitopnm(file)), tolerance);
    }
    // Four channels: the fourth is the alpha.
    const auto rgba = dir / "rgba.sgi";
    ASSERT_EQ(RunCommand({"convert", "rose:", "-alpha", "set", "-channel", "A", "-fx", "i/w",
                          "-compress", "RLE", rgba.string()})
                  .exitCode,
              0);
    TSGIGraphic sgi;
    sgi.LoadFromFile(rgba.string());
    EXPECT_EQ(sgi.Picture().Format(), PixelFormat::pf32bit);
    EXPECT_EQ(sgi.Picture().Alpha(), AlphaFormat::afDefined);
    EXPECT_EQ(test::MaxDifference(test::ToRgba(sgi.Picture()), test::MagickRgba(rgba)), 0);
}

// sgitopnm scales by the header's maximum value, which some 16-bit samples do not fill:
// ImageMagick, like the reader, by the depth.
TEST(SgiReader, CorpusSamplesEqualImageMagickAndCrashFilesAreRefused) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_TOOL("convert");
    int read = 0, refused = 0;
    for (const auto &file : vistarel::test::FilesWithExtensions(formats, {".sgi", ".rgb", ".bw"})) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        TSGIGraphic sgi;
        if (name.starts_with("crash-") || name.starts_with("ossfuzz-")) {
            ++refused;
            EXPECT_THROW(sgi.LoadFromFile(file.string()), EInvalidGraphic);
            continue;
        }
        ++read;
        sgi.LoadFromFile(file.string());
        EXPECT_EQ(test::MaxDifference(test::ToRgba(sgi.Picture()), test::MagickRgba(file)), 0);
    }
    EXPECT_EQ(read, 7);
    EXPECT_EQ(refused, 9);
}

// A 512-byte header.
Bytes Header(uint8_t storage, uint8_t bytesPerChannel, uint16_t width, uint16_t height,
             uint16_t channels) {
    Bytes h(512, 0);
    h[0] = 1;
    h[1] = 218;
    h[2] = storage;
    h[3] = bytesPerChannel;
    h[5] = 3;
    h[6] = uint8_t(width >> 8);
    h[7] = uint8_t(width);
    h[8] = uint8_t(height >> 8);
    h[9] = uint8_t(height);
    h[10] = uint8_t(channels >> 8);
    h[11] = uint8_t(channels);
    return h;
}

void PutLong(Bytes &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

TEST(SgiReader, DamagedFilesFailWithTheReadersErrorOnly) {
    // Row tables longer than the file.
    Bytes tables = Header(1, 1, 4, 60000, 3);
    tables.resize(tables.size() + 64);
    // A row that starts past the end.
    Bytes farRow = Header(1, 1, 4, 1, 1);
    PutLong(farRow, 0x7FFFFFF0);
    PutLong(farRow, 16);
    farRow.resize(farRow.size() + 16);
    // A row that ends before the picture's width.
    Bytes shortRow = Header(1, 1, 8, 1, 1);
    PutLong(shortRow, 520);
    PutLong(shortRow, 3);
    shortRow.insert(shortRow.end(), {0x82, 7, 0});
    // Planes cut short, in both depths.
    Bytes planes = Header(0, 1, 16, 16, 3);
    planes.resize(planes.size() + 16 * 16 * 2);
    Bytes planes16 = Header(0, 2, 16, 16, 1);
    planes16.resize(planes16.size() + 16 * 16);
    Bytes noChannel = Header(0, 1, 4, 4, 0);
    noChannel.resize(noChannel.size() + 16);
    Bytes wideSamples = Header(0, 3, 4, 4, 1);
    wideSamples.resize(wideSamples.size() + 48);
    for (const Bytes *bytes : std::initializer_list<const Bytes *>{
             &tables, &farRow, &shortRow, &planes, &planes16, &noChannel, &wideSamples}) {
        TSGIGraphic sgi;
        EXPECT_THROW(sgi.LoadFromMemory(*bytes, 0), EInvalidGraphic);
    }
}

} // namespace
} // namespace vistarel::readers
