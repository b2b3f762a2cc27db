// Rarer TIFF layouts against libtiff and ImageMagick: tiles whose offsets and byte counts an
// old writer put in the strip tags, ThunderScan strips whose last one is partial, grey and
// palette depths that are no power of two, signed 16-bit samples and half floats.
#include "readers/graphic_errors.h"
#include "readers/tiff/tiff_graphic.h"
#include "tests/readers/hand_tiff.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using Bytes = std::vector<uint8_t>;

using test::Entry;
using test::HandTiff;
using test::Put16;

uint32_t Get16(const Bytes &b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8);
}
uint32_t Get32(const Bytes &b, size_t at) {
    return Get16(b, at) | Get16(b, at + 2) << 16;
}

std::filesystem::path Write(const TempDir &dir, const std::string &name, const Bytes &bytes) {
    const auto file = dir / name;
    vistarel::test::WriteFileBytes(file, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    return file;
}

test::Rgba LoadTiff(const std::filesystem::path &file) {
    TTIFFGraphic tiff;
    tiff.LoadFromFile(file.string());
    return test::ToRgba(tiff.Picture());
}

// The first directory of a little-endian file with some tags renumbered, in tag order again.
Bytes RenumberTags(Bytes b, const std::map<uint32_t, uint32_t> &renumber) {
    const size_t ifd = Get32(b, 4);
    const size_t count = Get16(b, ifd);
    std::vector<Bytes> entries;
    for (size_t i = 0; i < count; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        Bytes entry(b.begin() + long(e), b.begin() + long(e + 12));
        if (const auto it = renumber.find(Get16(entry, 0)); it != renumber.end()) {
            entry[0] = uint8_t(it->second);
            entry[1] = uint8_t(it->second >> 8);
        }
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Bytes &x, const Bytes &y) { return Get16(x, 0) < Get16(y, 0); });
    for (size_t i = 0; i < count; ++i)
        std::copy(entries[i].begin(), entries[i].end(), b.begin() + long(ifd + 2 + 12 * i));
    return b;
}

TEST(TiffVariants, OldStyleTilesInTheStripTagsEqualTheTiledOriginal) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    ASSERT_EQ(RunCommand({"convert", "rose:", "-depth", "8", (dir / "base.tif").string()}).exitCode,
              0);
    for (const std::vector<std::string> &layout :
         {std::vector<std::string>{"-c", "none", "-t", "-w", "16", "-l", "16"},
          {"-c", "lzw:2", "-p", "separate", "-t", "-w", "32", "-l", "16"}}) {
        std::vector<std::string> copy{"tiffcp"};
        copy.insert(copy.end(), layout.begin(), layout.end());
        copy.insert(copy.end(), {(dir / "base.tif").string(), (dir / "tiled.tif").string()});
        ASSERT_EQ(RunCommand(copy).exitCode, 0);
        const Bytes tiled = vistarel::test::ReadFileBytes(dir / "tiled.tif");
        const auto old = Write(dir, "old.tif", RenumberTags(tiled, {{324, 273}, {325, 279}}));
        const test::TiffStrips stored = test::ReadTiffStrips(old);
        ASSERT_TRUE(stored.tags.count(273) && !stored.tags.count(324));

        TTIFFGraphic tiff;
        tiff.LoadFromFile(old.string());
        EXPECT_TRUE(tiff.ImageProperties().Options & ioTiled);
        const test::Rgba expected = test::MagickRgba(dir / "tiled.tif");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(test::MaxDifference(test::ToRgba(tiff.Picture()), expected), 0) << layout[1];
    }
}

// ThunderScan's 4-bit codes for one row: runs of the last pixel, pairs of 3-bit deltas and
// raw pixels; every row starts from 0.
Bytes ThunderRow(const std::vector<int> &pixels) {
    static const std::map<int, int> deltas = {{0, 0},  {1, 1},  {2, 2}, {3, 3},
                                              {-3, 5}, {-2, 6}, {-1, 7}};
    Bytes out;
    int last = 0;
    for (size_t i = 0; i < pixels.size();) {
        if (pixels[i] == last) {
            size_t n = 1;
            while (i + n < pixels.size() && pixels[i + n] == last && n < 63)
                ++n;
            out.push_back(uint8_t(n));
            i += n;
        } else if (i + 1 < pixels.size() && deltas.count(pixels[i] - last) &&
                   deltas.count(pixels[i + 1] - pixels[i])) {
            out.push_back(uint8_t(0x80 | deltas.at(pixels[i] - last) << 3 |
                                  deltas.at(pixels[i + 1] - pixels[i])));
            last = pixels[i + 1];
            i += 2;
        } else {
            out.push_back(uint8_t(0xC0 | pixels[i]));
            last = pixels[i++];
        }
    }
    return out;
}

