// Colour manager: metamorphic relations between layouts, the documented values, the mended
// faults, and CIE L*a*b* against ImageMagick and Little CMS.
#include "readers/color_manager.h"
#include "readers/graphic_errors.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using Bytes = std::vector<uint8_t>;

// One conversion setup, and the unit the tests work in: Configure writes it into a manager,
// Convert runs one row, and the result is compared with a second route to the same pixels, with
// fixed values, or with an outside tool. A manager keeps its settings and its buffered subsampled
// rows between calls, so a reused manager has to be configured again before the next setup. The
// name only labels failures and may be empty. Options left out of an initialiser are 0.
struct Layout {
    const char *name;
    TColorScheme source, target;
    uint8_t sourceBits, targetBits;
    TConvertOptions sourceOptions = 0, targetOptions = 0;
};

// Writes all six settings, including options of 0, so a manager reused for another layout keeps no
// option from the one before. YCbCr parameters, gamma and samples per pixel are not touched, so a
// test may set those first.
void Configure(TColorManager &m, const Layout &s) {
    m.SetSourceColorScheme(s.source);
    m.SetTargetColorScheme(s.target);
    m.SetSourceBitsPerSample(s.sourceBits);
    m.SetTargetBitsPerSample(s.targetBits);
    m.SetSourceOptions(s.sourceOptions);
    m.SetTargetOptions(s.targetOptions);
}

// Buffer sizes in these tests come from this count. The default of 3 serves RGB, BGR, L*a*b*,
// YCbCr and PhotoYCC; a scheme with another count needs a case of its own, or its rows are built
// with the wrong length.
unsigned SamplesOf(TColorScheme s) {
    switch (s) {
    case csG:
    case csIndexed:
        return 1;
    case csGA:
        return 2;
    case csRGBA:
    case csBGRA:
    case csCMYK:
        return 4;
    default:
        return 3;
    }
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated. Only the low byte
// of each generated word is kept.
Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 r(seed);
    Bytes b(n);
    for (auto &v : b)
        v = uint8_t(r());
    return b;
}

// One entry in planes is an interleaved row, several are a planar one. With a mask, count is the
// number of target positions, masked ones included, while the source holds only the pixels that
// are converted. The output starts as fill, so bytes the conversion leaves alone stay visible.
Bytes Convert(TColorManager &m, const std::vector<Bytes> &planes, uint32_t count,
              size_t targetBytes, uint8_t mask = 0xFF, uint8_t fill = 0) {
    std::vector<std::span<const uint8_t>> spans(planes.begin(), planes.end());
    Bytes out(targetBytes, fill);
    m.ConvertRow(spans, out, count, mask);
    return out;
}

// Holds for 8 and 16 bit targets only: for 4 bits the integer division gives 0. The byte-swap test
// has 4-bit targets and therefore rounds up the bits of the whole row instead.
size_t TargetPixelBytes(const Layout &s) {
    return SamplesOf(s.target) * (s.targetBits / 8);
}

// Colour conversions that take both interleaved and planar rows.
const std::vector<Layout> kColourSetups = {
    {"rgb8 to bgr8", csRGB, csBGR, 8, 8},
    {"rgb8 to bgr8 gamma", csRGB, csBGR, 8, 8, 0, coApplyGamma},
    {"bgra16 to rgba8", csBGRA, csRGBA, 16, 8},
    {"rgba16 to bgra16", csRGBA, csBGRA, 16, 16},
    {"rgb8 to rgb16", csRGB, csRGB, 8, 16},
    {"cmyk8 to bgr8", csCMYK, csBGR, 8, 8},
    {"cmyk16 to rgb16", csCMYK, csRGB, 16, 16},
    {"lab8 to bgr8", csCIELab, csBGR, 8, 8, coLabByteRange | coLabChromaOffset},
    {"lab16 to rgb8", csCIELab, csRGB, 16, 8},
    {"ycbcr8 to bgr8", csYCbCr, csBGR, 8, 8},
    {"ycbcr16 to rgb16", csYCbCr, csRGB, 16, 16},
    {"photoycc16 to bgr16", csPhotoYCC, csBGR, 16, 16},
};

