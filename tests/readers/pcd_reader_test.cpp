// The PhotoCD reader against ImageMagick, which converts PhotoYCC through its own output curve:
// the three stored levels and an interpolated one of the corpus pack, turned packs, overview
// packs, the plane doubling, and damaged packs failing with the readers' exception only.
#include "readers/graphic_errors.h"
#include "readers/pcd/pcd_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using Bytes = std::vector<uint8_t>;

// ImageMagick's reading of one level, chosen by its size.
test::Rgba MagickLevel(const std::filesystem::path &file, int width, int height) {
    const auto r =
        RunCommand({"convert", "-size", std::to_string(width) + "x" + std::to_string(height),
                    file.string(), "-depth", "8", "rgba:-"});
    return test::Rgba(r.out.begin(), r.out.end());
}

// ImageMagick lifts PhotoYCC's luma by 1.3584 and maps the result through a curve: the two
// readings stay close, but not equal. Luma coefficients of another standard would darken
// every green by about 25 levels.
void ExpectClose(const test::Rgba &ours, const test::Rgba &magick) {
    ASSERT_EQ(ours.size(), magick.size());
    for (size_t c = 0; c < 3; ++c) {
        double sum = 0;
        int worst = 0;
        for (size_t i = c; i < ours.size(); i += 4) {
            const int d = std::abs(int(ours[i]) - int(magick[i]));
            sum += d;
            worst = std::max(worst, d);
        }
        EXPECT_LT(sum / double(ours.size() / 4), 5.0) << "channel " << c;
        EXPECT_LE(worst, 20) << "channel " << c;
    }
}

TEST(PcdReader, LevelsOfTheCorpusPackAreCloseToImageMagick) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_TOOL("convert");
    const auto file = formats / "hopper.pcd";
    const Bytes bytes = vistarel::test::ReadFileBytes(file);
    for (uint32_t level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        TPCDGraphic pcd;
        pcd.LoadFromMemory(bytes, level);
        const int width = 192 << level, height = 128 << level;
        ASSERT_EQ(pcd.Picture().Width(), width);
        ASSERT_EQ(pcd.Picture().Height(), height);
        EXPECT_EQ(pcd.Picture().Format(), PixelFormat::pf24bit);
        EXPECT_EQ(pcd.ImageProperties().Compression,
                  level < 3 ? TCompressionType::ctNone : TCompressionType::ctPCDHuffmann);
        // Level 3 is the base level doubled, as ImageMagick does when the pack has no
        // residuals.
        ExpectClose(test::ToRgba(pcd.Picture()), MagickLevel(file, width, height));
    }
    // Through a file, the level is always the smallest.
    TPCDGraphic pcd;
    pcd.LoadFromFile(file.string());
    EXPECT_EQ(pcd.Picture().Width(), 192);
    EXPECT_EQ(pcd.Picture().Height(), 128);
    // Image indexes past the last level read the last level.
    ASSERT_TRUE(pcd.ReadImageProperties(bytes, 7));
    EXPECT_EQ(pcd.ImageProperties().Width, 6144);
    EXPECT_EQ(pcd.ImageProperties().Height, 4096);
    EXPECT_EQ(pcd.ImageProperties().ImageCount, 5u);
    EXPECT_EQ(pcd.ImageProperties().ColorScheme, csPhotoYCC);
}

TEST(PcdReader, PackWrittenByImageMagickReadsAsImageMagickReadsIt) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto file = dir / "rose.pcd";
    ASSERT_EQ(RunCommand({"convert", "rose:", file.string()}).exitCode, 0);
    for (uint32_t level = 0; level <= 2; ++level) {
        SCOPED_TRACE(level);
        TPCDGraphic pcd;
        pcd.LoadFromMemory(vistarel::test::ReadFileBytes(file), level);
        const test::Rgba magick = MagickLevel(file, 192 << level, 128 << level);
        EXPECT_LT(test::MeanDifference(test::ToRgba(pcd.Picture()), magick), 0.5);
        EXPECT_LE(test::MaxDifference(test::ToRgba(pcd.Picture()), magick), 12);
    }
}

