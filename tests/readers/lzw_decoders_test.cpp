// The two LZW decoders: the codes as the formats define them, strips compressed by libtiff's
// encoder, GIF images written by ImageMagick, and bounds on full tables, short outputs and
// cut inputs.
#include "readers/decoders/lzw_decoders.h"
#include "readers/graphic_errors.h"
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

// Codes packed most significant bit first, each as wide as a TIFF decoder reads it: 9 bits
// after a clear, one more from the code that follows the entry 510 (1022, 2046).
Bytes PackTiffCodes(const std::vector<uint32_t> &codes) {
    Bytes out;
    uint64_t buffer = 0;
    int count = 0;
    uint32_t nextFree = 258;
    bool afterClear = true;
    for (uint32_t code : codes) {
        const int width = nextFree < 511 ? 9 : nextFree < 1023 ? 10 : nextFree < 2047 ? 11 : 12;
        buffer = buffer << width | code;
        count += width;
        while (count >= 8) {
            count -= 8;
            out.push_back(uint8_t(buffer >> count));
        }
        if (code == 256) {
            nextFree = 258;
            afterClear = true;
        } else if (code != 257) {
            if (!afterClear && nextFree < 4096)
                ++nextFree;
            afterClear = false;
        }
    }
    if (count > 0)
        out.push_back(uint8_t(buffer << (8 - count)));
    return out;
}

// Codes packed least significant bit first, as wide as a GIF decoder reads them.
Bytes PackGifCodes(const std::vector<uint32_t> &codes, int initialSize) {
    Bytes out;
    uint64_t buffer = 0;
    int count = 0;
    const uint32_t clear = 1u << initialSize;
    int width = initialSize + 1;
    uint32_t nextFree = clear + 2;
    bool afterClear = true;
    for (uint32_t code : codes) {
        buffer |= uint64_t(code) << count;
        count += width;
        while (count >= 8) {
            out.push_back(uint8_t(buffer));
            buffer >>= 8;
            count -= 8;
        }
        if (code == clear) {
            width = initialSize + 1;
            nextFree = clear + 2;
            afterClear = true;
        } else if (code != clear + 1) {
            if (!afterClear && nextFree < 4096) {
                if (nextFree == (1u << width) - 1 && width < 12)
                    ++width;
                ++nextFree;
            }
            afterClear = false;
        }
    }
    if (count > 0)
        out.push_back(uint8_t(buffer));
    return out;
}

// Decodes into `room` bytes followed by guard bytes that must stay untouched, from a copy of
// the input of exactly its size.
struct Decoded {
    Bytes out;
    DecodeResult result;
};
Decoded DecodeGuarded(TDecoder &decoder, const Bytes &input, size_t room) {
    Bytes buffer(room + 64, 0xA5);
    auto source = std::make_unique<uint8_t[]>(input.size() + 1);
    std::copy(input.begin(), input.end(), source.get());
    Decoded d;
    d.result = decoder.Decode({source.get(), input.size()}, std::span(buffer).first(room));
    EXPECT_TRUE(std::equal(input.begin(), input.end(), source.get())) << "input written";
    EXPECT_TRUE(std::all_of(buffer.begin() + long(room), buffer.end(), [](uint8_t b) {
        return b == 0xA5;
    })) << "written past the output";
    EXPECT_LE(d.result.consumed, input.size());
    EXPECT_LE(d.result.produced, room);
    buffer.resize(room);
    d.out = std::move(buffer);
    return d;
}

TEST(TiffLzw, CodesAsTheFormatDefinesThem) {
    TTIFFLZWDecoder lzw;
    // A clear, two literals, the entry made of them, the end.
    Decoded d = DecodeGuarded(lzw, PackTiffCodes({256, 65, 66, 258, 257}), 4);
    EXPECT_EQ(d.out, (Bytes{65, 66, 65, 66}));
    EXPECT_FALSE(d.result.truncated);
    EXPECT_FALSE(d.result.clipped);

    // The code that names the entry being made (KwKwK): A, then AA.
    d = DecodeGuarded(lzw, PackTiffCodes({256, 65, 258, 257}), 3);
    EXPECT_EQ(d.out, (Bytes{65, 65, 65}));

    // 254 codes fill the table to entry 510: the next code is read with 10 bits.
    std::vector<uint32_t> codes{256};
    codes.insert(codes.end(), 254, 65);
    codes.push_back(66);
    codes.push_back(257);
    d = DecodeGuarded(lzw, PackTiffCodes(codes), 255);
    Bytes expected(254, 65);
    expected.push_back(66);
    EXPECT_EQ(d.out, expected);
    EXPECT_FALSE(d.result.truncated);

    // Without its end code the data ends early.
    d = DecodeGuarded(lzw, PackTiffCodes({256, 65, 66}), 4);
    EXPECT_EQ(d.result.produced, 2u);
    EXPECT_TRUE(d.result.truncated);
}

