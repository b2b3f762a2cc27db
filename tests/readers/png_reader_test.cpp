// The PNG reader: all of PngSuite against netpbm's decoding of the same files (pngtopam
// gives the stored samples; the file's gamma is applied as the reader defines it: display
// gamma 2.2), the invalid files refused as pngcheck refuses them, and damaged files failing
// with the readers' exception only.
#include "readers/graphic_errors.h"
#include "readers/png/png_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using Bytes = std::vector<uint8_t>;

// The gAMA value of a PNG file, if it has one before its image data.
std::optional<double> FileGamma(const Bytes &png) {
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 |
                                uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            break;
        if (std::memcmp(&png[at + 4], "gAMA", 4) == 0 && length == 4) {
            const size_t d = at + 8;
            const uint32_t g = uint32_t(png[d]) << 24 | uint32_t(png[d + 1]) << 16 |
                               uint32_t(png[d + 2]) << 8 | png[d + 3];
            if (g > 0)
                return g / 100000.0;
        }
        at += 12 + size_t(length);
    }
    return std::nullopt;
}

bool HasChunk(const std::vector<unsigned char> &png, const char *type) {
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 |
                                uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0)
            return true;
        at += 12 + size_t(length);
    }
    return false;
}

// pngtopam's samples as 8-bit straight RGBA: 16-bit samples cut to 8 bits, low depths spread
// over the whole range, colours (not alpha) through the display gamma of the file's gamma.
test::Rgba Expected(const std::string &pam, std::optional<double> gamma) {
    const size_t end = pam.find("ENDHDR\n");
    if (pam.rfind("P7\n", 0) != 0 || end == std::string::npos)
        return {};
    int width = 0, height = 0, depth = 0;
    unsigned maxval = 0;
    std::istringstream header(pam.substr(3, end - 3));
    for (std::string key; header >> key;) {
        if (key == "WIDTH")
            header >> width;
        else if (key == "HEIGHT")
            header >> height;
        else if (key == "DEPTH")
            header >> depth;
        else if (key == "MAXVAL")
            header >> maxval;
        else
            header.ignore(1 << 20, '\n');
    }
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = gamma ? uint8_t(std::lround(std::pow(i / 255.0, 1 / (*gamma * 2.2)) * 255))
                         : uint8_t(i);
    const auto *p = reinterpret_cast<const unsigned char *>(pam.data() + end + 7);
    auto sample = [&]() -> uint8_t {
        unsigned v = *p++;
        if (maxval > 255)
            v = v << 8 | *p++;
        return uint8_t(maxval == 255 ? v : maxval == 65535 ? v * 255 / 65535 : v * 255 / maxval);
    };
    test::Rgba out;
    for (int i = 0; i < width * height; ++i) {
        uint8_t v[4] = {0, 0, 0, 255};
        for (int c = 0; c < depth; ++c)
            v[c] = sample();
        const bool grey = depth <= 2;
        const uint8_t a = depth == 2 || depth == 4 ? v[depth - 1] : 255;
        out.push_back(table[v[0]]);
        out.push_back(table[grey ? v[0] : v[1]]);
        out.push_back(table[grey ? v[0] : v[2]]);
        out.push_back(a);
    }
    return out;
}

TEST(PngReader, PngSuiteAgainstNetpbm) {
    VISTAREL_REQUIRE_CORPUS(suite, "png");
    VISTAREL_REQUIRE_TOOL("pngtopam");
    VISTAREL_REQUIRE_TOOL("pngcheck");
    int valid = 0, invalid = 0;
    for (const auto &file : vistarel::test::FilesWithExtensions(suite, {".png"})) {
        const std::string name = file.filename().string();
        TPNGGraphic png;
        // PngSuite names its invalid files with an x; pngcheck must refuse them too. (pngcheck
        // also flags the year 1970 of cm7n0g04's tIME chunk, which the standard allows and
        // libpng reads: that file is read.)
        if (name[0] == 'x') {
            ++invalid;
            EXPECT_NE(RunCommand({"pngcheck", "-q", file.string()}).exitCode, 0) << name;
            EXPECT_THROW(png.LoadFromFile(file.string()), EGraphicError) << name;
            continue;
        }
        ++valid;
        try {
            png.LoadFromFile(file.string());
        } catch (const EGraphicError &e) {
            ADD_FAILURE() << name << ": " << e.what();
            continue;
        }
        const auto pam = RunCommand({"pngtopam", "-alphapam", file.string()});
        ASSERT_EQ(pam.exitCode, 0) << name;
        const auto bytes = vistarel::test::ReadFileBytes(file);
        test::Rgba expected = Expected(pam.out, FileGamma(bytes));
        // pngtopam leaves the transparent colour of an RGB file opaque: its alpha comes from
        // ImageMagick.
        if (bytes.size() > 25 && bytes[25] == 2 && HasChunk(bytes, "tRNS")) {
            const test::Rgba magick = test::MagickRgba(file);
            ASSERT_EQ(magick.size(), expected.size()) << name;
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = magick[i];
        }
        EXPECT_LE(test::MaxDifference(test::ToRgba(png.Picture()), expected), 1) << name;
    }
    EXPECT_GT(valid, 150);
    EXPECT_GE(invalid, 14);
}