TEST(ColorManager, PlanarRowsEqualInterleavedRows) {
    constexpr uint32_t kCount = 37;
    for (const Layout &s : kColourSetups) {
        SCOPED_TRACE(s.name);
        const unsigned samples = SamplesOf(s.source), bytes = s.sourceBits / 8;
        const Bytes interleaved = Random(kCount * samples * bytes, 11);
        std::vector<Bytes> planes(samples);
        // Splits the row into one plane per sample, keeping the byte order inside a sample. For
        // 16-bit BGRA, pixel 1, sample 2 starts at (1 * 4 + 2) * 2 = 12, so bytes 12 and 13 go to
        // plane 2.
        for (uint32_t p = 0; p < kCount; ++p)
            for (unsigned c = 0; c < samples; ++c)
                for (unsigned k = 0; k < bytes; ++k)
                    planes[c].push_back(interleaved[(p * samples + c) * bytes + k]);
        TColorManager m;
        Configure(m, s);
        const size_t out = kCount * TargetPixelBytes(s);
        EXPECT_EQ(Convert(m, {interleaved}, kCount, out), Convert(m, planes, kCount, out));
    }
}

TEST(ColorManager, ByteSwappedSamplesWithTheOptionEqualNativeSamples) {
    constexpr uint32_t kCount = 29;
    std::vector<Layout> setups;
    for (const Layout &s : kColourSetups)
        if (s.sourceBits == 16)
            setups.push_back(s);
    // These have one plane or an alpha that is dropped, and are added here because the shared
    // table holds only colour sources.
    setups.push_back({"gray16 to gray8", csG, csG, 16, 8});
    setups.push_back({"gray+alpha16 to gray16", csGA, csG, 16, 16});
    setups.push_back({"indexed16 to indexed4", csIndexed, csIndexed, 16, 4});
    setups.push_back({"indexed16 to indexed16", csIndexed, csIndexed, 16, 16});
    for (const Layout &s : setups) {
        SCOPED_TRACE(s.name);
        const Bytes native = Random(kCount * SamplesOf(s.source) * 2, 5);
        Bytes swapped = native;
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        // Rounds up to whole bytes: 29 indices of 4 bits are 116 bits, which take 15 bytes with
        // the last nibble unused.
        const size_t out = (kCount * SamplesOf(s.target) * s.targetBits + 7) / 8;
        TColorManager m;
        Configure(m, s);
        const Bytes expected = Convert(m, {native}, kCount, out);
        // The swap flag is added to the layout's own options, so the two runs differ in nothing
        // but the byte order and the flag that announces it.
        Layout withSwap = s;
        withSwap.sourceOptions |= coNeedByteSwap;
        Configure(m, withSwap);
        const Bytes input = swapped;
        EXPECT_EQ(Convert(m, {swapped}, kCount, out), expected);
        EXPECT_EQ(swapped, input) << "the source row was written";
    }
}

// Widening and narrowing may each round as they like, but together they must give back the byte
// they started from. A single value that comes back one level off fails the test.
TEST(ColorManager, EightToSixteenToEightIsTheIdentity) {
    const std::vector<std::pair<Layout, Layout>> trips = {
        {{"rgb", csRGB, csRGB, 8, 16}, {"", csRGB, csRGB, 16, 8}},
        {{"bgra", csBGRA, csBGRA, 8, 16}, {"", csBGRA, csBGRA, 16, 8}},
        {{"gray", csG, csG, 8, 16}, {"", csG, csG, 16, 8}},
        {{"indexed", csIndexed, csIndexed, 8, 16}, {"", csIndexed, csIndexed, 16, 8}},
    };
    constexpr uint32_t kCount = 256;
    for (const auto &[there, back] : trips) {
        SCOPED_TRACE(there.name);
        const size_t samples = SamplesOf(there.source);
        Bytes original = Random(kCount * samples, 3);
        // There is room for these 256 bytes in each trip, since 256 pixels have at least one
        // sample each. Grey and indexed rows are overwritten completely; in RGB and BGRA rows the
        // values run across the channels and random bytes follow.
        for (size_t i = 0; i < 256; ++i)
            original[i] = uint8_t(i); // every value at least once
        TColorManager m;
        Configure(m, there);
        const Bytes wide = Convert(m, {original}, kCount, original.size() * 2);
        Configure(m, back);
        EXPECT_EQ(Convert(m, {wide}, kCount, original.size()), original);
    }
}

