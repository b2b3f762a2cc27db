// The fax decoders: codes of the ITU-T T.4 tables written by hand, strips compressed by
// libtiff (Group 3 one- and two-dimensional, Group 4, both fill orders, several strips per
// image), and bounds on damaged data.
#include "readers/decoders/ccitt_decoders.h"
#include "readers/graphic_errors.h"
#include "readers/tiff/tiff_graphic.h"
#include "tests/readers/hand_tiff.h"
#include "tests/readers/tiff_strips.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using Bytes = std::vector<uint8_t>;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// Bits written as text, packed most significant bit first and padded with zeros.
Bytes Bits(const std::string &text) {
    Bytes out((text.size() + 7) / 8);
    size_t i = 0;
    for (char c : text) {
        if (c == ' ')
            continue;
        if (c == '1')
            out[i / 8] |= uint8_t(0x80 >> i % 8);
        ++i;
    }
    out.resize((i + 7) / 8);
    return out;
}

Bytes DecodeGuarded(TDecoder &decoder, const Bytes &input, size_t room,
                    DecodeResult *result = nullptr) {
    Bytes buffer(room + 64, 0xA5);
    auto source = std::make_unique<uint8_t[]>(input.size() + 1);
    std::copy(input.begin(), input.end(), source.get());
    const DecodeResult r =
        decoder.Decode({source.get(), input.size()}, std::span(buffer).first(room));
    EXPECT_TRUE(std::equal(input.begin(), input.end(), source.get())) << "input written";
    EXPECT_TRUE(std::all_of(buffer.begin() + long(room), buffer.end(), [](uint8_t b) {
        return b == 0xA5;
    })) << "written past the output";
    EXPECT_LE(r.consumed, input.size());
    if (result)
        *result = r;
    buffer.resize(room);
    return buffer;
}

TEST(CcittDecoders, BitReversalTable) {
    EXPECT_EQ(BitReversalTable[0x01], 0x80);
    EXPECT_EQ(BitReversalTable[0x0F], 0xF0);
    EXPECT_EQ(BitReversalTable[0xFF], 0xFF);
    EXPECT_EQ(BitReversalTable[0x12], 0x48);
}

TEST(CcittDecoders, ModifiedHuffmanRows) {
    // Width 8: white 2 (0111), black 3 (10), white 3 (1000).
    TCCITTMHDecoder mh(0, false, false, 8);
    EXPECT_EQ(DecodeGuarded(mh, Bits("0111 10 1000"), 1), Bytes{0x38});

    // Rows start on a byte: white 8 (10011), then the row above again.
    EXPECT_EQ(DecodeGuarded(mh, Bits("10011000 0111 10 1000"), 2), (Bytes{0x00, 0x38}));

    // Word-aligned rows (compression 32771) start on an even byte of the strip: the byte after
    // a one-byte row is padding, whatever it holds.
    TCCITTMHDecoder words(0, false, true, 8);
    EXPECT_EQ(DecodeGuarded(words, Bits("10011000 11111111 0111 10 1000"), 2), (Bytes{0x00, 0x38}));

    // Fill order 2: every byte's bits come least significant first; the input stays as it is.
    TCCITTMHDecoder reversed(0, true, false, 8);
    Bytes swapped = Bits("0111 10 1000");
    for (uint8_t &b : swapped)
        b = BitReversalTable[b];
    EXPECT_EQ(DecodeGuarded(reversed, swapped, 1), Bytes{0x38});

    // A black run of 70 = make-up 64 (0000001111) + 6 (0010) after white 0 (00110101), in a
    // row of 72 whose last two pixels are white (0111).
    TCCITTMHDecoder wide(0, false, false, 72);
    EXPECT_EQ(DecodeGuarded(wide, Bits("00110101 0000001111 0010 0111"), 9),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC}));
}

TEST(CcittDecoders, RunsNeverLeaveTheirRow) {
    // A white row of 8 coded as make-up 1728 plus 0, then a black run too long for the row:
    // each is cut at the end of its row.
    TCCITTMHDecoder mh(0, false, false, 8);
    DecodeResult r;
    const Bytes out =
        DecodeGuarded(mh, Bits("010011011 00110101 0000000 00110101 0000001111 0010"), 2, &r);
    EXPECT_EQ(out, (Bytes{0x00, 0xFF}));
    EXPECT_TRUE(r.clipped);

    // Endless make-up codes are damage, not a run of billions of pixels.
    std::string makeUps;
    for (int i = 0; i < 2000; ++i)
        makeUps += "000000011111"; // 2560
    DecodeGuarded(mh, Bits(makeUps), 4);
}