// Strips of 4 rows over 10 (the last one of 2) and a single strip, against tiff2rgba.
TEST(TiffVariants, ThunderScanWithAPartialLastStripEqualsLibtiff) {
    VISTAREL_REQUIRE_TOOL("tiff2rgba");
    TempDir dir;
    const uint32_t width = 13, height = 10;
    for (const uint32_t rowsPerStrip : {4u, 10u}) {
        std::vector<Bytes> strips;
        for (uint32_t y = 0; y < height; ++y) {
            if (y % rowsPerStrip == 0)
                strips.emplace_back();
            std::vector<int> row;
            for (uint32_t x = 0; x < width; ++x)
                row.push_back((x + y) % 4 ? int(x * 3 + y * 5) % 16 : int(y));
            const Bytes codes = ThunderRow(row);
            strips.back().insert(strips.back().end(), codes.begin(), codes.end());
        }
        const auto file = Write(dir, "thunder.tif",
                                HandTiff({{256, 3, {width}},
                                          {257, 3, {height}},
                                          {258, 3, {4}},
                                          {259, 3, {32809}},
                                          {262, 3, {1}},
                                          {278, 3, {rowsPerStrip}}},
                                         strips));
        const test::Rgba expected = test::Tiff2Rgba(file, dir.path());
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(test::MaxDifference(LoadTiff(file), expected), 0) << rowsPerStrip;
    }
}

// The segments of a JPEG stream after its SOI, each from its marker on; the scan's data stays
// with its SOS, and the EOI is left out.
std::vector<Bytes> JpegSegments(const Bytes &jpeg) {
    std::vector<Bytes> segments;
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at + 1] != 0xD9;) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        const size_t end = jpeg[at + 1] == 0xDA ? jpeg.size() - 2 : at + 2 + length;
        segments.emplace_back(jpeg.begin() + long(at), jpeg.begin() + long(end));
        at = end;
    }
    return segments;
}

bool Contains(const Bytes &b, std::initializer_list<uint8_t> pattern) {
    return std::search(b.begin(), b.end(), pattern.begin(), pattern.end()) != b.end();
}

