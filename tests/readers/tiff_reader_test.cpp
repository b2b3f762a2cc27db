// The TIFF reader against libtiff: pictures made by ImageMagick, rewritten by tiffcp in every
// layout and compression the reader handles, decoded by tiff2rgba; the TIFF files of the
// corpus read or refused cleanly; damaged files raising the readers' exception only.
#include "readers/graphic_errors.h"
#include "readers/tiff/tiff_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// One row makes one test. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits and underscores.
struct TiffCase {
    const char *name;
    std::vector<std::string> magick; // ImageMagick's making of the picture from rose:
    std::vector<std::string> tiffcp; // how tiffcp rewrites it
    int tolerance;                   // largest difference of a channel
};

// These lists are copied into kCases when the program starts. They have to stay above it in this
// file, since objects of one file are initialised in the order of their definitions.
const std::vector<std::string> kRgb8 = {"-depth", "8"};
const std::vector<std::string> kRgb16 = {"-depth", "16"};
// The gradient has the size of rose:, 70x46, and its brightness is copied into the alpha channel,
// so the picture fades from opaque at the top to transparent at the bottom.
const std::vector<std::string> kRgba8 = {
    "(",   "-size",    "70x46",       "gradient:white-black", ")",      "-alpha",
    "off", "-compose", "CopyOpacity", "-composite",           "-depth", "8"};
const std::vector<std::string> kGrey8 = {"-colorspace", "gray", "-depth", "8"};
const std::vector<std::string> kGrey16 = {"-colorspace", "gray", "-depth", "16"};
const std::vector<std::string> kGrey4 = {"-colorspace", "gray", "-depth", "4"};
const std::vector<std::string> kGrey2 = {"-colorspace", "gray", "-depth", "2"};
// 200 colours need 8-bit indices; the 16 of the next list fit into 4 bits.
const std::vector<std::string> kPalette8 = {"-colors", "200", "-type", "palette"};
const std::vector<std::string> kPalette4 = {"-colors", "16", "-type", "palette", "-depth", "4"};
// The threshold comes first, so each pixel is already black or white when -monochrome is applied
// and there is nothing left to dither.
const std::vector<std::string> kBilevel = {"-colorspace", "gray",   "-threshold", "50%",
                                           "-monochrome", "-depth", "1"};
const std::vector<std::string> kCmyk = {"-colorspace", "cmyk", "-depth", "8"};