// Data that ends inside the last row of a strip, after whole rows: the rest of that row is
// white and the output whole but `padded`, as libtiff reads a short last line. Data that ends
// before the last row, or inside the only row, stays truncated.
TEST(CcittDecoders, ShortLastRowIsCompletedWhite) {
    // Width 16: a white row, a row black from 4 to 11, and a last row black from 2 to 4 whose
    // codes stop there.
    const std::string eol = "000000000001";
    struct Case {
        const char *name;
        std::unique_ptr<TDecoder> decoder;
        std::vector<std::string> rows; // the coded rows, the last one short
    };
    Case cases[] = {// Rows of modified Huffman start on a byte.
                    {"modified Huffman",
                     std::make_unique<TCCITTMHDecoder>(0, false, false, 16),
                     {"101010 00", "1011 000101 1011 00", "0111 10"}},
                    {"Group 3, one-dimensional",
                     std::make_unique<TCCITTFax3Decoder>(0, false, false, 16),
                     {eol + "101010", eol + "1011 000101 1011", eol + "0111 10"}},
                    {"Group 3, two-dimensional",
                     std::make_unique<TCCITTFax3Decoder>(1, false, false, 16),
                     {eol + "1 101010", eol + "1 1011 000101 1011", eol + "0 001 0111 10"}},
                    // V0; horizontal white 4 black 8, V0; horizontal white 2 black 3.
                    {"Group 4",
                     std::make_unique<TCCITTFax4Decoder>(0, false, false, 16),
                     {"1", "001 1011 000101 1", "001 0111 10"}}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeResult r;
        const Bytes out = DecodeGuarded(*c.decoder, Bits(c.rows[0] + c.rows[1] + c.rows[2]), 6, &r);
        EXPECT_EQ(out, (Bytes{0x00, 0x00, 0x0F, 0xF0, 0x38, 0x00}));
        EXPECT_TRUE(r.padded);
        EXPECT_FALSE(r.truncated);
        EXPECT_EQ(r.produced, 6u);

        // Two rows missing, and a short only row.
        DecodeGuarded(*c.decoder, Bits(c.rows[0]), 6, &r);
        EXPECT_TRUE(r.truncated);
        EXPECT_FALSE(r.padded);
        DecodeGuarded(*c.decoder, Bits(c.rows[1].substr(0, c.rows[1].size() - 6)), 2, &r);
        EXPECT_TRUE(r.truncated);
        EXPECT_FALSE(r.padded);
    }
}

// A Group 3 TIFF whose last line is short, or missing, reads as libtiff reads it (which only
// warns): the missing part white, with a warning of our own. A file read whole has none.
TEST(CcittDecoders, ShortLastFaxLineOfATiffAgainstLibtiff) {
    VISTAREL_REQUIRE_TOOL("tiff2rgba");
    const std::string eol = "000000000001";
    const std::string white = "101010", middle = "1011 000101 1011", shortRow = "0111 10";
    struct Case {
        const char *name;
        uint32_t options; // T4Options
        std::string bits;
        bool warned;
    } cases[] = {
        {"whole", 0, eol + white + eol + middle + eol + middle + eol + eol, false},
        {"short last line", 0, eol + white + eol + middle + eol + shortRow, true},
        {"short last line, two-dimensional", 1,
         eol + "1" + white + eol + "1" + middle + eol + "0 001" + shortRow, true},
        {"last line missing", 0, eol + white + eol + middle, true},
        // An end of line ends a short line early; that was never refused.
        {"short last line, then the end of page", 0,
         eol + white + eol + middle + eol + shortRow + eol + eol + eol, false},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "fax.tif";
        vistarel::test::WriteFileBytes(file, test::HandTiff({{256, 3, {16}},
                                                             {257, 3, {3}},
                                                             {258, 3, {1}},
                                                             {259, 3, {3}},
                                                             {262, 3, {0}},
                                                             {278, 3, {3}},
                                                             {292, 4, {c.options}}},
                                                            {Bits(c.bits)}));
        TTIFFGraphic tiff;
        tiff.LoadFromFile(file.string());
        const test::Rgba expected = test::Tiff2Rgba(file, dir.path());
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(test::MaxDifference(test::ToRgba(tiff.Picture()), expected), 0);
        EXPECT_EQ(tiff.Warnings().size(), c.warned ? 1u : 0u);
    }
}

TEST(CcittDecoders, GroupFourCodes) {
    // One V0 against the imaginary white row: a white row.
    TCCITTFax4Decoder g4(0, false, false, 16);
    EXPECT_EQ(DecodeGuarded(g4, Bits("1"), 2), (Bytes{0, 0}));

    // Horizontal: white 3 (1000), black 2 (11); then V0 to the end: black from 3 to 5.
    EXPECT_EQ(DecodeGuarded(g4, Bits("001 1000 11 1"), 2), (Bytes{0x18, 0x00}));

    // Second row: V0 (black starts at 3 again), V0 (ends at 5), V0 (white to the end).
    EXPECT_EQ(DecodeGuarded(g4, Bits("001 1000 11 1  1 1 1"), 4), (Bytes{0x18, 0x00, 0x18, 0x00}));

    // Codes of the uncompressed mode are refused.
    EXPECT_THROW(DecodeGuarded(g4, Bits("0000001 111"), 2), EInvalidGraphic);
    TCCITTFax3Decoder g3(1, false, false, 16);
    EXPECT_THROW(DecodeGuarded(g3, Bits("000000000001 0 0000001 111"), 2), EInvalidGraphic);
}

