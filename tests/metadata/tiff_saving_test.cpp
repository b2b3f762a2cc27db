// Saving the Exif data object into TIFF files: the structure written anew keeps every page,
// every IFD0 tag the object does not own and the image data (tiffcmp and exiftool as
// oracles); files whose offsets cannot all be carried over are refused, untouched.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/tiff_parser.h"
#include "metadata/tiff_rewriter.h"
#include "tests/metadata/exif_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::Bytes;
using test::ExifBuilder;
using test::ExifTag;

// A 2 × 2 grey TIFF with one strip, its offset and byte count as SHORT, and the IFD0 tags a
// camera or a scanner writes; extra tags may be added.
Bytes GreyTiff(bool big, std::vector<ExifTag> extra = {}, uint16_t byteCount = 4) {
    auto build = [&](uint16_t stripOffset) {
        ExifBuilder b(big);
        b.ifd0 = {b.Short(256, {2}),
                  b.Short(257, {2}),
                  b.Short(258, {8}),
                  b.Short(259, {1}),
                  b.Short(262, {1}),
                  ExifBuilder::Ascii(271, "Maker"),
                  ExifBuilder::Ascii(272, "Model X"),
                  b.Short(273, {stripOffset}),
                  b.Short(274, {6}),
                  b.Short(277, {1}),
                  b.Short(278, {2}),
                  b.Short(279, {byteCount}),
                  b.Rational(282, {{300, 1}}),
                  b.Rational(283, {{300, 1}}),
                  b.Short(296, {2}),
                  ExifBuilder::Ascii(306, "2020:01:02 03:04:05"),
                  ExifBuilder::Ascii(315, "Artist"),
                  ExifBuilder::Ascii(33432, "Copyright")};
        b.ifd0.insert(b.ifd0.end(), extra.begin(), extra.end());
        b.exif = {ExifBuilder::Ascii(36867, "2020:01:02 03:04:05")};
        return b.Build();
    };
    Bytes file = build(uint16_t(build(0).size()));
    for (uint8_t v : {10, 80, 160, 240})
        file.push_back(v);
    return file;
}

class TiffSaving : public testing::TestWithParam<bool> {};

TEST_P(TiffSaving, EditKeepsIFD0TagsPixelsAndConvertsShortStripTagsToLong) {
    VISTAREL_REQUIRE_TOOL("tiffcmp");
    VISTAREL_REQUIRE_TOOL("exiftool");
    vistarel::test::TempDir dir;
    const auto source = dir.path() / "source.tif", edited = dir.path() / "edited.tif";
    vistarel::test::WriteFileBytes(source, GreyTiff(GetParam()));
    std::filesystem::copy_file(source, edited);
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(edited));
    data.GPSLatitude().Assign(48u, 51u, 24.5, TGPSLatitudeRef::ltNorth);
    data.GPSLongitude().Assign(2u, 21u, 7.25, TGPSLongitudeRef::lnEast);
    data.SetCameraModel("Model Y");
    data.SaveToGraphic(edited);

    EXPECT_EQ(vistarel::test::RunCommand({"tiffcmp", source.string(), edited.string()}).exitCode,
              0);
    const auto tags = vistarel::test::RunCommand(
        {"exiftool", "-s3", "-n", "-Make", "-Model", "-Orientation", "-XResolution",
         "-ResolutionUnit", "-ModifyDate", "-Artist", "-Copyright", "-DateTimeOriginal",
         "-GPSLatitude", "-GPSLongitude", edited.string()});
    EXPECT_EQ(tags.out, "Maker\nModel Y\n6\n300\n2\n2020:01:02 03:04:05\nArtist\nCopyright\n"
                        "2020:01:02 03:04:05\n48.8568055555556\n2.35201388888889\n");
    // The strip tags are LONG now, whatever offset the strip got.
    TFileStream stream(edited, TFileStream::Mode::Read);
    auto parser = ParseTiff(BorrowStream(stream));
    const auto ifd0 = parser->Directories().front();
    EXPECT_EQ(ifd0->FindTagInfo(273)->DataType, tdLongWord);
    EXPECT_EQ(ifd0->FindTagInfo(279)->DataType, tdLongWord);
    const auto validate =
        vistarel::test::RunCommand({"exiftool", "-validate", "-warning", "-s3", edited.string()});
    EXPECT_EQ(validate.out.find("Error"), std::string::npos) << validate.out;
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TiffSaving, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "MM" : "II"; });

struct RefusedCase {
    const char *name;
    std::vector<ExifTag> extra;
    uint16_t byteCount;
};