// In tiffcp's options :2 asks for the horizontal predictor, -r sets the rows of a strip and -B
// writes big-endian. Sizes are chosen not to divide the picture: with -r 7 the 46 rows make six
// full strips and one of 4 rows, and tiles of 16x32 make 5 across and 2 down, the outer ones
// padded. A tolerance of 0 demands identical channels; JPEG, alpha, palettes, CMYK and 16-bit
// samples leave room for rounding.
const TiffCase kCases[] = {
    {"rgb_none", kRgb8, {"-c", "none"}, 0},
    {"rgb_packbits", kRgb8, {"-c", "packbits", "-r", "5"}, 0},
    {"rgb_lzw", kRgb8, {"-c", "lzw"}, 0},
    {"rgb_lzw_predictor", kRgb8, {"-c", "lzw:2", "-r", "7"}, 0},
    {"rgb_zip_predictor_big_endian", kRgb8, {"-c", "zip:2", "-B"}, 0},
    {"rgb_tiles", kRgb8, {"-c", "lzw:2", "-t", "-w", "16", "-l", "32"}, 0},
    {"rgb_planar", kRgb8, {"-c", "lzw:2", "-p", "separate", "-r", "9"}, 0},
    {"rgb_planar_tiles", kRgb8, {"-p", "separate", "-t", "-w", "32", "-l", "16"}, 0},
    {"rgb_jpeg_rgb", kRgb8, {"-c", "jpeg:r", "-r", "16"}, 2},
    {"rgb16_none", kRgb16, {"-c", "none"}, 1},
    {"rgb16_lzw_predictor", kRgb16, {"-c", "lzw:2"}, 1},
    {"rgb16_zip_predictor_big_endian", kRgb16, {"-c", "zip:2", "-B", "-r", "3"}, 1},
    {"rgba_none", kRgba8, {"-c", "none"}, 1},
    {"rgba_lzw_planar", kRgba8, {"-c", "lzw:2", "-p", "separate"}, 1},
    {"grey_none", kGrey8, {"-c", "none"}, 0},
    {"grey_lzw_predictor", kGrey8, {"-c", "lzw:2", "-r", "4"}, 0},
    {"grey_packbits_tiles", kGrey8, {"-c", "packbits", "-t", "-w", "16", "-l", "16"}, 0},
    {"grey_jpeg", kGrey8, {"-c", "jpeg", "-r", "16"}, 1},
    {"grey16_lzw_predictor_big_endian", kGrey16, {"-c", "lzw:2", "-B"}, 1},
    {"grey16_zip", kGrey16, {"-c", "zip"}, 1},
    {"grey4", kGrey4, {"-c", "none"}, 0},
    {"grey4_lzw", kGrey4, {"-c", "lzw"}, 0},
    {"grey2", kGrey2, {"-c", "packbits"}, 0},
    {"palette8", kPalette8, {"-c", "none"}, 1},
    {"palette8_lzw_tiles", kPalette8, {"-c", "lzw", "-t", "-w", "16", "-l", "16"}, 1},
    {"palette4", kPalette4, {"-c", "lzw"}, 1},
    {"bilevel_none", kBilevel, {"-c", "none"}, 0},
    {"bilevel_g3", kBilevel, {"-c", "g3", "-r", "10"}, 0},
    {"bilevel_g3_2d", kBilevel, {"-c", "g3:2d:fill"}, 0},
    {"bilevel_g4", kBilevel, {"-c", "g4", "-r", "13"}, 0},
    {"bilevel_g4_lsb2msb", kBilevel, {"-c", "g4", "-f", "lsb2msb"}, 0},
    {"bilevel_packbits", kBilevel, {"-c", "packbits"}, 0},
    {"cmyk_lzw_predictor", kCmyk, {"-c", "lzw:2"}, 1},
    {"cmyk_planar", kCmyk, {"-p", "separate"}, 1},
};

// The fixture has no state of its own and only carries the parameter; each test makes its files in
// its own directory.
class TiffAgainstLibtiff : public ::testing::TestWithParam<TiffCase> {};

