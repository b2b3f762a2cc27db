/*
 * Edits dates, numbers and a comment inside EXIF data and checks which bytes change. TiffWriter
 * builds a block, MakeJpeg wraps it, and TimgData loads it from a file or from memory. Edits go
 * through ExifObj and show up in the reader's EXIF section, so a copy of that section taken
 * beforehand proves that a refused write touched nothing. One test also saves the file and has
 * exiftool read it, independently of this reader.
 */
#include "metadata/light/img_data.h"
#include "tests/metadata/light/exif_fixture.h"
#include "tests/support/exiftool_session.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace lightexif {
namespace {

using fixture::TiffWriter;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

std::chrono::sys_seconds At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    return sys_days(year_month_day{year{y}, month{mo}, day{d}}) + hours(h) + minutes(mi) +
           seconds(s);
}

TEST(LightExifDates, ParsesExifDates) {
    EXPECT_EQ(TImageInfo::ExifDateToDateTime("2019:07:14 16:03:22"), At(2019, 7, 14, 16, 3, 22));
    // Besides malformed text, the list has well-formed dates that don't exist: month 13, 30
    // February, hour 24 and the all-zero date.
    for (const char *bad : {"", "2019:07:14", "2019:13:14 16:03:22", "2019:02:30 10:00:00",
                            "0000:00:00 00:00:00", "2019:07:14 24:00:00", "20x9:07:14 16:03:22"})
        EXPECT_FALSE(TImageInfo::ExifDateToDateTime(bad)) << bad;
}

TEST(LightExifDates, InPlaceWritesReachTheRewrittenFile) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    TempDir dir;
    TiffWriter t(true);
    // The sub-directory is added first because the main one needs its offset. It starts at 8,
    // right after the header, and takes 42 bytes plus 72 of values, which puts the main directory
    // at 122.
    const auto exifAt =
        t.AddIfd({t.Ascii(36867, "2019:07:14 16:03:22"), t.Ascii(36868, "2019:07:14 16:03:23"),
                  t.Undefined(37510, std::string("ASCII\0\0\0", 8) + std::string(24, ' '))});
    t.SetFirstIfd(
        t.AddIfd({t.Short(274, 1), t.Ascii(306, "2020:12:31 23:59:59"), t.Pointer(34665, exifAt)}));
    const auto src = dir / "src.jpg";
    const auto out = dir / "out.jpg";
    WriteFileText(src, fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}));
    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile(src.string()));
    TImageInfo &info = *reader.ExifObj;
    EXPECT_EQ(info.GetImgDateTime(), At(2020, 12, 31, 23, 59, 59));
    // The arguments are days, hours, minutes and seconds, and the result counts the dates changed.
    // 2020:12:31 23:59:59 plus one day and 2:03:04 rolls over into 2021:01:02 02:03:03.
    EXPECT_EQ(info.AdjDateTime(1, 2, 3, 4), 3);
    EXPECT_TRUE(info.WriteThruInt("Orientation", 6));
    EXPECT_FALSE(info.WriteThruInt("DateTime", 6)); // a text is no number
    EXPECT_FALSE(info.WriteThruInt("NoSuchTag", 6));
    EXPECT_TRUE(info.SetExifComment("bonjour"));
    ASSERT_TRUE(reader.WriteEXIFJpeg(out.string()));
    const auto r =
        vistarel::test::Exiftool({"-q", "-q", "-s3", "-n", "-ModifyDate", "-DateTimeOriginal",
                                  "-CreateDate", "-Orientation", "-UserComment", out.string()});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "2021:01:02 02:03:03\n2019:07:15 18:06:26\n2019:07:15 18:06:27\n6\nbonjour\n");

    TimgData again;
    ASSERT_TRUE(again.ProcessFile(out.string()));
    // All three dates must still be found after the rewrite; reading one back shows that it was
    // changed and not merely counted.
    EXPECT_EQ(again.ExifObj->OverwriteDateTime(At(2000, 1, 1, 0, 0, 0)), 3);
    EXPECT_EQ(again.ExifObj->ExtrDateTime(again.ExifObj->dt_orig_oset), At(2000, 1, 1, 0, 0, 0));
}