// JPEG-in-TIFF with restart intervals, as Photoshop writes it: strips of 32 rows, each an
// abbreviated JPEG stream whose entropy-coded data is cut by RST markers, the quantisation
// and Huffman tables in the JPEGTables tag. The restart markers change nothing of the
// picture: it equals the same strips coded without them, djpeg's decoding of each strip and
// ImageMagick's reading of the whole file.
TEST(TiffVariants, JpegStripsWithRestartIntervals) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("cjpeg");
    VISTAREL_REQUIRE_TOOL("djpeg");
    TempDir dir;
    const uint32_t width = 37, height = 40, rowsPerStrip = 32;
    ASSERT_EQ(RunCommand({"convert", "-seed", "5", "-size", "37x40", "plasma:fractal", "-depth",
                          "8", (dir / "source.ppm").string()})
                  .exitCode,
              0);
    struct Case {
        const char *name;
        std::vector<std::string> cjpeg; // the colour options
        const char *restart;            // MCU rows, or MCUs with B
        uint32_t photometric, samples;
        std::vector<uint32_t> subsampling;
        // ImageMagick's libjpeg computes in integers and smooths subsampled chroma.
        double magickMean;
    } cases[] = {
        {"grey, every MCU", {"-grayscale"}, "1B", 1, 1, {}, 1},
        {"YCbCr 4:2:0, every MCU row", {}, "1", 6, 3, {2, 2}, 3},
        {"YCbCr 4:4:4, every 2 MCUs", {"-sample", "1x1"}, "2B", 6, 3, {1, 1}, 1.5},
        {"RGB, every 3 MCUs", {"-rgb"}, "3B", 2, 3, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each strip coded by cjpeg, with and without restart markers, and djpeg's pixels.
        std::vector<Bytes> withRestarts, without;
        test::Rgba djpeg;
        for (uint32_t top = 0; top < height; top += rowsPerStrip) {
            const auto part = dir / "part.ppm";
            const uint32_t rows = std::min(rowsPerStrip, height - top);
            ASSERT_EQ(RunCommand({"convert", (dir / "source.ppm").string(), "-crop",
                                  "37x" + std::to_string(rows) + "+0+" + std::to_string(top),
                                  "+repage", part.string()})
                          .exitCode,
                      0);
            for (const bool restart : {true, false}) {
                std::vector<std::string> args = {"cjpeg", "-quality", "85"};
                args.insert(args.end(), c.cjpeg.begin(), c.cjpeg.end());
                if (restart)
                    args.insert(args.end(), {"-restart", c.restart});
                args.push_back(part.string());
                const auto r = RunCommand(args);
                ASSERT_EQ(r.exitCode, 0) << r.err;
                (restart ? withRestarts : without).emplace_back(r.out.begin(), r.out.end());
            }
            vistarel::test::WriteFileBytes(dir / "strip.jpg", withRestarts.back());
            const test::Rgba strip = test::NetpbmRgba(
                {"djpeg", "-nosmooth", "-dct", "float", "-pnm", (dir / "strip.jpg").string()});
            ASSERT_FALSE(strip.empty());
            djpeg.insert(djpeg.end(), strip.begin(), strip.end());
        }
        // A restart interval and its markers are there.
        EXPECT_TRUE(Contains(withRestarts[0], {0xFF, 0xDD}));
        EXPECT_TRUE(Contains(withRestarts[0], {0xFF, 0xD0}));
        EXPECT_FALSE(Contains(without[0], {0xFF, 0xDD}));

        // The tables move to JPEGTables; the strips keep their frame, interval and scan.
        auto tiff = [&](const std::vector<Bytes> &streams, const std::string &name) {
            Bytes tables = {0xFF, 0xD8};
            std::vector<Bytes> strips;
            for (const Bytes &stream : streams) {
                Bytes strip = {0xFF, 0xD8};
                tables.resize(2);
                for (const Bytes &segment : JpegSegments(stream)) {
                    const bool table = segment[1] == 0xDB || segment[1] == 0xC4;
                    Bytes &to = table ? tables : strip;
                    if (table || segment[1] != 0xE0) // no JFIF marker in TIFF strips
                        to.insert(to.end(), segment.begin(), segment.end());
                }
                strip.insert(strip.end(), {0xFF, 0xD9});
                strips.push_back(strip);
            }
            tables.insert(tables.end(), {0xFF, 0xD9});
            std::vector<Entry> entries = {
                {256, 3, {width}},
                {257, 3, {height}},
                {258, 3, std::vector<uint32_t>(c.samples, 8)},
                {259, 3, {7}},
                {262, 3, {c.photometric}},
                {277, 3, {c.samples}},
                {278, 3, {rowsPerStrip}},
                {347, 7, std::vector<uint32_t>(tables.begin(), tables.end())}};
            if (!c.subsampling.empty())
                entries.push_back({530, 3, c.subsampling});
            return Write(dir, name, HandTiff(entries, strips));
        };
        const auto restarted = tiff(withRestarts, "restarts.tif");
        const test::Rgba ours = LoadTiff(restarted);
        EXPECT_EQ(ours, LoadTiff(tiff(without, "plain.tif")));
        EXPECT_LE(test::MaxDifference(ours, djpeg), 2);
        const test::Rgba magick = test::MagickRgba(restarted);
        ASSERT_FALSE(magick.empty());
        EXPECT_LE(test::MeanDifference(ours, magick), c.magickMean);
    }
}

