// The Autodesk, CUT, RLA and GED readers on files made by small writers of the formats'
// layouts: CUT against ImageMagick with its palette file, GED's bitmap against ImageMagick's
// reading of the same bitmap as a BMP file, Autodesk and RLA against the pictures written.
// ImageMagick refuses every RLA file here and netpbm's rlatopam misreads the header, so RLA
// has no outside oracle. Damaged files fail with the readers' exception only.
#include "readers/autodesk/autodesk_graphic.h"
#include "readers/cut/cut_graphic.h"
#include "readers/ged/ged_graphic.h"
#include "readers/graphic_errors.h"
#include "readers/rla/rla_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first unless big is set; higher bits are dropped. The
// Autodesk, CUT, palette, GED and BMP writers use the default order, RlaFile passes true.
void Put16(Bytes &b, uint32_t v, bool big = false) {
    const uint8_t lo = uint8_t(v), hi = uint8_t(v >> 8);
    b.push_back(big ? hi : lo);
    b.push_back(big ? lo : hi);
}
// Built from two Put16 calls, so both the order of the halves and the order of the bytes in each
// half must follow big: 0x12345678 becomes 12 34 56 78 when big is true and 78 56 34 12 otherwise.
void Put32(Bytes &b, uint32_t v, bool big = false) {
    if (big) {
        Put16(b, v >> 16, true);
        Put16(b, v & 0xFFFF, true);
    } else {
        Put16(b, v & 0xFFFF);
        Put16(b, v >> 16);
    }
}
void Append(Bytes &b, const Bytes &more) {
    b.insert(b.end(), more.begin(), more.end());
}

// ---------------------------------------------------------------------------------------
// Autodesk

Bytes AutodeskFile(uint16_t width, uint16_t height) {
    // The fields take 16 bytes and zeros fill the header up to 32; the 768-byte palette follows
    // and the pixels start at 800. The damage tests patch this layout by position: width at bytes
    // 2 and 3, height at 4 and 5, depth at 10.
    Bytes f;
    Put16(f, 0x9119);
    Put16(f, width);
    Put16(f, height);
    Put32(f, 0);
    f.push_back(8);
    f.push_back(0);
    Put32(f, uint32_t(width) * height);
    f.resize(32, 0);
    // Palette components stay within six bits. Red rises while green falls, and blue moves once
    // every four entries, so swapped components or a shifted palette show up in the comparison.
    for (unsigned i = 0; i < 256; ++i)
        f.insert(f.end(), {uint8_t(i % 64), uint8_t(63 - i % 64), uint8_t(i / 4)});
    // One byte per pixel, rows following each other without padding. The index i runs on across
    // rows, which is why the test expects (y * 9 + x) * 7.
    for (unsigned i = 0; i < unsigned(width) * height; ++i)
        f.push_back(uint8_t(i * 7));
    return f;
}

