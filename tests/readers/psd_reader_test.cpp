// The PSD reader against ImageMagick: fixtures made by ImageMagick at test time and the PSD
// files of the corpus give the same merged picture as `convert f.psd[0] -depth 8 rgb:-`.
#include "readers/graphic_errors.h"
#include "readers/psd/psd_graphic.h"
#include "tests/readers/psd_test_support.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

namespace vistarel::readers {
namespace {

using test::MagickRgb;
using test::MaxDifference;
using test::RgbBytes;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

bool MakeWithMagick(std::vector<std::string> args, const std::filesystem::path &output) {
    args.insert(args.begin(), "convert");
    args.push_back(output.string());
    return RunCommand(args).exitCode == 0;
}

struct Fixture {
    const char *name;
    std::vector<std::string> magickArgs;
    int tolerance; // 16-bit samples are cut to 8 bits where ImageMagick rounds
    PixelFormat format;
    // ImageMagick cannot read back its own indexed documents: the expected pixels are then
    // those it was asked to write.
    bool expectSource = false;
};

const Fixture kFixtures[] = {
    {"rgb_rle", {"rose:", "-depth", "8", "-compress", "RLE"}, 0, PixelFormat::pf24bit},
    {"rgb_raw", {"rose:", "-depth", "8", "-compress", "None"}, 0, PixelFormat::pf24bit},
    {"rgb16_rle", {"rose:", "-depth", "16", "-compress", "RLE"}, 1, PixelFormat::pf24bit},
    {"rgb16_raw", {"rose:", "-depth", "16", "-compress", "None"}, 1, PixelFormat::pf24bit},
    {"grey", {"rose:", "-colorspace", "Gray", "-compress", "RLE"}, 0, PixelFormat::pf8bit},
    {"grey16", {"rose:", "-colorspace", "Gray", "-depth", "16"}, 1, PixelFormat::pf8bit},
    {"cmyk", {"rose:", "-colorspace", "CMYK", "-compress", "RLE"}, 1, PixelFormat::pf24bit},
    {"cmyk16", {"rose:", "-colorspace", "CMYK", "-depth", "16"}, 1, PixelFormat::pf24bit},
    {"opaque_alpha", {"rose:", "-alpha", "set", "-compress", "RLE"}, 0, PixelFormat::pf32bit},
    {"grey_alpha", {"rose:", "-colorspace", "Gray", "-alpha", "set"}, 0, PixelFormat::pf32bit},
    {"palette", {"rose:", "-type", "Palette"}, 1, PixelFormat::pf8bit, true},
    {"monochrome", {"rose:", "-monochrome"}, 0, PixelFormat::pf8bit},
    {"bitmap_mode", {"rose:", "-monochrome", "-depth", "1"}, 0, PixelFormat::pf1bit},
    {"three_layers",
     {"rose:", "(", "-size", "20x10", "xc:green", ")", "(", "-size", "10x30", "xc:yellow", "-alpha",
      "set", ")", "-compress", "RLE"},
     0,
     PixelFormat::pf24bit},
    // ImageMagick compresses layer channels with zlib here; the merged image stays readable.
    {"zip_layers",
     {"rose:", "(", "-size", "20x10", "xc:green", ")", "-compress", "Zip"},
     0,
     PixelFormat::pf24bit},
};

class PsdAgainstMagick : public ::testing::TestWithParam<Fixture> {};

TEST_P(PsdAgainstMagick, MergedImageEqualsImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    const Fixture &f = GetParam();
    TempDir dir;
    const auto file = dir / (std::string(f.name) + ".psd");
    ASSERT_TRUE(MakeWithMagick(f.magickArgs, file));
    TPSDGraphic reader;
    reader.LoadFromFile(file.string());
    EXPECT_EQ(reader.Picture().Format(), f.format);
    std::string expected = MagickRgb(file);
    if (f.expectSource) {
        std::vector<std::string> args = f.magickArgs;
        args.insert(args.begin(), "convert");
        args.insert(args.end(), {"-depth", "8", "rgb:-"});
        expected = RunCommand(args).out;
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(MaxDifference(RgbBytes(reader.Picture()), expected), f.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PsdAgainstMagick, ::testing::ValuesIn(kFixtures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PsdReader, LayerRecordsAndTheSignOfTheLayerCount) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto layered = dir / "layered.psd";
    ASSERT_TRUE(
        MakeWithMagick({"rose:", "(", "-size", "20x10", "xc:green", "-set", "label", "Herbe", ")",
                        "(", "-size", "10x30", "xc:yellow", ")", "-compress", "RLE"},
                       layered));
    TPSDGraphic reader;
    reader.LoadFromFile(layered.string());
    ASSERT_EQ(reader.Layers().Layers.size(), 2u);
    EXPECT_FALSE(reader.Layers().MergedAlpha);
    EXPECT_FALSE(reader.Layers().Damaged);
    const TPhotoshopLayer &first = reader.Layers().Layers[0];
    EXPECT_EQ(first.Bounds.Right - first.Bounds.Left, 20);
    EXPECT_EQ(first.Bounds.Bottom - first.Bounds.Top, 10);
    EXPECT_EQ(first.Name, u"Herbe");
    EXPECT_EQ(reader.Picture().Format(), PixelFormat::pf24bit);

    // A fourth channel without the negative count is a saved selection, not transparency.
    const auto alpha = dir / "alpha.psd";
    ASSERT_TRUE(MakeWithMagick({"rose:", "-alpha", "set"}, alpha));
    reader.LoadFromFile(alpha.string());
    EXPECT_TRUE(reader.Layers().MergedAlpha);
    EXPECT_TRUE(reader.ImageProperties().HasAlpha);
    EXPECT_EQ(reader.Picture().Alpha(), AlphaFormat::afDefined);
}

uint32_t BigEndian32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}
std::string BigEndian32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The document with its layer records moved where Photoshop keeps them at 16 bits: in an
// "Lr16" block after the global layer mask, behind a main section that is empty or holds a
// count of 0, and after another block padded to 4 bytes.
std::string LayersInLr16Block(const std::string &psd, bool countOfZero, bool paddedBlockBefore) {
    size_t at = 26;
    at += 4 + BigEndian32(psd, at); // colour mode data
    at += 4 + BigEndian32(psd, at); // image resources
    const size_t sectionLength = BigEndian32(psd, at);
    const std::string info = psd.substr(at + 8, BigEndian32(psd, at + 4));
    const std::string padding((4 - info.size() % 4) % 4, '\0');
    std::string section = countOfZero ? BigEndian32(4) + std::string(4, '\0') : BigEndian32(0);
    section += BigEndian32(0); // global layer mask
    if (paddedBlockBefore)
        section += "8BIMMt16" + BigEndian32(2) + std::string(4, '\0');
    section += "8BIMLr16" + BigEndian32(uint32_t(info.size() + padding.size())) + info + padding;
    return psd.substr(0, at) + BigEndian32(uint32_t(section.size())) + section +
           psd.substr(at + 4 + sectionLength);
}

// The document without layer records, its merged transparency said by an "Mt16" block alone
// after an empty layer information and global layer mask.
std::string TransparencyInMt16Block(const std::string &psd) {
    size_t at = 26;
    at += 4 + BigEndian32(psd, at); // colour mode data
    at += 4 + BigEndian32(psd, at); // image resources
    const size_t sectionLength = BigEndian32(psd, at);
    const std::string section = BigEndian32(0) + BigEndian32(0) + "8BIMMt16" + BigEndian32(0);
    return psd.substr(0, at) + BigEndian32(uint32_t(section.size())) + section +
           psd.substr(at + 4 + sectionLength);
}

// Grey with an alpha that runs from transparent to opaque keeps it at 8 and 16 bits, wherever
// the layer count that announces it lies. ImageMagick reads back a constant alpha here, so the
// picture it was asked to write is the answer: its alpha exactly, its grey where opaque.
TEST(PsdReader, GreyWithAlphaKeepsIt) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const std::vector<std::string> picture = {"-size",       "64x16",    "gradient:white-black",
                                              "-colorspace", "gray",     "-alpha",
                                              "set",         "-channel", "A",
                                              "-fx",         "i/(w-1)",  "+channel"};
    std::vector<std::string> source = {"convert"};
    source.insert(source.end(), picture.begin(), picture.end());
    source.insert(source.end(), {"-depth", "8", "rgba:-"});
    const auto expected = RunCommand(source).out;
    ASSERT_EQ(expected.size(), 64u * 16 * 4);
    struct Case {
        const char *name, *depth;
        bool lr16, countOfZero, paddedBlockBefore, mt16Only = false;
    } cases[] = {{"8 bits", "8", false, false, false},
                 {"16 bits", "16", false, false, false},
                 {"16 bits, Lr16 after an empty section", "16", true, false, false},
                 {"16 bits, Lr16 after a count of 0", "16", true, true, false},
                 {"16 bits, Lr16 after a block padded to 4", "16", true, false, true},
                 {"16 bits, an Mt16 block and no layer records", "16", false, false, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "grey_alpha.psd";
        std::vector<std::string> args = picture;
        args.insert(args.end(), {"-depth", c.depth});
        ASSERT_TRUE(MakeWithMagick(args, file));
        if (c.lr16)
            vistarel::test::WriteFileText(file,
                                          LayersInLr16Block(vistarel::test::ReadFileText(file),
                                                            c.countOfZero, c.paddedBlockBefore));
        if (c.mt16Only)
            vistarel::test::WriteFileText(
                file, TransparencyInMt16Block(vistarel::test::ReadFileText(file)));
        TPSDGraphic reader;
        reader.LoadFromFile(file.string());
        EXPECT_TRUE(reader.ImageProperties().HasAlpha);
        ASSERT_EQ(reader.Picture().Alpha(), AlphaFormat::afDefined);
        const test::Rgba ours = test::ToRgba(reader.Picture());
        ASSERT_EQ(ours.size(), expected.size());
        int alpha = 0, grey = 0;
        for (size_t i = 0; i < ours.size(); i += 4) {
            const auto want = [&](size_t k) { return int(uint8_t(expected[i + k])); };
            alpha = std::max(alpha, std::abs(int(ours[i + 3]) - want(3)));
            if (want(3) == 255)
                grey = std::max(grey, std::abs(int(ours[i]) - want(0)));
        }
        EXPECT_LE(alpha, 1);
        EXPECT_LE(grey, 1);
    }
}

TEST(PsdReader, CorpusFilesEqualImageMagickOrFailAsItDoes) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_CORPUS(corpus, "formats");
    std::vector<std::filesystem::path> files =
        vistarel::test::FilesWithExtensions(corpus, {".psd"});
    if (auto metadata = *corpus_root / "metadata"; std::filesystem::exists(metadata))
        for (const auto &f : vistarel::test::FilesWithExtensions(metadata, {".psd"}))
            files.push_back(f);
    ASSERT_FALSE(files.empty());
    int compared = 0;
    for (const auto &file : files) {
        SCOPED_TRACE(file.string());
        const std::string expected = MagickRgb(file);
        TPSDGraphic reader;
        try {
            reader.LoadFromFile(file.string());
        } catch (const EGraphicError &e) {
            // Only files ImageMagick refuses too may fail.
            EXPECT_TRUE(expected.empty()) << e.what();
            continue;
        }
        if (expected.empty())
            continue; // we read more than ImageMagick does
        EXPECT_EQ(MaxDifference(RgbBytes(reader.Picture()), expected), 0);
        ++compared;
    }
    EXPECT_GE(compared, 5);
}

} // namespace
} // namespace vistarel::readers