// Every level of 3, 5, 6 and 7 bits has a shade of its own, spread evenly as ImageMagick
// spreads them (v * 255 / (2^n - 1)).
TEST(TiffVariants, GreyDepthsBelowEightSpreadEvenly) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    for (const int depth : {3, 5, 6, 7}) {
        const auto file = dir / "grey.tif";
        ASSERT_EQ(RunCommand({"convert", "-size", "2x300", "gradient:black-white", "-colorspace",
                              "gray", "-depth", std::to_string(depth), file.string()})
                      .exitCode,
                  0);
        ASSERT_EQ(test::ReadTiffStrips(file).Tag(258), uint32_t(depth));
        const test::Rgba ours = LoadTiff(file);
        EXPECT_EQ(test::MaxDifference(ours, test::MagickRgba(file)), 0) << depth;
        // The top level is white and the one below it as far from it as every other step.
        const unsigned top = (1u << depth) - 1;
        for (unsigned v : {top, top - 1}) {
            const uint8_t level = uint8_t(v * 255 / top);
            EXPECT_NE(std::find(ours.begin(), ours.end(), level), ours.end()) << depth << " " << v;
        }
    }
}

// A palette of 3 bits by hand: each index shows its own colour (ImageMagick writes 4 bits).
TEST(TiffVariants, ThreeBitPaletteShowsEachIndexsColour) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    std::vector<uint32_t> map(3 * 8);
    for (uint32_t i = 0; i < 8; ++i) {
        map[i] = 0x1111 * (i + 1);        // red
        map[8 + i] = 0xFFFF - 0x2000 * i; // green
        map[16 + i] = i % 2 ? 0xFFFF : 0; // blue
    }
    // Indices 0 to 7, then 7 to 0, packed 3 bits each.
    Bytes strip;
    uint32_t bits = 0, count = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        bits = bits << 3 | (i < 8 ? i : 15 - i);
        count += 3;
        while (count >= 8) {
            strip.push_back(uint8_t(bits >> (count - 8)));
            count -= 8;
        }
    }
    const auto file =
        Write(dir, "palette3.tif",
              HandTiff({{256, 3, {16}}, {257, 3, {1}}, {258, 3, {3}}, {262, 3, {3}}, {320, 3, map}},
                       {strip}));
    const test::Rgba expected = test::MagickRgba(file);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(test::MaxDifference(LoadTiff(file), expected), 0);
}