TEST(ColorManager, MaskedPixelsKeepTheirSentinels) {
    constexpr uint32_t kCount = 21;
    std::vector<Layout> setups = kColourSetups;
    setups.push_back({"gray8 to gray16", csG, csG, 8, 16});
    setups.push_back({"indexed8 to indexed8", csIndexed, csIndexed, 8, 8});
    for (const Layout &s : setups) {
        for (const uint8_t mask : {uint8_t(0xAA), uint8_t(0x81), uint8_t(0x00)}) {
            SCOPED_TRACE(std::string(s.name) + " mask " + std::to_string(mask));
            const size_t in = SamplesOf(s.source) * (s.sourceBits / 8);
            const size_t px = TargetPixelBytes(s);
            const Bytes source = Random(kCount * in, 17);
            TColorManager m;
            Configure(m, s);
            // The unmasked row is the reference: a pixel chosen by the mask must come out at its
            // own position exactly as it does here.
            const Bytes full = Convert(m, {source}, kCount, kCount * px);
            // The masked call reads its pixels packed: the k-th set bit takes source pixel k.
            Bytes packed;
            std::vector<uint32_t> chosen;
            // The mask repeats every 8 pixels, its highest bit standing for the first. With 0x81
            // and 21 pixels the chosen ones are 0, 7, 8, 15 and 16. With 0x00 nothing is chosen,
            // the source is empty and the whole target must keep its fill.
            for (uint32_t i = 0; i < kCount; ++i)
                if (mask & (0x80 >> (i % 8)))
                    chosen.push_back(i);
            for (uint32_t i : chosen)
                packed.insert(packed.end(), source.begin() + i * in, source.begin() + (i + 1) * in);
            // The fill differs from the 0 used for the reference row, so this comparison suits
            // only layouts that write all bytes of a converted pixel. RGB into RGBA leaves alpha
            // alone and would show 0 in one row and 0x5C in the other.
            const Bytes masked = Convert(m, {packed}, kCount, kCount * px, mask, 0x5C);
            for (uint32_t i = 0; i < kCount; ++i) {
                const bool converted = std::find(chosen.begin(), chosen.end(), i) != chosen.end();
                for (size_t k = 0; k < px; ++k) {
                    const uint8_t want = converted ? full[i * px + k] : 0x5C;
                    ASSERT_EQ(masked[i * px + k], want) << "pixel " << i;
                }
            }
        }
    }
}

// Interleaved data units (H x V luma, Cb, Cr) of a picture whose chroma is constant over
// each unit, and the same picture at full resolution.
struct Subsampled {
    std::vector<Bytes> units;               // one data row per V picture rows
    std::vector<std::vector<Bytes>> planes; // the same rows as luma, Cb and Cr planes
    std::vector<Bytes> full;                // Y, Cb, Cr per pixel, one per picture row
};

// Builds the same random picture three ways: interleaved units, planes, and one Y, Cb, Cr triple
// per pixel. Since the chroma is constant over a unit, replicating it on decoding loses nothing,
// and the results can be compared exactly.
Subsampled MakeSubsampled(uint32_t width, unsigned h, unsigned v, unsigned dataRows) {
    std::mt19937 r(width * 31 + h * 7 + v);
    Subsampled s;
    // A partly covered unit is still stored whole: 13 pixels with H = 4 take (13 + 3) / 4 = 4
    // units, which carry 16 luma samples per line.
    const uint32_t units = (width + h - 1) / h;
    s.full.assign(dataRows * v, Bytes(width * 3));
    for (unsigned d = 0; d < dataRows; ++d) {
        Bytes row;
        std::vector<Bytes> planes(3);
        for (uint32_t u = 0; u < units; ++u) {
            const uint8_t cb = uint8_t(r()), cr = uint8_t(r());
            for (unsigned y = 0; y < v; ++y)
                for (unsigned x = 0; x < h; ++x) {
                    const uint8_t luma = uint8_t(r());
                    row.push_back(luma);
                    // The luma plane follows the order of the units, not of the scan lines: with
                    // 2x2 units its first four bytes are the upper pair and then the lower pair of
                    // unit 0.
                    planes[0].push_back(luma);
                    const uint32_t px = u * h + x;
                    // Luma beyond the right edge is in the coded data but not in the full picture.
                    // The decoder has to step over it without writing it, or it would run past the
                    // end of the target row.
                    if (px < width) {
                        Bytes &f = s.full[d * v + y];
                        f[px * 3] = luma;
                        f[px * 3 + 1] = cb;
                        f[px * 3 + 2] = cr;
                    }
                }
            row.push_back(cb);
            row.push_back(cr);
            planes[1].push_back(cb);
            planes[2].push_back(cr);
        }
        s.units.push_back(row);
        s.planes.push_back(planes);
    }
    return s;
}