// A width of 9 is no multiple of four, so a reader that assumed padded rows in the file would go
// wrong from the second row on.
TEST(AutodeskReader, PixelsAndSixBitPalette) {
    const Bytes file = AutodeskFile(9, 4);
    ASSERT_TRUE(TAutodeskGraphic::CanLoad(file));
    TAutodeskGraphic cel;
    cel.LoadFromMemory(file, 0);
    const Bitmap &p = cel.Picture();
    ASSERT_EQ(p.Format(), PixelFormat::pf8bit);
    ASSERT_EQ(p.Width(), 9);
    ASSERT_EQ(p.Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(p.ScanLine(y)[x], uint8_t((y * 9 + x) * 7));
    // Components of 0 to 63 times four: 63 is 252.
    EXPECT_EQ(p.Palette()[63], RgbColor(252, 0, 60));
    // Entry 64 is written as 0, 63 and 64 / 4 = 16, and times four that is 0, 252 and 64. It sits
    // just after the point where red and green start over.
    EXPECT_EQ(p.Palette()[64], RgbColor(0, 252, 64));
}

// A width of zero still gives a full header and palette, with no pixel after them. It counts as an
// empty picture and not as damage, so no exception is expected.
TEST(AutodeskReader, PictureWithoutPixelsIsEmpty) {
    TAutodeskGraphic cel;
    cel.LoadFromMemory(AutodeskFile(0, 4), 0);
    EXPECT_TRUE(cel.Picture().Empty());
}

TEST(AutodeskReader, OtherFilesAndDamagedOnesFailWithTheReadersErrorOnly) {
    Bytes pict(600, 0); // a Macintosh PICT shares the extension pic
    Bytes shortPixels = AutodeskFile(9, 4);
    // One missing pixel byte out of 36 must be enough to refuse the file.
    shortPixels.resize(shortPixels.size() - 1);
    Bytes huge = AutodeskFile(2, 2);
    // Width and height both become 65535 while the file holds four pixels, so the size has to be
    // checked against the data there is.
    huge[2] = huge[3] = huge[4] = huge[5] = 0xFF;
    Bytes depth = AutodeskFile(2, 2);
    depth[10] = 16;
    for (const Bytes *bytes :
         std::initializer_list<const Bytes *>{&pict, &shortPixels, &huge, &depth}) {
        TAutodeskGraphic cel;
        EXPECT_THROW(cel.LoadFromMemory(*bytes, 0), EInvalidGraphic);
        // A failed load must leave no half-read picture behind.
        EXPECT_TRUE(cel.Picture().Empty());
    }
}

// ---------------------------------------------------------------------------------------
// CUT

// Rows of `width` pixels, run-length encoded: runs of three or more, the rest copied.
Bytes CutFile(uint16_t width, uint16_t height) {
    // After a six-byte header each row is stored as a 16-bit length, its packets and a closing
    // zero byte. Width 20 gives 6 pixels of 200 as one run and 14 copied pixels: 2 + 15 + 1 = 18
    // bytes after the length.
    Bytes f;
    Put16(f, width);
    Put16(f, height);
    Put16(f, 0);
    for (uint16_t y = 0; y < height; ++y) {
        Bytes row, line;
        for (uint16_t x = 0; x < width; ++x)
            row.push_back(uint8_t(x < width / 3 ? 200 : x * 13 + y * 5));
        for (size_t i = 0; i < row.size();) {
            size_t run = 1;
            // The count has seven bits, the eighth marking a run, so runs and copied stretches
            // both stop at 127 pixels.
            while (i + run < row.size() && run < 127 && row[i + run] == row[i])
                ++run;
            if (run >= 3) {
                line.insert(line.end(), {uint8_t(0x80 | run), row[i]});
                i += run;
            } else {
                // A copied stretch takes whatever is left of the row, up to 127 pixels, without
                // looking for a later run. Decoding is still exact, since a run may always be
                // stored as copied pixels.
                const size_t n = std::min<size_t>(127, row.size() - i);
                line.push_back(uint8_t(n));
                line.insert(line.end(), row.begin() + ptrdiff_t(i), row.begin() + ptrdiff_t(i + n));
                i += n;
            }
        }
        line.push_back(0);
        // The length counts the closing zero but not its own two bytes.
        Put16(f, uint32_t(line.size()));
        Append(f, line);
    }
    return f;
}

// A Dr. Halo palette of `count` entries (its header says count - 1), 16-bit components whose
// maximum is 255, entries never crossing a 512-byte block.
Bytes PaletteFile(uint32_t declared, unsigned count) {
    // The fixed fields fill 20 bytes and zeros extend them to 40, where the entries begin.
    // declared goes into the header and count is what is really written, so the two can disagree
    // on purpose.
    Bytes p = {'A', 'H'};
    Put16(p, 0);
    Put16(p, 2048);
    p.insert(p.end(), {1, 0});
    Put16(p, 0);
    Put16(p, 0);
    // Storing one less lets 65536 entries fit the 16-bit field, as 65535.
    Put16(p, declared - 1);
    for (int i = 0; i < 3; ++i)
        Put16(p, 255);
    p.resize(40, 0);
    for (unsigned i = 0; i < count; ++i) {
        // An entry takes six bytes, so 506 is the last offset in a block where one fits. The first
        // block holds 78 entries, ending at 40 + 468 = 508, and entry 78 moves to 512; later full
        // blocks hold 85.
        if (p.size() % 512 > 506)
            p.resize((p.size() / 512 + 1) * 512, 0);
        Put16(p, i);
        Put16(p, i * 3 % 256);
        Put16(p, 255 - i);
    }
    // Rounds the file up to whole blocks with zeros: 256 entries end at 1584 and the file becomes
    // 2048 bytes.
    p.resize((p.size() + 511) / 512 * 512, 0);
    return p;
}

// No palette is named to the reader: it has to find halo.pal from the picture's path. The width of
// 150 gives each row a run of 50 and a copied stretch of 100.
TEST(CutReader, PaletteFileBesideThePictureAgainstImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto cut = dir / "halo.cut";
    vistarel::test::WriteFileBytes(cut, CutFile(150, 9));
    vistarel::test::WriteFileBytes(dir / "halo.pal", PaletteFile(256, 256));
    TCUTGraphic picture;
    picture.LoadFromFile(cut.string());
    EXPECT_EQ(picture.PaletteFile(), (dir / "halo.pal").string());
    ASSERT_EQ(picture.Picture().Format(), PixelFormat::pf8bit);
    const test::Rgba expected = test::MagickRgba(cut);
    EXPECT_EQ(test::MaxDifference(test::ToRgba(picture.Picture()), expected), 0);

    // The companion is found whatever the case of its name.
    std::filesystem::rename(dir / "halo.pal", dir / "HALO.PAL");
    // A fresh reader, so that nothing of the first search is carried over. The expected pixels
    // were taken before the palette was renamed.
    TCUTGraphic upper;
    upper.LoadFromFile(cut.string());
    EXPECT_EQ(upper.PaletteFile(), (dir / "HALO.PAL").string());
    EXPECT_EQ(test::ToRgba(upper.Picture()), expected);
}

// Covers the palette choices that need no outside tool: none found, and one set by hand for a
// picture loaded from memory, which has no path to search beside.
TEST(CutReader, GreyWithoutPaletteAndPaletteCountsClamped) {
    TempDir dir;
    const auto cut = dir / "halo.cut";
    const Bytes bytes = CutFile(20, 3);
    vistarel::test::WriteFileBytes(cut, bytes);
    TCUTGraphic grey;
    grey.LoadFromFile(cut.string());
    ASSERT_EQ(grey.Picture().Palette().size(), 256u);
    for (unsigned i = 0; i < 256; ++i)
        ASSERT_EQ(grey.Picture().Palette()[i], RgbColor(uint8_t(i), uint8_t(i), uint8_t(i)));
    // 19 * 13 + 2 * 5 is 257, which wraps to 1, in the copied part of the last row; the next check
    // looks at the run part, the first 20 / 3 = 6 pixels.
    EXPECT_EQ(grey.Picture().ScanLine(2)[19], uint8_t(19 * 13 + 2 * 5));
    EXPECT_EQ(grey.Picture().ScanLine(0)[0], 200);

    // A header asking for 65536 entries gives 256; a short file leaves the rest black.
    const auto pal = dir / "big.pal";
    // With 100 entries the file is padded to 1024 bytes, room for 78 + 85 = 163 entries. Entry 200
    // therefore lies past the end of the file, not in its zero padding.
    vistarel::test::WriteFileBytes(pal, PaletteFile(65536, 100));
    TCUTGraphic clamped;
    clamped.SetPaletteFile(pal.string());
    clamped.LoadFromMemory(bytes, 0);
    ASSERT_EQ(clamped.Picture().Palette().size(), 256u);
    EXPECT_EQ(clamped.Picture().Palette()[99], RgbColor(99, 99 * 3 % 256, 156));
    EXPECT_EQ(clamped.Picture().Palette()[200], RgbColor(0, 0, 0));
    // Even a well-formed CUT file is not recognised by its content.
    EXPECT_FALSE(TCUTGraphic::CanLoad(bytes));
}

TEST(CutReader, DamagedFilesFailWithTheReadersErrorOnly) {
    Bytes cut = CutFile(40, 10);
    // The last row loses its closing zero and its last four pixels.
    cut.resize(cut.size() - 5);
    Bytes huge = CutFile(2, 2);
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    for (const Bytes *bytes : std::initializer_list<const Bytes *>{&cut, &huge}) {
        TCUTGraphic picture;
        EXPECT_THROW(picture.LoadFromMemory(*bytes, 0), EInvalidGraphic);
    }
    // Without a header there is nothing, and no error.
    TCUTGraphic none;
    // Three bytes are half of the six-byte header. This is treated as no picture, unlike a file
    // that has its header and then breaks off.
    none.LoadFromMemory(Bytes{1, 0, 1}, 0);
    EXPECT_TRUE(none.Picture().Empty());
}

// ---------------------------------------------------------------------------------------
// RLA

struct RlaOptions {
    // The defaults describe a valid file, so each case names just what it changes. Designated
    // initialisers must follow the order of declaration: bits before mattes, for instance.
    uint16_t width = 11, height = 6;
    uint16_t bits = 8;
    uint16_t colours = 3, mattes = 0;
    // True writes bottom 0 and top height - 1 and stores the lowest row first; false swaps the two
    // values and stores the top row first. The decoded picture must be the same either way.
    bool bottomBelowTop = true;
    std::string gamma = "1.0";
    std::string kind = "rgb";
};

// Sample `c` of pixel (x, y) of the picture, y = 0 being the top row.
uint16_t RlaSample(const RlaOptions &o, unsigned x, unsigned y, unsigned c) {
    // The three steps differ, so swapped channels, rows or columns change the values. Pixel (1, 0)
    // of channel 0 is 37 with 8 bits and 37 * 331 = 12247 with 16. Both RlaFile and RlaExpected
    // draw on this function, which keeps the file and the expectation in step.
    const unsigned v = x * 37 + y * 11 + c * 60;
    return uint16_t(o.bits == 8 ? v & 255 : (v * 331 + c) & 0xFFFF);
}

// A run of 2 to 128 equal bytes becomes its length less one and the byte; other bytes go in groups
// of up to three behind 256 minus their number. So 5 5 5 9 8 becomes 2 5 254 9 8.
Bytes RlaPacked(const Bytes &data) {
    Bytes out;
    for (size_t i = 0; i < data.size();) {
        size_t run = 1;
        while (i + run < data.size() && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 2) {
            out.insert(out.end(), {uint8_t(run - 1), data[i]});
            i += run;
        } else {
            // A group may swallow the start of a run that begins inside it; the output is then
            // longer but decodes to the same bytes.
            const size_t n = std::min<size_t>(data.size() - i, 3);
            out.push_back(uint8_t(256 - n));
            out.insert(out.end(), data.begin() + ptrdiff_t(i), data.begin() + ptrdiff_t(i + n));
            i += n;
        }
    }
    return out;
}

Bytes RlaFile(const RlaOptions &o) {
    Bytes h;
    // Two equal windows of left, right, bottom and top, eight bytes each. The second starts at
    // byte 8, which puts its right edge at bytes 10 and 11, where a damage test patches it.
    for (int window = 0; window < 2; ++window) {
        Put16(h, 0, true);
        Put16(h, o.width - 1u, true);
        Put16(h, o.bottomBelowTop ? 0 : o.height - 1u, true);
        Put16(h, o.bottomBelowTop ? o.height - 1u : 0, true);
    }
    Put16(h, 0, true);
    Put16(h, 0, true);
    Put16(h, o.colours, true);
    Put16(h, o.mattes, true);
    Put16(h, 0, true);
    Put16(h, 0xFFFE, true);
    // The number is stored as text at byte 28, and the zeros that follow up to 580 end it. The
    // same holds for kind at 580.
    h.insert(h.end(), o.gamma.begin(), o.gamma.end());
    h.resize(580, 0);
    h.insert(h.end(), o.kind.begin(), o.kind.end());
    h.resize(658, 0);
    for (uint16_t v : {o.bits, uint16_t(0), o.bits, uint16_t(0), uint16_t(0)})
        Put16(h, v, true);
    h.resize(740, 0);
    // Scan lines in the file's order: from the bottom up when bottom lies below top.
    Bytes lines;
    // The offset table stands before the lines, yet the offsets are known only once the lines are
    // packed. The lines are therefore gathered apart and appended after the table.
    std::vector<uint32_t> offsets;
    const uint32_t start = 740 + 4u * o.height;
    for (unsigned r = 0; r < o.height; ++r) {
        // With six rows stored from the bottom, the first line in the file is y = 5 and the last
        // is y = 0.
        const unsigned y = o.bottomBelowTop ? o.height - 1 - r : r;
        // Offsets count from the start of the file: with six rows the first line is at 740 + 24 =
        // 764.
        offsets.push_back(start + uint32_t(lines.size()));
        for (unsigned c = 0; c < unsigned(o.colours + o.mattes); ++c) {
            Bytes channel;
            for (unsigned x = 0; x < o.width; ++x) {
                const uint16_t v = RlaSample(o, x, y, c);
                // High and low byte of each 16-bit sample stand side by side and are packed as one
                // byte sequence, so a run can cross from one sample into the next.
                if (o.bits == 16)
                    channel.push_back(uint8_t(v >> 8));
                channel.push_back(uint8_t(v));
            }
            const Bytes packed = RlaPacked(channel);
            Put16(lines, uint32_t(packed.size()), true);
            Append(lines, packed);
        }
    }
    for (uint32_t offset : offsets)
        Put32(h, offset, true);
    Append(h, lines);
    return h;
}

// Builds the pixels from the samples and not from the file, top row first, with the fourth channel
// opaque unless the matte serves as alpha. Sixteen bits are scaled by 255 / 65535, cut down: 256
// gives 0, where taking the high byte would give 1.
test::Rgba RlaExpected(const RlaOptions &o, bool alpha) {
    test::Rgba rgba;
    for (unsigned y = 0; y < o.height; ++y)
        for (unsigned x = 0; x < o.width; ++x)
            for (unsigned c = 0; c < 4; ++c) {
                const uint16_t v = RlaSample(o, x, y, c);
                rgba.push_back(c == 3 && !alpha ? 255
                                                : uint8_t(o.bits == 16 ? v * 255u / 65535u : v));
            }
    return rgba;
}

TEST(RlaReader, ChannelsOfEightAndSixteenBitsWithMatteUpright) {
    struct Case {
        const char *name;
        RlaOptions options;
        PixelFormat format;
    } cases[] = {
        {"rgb", {}, PixelFormat::pf24bit},
        {"rgb16", {.bits = 16}, PixelFormat::pf24bit},
        {"matte", {.mattes = 1}, PixelFormat::pf32bit},
        {"matte16", {.bits = 16, .mattes = 1}, PixelFormat::pf32bit},
        // Two mattes are no alpha.
        {"two_mattes", {.mattes = 2}, PixelFormat::pf24bit},
        {"top_first", {.bottomBelowTop = false}, PixelFormat::pf24bit},
        {"no_gamma", {.gamma = "none"}, PixelFormat::pf24bit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TRLAGraphic rla;
        const Bytes file = RlaFile(c.options);
        ASSERT_TRUE(TRLAGraphic::CanLoad(file));
        rla.LoadFromMemory(file, 0);
        EXPECT_EQ(rla.Picture().Format(), c.format);
        EXPECT_EQ(rla.ImageProperties().BottomUp, c.options.bottomBelowTop);
        // Holds for the text "none" too: a gamma that is no number counts as 1.0.
        EXPECT_FLOAT_EQ(rla.ImageProperties().FileGamma, 1.0f);
        const bool alpha = c.options.mattes == 1;
        EXPECT_EQ(test::ToRgba(rla.Picture()), RlaExpected(c.options, alpha));
    }
}

TEST(RlaReader, GammaTextIsReadWithoutTheLocaleAndApplied) {
    // The name is copied because setlocale may overwrite the string it returned at the next call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "fr_FR.UTF-8"); // decimal comma, when the locale exists
    RlaOptions o;
    o.gamma = "2.2";
    TRLAGraphic rla;
    rla.LoadFromMemory(RlaFile(o), 0);
    // Restored before the checks, so a failing assertion cannot leave the other locale to later
    // tests. With a decimal comma in force, strtod would stop at the point and read "2.2" as 2.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_FLOAT_EQ(rla.ImageProperties().FileGamma, 2.2f);
    EXPECT_TRUE(rla.ImageProperties().Options & ioUseGamma);
    // Each colour sample v through the display gamma: 255 (v / 255) ^ (1 / (2.2 x 2.2)).
    const test::Rgba plain = RlaExpected(o, false), ours = test::ToRgba(rla.Picture());
    ASSERT_EQ(ours.size(), plain.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        // Every fourth value is alpha and stays 255. A colour sample of 37 comes out near 171; the
        // tolerance of 1 allows for bringing the result to a whole byte.
        const double v = i % 4 == 3 ? 255 : 255 * std::pow(plain[i] / 255.0, 1 / (2.2 * 2.2));
        ASSERT_NEAR(ours[i], v, 1) << i;
    }
}

TEST(RlaReader, DamagedFilesFailWithTheReadersErrorOnly) {
    std::vector<Bytes> files;
    files.push_back(RlaFile({.kind = "xyz"}));
    files.push_back(RlaFile({.colours = 1}));
    files.push_back(RlaFile({.bits = 5}));
    Bytes farLine = RlaFile({});
    farLine[740] = 0x7F; // the first scan line's offset, far past the end
    files.push_back(farLine);
    Bytes longChannel = RlaFile({});
    // The packed length 15, 0x000F, turns into 0x7F0F, or 32527 bytes, more than the file holds.
    longChannel[740 + 4 * 6] = 0x7F; // the first channel's length
    files.push_back(longChannel);
    Bytes cut = RlaFile({});
    // Eleven samples pack into groups of 3, 3, 3 and 2, so these three bytes are the whole last
    // group of the last channel.
    cut.resize(cut.size() - 3);
    files.push_back(cut);
    Bytes huge = RlaFile({});
    // The right edge becomes 0x7F7F, a width of 32640, while each channel still holds 11 samples.
    huge[10] = huge[11] = 0x7F; // active right
    files.push_back(huge);
    for (const Bytes &file : files) {
        TRLAGraphic rla;
        EXPECT_THROW(rla.LoadFromMemory(file, 0), EInvalidGraphic);
    }
    // A header that cannot be read leaves the picture empty, without error.
    TRLAGraphic none;
    const Bytes header = RlaFile({});
    // 700 bytes end inside the 740-byte header.
    none.LoadFromMemory(std::span(header).first(700), 0);
    EXPECT_TRUE(none.Picture().Empty());
    EXPECT_FALSE(TRLAGraphic::CanLoad(RlaFile({.kind = "cmy"})));
}

// ---------------------------------------------------------------------------------------
// GED

struct Dib {
    // Thirteen pixels fill no whole number of four-byte units at any depth below 32 bits, so the
    // row padding is exercised.
    int32_t width = 13, height = 7; // negative height: top row first
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    // Zero stands for the full table of the depth, 256 entries for 8 bits.
    uint32_t colorsUsed = 0;
    Bytes table; // RGBQUAD entries (and, for bit fields, the three masks after them)
    Bytes bits;
};

// Takes the data size from d.bits, so the bits must be filled in first. A negative height is
// stored in two's complement: -7 as 0xFFFFFFF9.
Bytes InfoHeader(const Dib &d) {
    Bytes h;
    Put32(h, 40);
    Put32(h, uint32_t(d.width));
    Put32(h, uint32_t(d.height));
    Put16(h, 1);
    Put16(h, d.bitCount);
    Put32(h, d.compression);
    Put32(h, uint32_t(d.bits.size()));
    Put32(h, 2835);
    Put32(h, 2835);
    Put32(h, d.colorsUsed);
    Put32(h, 0);
    return h;
}

Bytes GedFile(const Dib &d) {
    Bytes f = {'A', '&', 'L', '-', 0};
    f.resize(50, 0);
    // The values 140 and 95 appear twice: as single bytes here and as 16-bit numbers at bytes 50
    // to 53, where the last test changes one.
    f[31] = 140;
    f[32] = 95;
    Put16(f, 140);
    Put16(f, 95);
    // A name long enough for byte 127 to fall in the value after it.
    std::string name = "Arts & Letters";
    // The length byte is at 54 and the name fills 55 to 122. The 16-bit value takes 123 and 124,
    // the next one 125 to 128, and the bitmap header starts at 129.
    name.resize(68, '.');
    f.push_back(uint8_t(name.size()));
    f.insert(f.end(), name.begin(), name.end());
    Put16(f, 81);
    Put32(f, 0x51515151); // byte 127 falls in this value
    Append(f, InfoHeader(d));
    Append(f, d.table);
    Append(f, d.bits);
    return f;
}

// The same bitmap as a BMP file, for ImageMagick.
Bytes BmpFile(const Dib &d) {
    Bytes f = {'B', 'M'};
    // The pixels start behind the 14-byte file header, the 40-byte bitmap header and the table, at
    // 1078 for 256 colours. Header, table and bits are the same bytes as in GedFile, so the
    // comparison is about the bitmap alone.
    const uint32_t offset = 14 + 40 + uint32_t(d.table.size());
    Put32(f, offset + uint32_t(d.bits.size()));
    Put32(f, 0);
    Put32(f, offset);
    Append(f, InfoHeader(d));
    Append(f, d.table);
    Append(f, d.bits);
    return f;
}

Bytes Table(unsigned entries) {
    Bytes t;
    // Entries are stored blue, green, red and a zero byte: entry 1 is red 7, green 254, blue 3.
    // Entry 0 is pure green, which is why the run-length cases overwrite it with black.
    for (unsigned i = 0; i < entries; ++i)
        t.insert(t.end(), {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7), 0});
    return t;
}

// Rows padded to four bytes, bottom row first, of varied pixels.
Bytes Bits(const Dib &d) {
    // Rounds the row up to whole 32-bit units: 13 pixels take 4 bytes at 1 bit, 8 at 4 bits, 16 at
    // 8 bits and 40 at 24 bits.
    const size_t stride = (size_t(d.width) * d.bitCount + 31) / 32 * 4;
    const unsigned colours = d.bitCount <= 8 ? 1u << d.bitCount : 256;
    const size_t used = d.colorsUsed ? d.colorsUsed : colours;
    Bytes b;
    for (int32_t y = 0; y < std::abs(d.height); ++y) {
        Bytes row(stride, 0);
        for (size_t i = 0; i < (size_t(d.width) * d.bitCount + 7) / 8; ++i)
            row[i] = uint8_t(i * 29 + size_t(y) * 13);
        // Indices are brought below the number of table entries, separately for each half byte at
        // 4 bits, so that no pixel refers to a colour outside the table.
        if (d.bitCount == 8)
            for (uint8_t &v : row)
                v = uint8_t(v % used);
        if (d.bitCount == 4)
            for (uint8_t &v : row)
                v = uint8_t((v >> 4) % used << 4 | (v & 15) % used);
        Append(b, row);
    }
    return b;
}

TEST(GedReader, BitmapsEqualImageMagicksReadingOfTheSameBitmap) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    std::vector<std::pair<std::string, Dib>> cases;
    for (const uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        Dib d;
        d.bitCount = bits;
        if (bits <= 8)
            d.table = Table(1u << bits);
        d.bits = Bits(d);
        cases.push_back({"bits" + std::to_string(bits), d});
    }
    // A colour table shorter than the depth allows, then the bits.
    Dib few;
    // The bits follow 16 * 4 = 64 bytes of table; a reader that assumed 256 entries would look for
    // them 960 bytes too far on.
    few.colorsUsed = 16;
    few.table = Table(16);
    few.bits = Bits(few);
    cases.push_back({"colours_used", few});
    Dib topDown;
    topDown.height = -7;
    topDown.bitCount = 24;
    topDown.bits = Bits(topDown);
    cases.push_back({"top_down", topDown});
    // Run-length encoded: runs, an absolute run, a delta, line ends and the bitmap's end.
    // Pixels a stream skips stay black here and take colour 0 in ImageMagick: colour 0 is
    // black.
    Dib rle8;
    rle8.compression = 1;
    rle8.table = Table(256);
    std::fill(rle8.table.begin(), rle8.table.begin() + 4, uint8_t(0));
    // Row 0: a run, an absolute run and a delta to row 1, which ends past the width.
    rle8.bits = {5, 10, 0, 3, 1, 2, 3, 0, 0, 2, 2, 1, 4, 7, 0, 0};
    for (int row = 2; row < 7; ++row)
        rle8.bits.insert(rle8.bits.end(), {13, uint8_t(200 + row), 0, 0});
    rle8.bits.insert(rle8.bits.end(), {0, 1});
    cases.push_back({"rle8", rle8});
    Dib rle4;
    rle4.bitCount = 4;
    rle4.compression = 2;
    rle4.table = Table(16);
    std::fill(rle4.table.begin(), rle4.table.begin() + 4, uint8_t(0));
    // Seven pixels alternate 1 and 2, then the absolute run gives 3, 4, 5, 6, 7 in three bytes and
    // a padding byte. That makes 12 pixels, and the line end leaves the thirteenth skipped.
    rle4.bits = {7, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0};
    for (int row = 1; row < 7; ++row)
        rle4.bits.insert(rle4.bits.end(), {13, uint8_t(0xA0 + row), 0, 0});
    rle4.bits.insert(rle4.bits.end(), {0, 1});
    cases.push_back({"rle4", rle4});
    for (const auto &[name, dib] : cases) {
        SCOPED_TRACE(name);
        const auto bmp = dir / (name + ".bmp");
        vistarel::test::WriteFileBytes(bmp, BmpFile(dib));
        const Bytes ged = GedFile(dib);
        ASSERT_TRUE(TGEDGraphic::CanLoad(ged));
        TGEDGraphic picture;
        picture.LoadFromMemory(ged, 0);
        // The picture is 24 bits whatever the file's depth; the properties keep the depth of the
        // file.
        ASSERT_EQ(picture.Picture().Format(), PixelFormat::pf24bit);
        EXPECT_EQ(picture.ImageProperties().BitsPerPixel, dib.bitCount);
        EXPECT_EQ(test::MaxDifference(test::ToRgba(picture.Picture()),
                                      test::Opaque(test::MagickRgba(bmp))),
                  0);
    }
}