// Half floats (with the floating-point predictor that ImageMagick writes with compression)
// and signed 16-bit grey, shown as ImageMagick shows them: floats from 0 to 1, signed samples
// offset by 32768.
TEST(TiffVariants, HalfFloatsAndSigned16BitSamplesEqualImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    const std::vector<std::string> half = {"-define", "quantum:format=floating-point", "-depth",
                                           "16"};
    const std::vector<std::string> signedSamples = {"-define", "quantum:format=signed", "-depth",
                                                    "16"};
    struct Case {
        const char *name;
        std::vector<std::string> picture;
        const std::vector<std::string> &format;
        std::vector<std::string> compression;
        std::vector<std::string> tiffcp; // a rewrite by tiffcp, when given
    } cases[] = {
        {"half_grey_zip", {"rose:", "-colorspace", "gray"}, half, {"-compress", "zip"}, {}},
        {"half_rgb_lzw", {"rose:"}, half, {"-compress", "lzw"}, {}},
        {"half_rgb_none_big_endian", {"rose:"}, half, {"-compress", "lzw"}, {"-c", "none", "-B"}},
        {"half_rgb_planar", {"rose:"}, half, {"-compress", "zip", "-interlace", "plane"}, {}},
        {"signed_grey", {"-size", "70x20", "gradient:black-white"}, signedSamples, {}, {}},
        {"signed_grey_lzw_big_endian",
         {"-size", "20x70", "gradient:black-white", "-colorspace", "gray"},
         signedSamples,
         {},
         {"-c", "lzw:2", "-B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto file = dir / (std::string(c.name) + ".tif");
        std::vector<std::string> make{"convert"};
        make.insert(make.end(), c.picture.begin(), c.picture.end());
        make.insert(make.end(), c.format.begin(), c.format.end());
        make.insert(make.end(), c.compression.begin(), c.compression.end());
        make.push_back(file.string());
        ASSERT_EQ(RunCommand(make).exitCode, 0);
        if (!c.tiffcp.empty()) {
            std::vector<std::string> copy{"tiffcp"};
            copy.insert(copy.end(), c.tiffcp.begin(), c.tiffcp.end());
            copy.insert(copy.end(), {file.string(), (dir / "copy.tif").string()});
            ASSERT_EQ(RunCommand(copy).exitCode, 0);
            file = dir / "copy.tif";
        }
        ASSERT_NE(test::ReadTiffStrips(file).Tag(339, 1), 1u);
        const test::Rgba expected = test::MagickRgba(file);
        ASSERT_FALSE(expected.empty());
        EXPECT_LE(test::MaxDifference(LoadTiff(file), expected), 1);
    }
}

// Signed RGB samples, which ImageMagick shows as unsigned: each sample offset by 32768 and
// cut to 8 bits, from the stored samples read by the test's own parser; compressed and
// big-endian copies give the same picture.
TEST(TiffVariants, SignedRgbSamplesAreOffsetByHalfTheirRange) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("tiffcp");
    TempDir dir;
    const auto file = dir / "signed.tif";
    ASSERT_EQ(
        RunCommand({"convert", "-size", "30x20", "gradient:red-blue", "-define",
                    "quantum:format=signed", "-depth", "16", "-compress", "none", file.string()})
            .exitCode,
        0);
    const test::TiffStrips stored = test::ReadTiffStrips(file);
    ASSERT_EQ(stored.Tag(339), 2u);
    const Bytes samples = stored.Joined();
    ASSERT_EQ(samples.size(), 30u * 20 * 3 * 2);
    test::Rgba expected;
    for (size_t i = 0; i < samples.size(); i += 2) {
        const uint32_t v = (Get16(samples, i) + 32768) % 65536;
        expected.push_back(uint8_t(v * 255 / 65535));
        if (i % 6 == 4)
            expected.push_back(255);
    }
    EXPECT_EQ(test::MaxDifference(LoadTiff(file), expected), 0);
    ASSERT_EQ(
        RunCommand({"tiffcp", "-c", "lzw:2", "-B", file.string(), (dir / "copy.tif").string()})
            .exitCode,
        0);
    EXPECT_EQ(LoadTiff(dir / "copy.tif"), LoadTiff(file));
}

// Half floats outside 0..1, infinities, a subnormal and not-a-number, by hand.
TEST(TiffVariants, HalfFloatsOutsideTheRangeAreClamped) {
    const std::vector<uint16_t> halves = {0x0000, 0x3C00, 0x3800, 0xBC00,
                                          0x7C00, 0x7E00, 0x4000, 0x0001};
    Bytes strip;
    for (uint16_t h : halves)
        Put16(strip, h);
    TempDir dir;
    const auto file = Write(dir, "half.tif",
                            HandTiff({{256, 3, {uint32_t(halves.size())}},
                                      {257, 3, {1}},
                                      {258, 3, {16}},
                                      {262, 3, {1}},
                                      {339, 3, {3}}},
                                     {strip}));
    const test::Rgba ours = LoadTiff(file);
    ASSERT_EQ(ours.size(), halves.size() * 4);
    const uint8_t expected[] = {0, 255, 127, 0, 255, 0, 255, 0};
    for (size_t i = 0; i < halves.size(); ++i)
        EXPECT_EQ(ours[4 * i], expected[i]) << std::hex << halves[i];
}

// 32-bit floats, complex samples, floats of palette pictures: refused in French, never drawn.
TEST(TiffVariants, OtherSampleFormatsAreRefused) {
    TempDir dir;
    struct Case {
        const char *name;
        uint32_t bits, photometric, format;
    } cases[] = {{"float32", 32, 1, 3},
                 {"complex", 16, 1, 5},
                 {"float_palette", 8, 3, 3},
                 {"float8", 8, 1, 3}};
    for (const Case &c : cases) {
        std::vector<Entry> entries = {{256, 3, {4}},
                                      {257, 3, {1}},
                                      {258, 3, {c.bits}},
                                      {262, 3, {c.photometric}},
                                      {339, 3, {c.format}}};
        if (c.photometric == 3)
            entries.push_back({320, 3, std::vector<uint32_t>(3 * 256, 0x8000)});
        const auto file = Write(dir, "x.tif", HandTiff(entries, {Bytes(4 * c.bits / 8, 0x40)}));
        TTIFFGraphic tiff;
        EXPECT_EQ(test::RefusalText([&] { tiff.LoadFromFile(file.string()); }),
                  "Profondeur de couleur ou organisation des plans non prise en charge "
                  "(format TIF/TIFF).")
            << c.name;
    }
}

} // namespace
} // namespace vistarel::readers