namespace vistarel::readers {
namespace {

// A Lab document (ImageMagick writes none): in-gamut colours, 8 and 16 bits, raw planes.
std::vector<uint8_t> LabDocument(int depth) {
    constexpr uint32_t kWidth = 16, kHeight = 4;
    std::vector<uint8_t> d = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    auto u16 = [&](uint32_t v) {
        d.push_back(uint8_t(v >> 8));
        d.push_back(uint8_t(v));
    };
    auto u32 = [&](uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    u32(kHeight);
    u32(kWidth);
    u16(uint32_t(depth));
    u16(9);
    u32(0);
    u32(0);
    u32(0);
    u16(0);
    for (int channel = 0; channel < 3; ++channel) {
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
            // L* over 60..199, a* and b* within 18 of neutral: colours sRGB can show.
            const uint32_t v =
                channel == 0 ? 60 + (i * 37) % 140 : 110 + (i * (channel * 11 + 5)) % 36;
            if (depth == 8)
                d.push_back(uint8_t(v));
            else
                u16(channel == 0 ? v * 257 : v * 256);
        }
    }
    return d;
}

TEST(PsdReader, LabDocumentsAgainstImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    std::string pixels[2];
    for (int depth : {8, 16}) {
        const auto file = dir / ("lab" + std::to_string(depth) + ".psd");
        vistarel::test::WriteFileBytes(file, LabDocument(depth));
        TPSDGraphic reader;
        reader.LoadFromFile(file.string());
        EXPECT_EQ(reader.ImageProperties().ColorScheme, csCIELab);
        pixels[depth / 16] = RgbBytes(reader.Picture());
    }
    // The same colours at both depths. ImageMagick's own two answers differ by up to 14
    // levels in dark reds; its 8-bit one is the reference here.
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_LE(MaxDifference(pixels[0], MagickRgb(dir / "lab8.psd")), 12);
}

} // namespace
} // namespace vistarel::readers