TEST(GedReader, TheContentTestReadsOnlyBytesThereAre) {
    Dib d;
    d.table = Table(256);
    d.bits = Bits(d);
    const Bytes ged = GedFile(d);
    EXPECT_TRUE(TGEDGraphic::CanLoad(ged));
    // The test reads byte 127: a file of 100 bytes is no GED file.
    EXPECT_FALSE(TGEDGraphic::CanLoad(std::span(ged).first(100)));
    EXPECT_FALSE(TGEDGraphic::CanLoad(std::span(ged).first(20)));
}

TEST(GedReader, DamagedFilesFailWithTheReadersErrorOnly) {
    std::vector<Bytes> files;
    Dib depth;
    depth.bitCount = 7;
    // Seven rows of 13 pixels at 7 bits would take 84 bytes, so the bits are not too short for the
    // depth given.
    depth.bits = Bytes(200, 0);
    files.push_back(GedFile(depth));
    Dib shortBits;
    shortBits.table = Table(256);
    shortBits.bits = Bits(shortBits);
    // Each row ends in three padding bytes, so taking off five also removes two real pixels.
    shortBits.bits.resize(shortBits.bits.size() - 5);
    files.push_back(GedFile(shortBits));
    Dib hugeTable;
    // At four bytes an entry the table size no longer fits 32 bits.
    hugeTable.colorsUsed = 0x7FFFFFFF;
    hugeTable.bits = Bytes(100, 0);
    files.push_back(GedFile(hugeTable));
    Dib huge;
    // 60000 rows of 180000 bytes are 10.8 billion bytes, also beyond 32 bits, against 100 in the
    // file.
    huge.width = 60000;
    huge.height = 60000;
    huge.bitCount = 24;
    huge.bits = Bytes(100, 0);
    files.push_back(GedFile(huge));
    Dib rle;
    rle.compression = 1;
    rle.table = Table(256);
    rle.bits = {5, 10, 0}; // ends inside an escape
    files.push_back(GedFile(rle));
    for (const Bytes &file : files) {
        TGEDGraphic picture;
        EXPECT_THROW(picture.LoadFromMemory(file, 0), EInvalidGraphic);
    }
    // A header that is not as expected leaves the picture empty, without error.
    Bytes other = GedFile(shortBits);
    // Changes the 95 at bytes 52 and 53 to 96. The bits are the shortened ones refused above, so
    // an empty picture without an exception also shows that this value is checked before the bits
    // are read.
    other[52] = 96;
    TGEDGraphic none;
    none.LoadFromMemory(other, 0);
    EXPECT_TRUE(none.Picture().Empty());
}

} // namespace
} // namespace vistarel::readers
