// Text tags end at their first zero byte, as exiftool reads them: what cameras leave after it
// (more zero bytes, or older text) is not part of the value, shown by neither the Exif data
// object nor the light reader, and stays in the file, unchanged by a save.
#include "metadata/exif_data.h"
#include "metadata/light/img_data.h"
#include "tests/metadata/exif_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvex {
namespace {

using test::Bytes;
using test::ExifBuilder;

TEST(TextTags, EndAtTheirFirstZeroByteAndKeepWhatFollows) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    vistarel::test::TempDir dir;
    const std::string cases[] = {std::string("MAVICA\0 3ghx7y", 14),
                                 std::string("Canon EOS 350D DIGITAL\0\0\0\0\0\0\0\0\0\0", 32),
                                 std::string("EOS", 3), std::string("NIKON D70\0", 10)};
    int n = 0;
    for (const std::string &stored : cases) {
        SCOPED_TRACE(n);
        ExifBuilder b;
        const Bytes model(stored.begin(), stored.end());
        b.ifd0 = {ExifBuilder::Ascii(271, "Maker"), {272, 2, uint32_t(model.size()), model}};
        b.exif = {ExifBuilder::Ascii(36867, "2020:01:02 03:04:05")};
        Bytes file = b.Jpeg();
        const auto path = dir.path() / ("model" + std::to_string(n++) + ".jpg");
        vistarel::test::WriteFileBytes(path, file);
        const auto run = vistarel::test::RunCommand({"exiftool", "-s3", "-Model", path.string()});
        ASSERT_EQ(run.exitCode, 0);
        const std::string theirs = run.out.substr(0, run.out.find('\n'));

        TExifData data;
        ASSERT_TRUE(data.LoadFromGraphic(std::span<const uint8_t>(file)));
        EXPECT_EQ(data.CameraModel(), theirs);
        EXPECT_EQ(data.Sections(esGeneral).Find(272)->AsString(), theirs);
        lightexif::TimgData light;
        ASSERT_TRUE(light.ProcessFile(path.string()));
        EXPECT_EQ(light.ExifObj->CameraModel, theirs);

        // A save that sets the date, and one that writes the same model again, keep the bytes.
        data.SetDateTimeOriginal(TDateTimeTagValue(45000.5));
        data.SetCameraModel(theirs);
        data.SaveToGraphic(file);
        EXPECT_NE(std::search(file.begin(), file.end(), model.begin(), model.end()), file.end());
        TExifData again;
        ASSERT_TRUE(again.LoadFromGraphic(std::span<const uint8_t>(file)));
        EXPECT_EQ(again.CameraModel(), theirs);
    }
}

} // namespace
} // namespace orvex