// The 19 date bytes are written only into an ASCII value with room for them; anywhere else
// they would overwrite the neighbouring entries.
TEST(LightExifDates, WritesOnlyIntoValuesThatHoldADate) {
    const TiffWriter t(false);
    // `written` is the number of dates that should change. "abc" with its terminator fits in the
    // entry's own 4 bytes, "2019:07:14" takes 11, and the third value is long enough but has
    // format 7 instead of 2. A count of exactly 19 is accepted.
    struct Case {
        const char *name;
        fixture::Entry date;
        int written;
    } cases[] = {
        {"inline", t.Ascii(306, "abc"), 0},
        {"short", t.Ascii(306, "2019:07:14"), 0},
        {"undefined", {306, 7, 20, std::string("2019:07:14 16:03:22\0", 20)}, 0},
        {"no terminator", {306, 2, 19, "2019:07:14 16:03:22"}, 1},
        {"usual", t.Ascii(306, "2019:07:14 16:03:22"), 1},
    };
    const auto when = At(2001, 2, 3, 4, 5, 6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TiffWriter w(false);
        // The date comes first so that an overrun does visible harm: 19 bytes written over the
        // inline value would cover the whole Orientation entry and 3 bytes of the next.
        w.SetFirstIfd(w.AddIfd({c.date, w.Short(274, 1), w.Ascii(305, "Software")}));
        const std::string jpeg = fixture::MakeJpeg({{0xE1, fixture::ExifPayload(w.Bytes())}});
        TimgData reader;
        ASSERT_TRUE(reader.ProcessMemory(
            {reinterpret_cast<const std::uint8_t *>(jpeg.data()), jpeg.size()}, ".jpg"));
        TImageInfo &info = *reader.ExifObj;
        const std::string before = reader.sections[reader.ExifSegment].data;
        EXPECT_EQ(info.OverwriteDateTime(when), c.written);
        EXPECT_EQ(info.AdjDateTime(1, 0, 0, 0), c.written);
        if (c.written) {
            EXPECT_EQ(info.GetImgDateTime(), when + std::chrono::days(1));
        } else {
            // The low-level setter is called directly too, since it must refuse by itself and not
            // rely on its callers.
            EXPECT_FALSE(info.SetDateTimeStr(info.GetTagByName("DateTime").PRaw, when));
            EXPECT_EQ(reader.sections[reader.ExifSegment].data, before);
        }
        EXPECT_EQ(info.GetRawInt("Orientation"), 1);
    }
}

// A number is written through only into a value that lies whole in the block.
TEST(LightExifDates, WriteThroughStaysInsideTheValue) {
    // The count claims 0xFFFFFFFE bytes of SHORT values at offset 8. Summed in 32 bits that wraps
    // round to 6 and would seem to fit, and a write at 8 would hit the directory's own entry
    // count.
    TiffWriter t(true);
    t.SetFirstIfd(t.AddIfd({fixture::Entry{274, 3, 0x7FFFFFFF, {}, true, 8},
                            t.Ascii(305, "Software"), t.Short(296, 2)}));
    const std::string jpeg = fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}});
    TimgData reader;
    ASSERT_TRUE(reader.ProcessMemory(
        {reinterpret_cast<const std::uint8_t *>(jpeg.data()), jpeg.size()}, ".jpg"));
    const std::string before = reader.sections[reader.ExifSegment].data;
    EXPECT_FALSE(reader.ExifObj->WriteThruInt("Orientation", 6));
    EXPECT_EQ(reader.sections[reader.ExifSegment].data, before);
    // A sound entry in the same block still accepts a write, so the refusal above concerns that
    // one value.
    EXPECT_TRUE(reader.ExifObj->WriteThruInt("ResolutionUnit", 3));
    EXPECT_NE(reader.sections[reader.ExifSegment].data, before);
}

} // namespace
} // namespace lightexif