TEST(ColorManager, SubsampledYCbCrEqualsFullResolutionOnReplicatedChroma) {
    struct Case {
        unsigned h, v;
        uint32_t width;
    };
    // Only the first width is a multiple of H. The others end inside a unit, and widths 1 and 3
    // are narrower than a single unit.
    for (const Case &c : {Case{2, 2, 8}, Case{2, 1, 9}, Case{4, 2, 13}, Case{4, 4, 6},
                          Case{2, 2, 1}, Case{4, 1, 3}}) {
        SCOPED_TRACE(std::to_string(c.h) + "x" + std::to_string(c.v) + " width " +
                     std::to_string(c.width));
        const Subsampled s = MakeSubsampled(c.width, c.h, c.v, 3);
        // This manager is given no YCbCr parameters, so the comparison relies on its defaults
        // being the coefficients set below, without subsampling.
        TColorManager full;
        Configure(full, {"", csYCbCr, csBGR, 8, 8});
        for (const bool planar : {false, true}) {
            // A new manager for each arrangement, so that no rows buffered from the interleaved
            // pass reach the planar one.
            TColorManager sub;
            const float coefficients[] = {0.299f, 0.587f, 0.114f};
            sub.SetYCbCrParameters(coefficients, uint8_t(c.h), uint8_t(c.v));
            Configure(sub, {"", csYCbCr, csBGR, 8, 8});
            // Rows must be asked for in order, because the manager's position within a data row
            // advances with each call. With V = 2, rows 0 and 1 pass data row 0, and rows 2 and 3
            // pass data row 1.
            for (size_t row = 0; row < s.full.size(); ++row) {
                // A new data row every V-th call; the calls between take the buffered rows.
                // Exactly the data the row needs, so that ASan sees any read past it.
                const Bytes out = planar ? Convert(sub, s.planes[row / c.v], c.width, c.width * 3)
                                         : Convert(sub, {s.units[row / c.v]}, c.width, c.width * 3);
                EXPECT_EQ(out, Convert(full, {s.full[row]}, c.width, c.width * 3))
                    << (planar ? "planar" : "interleaved") << " row " << row;
            }
        }
    }
}

TEST(ColorManager, ANewPictureNeverReplaysAnEarlierSubsampledRow) {
    const float coefficients[] = {0.299f, 0.587f, 0.114f};
    for (const bool bySchemes : {true, false}) {
        SCOPED_TRACE(bySchemes ? "schemes set again" : "parameters given again");
        TColorManager m;
        m.SetYCbCrParameters(coefficients, 2, 2);
        Configure(m, {"", csYCbCr, csRGB, 8, 8});
        // First picture: one data row, then the load stops half-way through the unit rows.
        const Subsampled narrow = MakeSubsampled(2, 2, 2, 1);
        // With V = 2 this call leaves the second picture row of the unit waiting in the manager.
        // It is 2 pixels wide, while the next picture has 6.
        Convert(m, {narrow.units[0]}, 2, 6);
        // The next picture: its first call must decode its own data, not the stale row.
        if (bySchemes)
            m.SetTargetColorScheme(csBGR);
        else
            m.SetYCbCrParameters(coefficients, 2, 2);
        const Subsampled wide = MakeSubsampled(6, 2, 2, 1);
        TColorManager full;
        Configure(full, {"", csYCbCr, bySchemes ? csBGR : csRGB, 8, 8});
        EXPECT_EQ(Convert(m, {wide.units[0]}, 6, 18), Convert(full, {wide.full[0]}, 6, 18));
        // The second call must return the second row of the new picture: after the reset the
        // buffering has to start again at row 0 and then go on as usual.
        EXPECT_EQ(Convert(m, {wide.units[0]}, 6, 18), Convert(full, {wide.full[1]}, 6, 18));
    }
}

// --- documented values ----------------------------------------------------------------------