TEST(TiffLzw, FullTableWithoutClearKeepsItsEntries) {
    // 5000 literals after one clear: the table fills at 4096 entries and stays full; the
    // strings made before still decode.
    std::vector<uint32_t> codes{256, 'x'};
    for (int i = 0; i < 5000; ++i)
        codes.push_back('a' + i % 3);
    codes.push_back(300); // an entry made early: "ca" or similar, two bytes
    codes.push_back(257);
    TTIFFLZWDecoder lzw;
    const Decoded d = DecodeGuarded(lzw, PackTiffCodes(codes), 5001 + 2);
    // Entry 300 is the 43rd entry: the literal at position 42 followed by the next one.
    EXPECT_EQ(d.out[5001], d.out[42]);
    EXPECT_EQ(d.out[5002], d.out[43]);
    EXPECT_FALSE(d.result.truncated);
    EXPECT_FALSE(d.result.clipped);
}

TEST(TiffLzw, CodesNamingNoEntryAreSkipped) {
    TTIFFLZWDecoder lzw;
    // 400 names no entry yet; 300 after a clear names none either.
    const Decoded d = DecodeGuarded(lzw, PackTiffCodes({256, 65, 400, 66, 256, 300, 67, 257}), 3);
    EXPECT_EQ(d.out, (Bytes{65, 66, 67}));
}

// Pixels that exercise the table: noise (clears), one value (long strings), a gradient.
Bytes FixturePixels(const std::string &kind, int width, int height) {
    Bytes pixels(size_t(width) * size_t(height));
    std::mt19937 random(7);
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (kind == "noise")
            pixels[i] = uint8_t(random());
        else if (kind == "flat")
            pixels[i] = 200;
        else
            pixels[i] = uint8_t((i % size_t(width)) + (i / size_t(width)) * 3 + random() % 4);
    }
    return pixels;
}

// A grey picture written by netpbm, then compressed by libtiff's tiffcp.
std::filesystem::path MakeTiff(const TempDir &dir, const Bytes &pixels, int width, int height,
                               const std::vector<std::string> &tiffcpArgs) {
    const std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) +
                            "\n255\n" + std::string(pixels.begin(), pixels.end());
    vistarel::test::WriteFileText(dir / "grey.pgm", pgm);
    const auto plain = RunCommand({"pnmtotiff", (dir / "grey.pgm").string()});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    vistarel::test::WriteFileText(dir / "plain.tif", plain.out);
    std::vector<std::string> args{"tiffcp"};
    args.insert(args.end(), tiffcpArgs.begin(), tiffcpArgs.end());
    args.push_back((dir / "plain.tif").string());
    args.push_back((dir / "packed.tif").string());
    const auto packed = RunCommand(args);
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    return dir / "packed.tif";
}

class TiffLzwAgainstLibtiff : public ::testing::TestWithParam<std::string> {};

TEST_P(TiffLzwAgainstLibtiff, StripsDecodeToThePixels) {
    VISTAREL_REQUIRE_TOOL("tiffcp");
    VISTAREL_REQUIRE_TOOL("pnmtotiff");
    const int width = 301, height = 203, rows = 64;
    const Bytes pixels = FixturePixels(GetParam(), width, height);
    TempDir dir;
    const test::TiffStrips tiff = test::ReadTiffStrips(
        MakeTiff(dir, pixels, width, height, {"-c", "lzw", "-r", std::to_string(rows)}));
    ASSERT_EQ(tiff.Tag(259), 5u);
    ASSERT_EQ(tiff.strips.size(), size_t((height + rows - 1) / rows));
    TTIFFLZWDecoder lzw;
    Bytes all;
    for (size_t i = 0; i < tiff.strips.size(); ++i) {
        const size_t room = size_t(width) * size_t(std::min(rows, height - int(i) * rows));
        const Decoded d = DecodeGuarded(lzw, tiff.strips[i], room);
        EXPECT_FALSE(d.result.truncated) << "strip " << i;
        // The output is full before the end code is read.
        EXPECT_GE(d.result.consumed + 3, tiff.strips[i].size()) << "strip " << i;
        all.insert(all.end(), d.out.begin(), d.out.end());
    }
    EXPECT_EQ(all, pixels);

    // A shorter output is filled with the start of the strip; a cut strip gives its start.
    const Bytes &strip = tiff.strips[0];
    const Bytes first(pixels.begin(), pixels.begin() + width * rows);
    Decoded d = DecodeGuarded(lzw, strip, 1000);
    EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), first.begin()));
    d = DecodeGuarded(lzw, Bytes(strip.begin(), strip.begin() + long(strip.size() / 2)),
                      first.size());
    EXPECT_TRUE(d.result.truncated);
    EXPECT_GT(d.result.produced, 0u);
    EXPECT_TRUE(std::equal(d.out.begin(), d.out.begin() + long(d.result.produced), first.begin()));
}

INSTANTIATE_TEST_SUITE_P(Pixels, TiffLzwAgainstLibtiff,
                         ::testing::Values("noise", "flat", "gradient"));