// convert makes base.tif, tiffcp rewrites it as case.tif, and the reader and tiff2rgba both decode
// case.tif. Losses from the rewriting, such as JPEG's, are therefore in both results and need no
// tolerance.
TEST_P(TiffAgainstLibtiff, PixelsEqualTiff2Rgba) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("tiffcp");
    VISTAREL_REQUIRE_TOOL("tiff2rgba");
    const TiffCase &c = GetParam();
    TempDir dir;
    std::vector<std::string> make{"convert", "rose:"};
    make.insert(make.end(), c.magick.begin(), c.magick.end());
    make.push_back((dir / "base.tif").string());
    ASSERT_EQ(RunCommand(make).exitCode, 0);
    std::vector<std::string> copy{"tiffcp"};
    copy.insert(copy.end(), c.tiffcp.begin(), c.tiffcp.end());
    copy.push_back((dir / "base.tif").string());
    copy.push_back((dir / "case.tif").string());
    const auto made = RunCommand(copy);
    // Checked with tiffcp's own message, because a libtiff built without one of the codecs fails
    // at this point, before the reader is involved.
    ASSERT_EQ(made.exitCode, 0) << made.err;

    TTIFFGraphic tiff;
    tiff.LoadFromFile((dir / "case.tif").string());
    const Bitmap &picture = tiff.Picture();
    ASSERT_EQ(picture.Width(), 70);
    ASSERT_EQ(picture.Height(), 46);
    const test::Rgba expected = test::Tiff2Rgba(dir / "case.tif", dir.path());
    ASSERT_FALSE(expected.empty());
    // tiff2rgba delivers colours already multiplied by alpha, so the reader's are multiplied
    // before comparing: white at alpha 128 counts as 128, not 255.
    EXPECT_LE(test::MaxDifference(test::Premultiplied(test::ToRgba(picture)), expected),
              c.tolerance);

    // The same bytes from memory give the same picture.
    const auto bytes = vistarel::test::ReadFileBytes(dir / "case.tif");
    // A second reader, so that the result cannot come from the picture loaded out of the file.
    TTIFFGraphic fromMemory;
    fromMemory.LoadFromMemory(std::span<const uint8_t>(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(test::ToRgba(fromMemory.Picture()), test::ToRgba(picture));
}

// The suffix comes from the case's name, so a failure reports the layout instead of an index.
INSTANTIATE_TEST_SUITE_P(Layouts, TiffAgainstLibtiff, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TiffReader, PropertiesOfTheDirectory) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    // 100 pixels per centimetre are 254 per inch, the value expected further down.
    ASSERT_EQ(RunCommand({"convert", "rose:", "-depth", "8", "-units", "PixelsPerCentimeter",
                          "-density", "100", (dir / "a.tif").string()})
                  .exitCode,
              0);
    // The rewriting sets what the checks look for: LZW with predictor 2, big-endian order and
    // strips of 5 rows.
    ASSERT_EQ(RunCommand({"tiffcp", "-c", "lzw:2", "-B", "-r", "5", (dir / "a.tif").string(),
                          (dir / "b.tif").string()})
                  .exitCode,
              0);
    TTIFFGraphic tiff;
    ASSERT_TRUE(tiff.ReadImageProperties((dir / "b.tif").string(), 0));
    const TImageProperties &p = tiff.ImageProperties();
    EXPECT_EQ(p.Width, 70);
    EXPECT_EQ(p.Height, 46);
    EXPECT_TRUE(p.Options & ioBigEndian);
    EXPECT_EQ(p.Compression, TCompressionType::ctLZW);
    EXPECT_EQ(p.Predictor, 2);
    EXPECT_EQ(p.ColorScheme, csRGB);
    // The tag holds one value for the whole image, although 46 rows make ten strips and the last
    // has a single row.
    EXPECT_EQ(p.RowsPerStrip, std::vector<uint32_t>{5});
    // Centimetres are given in inches.
    EXPECT_NEAR(p.XResolution, 254.0f, 0.01f);
    // No second image.
    EXPECT_FALSE(tiff.ReadImageProperties((dir / "b.tif").string(), 1));
    // Data of another format.
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0};
    // The bytes start with the PNG signature. CanLoad answers with false where loading the same
    // data throws.
    EXPECT_FALSE(TTIFFGraphic::CanLoad(png));
    EXPECT_THROW(tiff.LoadFromMemory(png, 0), EInvalidGraphic);
}

// A little-endian TIFF of one grey pixel written by hand, with extra entries.
std::vector<uint8_t> OnePixelTiff(const std::vector<std::array<uint32_t, 4>> &extra) {
    // Each entry is tag, type, count and value, with type 3 for 16-bit and 4 for 32-bit numbers.
    // They give a size of 1x1, 8 bits, black as zero, and one strip of one byte. Compression and
    // rows per strip are absent, so the reader has to use their defaults unless a test adds them.
    std::vector<std::array<uint32_t, 4>> entries = {{256, 4, 1, 1}, {257, 4, 1, 1}, {258, 3, 1, 8},
                                                    {262, 3, 1, 1}, {273, 4, 1, 0}, {279, 4, 1, 1}};
    for (const auto &e : extra) {
        // An extra entry takes the place of a basic one with the same tag; otherwise the directory
        // would hold the tag twice.
        std::erase_if(entries, [&](const auto &base) { return base[0] == e[0]; });
        entries.push_back(e);
    }
    // TIFF wants the entries in ascending order of tag. Arrays compare by their first element
    // first, and that is the tag.
    std::sort(entries.begin(), entries.end());
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // The data follow the 8-byte header, the 2-byte count, 12 bytes for each entry and the 4-byte
    // link to the next directory. Six entries give 8 + 2 + 72 + 4 = 86.
    const uint32_t dataAt = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    u16(uint32_t(entries.size()));
    for (const auto &e : entries) {
        u16(e[0]);
        u16(e[1]);
        u32(e[2]);
        // The strip offset is known only now, so the 0 in the table is replaced: the pixel lies 8
        // bytes into the data, behind the rational. A value of 0xFFFFFFFF is a marker for the
        // address of that rational. Short values can be written as 32 bits because in
        // little-endian order they land in the first two bytes of the field.
        u32(e[0] == 273 ? dataAt + 8 : e[3] == 0xFFFFFFFF ? dataAt : e[3]);
    }
    // A zero link ends the chain of directories.
    u32(0);
    u32(0); // a RATIONAL 0/0 for the entries that point here
    u32(0);
    b.push_back(77); // the pixel
    return b;
}