TEST(ColorManager, DocumentedValues) {
    // One manager serves all the cases, so each begins by configuring it anew.
    TColorManager m;
    // 1-bit indices copied whole: 10 pixels are 2 bytes.
    Configure(m, {"", csIndexed, csIndexed, 1, 1});
    // The third byte is beyond the 10 pixels. It keeps the fill of 0 instead of taking 0x77, which
    // shows that copying stops at the last byte in use.
    EXPECT_EQ(Convert(m, {{0xAB, 0xC0, 0x77}}, 10, 3), (Bytes{0xAB, 0xC0, 0x00}));
    // 16-bit indices to 4 bits: nibbles 7..4, 3..0 of byte 0, then 7..4 of byte 1.
    Configure(m, {"", csIndexed, csIndexed, 16, 4});
    // Both bytes of each word are equal, so the host's byte order does not matter. Scaling by 15 /
    // 65535 gives 15, 1 and 8, packed as 0xF1 and 0x80 with a zero in the unused nibble.
    const Bytes words = {0xFF, 0xFF, 0x11, 0x11, 0x88, 0x88}; // 65535, 4369, 34952
    EXPECT_EQ(Convert(m, {words}, 3, 2), (Bytes{0xF1, 0x80}));
    // Grey 16 -> 8 with swapping: stored $12 $34 is $1234.
    Configure(m, {"", csG, csG, 16, 8, coNeedByteSwap});
    // 0x1234 is 4660, and 4660 * 255 / 65535 truncates to 18.
    EXPECT_EQ(Convert(m, {{0x12, 0x34}}, 1, 1), (Bytes{0x1234 * 255 / 65535}));
    // CMYK: K alone is black, nothing is white.
    Configure(m, {"", csCMYK, csRGB, 8, 8});
    EXPECT_EQ(Convert(m, {{0, 0, 0, 255, 0, 0, 0, 0}}, 2, 6), (Bytes{0, 0, 0, 255, 255, 255}));
    // L* 100 is white.
    Configure(m, {"", csCIELab, csBGR, 8, 8});
    // Without coLabByteRange an 8-bit L* is taken on its own scale of 0 to 100. With that option,
    // as in the comparisons with outside tools, white is 255.
    EXPECT_EQ(Convert(m, {{100, 0, 0}}, 1, 3), (Bytes{255, 255, 255}));
    // Y 128 without chroma is grey 128.
    Configure(m, {"", csYCbCr, csBGR, 8, 8});
    // Chroma is stored with an offset of 128, so 128 means none.
    EXPECT_EQ(Convert(m, {{128, 128, 128}}, 1, 3), (Bytes{128, 128, 128}));
    // Alpha goes across when both sides have it.
    Configure(m, {"", csRGBA, csBGRA, 8, 8});
    EXPECT_EQ(Convert(m, {{1, 2, 3, 4}}, 1, 4), (Bytes{3, 2, 1, 4}));
    // Mask $AA: pixels 0, 2, 4, 6 from the first four source pixels.
    Configure(m, {"", csRGB, csRGB, 8, 8});
    const Bytes four = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    EXPECT_EQ(Convert(m, {four}, 8, 24, 0xAA, 9),
              (Bytes{1, 1, 1, 9, 9, 9, 2, 2, 2, 9, 9, 9, 3, 3, 3, 9, 9, 9, 4, 4, 4, 9, 9, 9}));
}