TEST(PcdReader, QuarterTurnsFollowImageMagickAndAHalfTurnIsNotApplied) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const Bytes original = vistarel::test::ReadFileBytes(formats / "hopper.pcd");
    TPCDGraphic upright;
    upright.LoadFromMemory(original, 0);
    for (uint8_t rotation : {1, 2, 3}) {
        SCOPED_TRACE(int(rotation));
        Bytes turned = original;
        turned[3586] = uint8_t((turned[3586] & ~3) | rotation);
        TPCDGraphic pcd;
        pcd.LoadFromMemory(turned, 0);
        EXPECT_EQ(pcd.ImageProperties().Rotate, rotation);
        if (rotation == 2) {
            EXPECT_EQ(test::ToRgba(pcd.Picture()), test::ToRgba(upright.Picture()));
            continue;
        }
        ASSERT_EQ(pcd.Picture().Width(), 128);
        ASSERT_EQ(pcd.Picture().Height(), 192);
        const auto file = dir / "turned.pcd";
        vistarel::test::WriteFileBytes(file, turned);
        ExpectClose(test::ToRgba(pcd.Picture()), MagickLevel(file, 192, 128));
    }
}

TEST(PcdReader, OverviewPackGivesItsCountAndNoPicture) {
    Bytes overview(4 * 2048, 0);
    const std::string magic = "PCD_OPA";
    std::copy(magic.begin(), magic.end(), overview.begin());
    overview[10] = 0;
    overview[11] = 24;
    TPCDGraphic pcd;
    ASSERT_TRUE(pcd.ReadImageProperties(overview, 2));
    EXPECT_TRUE(pcd.ImageProperties().Overview);
    EXPECT_EQ(pcd.ImageProperties().ImageCount, 24u);
    EXPECT_EQ(pcd.ImageProperties().Width, 192);
    pcd.LoadFromMemory(overview, 2);
    EXPECT_TRUE(pcd.Picture().Empty());
}

TEST(PcdReader, DoublingAPlaneMakesMeansOfItsNeighbours) {
    // 10 20 / 30 40 in rows of 4: each new sample is the rounded mean of the samples around it.
    std::vector<uint8_t> plane = {10, 20, 0, 0, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    InterpolatePlane2x(2, 2, 4, plane);
    const std::vector<uint8_t> expected = {10, 15, 20, 20, 20, 25, 30, 30,
                                           30, 35, 40, 40, 30, 35, 40, 40};
    EXPECT_EQ(plane, expected);
    std::vector<uint8_t> small(8);
    EXPECT_THROW(InterpolatePlane2x(2, 2, 4, small), EGraphicAssertionFailed);
}

TEST(PcdReader, DamagedPacksFailWithTheReadersErrorOnly) {
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    const Bytes original = vistarel::test::ReadFileBytes(formats / "hopper.pcd");
    // The base level needs the pack up to byte 786,432.
    const Bytes cut(original.begin(), original.begin() + 786431);
    TPCDGraphic pcd;
    EXPECT_THROW(pcd.LoadFromMemory(cut, 2), EInvalidGraphic);
    EXPECT_THROW(pcd.LoadFromMemory(cut, 5), EInvalidGraphic);
    pcd.LoadFromMemory(cut, 1);
    EXPECT_EQ(pcd.Picture().Width(), 384);
    const Bytes tiny(original.begin(), original.begin() + 6144);
    EXPECT_THROW(pcd.LoadFromMemory(tiny, 0), EInvalidGraphic);
    Bytes noMagic = original;
    noMagic[2048] = 'X';
    EXPECT_THROW(pcd.LoadFromMemory(noMagic, 0), EInvalidGraphic);
    // The corpus's PhotoCD header without its pictures.
    EXPECT_THROW(pcd.LoadFromFile((formats / "../metadata/PhotoCD.pcd").string()), EInvalidGraphic);
}

} // namespace
} // namespace vistarel::readers