TEST(TiffReader, RationalZeroOverZeroIsTheDefault) {
    // XResolution 0/0: the default, not a division by zero.
    TTIFFGraphic tiff;
    // Both resolutions are of type 5, whose eight bytes do not fit into the entry, so the marker
    // makes them share the one 0/0 in the data.
    const auto file = OnePixelTiff({{282, 5, 1, 0xFFFFFFFF}, {283, 5, 1, 0xFFFFFFFF}});
    tiff.LoadFromMemory(file, 0);
    EXPECT_EQ(tiff.ImageProperties().XResolution, 0.0f);
    EXPECT_EQ(tiff.Picture().Width(), 1);
    // Old-style JPEG has no decoder: refused, not shown as garbage.
    TTIFFGraphic ojpeg;
    // Value 6 of tag 259 is the old JPEG compression. The same reader is used for the next two
    // files, so it also has to take a new load after a failed one.
    EXPECT_THROW(ojpeg.LoadFromMemory(OnePixelTiff({{259, 3, 1, 6}}), 0), EInvalidGraphic);
    // No rows per strip worth the name, a strip past the end.
    EXPECT_THROW(ojpeg.LoadFromMemory(OnePixelTiff({{278, 4, 1, 0}}), 0), EInvalidGraphic);
    // The LZW strip claims 1000 bytes, while the file ends after the single pixel byte at its
    // offset.
    EXPECT_THROW(ojpeg.LoadFromMemory(OnePixelTiff({{259, 3, 1, 5}, {279, 4, 1, 1000}}), 0),
                 EInvalidGraphic);
}