TEST(PngReader, FormatsOfThePicture) {
    VISTAREL_REQUIRE_CORPUS(suite, "png");
    struct Case {
        const char *file;
        PixelFormat format;
        AlphaFormat alpha;
    } cases[] = {
        {"basn0g02.png", PixelFormat::pf4bit, AlphaFormat::afIgnored},
        {"basn0g01.png", PixelFormat::pf1bit, AlphaFormat::afIgnored},
        {"basn2c08.png", PixelFormat::pf24bit, AlphaFormat::afIgnored},
        {"basn3p04.png", PixelFormat::pf4bit, AlphaFormat::afIgnored},
        {"basn6a16.png", PixelFormat::pf32bit, AlphaFormat::afDefined},
        // Grey with alpha keeps its alpha; so do a palette's and a grey value's transparency.
        {"basn4a08.png", PixelFormat::pf32bit, AlphaFormat::afDefined},
        {"tbbn3p08.png", PixelFormat::pf32bit, AlphaFormat::afDefined},
        {"tbbn0g04.png", PixelFormat::pf32bit, AlphaFormat::afDefined},
    };
    for (const Case &c : cases) {
        TPNGGraphic png;
        png.LoadFromFile((suite / c.file).string());
        EXPECT_EQ(png.Picture().Format(), c.format) << c.file;
        EXPECT_EQ(png.Picture().Alpha(), c.alpha) << c.file;
    }
    // Palette transparency: entries past the chunk stay opaque.
    TPNGGraphic palette;
    palette.LoadFromFile((suite / "tbbn3p08.png").string());
    ASSERT_EQ(palette.Transparency().size(), 256u);
    EXPECT_EQ(palette.Transparency()[255], 255);
    // A 4-bit grey transparent value and background are spread over 8 bits.
    TPNGGraphic grey;
    grey.LoadFromFile((suite / "tbbn0g04.png").string());
    ASSERT_TRUE(grey.TransparentColor().has_value());
    EXPECT_EQ(*grey.TransparentColor() & 0xFF, (*grey.TransparentColor() >> 8) & 0xFF);
    EXPECT_EQ((*grey.TransparentColor() & 0xFF) % 17, 0u);
}

// A chunk with its length and CRC.
Bytes Chunk(const char *type, const Bytes &data) {
    Bytes out(8 + data.size() + 4);
    for (int i = 0; i < 4; ++i) {
        out[size_t(i)] = uint8_t(data.size() >> (24 - 8 * i));
        out[size_t(4 + i)] = uint8_t(type[i]);
    }
    std::copy(data.begin(), data.end(), out.begin() + 8);
    out.resize(8 + data.size());
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    // zlib answers 0 for no buffer, whatever the CRC so far.
    if (!data.empty())
        crc = crc32(crc, data.data(), uInt(data.size()));
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(crc >> s));
    return out;
}

// The file with `chunk` inserted before its first IDAT.
Bytes WithChunk(const Bytes &png, const Bytes &chunk) {
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 |
                                uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            Bytes out(png.begin(), png.begin() + long(at));
            out.insert(out.end(), chunk.begin(), chunk.end());
            out.insert(out.end(), png.begin() + long(at), png.end());
            return out;
        }
        at += 12 + size_t(length);
    }
    return png;
}

TEST(PngReader, ChunksAroundTheImage) {
    VISTAREL_REQUIRE_CORPUS(suite, "png");
    const auto raw = vistarel::test::ReadFileBytes(suite / "basn2c08.png");
    const Bytes png(raw.begin(), raw.end());
    TPNGGraphic plain;
    plain.LoadFromMemory(png, 0);
    const test::Rgba pixels = test::ToRgba(plain.Picture());

    // An unknown ancillary chunk is passed over; an unknown critical one refuses the file.
    TPNGGraphic ancillary;
    ancillary.LoadFromMemory(WithChunk(png, Chunk("vsTl", {1, 2, 3})), 0);
    EXPECT_EQ(test::ToRgba(ancillary.Picture()), pixels);
    TPNGGraphic critical;
    EXPECT_THROW(critical.LoadFromMemory(WithChunk(png, Chunk("VSTL", {1, 2, 3})), 0),
                 EInvalidGraphic);

    // Comments are appended in file order.
    const Bytes comment1 = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'a', 'b'};
    const Bytes comment2 = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'c'};
    const Bytes title = {'T', 'i', 't', 'l', 'e', 0, 'x'};
    TPNGGraphic texts;
    ASSERT_TRUE(texts.ReadImageProperties(
        WithChunk(WithChunk(WithChunk(png, Chunk("tEXt", comment1)), Chunk("tEXt", title)),
                  Chunk("tEXt", comment2)),
        0));
    EXPECT_EQ(texts.ImageProperties().Comment, "abc");

    // A chunk whose length passes the end of the file, and one whose CRC is wrong.
    Bytes longer = WithChunk(png, Chunk("teXt", {1}));
    longer[8 + 25 + 3] = 0xFF;
    TPNGGraphic damaged;
    EXPECT_THROW(damaged.LoadFromMemory(longer, 0), EInvalidGraphic);
    Bytes badCrc = png;
    badCrc[badCrc.size() - 20] ^= 1;
    EXPECT_THROW(damaged.LoadFromMemory(badCrc, 0), EInvalidGraphic);
}