// A bilevel picture, written uncompressed and with each compression by libtiff.
struct FaxFixture {
    const char *name;
    std::vector<std::string> tiffcpArgs;
};

class CcittAgainstLibtiff : public ::testing::TestWithParam<FaxFixture> {
protected:
    // The bilevel picture, made once for every compression.
    static void SetUpTestSuite() {
        if (!vistarel::test::ToolAvailable("tiffcp") || !vistarel::test::ToolAvailable("convert"))
            return;
        dir_ = new TempDir;
        // Text-like shapes: noise thresholded, with large flat areas and long runs.
        RunCommand({"convert",     "-seed",
                    "5",           "-size",
                    "203x97",      "plasma:fractal",
                    "-blur",       "0x2",
                    "-colorspace", "gray",
                    "-threshold",  "50%",
                    "-fill",       "black",
                    "-draw",       "rectangle 20,10 190,14",
                    "-monochrome", "-depth",
                    "1",           "-compress",
                    "none",        (*dir_ / "plain.tif").string()});
        RunCommand({"tiffcp", "-c", "none", "-r", "10000", (*dir_ / "plain.tif").string(),
                    (*dir_ / "raw.tif").string()});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir *dir_;
};
TempDir *CcittAgainstLibtiff::dir_ = nullptr;

TEST_P(CcittAgainstLibtiff, StripsDecodeToThePixels) {
    VISTAREL_REQUIRE_TOOL("tiffcp");
    VISTAREL_REQUIRE_TOOL("convert");
    const FaxFixture &f = GetParam();
    const TempDir &dir = *dir_;
    ASSERT_TRUE(std::filesystem::exists(dir / "raw.tif"));
    std::vector<std::string> args{"tiffcp"};
    args.insert(args.end(), f.tiffcpArgs.begin(), f.tiffcpArgs.end());
    args.push_back((dir / "plain.tif").string());
    args.push_back((dir / (std::string(f.name) + ".tif")).string());
    const auto made = RunCommand(args);
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const test::TiffStrips raw = test::ReadTiffStrips(dir / "raw.tif");
    const test::TiffStrips fax = test::ReadTiffStrips(dir / (std::string(f.name) + ".tif"));
    const uint32_t width = fax.Tag(256), height = fax.Tag(257);
    const uint32_t rows = fax.Tag(278, height);
    ASSERT_EQ(width, 203u);
    const size_t rowBytes = (width + 7) / 8;
    const uint32_t compression = fax.Tag(259);
    const bool reversed = fax.Tag(266, 1) == 2;
    std::unique_ptr<TDecoder> decoder;
    if (compression == 3)
        decoder = std::make_unique<TCCITTFax3Decoder>(fax.Tag(292), reversed, false, width);
    else
        decoder = std::make_unique<TCCITTFax4Decoder>(fax.Tag(293), reversed, false, width);
    Bytes all;
    // The same decoder for every strip: each starts afresh.
    for (size_t i = 0; i < fax.strips.size(); ++i) {
        const uint32_t stripRows = std::min(rows, height - uint32_t(i) * rows);
        DecodeResult r;
        const Bytes out = DecodeGuarded(*decoder, fax.strips[i], stripRows * rowBytes, &r);
        EXPECT_FALSE(r.truncated) << "strip " << i;
        all.insert(all.end(), out.begin(), out.end());
    }
    // The bits as libtiff stores them uncompressed.
    EXPECT_EQ(all, raw.Joined());

    // Cut strips and mutated bytes stay inside the buffers.
    std::mt19937 random(3);
    for (int round = 0; round < 40; ++round) {
        Bytes damaged = fax.strips[0];
        damaged.resize(damaged.size() * size_t(1 + random() % 4) / 4);
        for (int k = 0; k < 5 && !damaged.empty(); ++k)
            damaged[random() % damaged.size()] ^= uint8_t(1 << random() % 8);
        try {
            DecodeGuarded(*decoder, damaged, rows * rowBytes);
        } catch (const EInvalidGraphic &) {
            // Uncompressed-mode codes can appear in damaged data.
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compressions, CcittAgainstLibtiff,
    ::testing::Values(FaxFixture{"g3", {"-c", "g3", "-r", "97"}},
                      FaxFixture{"g3_fill", {"-c", "g3:fill", "-r", "30"}},
                      FaxFixture{"g3_2d", {"-c", "g3:2d", "-r", "97"}},
                      FaxFixture{"g3_2d_fill_strips", {"-c", "g3:2d:fill", "-r", "16"}},
                      FaxFixture{"g3_lsb2msb", {"-c", "g3:2d", "-f", "lsb2msb", "-r", "97"}},
                      FaxFixture{"g4", {"-c", "g4", "-r", "97"}},
                      FaxFixture{"g4_strips", {"-c", "g4", "-r", "13"}},
                      FaxFixture{"g4_lsb2msb", {"-c", "g4", "-f", "lsb2msb", "-r", "40"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vistarel::readers