TEST(TiffSavingRefused, OffsetsThatCannotBeCarriedOverLeaveTheFile) {
    ExifBuilder b;
    const RefusedCase cases[] = {
        {"strip_past_the_end", {}, 60000},
        {"free_space_list", {{288, 4, 1, b.Longs({8})}, {289, 4, 1, b.Longs({4})}}, 4},
        {"several_sub_images", {{330, 4, 2, b.Longs({8, 8})}}, 4},
        {"tiles_without_counts", {{324, 4, 1, b.Longs({8})}}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vistarel::test::TempDir dir;
        const auto file = dir.path() / "a.tif";
        const Bytes bytes = GreyTiff(false, c.extra, c.byteCount);
        vistarel::test::WriteFileBytes(file, bytes);
        TExifData data;
        ASSERT_TRUE(data.LoadFromGraphic(file));
        data.SetCameraModel("Other");
        EXPECT_THROW(data.SaveToGraphic(file), EExifSaveRefused);
        EXPECT_EQ(vistarel::test::ReadFileBytes(file), bytes);
        EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 1u);
    }
}

// Bytes saved as they are.
class RawBlock : public IStreamPersistEx {
public:
    explicit RawBlock(Bytes bytes) : FBytes(std::move(bytes)) {}
    void LoadFromStream(Stream &) override {}
    void SaveToStream(Stream &stream) const override { stream.Write(FBytes); }
    bool Empty() const override { return FBytes.empty(); }

private:
    Bytes FBytes;
};

TEST(TiffRewriting, OneTagCallbackReplacesEveryCopyOfItsTag) {
    const Bytes old = test::ToBytes("old packet bytes");
    const Bytes source = GreyTiff(false, {{700, 1, uint32_t(old.size()), old}});
    const RawBlock packet(test::ToBytes("<x:xmpmeta new/>"));
    TSimpleTiffRewriteCallbackImpl callback(packet, ttXMP);
    TUserMemoryStream input(source);
    TMemoryStream output;
    RewriteTiff(input, output, &callback);
    output.SetPosition(0);
    auto parser = ParseTiff(BorrowStream(output));
    const auto ifd0 = parser->Directories().front();
    const auto tag = ifd0->FindTag(ttXMP);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->DataType(), tdByte);
    EXPECT_EQ(Bytes(tag->DataBytes().begin(), tag->DataBytes().end()),
              test::ToBytes("<x:xmpmeta new/>"));
    EXPECT_EQ(std::count_if(ifd0->TagInfo().begin(), ifd0->TagInfo().end(),
                            [](const TTiffTagInfo &info) { return info.ID == ttXMP; }),
              1);
    // The strip followed the new layout.
    EXPECT_EQ(Bytes(output.Bytes().end() - 4, output.Bytes().end()), Bytes({10, 80, 160, 240}));
}

TEST(TiffRewriting, MakerNoteKeepsItsOffsetWhenIFD0Grows) {
    Bytes note(200);
    for (size_t i = 0; i < note.size(); ++i)
        note[i] = uint8_t(i);
    vistarel::test::TempDir dir;
    const auto file = dir.path() / "a.tif";
    // The note goes into the Exif sub-directory through a second build.
    auto build = [&](uint16_t strip) {
        ExifBuilder e;
        e.ifd0 = {e.Short(256, {2}),     e.Short(257, {2}), e.Short(258, {8}),
                  e.Short(259, {1}),     e.Short(262, {1}), ExifBuilder::Ascii(271, "Maker"),
                  e.Short(273, {strip}), e.Short(277, {1}), e.Short(278, {2}),
                  e.Short(279, {4})};
        e.exif = {ExifBuilder::Undefined(37500, note)};
        return e.Build();
    };
    Bytes bytes = build(uint16_t(build(0).size()));
    for (uint8_t v : {1, 2, 3, 4})
        bytes.push_back(v);
    vistarel::test::WriteFileBytes(file, bytes);
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(file));
    const int64_t home = data.Sections(esDetails).Find(37500)->OriginalDataOffset();
    data.SetImageDescription(std::string(3000, 'd'));
    data.SaveToGraphic(file);
    TExifData again;
    ASSERT_TRUE(again.LoadFromGraphic(file));
    const TExifTag *saved = again.Sections(esDetails).Find(37500);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->OriginalDataOffset(), home);
    EXPECT_EQ(Bytes(saved->DataPointer(), saved->DataPointer() + saved->DataSize()), note);
    EXPECT_EQ(again.CameraMake(), "Maker");
    EXPECT_EQ(again.ImageDescription(), std::string(3000, 'd'));
    EXPECT_EQ(again.Sections(esDetails).Find(59933), nullptr);
}

TEST(TiffRewriting, PointerBackToIFD0IsRefusedNotDropped) {
    // Dropping the pointer would change what the file holds without being asked.
    ExifBuilder b;
    const Bytes source = GreyTiff(false, {{ttSubIFDs, 4, 1, b.Longs({8})}});
    TUserMemoryStream input(source);
    TMemoryStream output;
    EXPECT_THROW(RewriteTiff(input, output, nullptr), EExifSaveRefused);
}

} // namespace
} // namespace orvex