// Uncompressed subsampled YCbCr written by hand (data units of H x V luma samples, then Cb
// and Cr; widths and heights that are no multiple of the unit), against tiff2rgba.
TEST(TiffReader, SubsampledYCbCrAgainstTiff2Rgba) {
    VISTAREL_REQUIRE_TOOL("tiff2rgba");
    TempDir dir;
    // rowsPerStrip has to be a multiple of v, since a strip holds whole rows of units: 4 over 2, 3
    // over 1 and 2 over 2.
    struct Case {
        uint32_t width, height, h, v, rowsPerStrip;
    } cases[] = {{17, 9, 2, 2, 4}, {13, 5, 2, 1, 3}, {9, 8, 4, 2, 2}};
    for (const Case &c : cases) {
        // Rounded up, as a partly covered unit is stored in full. For 17x9 with 2x2 units that is
        // 9 across and 5 down, each of 4 + 2 = 6 bytes, or 270 bytes altogether.
        const uint32_t unitsAcross = (c.width + c.h - 1) / c.h;
        const uint32_t unitRows = (c.height + c.v - 1) / c.v;
        const uint32_t unitBytes = c.h * c.v + 2;
        std::vector<uint8_t> pixels;
        for (uint32_t uy = 0; uy < unitRows; ++uy)
            for (uint32_t ux = 0; ux < unitsAcross; ++ux) {
                // The luma samples of a unit go row by row, each 3 above the one before, so
                // swapped samples within a unit would show as a difference.
                for (uint32_t i = 0; i < c.h * c.v; ++i)
                    pixels.push_back(uint8_t(40 + 7 * ux + 11 * uy + 3 * i));
                pixels.push_back(uint8_t(100 + 5 * ux)); // Cb
                pixels.push_back(uint8_t(150 - 6 * uy)); // Cr
            }
        // In the 17x9 case a full strip takes 9 * 6 * 2 = 108 bytes and there are 3 strips; the
        // last has only one row of units, 54 bytes.
        const uint32_t stripBytes = unitsAcross * unitBytes * (c.rowsPerStrip / c.v);
        const uint32_t strips = (c.height + c.rowsPerStrip - 1) / c.rowsPerStrip;
        std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto u16 = [&](uint32_t v) {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        const uint32_t entries = 11;
        const uint32_t extra = 8 + 2 + 12 * entries + 4; // bits, offsets, counts
        // The three bit depths take 6 bytes, then come the two tables with 4 bytes for each strip.
        // With 11 entries and 3 strips the areas start at 146, 152 and 164, and the pixels at 176.
        // The writing below must keep exactly this order.
        const uint32_t offsetsAt = extra + 6, countsAt = offsetsAt + 4 * strips;
        const uint32_t dataAt = countsAt + 4 * strips;
        // The tags stand in ascending order as the format demands. A value of up to four bytes
        // sits in the entry itself, which is why a single strip would be given directly and not
        // through a table. Tag 530 packs two 16-bit numbers that way: h in the low half and v in
        // the high half.
        const std::array<std::array<uint32_t, 4>, entries> tags = {{
            {256, 4, 1, c.width},
            {257, 4, 1, c.height},
            {258, 3, 3, extra},
            {259, 3, 1, 1},
            {262, 3, 1, 6},
            {273, 4, strips, strips == 1 ? dataAt : offsetsAt},
            {277, 3, 1, 3},
            {278, 4, 1, c.rowsPerStrip},
            {279, 4, strips, strips == 1 ? uint32_t(pixels.size()) : countsAt},
            {284, 3, 1, 1},
            {530, 3, 2, c.h | c.v << 16},
        }};
        u16(entries);
        for (const auto &t : tags) {
            u16(t[0]);
            u16(t[1]);
            u32(t[2]);
            u32(t[3]);
        }
        u32(0);
        // One depth for each of the three samples, at the address given in tag 258.
        u16(8);
        u16(8);
        u16(8);
        for (uint32_t i = 0; i < strips; ++i)
            u32(dataAt + i * stripBytes);
        // The last strip takes what is left of the pixels: with 270 bytes and strips of 108 the
        // counts are 108, 108 and 54.
        for (uint32_t i = 0; i < strips; ++i)
            u32(std::min<uint32_t>(stripBytes, uint32_t(pixels.size()) - i * stripBytes));
        b.insert(b.end(), pixels.begin(), pixels.end());
        const auto file = dir / "ycbcr.tif";
        vistarel::test::WriteFileBytes(file, std::vector<unsigned char>(b.begin(), b.end()));

        TTIFFGraphic tiff;
        tiff.LoadFromFile(file.string());
        const test::Rgba expected = test::Tiff2Rgba(file, dir.path());
        ASSERT_FALSE(expected.empty()) << c.width << "x" << c.height;
        // Up to 2 is allowed for rounding in the conversion from YCbCr to RGB.
        EXPECT_LE(test::MaxDifference(test::ToRgba(tiff.Picture()), expected), 2)
            << c.width << "x" << c.height << " " << c.h << "x" << c.v;
    }
}

// Every prefix and many mutations of small files in several layouts fail, if they fail,
// with the readers' exception only (ASan and UBSan watch the rest in the sanitizer build).
TEST(TiffReader, DamagedFilesFailCleanly) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    // A picture this small keeps the files short, so hundreds of loads for each layout remain
    // quick and three changed bytes often hit the directory.
    ASSERT_EQ(RunCommand({"convert", "-size", "9x7", "gradient:red-blue", "-depth", "8",
                          (dir / "a.tif").string()})
                  .exitCode,
              0);
    // A fixed seed repeats the same damage in every run, so a failure can be reproduced.
    std::mt19937 random(5);
    // The layouts lead into different decoders: LZW with predictor in strips of 2 rows, deflate
    // with separate planes, JPEG, and PackBits in a tile of 16x16 that is larger than the 9x7
    // picture.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-c", "lzw:2", "-r", "2"},
          {"-c", "zip", "-p", "separate"},
          {"-c", "jpeg", "-r", "16"},
          {"-c", "packbits", "-t", "-w", "16", "-l", "16"}}) {
        std::vector<std::string> copy{"tiffcp"};
        copy.insert(copy.end(), args.begin(), args.end());
        copy.push_back((dir / "a.tif").string());
        copy.push_back((dir / "b.tif").string());
        ASSERT_EQ(RunCommand(copy).exitCode, 0);
        const auto bytes = vistarel::test::ReadFileBytes(dir / "b.tif");
        // Below 16 bytes each length is tried, which covers the header; after that the step grows
        // with the length, to 11 at n = 160, to limit the number of loads.
        for (size_t n = 0; n < bytes.size(); n += 1 + n / 16) {
            // The copy ends exactly at the cut, so a read past it leaves the allocation, where
            // ASan can notice it, instead of finding the rest of the file.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
            TTIFFGraphic tiff;
            // A load that succeeds is accepted too. An exception outside EGraphicError is not
            // caught and fails the test.
            try {
                tiff.LoadFromMemory(cut, 0);
            } catch (const EGraphicError &) {
            }
        }
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> damaged(bytes.begin(), bytes.end());
            // Up to three bytes change in each round; a place may be drawn twice or get the value
            // it already had.
            for (int k = 0; k < 3; ++k)
                damaged[random() % damaged.size()] = uint8_t(random());
            TTIFFGraphic tiff;
            try {
                tiff.LoadFromMemory(damaged, 0);
            } catch (const EGraphicError &) {
            }
        }
    }
}

