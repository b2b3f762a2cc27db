// The portable bitmap reader against netpbm's own reading (pamtopam): the six types with
// several maximum values, plain bitmaps written without separators, comments, 16-bit samples,
// the corpus samples, and damaged files failing with the readers' exception only.
#include "readers/graphic_errors.h"
#include "readers/ppm/ppm_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// netpbm's samples, rescaled with rounding.
test::Rgba Netpbm(const std::filesystem::path &file) {
    const auto r = RunCommand({"pamtopam"}, vistarel::test::ReadFileText(file));
    return r.exitCode == 0 ? test::NetpbmRgba(r.out) : test::Rgba();
}

test::Rgba Load(const std::filesystem::path &file) {
    TPPMGraphic ppm;
    ppm.LoadFromFile(file.string());
    return test::ToRgba(ppm.Picture());
}

TEST(PpmReader, EveryTypeAndMaximumValueEqualsNetpbm) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("pamdepth");
    VISTAREL_REQUIRE_TOOL("pnmtoplainpnm");
    VISTAREL_REQUIRE_TOOL("pamtopam");
    TempDir dir;
    const auto rgb = dir / "rose.ppm", grey = dir / "rose.pgm", bits = dir / "rose.pbm";
    ASSERT_EQ(RunCommand({"convert", "rose:", rgb.string()}).exitCode, 0);
    ASSERT_EQ(RunCommand({"convert", "rose:", "-colorspace", "Gray", grey.string()}).exitCode, 0);
    const auto threshold = RunCommand({"pamthreshold"}, vistarel::test::ReadFileText(grey));
    ASSERT_EQ(threshold.exitCode, 0);
    const auto bitmap = RunCommand({"pamtopnm"}, threshold.out);
    vistarel::test::WriteFileText(bits, bitmap.out);
    int files = 0;
    for (const auto *source : {&rgb, &grey, &bits}) {
        for (const char *maxval : {"", "1", "100", "255", "1000", "65535"}) {
            if (source == &bits && *maxval)
                continue; // bitmaps have no maximum value
            std::string raw = vistarel::test::ReadFileText(*source);
            if (*maxval) {
                const auto deeper = RunCommand({"pamdepth", maxval}, raw);
                ASSERT_EQ(deeper.exitCode, 0);
                raw = deeper.out;
            }
            const auto plain = RunCommand({"pnmtoplainpnm"}, raw);
            ASSERT_EQ(plain.exitCode, 0);
            for (const auto &[kind, bytes] :
                 {std::pair{"raw", raw}, std::pair{"plain", plain.out}}) {
                const std::string name =
                    source->stem().string() + maxval + "_" + kind + source->extension().string();
                SCOPED_TRACE(name);
                const auto file = dir / name;
                vistarel::test::WriteFileText(file, bytes);
                ++files;
                // Samples of other maximum values are scaled by truncation, netpbm rounds.
                const int tolerance = *maxval && std::string(maxval) != "255" ? 1 : 0;
                EXPECT_LE(test::MaxDifference(Load(file), Netpbm(file)), tolerance);
            }
        }
    }
    EXPECT_EQ(files, 26);
}

TEST(PpmReader, PlainBitmapsWithoutSeparatorsOrWithCommentsShowOnesBlack) {
    VISTAREL_REQUIRE_TOOL("pamtopam");
    TempDir dir;
    struct Case {
        const char *name, *text;
    } cases[] = {
        {"packed.pbm", "P1\n5 3\n01101\n10010\n11111\n"},
        {"spaced.pbm", "P1 5 3 0 1 1 0 1 1 0 0 1 0 1 1 1 1 1"},
        {"comments.pbm", "P1\n# a comment\r\n5 # width\n3\n0110 # half a row\n110010\n11111"},
        {"grey.pgm", "P2\n# grey\n3 2\n# the maximum\n15\n0 7 15\n1 # one\n2 3\n"},
        {"colour.ppm", "P3 2 2 1000 0 500 1000 1000 0 0 12 999 3 7 7 7\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        vistarel::test::WriteFileText(file, c.text);
        const test::Rgba expected = Netpbm(file);
        ASSERT_FALSE(expected.empty());
        EXPECT_LE(test::MaxDifference(Load(file), expected), 1);
    }
    TPPMGraphic ppm;
    ppm.LoadFromFile((dir / "packed.pbm").string());
    EXPECT_EQ(ppm.Picture().Format(), PixelFormat::pf1bit);
    EXPECT_EQ(test::ToRgba(ppm.Picture())[4], 0); // the second pixel, a 1, is black
}

TEST(PpmReader, CorpusSamplesEqualImageMagickOrAreRefused) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_TOOL("convert");
    int read = 0;
    for (const auto &file :
         vistarel::test::FilesWithExtensions(formats, {".pbm", ".pgm", ".ppm"})) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        TPPMGraphic ppm;
        // A PNG named .pbm, and a height beyond 32 bits.
        if (name == "courB08.pbm" || name == "negative_size.ppm") {
            EXPECT_THROW(ppm.LoadFromFile(file.string()), EInvalidGraphic);
            continue;
        }
        ++read;
        ppm.LoadFromFile(file.string());
        EXPECT_LE(test::MaxDifference(test::ToRgba(ppm.Picture()), test::MagickRgba(file)), 1);
    }
    EXPECT_EQ(read, 12);
}

TEST(PpmReader, PicturesWithoutPixelsAreEmpty) {
    for (const std::string text : {"P4\n0 5\nabc", "P6\n3 0\n255\n", "P1 0 0 "}) {
        SCOPED_TRACE(text);
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        TPPMGraphic ppm;
        ppm.LoadFromMemory(bytes, 0);
        EXPECT_TRUE(ppm.Picture().Empty());
    }
}

TEST(PpmReader, DamagedFilesFailWithTheReadersErrorOnly) {
    const std::string cases[] = {
        "P6\n4 4\n255\n" + std::string(47, 'x'),  // one byte short
        "P5\n4 4\n1000\n" + std::string(31, 'x'), // two-byte samples, one short
        "P5\n2 1\n100\n\x65\x10",                 // a sample above the maximum
        "P2\n2 1\n0\n0 0",                        // a maximum of 0
        "P3\n1 1\n70000\n1 2 3",                  // a maximum beyond 16 bits
        "P2\n1 1\n9\n99999999999",                // a number beyond 32 bits
        "P1\n3 3\n0 1 0 1",                       // plain data ending early
        "P6\n60000 60000\n255\nabc",              // a size the data cannot hold
        "P7\nWIDTH 1\n",                          // the arbitrary map is no portable bitmap
        "Q6\n1 1\n255\nabc",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        TPPMGraphic ppm;
        EXPECT_THROW(ppm.LoadFromMemory(bytes, 0), EInvalidGraphic);
    }
}

} // namespace
} // namespace vistarel::readers