TEST(ColorManager, SettingsAreChecked) {
    TColorManager m;
    const float coefficients[] = {0.299f, 0.587f, 0.114f};
    // Returns the message of a conversion error so that the test can tell which rule refused the
    // call. Other exception types are not caught here and fail the test by escaping.
    auto entryOf = [](auto &&call) -> std::string {
        try {
            call();
        } catch (const EColorConversionError &e) {
            return e.what();
        }
        return "nothing raised";
    };
    // Vertical subsampling may not exceed horizontal: 1x2 is refused although both factors are
    // allowed separately.
    EXPECT_EQ(entryOf([&] { m.SetYCbCrParameters(coefficients, 1, 2); }), GraphicString(62));
    EXPECT_EQ(entryOf([&] { m.SetYCbCrParameters(coefficients, 3, 1); }), GraphicString(61));
    EXPECT_EQ(entryOf([&] { m.SetSourceBitsPerSample(17); }), GraphicString(59));
    EXPECT_EQ(entryOf([&] { m.SetTargetSamplesPerPixel(0); }), GraphicString(60));
    // Both schemes are accepted as settings; that no conversion joins them comes out only when a
    // row is converted. This is why Configure stands outside the checked call.
    Configure(m, {"", csIndexed, csRGB, 8, 8});
    EXPECT_EQ(entryOf([&] { Convert(m, {{0}}, 1, 3); }), GraphicString(57));
    // A green coefficient of 0 would divide the chroma factors by zero.
    const float noGreen[] = {0.5f, 0.0f, 0.5f};
    EXPECT_EQ(entryOf([&] { m.SetYCbCrParameters(noGreen, 1, 1); }), GraphicString(58));
    // Depths no converter handles are a conversion error, not a blank picture.
    for (const Layout &s :
         {Layout{"rgb12", csRGB, csBGR, 12, 8}, Layout{"cmyk4", csCMYK, csBGR, 4, 8},
          Layout{"gray12", csG, csG, 12, 8}, Layout{"cmy", csCMY, csBGR, 8, 8}}) {
        Configure(m, s);
        // 64 bytes on either side are more than 4 pixels need in these layouts, so the unsupported
        // format and not the buffer length decides the outcome.
        EXPECT_EQ(entryOf([&] { Convert(m, {Bytes(64)}, 4, 64); }), GraphicString(58)) << s.name;
    }
    // Zero is not kept as a gamma: both values fall back to defaults, 1.0 for the main and 2.2 for
    // the display gamma, and the table is built from those.
    m.SetGamma(0, 0);
    EXPECT_EQ(m.MainGamma(), 1.0f);
    EXPECT_EQ(m.DisplayGamma(), 2.2f);
    EXPECT_EQ(m.GammaTable()[0], 0);
    EXPECT_EQ(m.GammaTable()[255], 255);
    EXPECT_EQ(m.GammaTable()[128], 186); // round(255 * (128/255)^(1/2.2))
}

TEST(ColorManager, BuffersTooSmallForTheConversionAreRefused) {
    TColorManager m;
    Configure(m, {"", csRGBA, csRGB, 8, 8});
    // Three pixels need exactly 12 source and 9 target bytes. The exact sizes must pass, and one
    // byte less on either side must be refused.
    Bytes out(9);
    const Bytes in(12);
    EXPECT_NO_THROW(m.ConvertRow(in, out, 3));
    EXPECT_THROW(m.ConvertRow(std::span(in).first(11), out, 3), EGraphicAssertionFailed);
    EXPECT_THROW(m.ConvertRow(in, std::span(out).first(8), 3), EGraphicAssertionFailed);
    // RGB into RGBA: four target bytes a pixel, alpha left as it was.
    Configure(m, {"", csRGB, csRGBA, 8, 8});
    // The last byte of each target pixel is a sentinel. Since the converter does not supply an
    // alpha, a caller who wants opaque pixels has to fill it in beforehand.
    Bytes rgba(8, 0x77);
    m.ConvertRow(Bytes{1, 2, 3, 4, 5, 6}, rgba, 2);
    EXPECT_EQ(rgba, (Bytes{1, 2, 3, 0x77, 4, 5, 6, 0x77}));
}

TEST(ColorManager, SixteenBitChromaUsesItsHighByte) {
    TColorManager m;
    Configure(m, {"", csCIELab, csRGB, 8, 8});
    // The 8-bit answer for L* 50, a* 32, b* -28 is the reference for both 16-bit forms below.
    const Bytes narrow = Convert(m, {{50, 32, uint8_t(-28)}}, 1, 3);
    Configure(m, {"", csCIELab, csRGB, 16, 8, coNeedByteSwap});
    // Big-endian words: L 50, a 32 * 256, b -28 * 256 (a* and b* in their high bytes).
    const Bytes wide = {0, 50, 32, 0, uint8_t(-28), 0};
    EXPECT_EQ(Convert(m, {wide}, 1, 3), narrow);
    Configure(m, {"", csCIELab, csRGB, 16, 8, coNeedByteSwap | coLabChromaOffset});
    // Here a* and b* are stored with 128 added in the high byte: 160 stands for 32 and 100 for
    // -28, so the colour must be the same as before.
    const Bytes offset = {0, 50, 128 + 32, 0, 128 - 28, 0};
    EXPECT_EQ(Convert(m, {offset}, 1, 3), narrow);
}