TEST(TiffLzw, DamagedDataStaysInsideItsBuffers) {
    std::mt19937 random(11);
    TTIFFLZWDecoder lzw;
    for (int round = 0; round < 200; ++round) {
        Bytes input(size_t(random() % 3000));
        for (auto &b : input)
            b = uint8_t(random());
        if (!input.empty() && round % 2)
            input[0] = 0x80; // starts with a clear code
        DecodeGuarded(lzw, input, random() % 20000);
    }
}

TEST(GifLzw, CodesAsTheFormatDefinesThem) {
    // Initial code size 2: clear 4, end 5, 3-bit codes, 4 bits once entry 7 exists.
    TGIFLZWDecoder lzw(2);
    const Decoded d = DecodeGuarded(lzw, PackGifCodes({4, 1, 2, 6, 7, 5}, 2), 6);
    EXPECT_EQ(d.out, (Bytes{1, 2, 1, 2, 2, 1}));
    EXPECT_FALSE(d.result.truncated);

    // Code sizes outside 1..11 are refused: 12 would put the clear code past the table.
    EXPECT_THROW(TGIFLZWDecoder(0), EInvalidGraphic);
    EXPECT_THROW(TGIFLZWDecoder(12), EInvalidGraphic);
    TGIFLZWDecoder widest(11);
    const Decoded w = DecodeGuarded(widest, PackGifCodes({2048, 1000, 2050, 2049}, 11), 3);
    EXPECT_EQ(w.out, (Bytes{0xE8, 0xE8, 0xE8})); // 1000 & 0xFF, three times
}

TEST(GifLzw, FullTableStaysFull) {
    std::vector<uint32_t> codes{256};
    for (int i = 0; i < 6000; ++i)
        codes.push_back(uint32_t(i % 7));
    codes.push_back(300);
    TGIFLZWDecoder lzw(8);
    const Decoded d = DecodeGuarded(lzw, PackGifCodes(codes, 8), 6002);
    EXPECT_EQ(d.out[6000], d.out[42]);
    EXPECT_EQ(d.out[6001], d.out[43]);
}

// The LZW data and palette of a GIF file's first image.
struct GifImage {
    int width = 0, height = 0, codeSize = 0;
    Bytes palette, data;
};
GifImage ParseGif(const Bytes &b) {
    GifImage g;
    size_t p = 13;
    if (b.size() < 13)
        return g;
    if (b[10] & 0x80) {
        const size_t n = 3u << ((b[10] & 7) + 1);
        g.palette.assign(b.begin() + 13, b.begin() + long(13 + n));
        p += n;
    }
    auto skipBlocks = [&] {
        while (p < b.size() && b[p] != 0)
            p += b[p] + 1u;
        ++p;
    };
    while (p < b.size()) {
        if (b[p] == 0x21) {
            p += 2;
            skipBlocks();
        } else if (b[p] == 0x2C) {
            g.width = b[p + 5] | b[p + 6] << 8;
            g.height = b[p + 7] | b[p + 8] << 8;
            const uint8_t packed = b[p + 9];
            p += 10;
            if (packed & 0x80) {
                const size_t n = 3u << ((packed & 7) + 1);
                g.palette.assign(b.begin() + long(p), b.begin() + long(p + n));
                p += n;
            }
            g.codeSize = b[p++];
            while (p < b.size() && b[p] != 0) {
                g.data.insert(g.data.end(), b.begin() + long(p + 1),
                              b.begin() + long(p + 1 + b[p]));
                p += b[p] + 1u;
            }
            return g;
        } else {
            break;
        }
    }
    return g;
}

TEST(GifLzw, ImageMagickGifsDecodeToItsPixels) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    struct Case {
        const char *source;
        const char *colours;
    } cases[] = {{"plasma:fractal", "256"}, {"gradient:red-blue", "16"}, {"xc:gray40", "2"}};
    for (const Case &c : cases) {
        const auto file = dir / "x.gif";
        ASSERT_EQ(RunCommand({"convert", "-seed", "3", "-size", "173x91", c.source, "-colors",
                              c.colours, "+dither", file.string()})
                      .exitCode,
                  0);
        const GifImage g = ParseGif(vistarel::test::ReadFileBytes(file));
        ASSERT_EQ(g.width, 173) << c.source;
        TGIFLZWDecoder lzw(uint8_t(g.codeSize));
        const Decoded d = DecodeGuarded(lzw, g.data, size_t(g.width) * size_t(g.height));
        EXPECT_FALSE(d.result.truncated) << c.source;
        std::string rgb;
        for (uint8_t index : d.out)
            for (int k = 0; k < 3; ++k)
                rgb += char(3u * index + k < g.palette.size() ? g.palette[3u * index + k] : 0);
        const auto expected = RunCommand({"convert", file.string(), "-depth", "8", "rgb:-"});
        EXPECT_TRUE(rgb == expected.out) << c.source;
    }
}

} // namespace
} // namespace vistarel::readers