// The TIFF files of the corpus: each loads or fails with the readers' exception; those that
// load and that libtiff reads too give libtiff's pixels.
TEST(TiffReader, CorpusFilesAgainstTiff2Rgba) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_TOOL("tiff2rgba");
    TempDir dir;
    int compared = 0;
    for (const auto &file : vistarel::test::FilesWithExtensions(formats, {".tif", ".tiff"})) {
        TTIFFGraphic tiff;
        try {
            tiff.LoadFromFile(file.string());
        } catch (const EGraphicError &) {
            // A refused file is no failure of this test, but neither does it count towards the
            // minimum at the end.
            continue;
        }
        const TImageProperties &p = tiff.ImageProperties();
        // L*a*b* is converted by its own formulas, not libtiff's.
        if (p.Orientation != 1 || p.Compression == TCompressionType::ctJPEG ||
            p.ColorScheme == csCIELab)
            continue;
        // libtiff's RGBA reading takes signed samples for unsigned ones; ImageMagick offsets
        // them.
        const bool signedSamples = test::ReadTiffStrips(file).Tag(339, 1) == 2;
        // The reference depends on the sample format: tag 339, taken as 1 when absent, is 2 for
        // signed samples, and those files go to ImageMagick.
        test::Rgba expected =
            signedSamples ? test::MagickRgba(file) : test::Tiff2Rgba(file, dir.path());
        if (expected.empty())
            continue;
        // Reached only when the reader and the reference tool both gave a picture.
        ++compared;
        test::Rgba ours = test::Premultiplied(test::ToRgba(tiff.Picture()));
        // An extra sample that the file does not call alpha is no alpha here; libtiff takes it
        // as premultiplied alpha, so its colours are the stored ones.
        if (tiff.Picture().Alpha() == AlphaFormat::afIgnored)
            for (size_t i = 3; i < ours.size() && i < expected.size(); i += 4)
                ours[i] = expected[i] = 255;
        // Files that differ are named and the loop goes on, so one run lists them all.
        EXPECT_LE(test::MaxDifference(ours, expected), 2) << file.filename();
    }
    // Since refused and skipped files pass silently, this bound keeps the test from succeeding
    // when the reader refuses nearly everything or the corpus is empty.
    EXPECT_GT(compared, 20);
}

} // namespace
} // namespace vistarel::readers