// A PNG of one filterless row: IHDR, the chunks given, IDAT and IEND.
Bytes OneRowPng(uint32_t width, uint8_t colourType, const std::vector<Bytes> &chunks,
                const Bytes &row) {
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    const Bytes ihdr = {0, 0, 0, uint8_t(width), 0, 0, 0, 1, 8, colourType, 0, 0, 0};
    auto append = [&](const Bytes &b) { png.insert(png.end(), b.begin(), b.end()); };
    append(Chunk("IHDR", ihdr));
    for (const Bytes &c : chunks)
        append(c);
    Bytes raw = {0};
    raw.insert(raw.end(), row.begin(), row.end());
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf size = uLongf(packed.size());
    compress(packed.data(), &size, raw.data(), uLong(raw.size()));
    packed.resize(size);
    append(Chunk("IDAT", packed));
    append(Chunk("IEND", {}));
    return png;
}

// The file's gamma is applied unless an sRGB chunk says the picture is sRGB, whichever comes
// first; a tRNS chunk with more alphas than the palette has colours is invalid and leaves the
// picture opaque. netpbm (and ImageMagick, for the alpha) read them so.
TEST(PngReader, SrgbOutweighsGammaAndOverlongPaletteAlphaIsIgnored) {
    VISTAREL_REQUIRE_TOOL("pngtopam");
    VISTAREL_REQUIRE_TOOL("convert");
    const Bytes gamma = Chunk("gAMA", {0, 1, 0x86, 0xA0}); // 1.0
    const Bytes srgb = Chunk("sRGB", {0});
    const Bytes plte = Chunk("PLTE", {255, 0, 0, 0, 255, 0});
    const Bytes rgbRow = {0, 64, 128, 200, 255, 30};
    const Bytes indices = {0, 1, 0, 1};
    struct Case {
        const char *name;
        Bytes png;
        bool gammaApplied;
    } cases[] = {
        {"gAMA alone", OneRowPng(2, 2, {gamma}, rgbRow), true},
        {"gAMA, then sRGB", OneRowPng(2, 2, {gamma, srgb}, rgbRow), false},
        {"sRGB, then gAMA", OneRowPng(2, 2, {srgb, gamma}, rgbRow), false},
        {"palette, gAMA and sRGB", OneRowPng(4, 3, {gamma, srgb, plte}, indices), false},
        {"tRNS of every colour", OneRowPng(4, 3, {plte, Chunk("tRNS", {0, 128})}, indices), false},
        {"tRNS of the first colour", OneRowPng(4, 3, {plte, Chunk("tRNS", {0})}, indices), false},
        {"tRNS longer than the palette",
         OneRowPng(4, 3, {plte, Chunk("tRNS", {0, 128, 7})}, indices), false},
    };
    vistarel::test::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "case.png";
        vistarel::test::WriteFileBytes(file, c.png);
        TPNGGraphic png;
        png.LoadFromFile(file.string());
        const test::Rgba ours = test::ToRgba(png.Picture());
        const auto pam = RunCommand({"pngtopam", "-alphapam", file.string()});
        ASSERT_EQ(pam.exitCode, 0) << pam.err;
        EXPECT_EQ(
            test::MaxDifference(ours, Expected(pam.out, c.gammaApplied ? std::optional<double>(1.0)
                                                                       : std::nullopt)),
            0);
        EXPECT_EQ(test::MaxDifference(ours, c.gammaApplied ? ours : test::MagickRgba(file)), 0);
    }
}

TEST(PngReader, DamagedFilesFailCleanly) {
    VISTAREL_REQUIRE_CORPUS(suite, "png");
    std::mt19937 random(9);
    for (const char *name : {"basi3p02.png", "basn6a16.png", "tbrn2c08.png", "basi0g16.png"}) {
        const auto raw = vistarel::test::ReadFileBytes(suite / name);
        const Bytes png(raw.begin(), raw.end());
        for (size_t n = 0; n < png.size(); n += 1 + n / 32) {
            TPNGGraphic g;
            try {
                g.LoadFromMemory(std::span(png).first(n), 0);
            } catch (const EGraphicError &) {
            }
        }
        for (int round = 0; round < 200; ++round) {
            Bytes damaged = png;
            damaged[8 + random() % (damaged.size() - 8)] = uint8_t(random());
            TPNGGraphic g;
            try {
                g.LoadFromMemory(damaged, 0);
            } catch (const EGraphicError &) {
            }
        }
    }
}

} // namespace
} // namespace vistarel::readers