TEST(ColorManager, PalettesFollowTheTargetDepth) {
    TColorManager m;
    // A 4-bit palette for an 8-bit target: entry i is source entry i * 15 / 255.
    m.SetSourceBitsPerSample(4);
    m.SetTargetBitsPerSample(8);
    Bytes triples;
    for (int i = 0; i < 16; ++i)
        triples.insert(triples.end(), {uint8_t(i), uint8_t(16 * i), uint8_t(255 - i)});
    const std::span<const uint8_t> one[] = {triples};
    const auto spread = m.CreateColorPalette(one, pfInterlaced8Triple, 16, false);
    ASSERT_EQ(spread.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        // The integer division gives runs of 17 equal entries: 0 to 16 take source entry 0, 17
        // takes entry 1, and 255 takes entry 15.
        const int k = i * 15 / 255;
        ASSERT_EQ(spread[i], RgbColor(uint8_t(k), uint8_t(16 * k), uint8_t(255 - k))) << i;
    }
    // 16-bit indices shown at 8 bits: entry i is the colour of index i * 257, which the
    // indexed converter maps onto i.
    m.SetSourceBitsPerSample(16);
    m.SetSourceOptions(coNeedByteSwap);
    Bytes planes[3];
    for (uint32_t i = 0; i < 65536; ++i) {
        // Samples are written high byte first, matching the swap option set above. Red therefore
        // holds the index itself, and its high byte tells which source entry was picked.
        planes[0].insert(planes[0].end(), {uint8_t(i >> 8), uint8_t(i)}); // red = index
        planes[1].insert(planes[1].end(), {0, 0});
        planes[2].insert(planes[2].end(), {0xFF, 0xFF});
    }
    const std::span<const uint8_t> three[] = {planes[0], planes[1], planes[2]};
    // Entry 2 comes from index 514, or 0x0202, whose high byte is 2. Taking the first 256 entries
    // instead would give red 0 throughout. The last argument is true, yet separate planes are
    // still read as red, green, blue; it reverses only interleaved triples, as the short palette
    // below shows.
    const auto scaled = m.CreateColorPalette(three, pfPlane16Triple, 65536, true);
    ASSERT_EQ(scaled.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(scaled[i], RgbColor(uint8_t(i), 0, 255)) << i;
    // A palette shorter than its stated count gives black for the missing entries.
    m.SetSourceBitsPerSample(8);
    m.SetSourceOptions(0);
    // The 48 bytes hold 16 entries, though 200 are announced. Source and target are both 8 bits
    // deep here, so nothing is spread out and the result has the announced length.
    const auto shortPalette = m.CreateColorPalette(one, pfInterlaced8Triple, 200, true);
    ASSERT_EQ(shortPalette.size(), 200u);
    // Source entry 1 is the triple 1, 16, 254. With the last argument true its first byte becomes
    // blue and its third red.
    EXPECT_EQ(shortPalette[1], RgbColor(255 - 1, 16, 1));
    EXPECT_EQ(shortPalette[16], RgbColor(0, 0, 0));
    // Grey palettes.
    m.SetTargetBitsPerSample(2);
    m.SetTargetSamplesPerPixel(1);
    // Two bits give four levels, 255 / 3 = 85 apart. Passing true turns the ramp round, so that
    // index 0 is white.
    EXPECT_EQ(m.CreateGrayscalePalette(false),
              (std::vector<PaletteColor>{RgbColor(0, 0, 0), RgbColor(85, 85, 85),
                                         RgbColor(170, 170, 170), RgbColor(255, 255, 255)}));
    EXPECT_EQ(m.CreateGrayscalePalette(true).front(), RgbColor(255, 255, 255));
}

// --- CIE L*a*b* against outside answers -----------------------------------------------------

// A little-endian 8-bit CIELab TIFF (photometric 8: L* 0..255, a* and b* signed).
Bytes LabTiff(const Bytes &pixels, uint32_t width) {
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Appends the low byte first whatever the host's own order, as the II mark in the header
    // promises.
    auto u16 = [&](uint32_t v) { t.insert(t.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // The directory starts at 8 and takes 2 + 9 * 12 + 4 bytes, so the sample depths lie at 122
    // and the pixels at 128. The number of entries must match the calls below, or both offsets
    // point to the wrong place.
    const uint32_t entries = 9, bpsAt = 8 + 2 + entries * 12 + 4, dataAt = bpsAt + 6;
    u16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value, uint32_t count = 1) {
        u16(tag);
        u16(type);
        u32(count);
        // A single 16-bit value sits in the first half of the 4-byte value field, and the rest is
        // padding. Anything else here is a 32-bit number: a long value or an offset.
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 3, width);
    entry(257, 3, 1);
    // Three 16-bit depths take 6 bytes and do not fit in the value field, so the entry holds the
    // offset of the three words written after the directory.
    entry(258, 3, bpsAt, 3);
    entry(259, 3, 1);
    entry(262, 3, 8);
    entry(273, 4, dataAt);
    entry(277, 3, 3);
    entry(278, 3, 1);
    entry(279, 4, uint32_t(pixels.size()));
    // A next-directory offset of 0 ends the chain: the file has one image.
    u32(0);
    u16(8);
    u16(8);
    u16(8);
    t.insert(t.end(), pixels.begin(), pixels.end());
    return t;
}

// L* 0..255 and signed a*, b*, as TIFF stores CIELab.
const Bytes kLabPixels = {
    128, 32,           uint8_t(-28), 255, 0,  0,           0,   0,  0,
    140, uint8_t(-40), 60,           60,  70, 20,          200, 10, 90,
    90,  uint8_t(-20), uint8_t(-60), 230, 3,  uint8_t(-3), 30,  50, uint8_t(-70)};

// Colours inside the sRGB gamut, where no clipping hides the white point's treatment.
const Bytes kInGamutLabPixels = {128,
                                 32,
                                 uint8_t(-28),
                                 255,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 230,
                                 3,
                                 uint8_t(-3),
                                 180,
                                 uint8_t(-10),
                                 20,
                                 100,
                                 20,
                                 10,
                                 160,
                                 uint8_t(-15),
                                 uint8_t(-25),
                                 70,
                                 5,
                                 uint8_t(-12)};

// Three bytes go in and three come out per pixel, so the size of the input also serves as the size
// of the output.
Bytes OurLab(const Bytes &pixels) {
    TColorManager m;
    Configure(m, {"", csCIELab, csRGB, 8, 8, coLabByteRange});
    return Convert(m, {pixels}, uint32_t(pixels.size() / 3), pixels.size());
}

TEST(ColorManager, LabAgreesWithLittleCms) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr), srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    const Bytes ours = OurLab(kLabPixels);
    for (size_t i = 0; i < kLabPixels.size(); i += 3) {
        // Little CMS takes real L*a*b* values, so the stored bytes are decoded first: an L* of 128
        // becomes about 50.2, and the byte 228 read as signed becomes -28.
        const cmsCIELab in = {kLabPixels[i] * 100.0 / 255, double(int8_t(kLabPixels[i + 1])),
                              double(int8_t(kLabPixels[i + 2]))};
        uint8_t theirs[3];
        cmsDoTransform(t, &in, theirs, 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(ours[i + c], theirs[c], 1) << "pixel " << i / 3 << " channel " << c;
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
}

TEST(ColorManager, LabAgreesWithImageMagick) {
    VISTAREL_REQUIRE_TOOL("convert");
    test::TempDir dir;
    const Bytes &pixels = kInGamutLabPixels;
    test::WriteFileBytes(dir / "lab.tif", LabTiff(pixels, uint32_t(pixels.size() / 3)));
    // The rgb:- output is bare samples on standard output, without a header, so it can be compared
    // byte for byte with our row.
    const auto magick = test::RunCommand(
        {"convert", (dir / "lab.tif").string(), "-colorspace", "sRGB", "-depth", "8", "rgb:-"});
    ASSERT_EQ(magick.exitCode, 0) << magick.err;
    // This has to stop the test on a mismatch, because the loop below indexes both results with
    // the same position.
    ASSERT_EQ(magick.out.size(), pixels.size());
    const Bytes ours = OurLab(pixels);
    // ImageMagick takes L*a*b* relative to D65 without adaptation, and quantises a*, b* by
    // half a unit: up to 8 levels apart from the D50 answer on bluish colours (the
    // conversion this replaces was 70 levels off). Little CMS decides the exact values.
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], uint8_t(magick.out[i]), 10)
            << "pixel " << i / 3 << " channel " << i % 3;
}

} // namespace
} // namespace vistarel::readers
