/*
 * Feeds literal input to the functions that turn raw metadata text into display strings, and
 * compares what they return. One group works on plain strings: code lists, fractions, cutting and
 * masking, fields split by a delimiter. Another maps tag names and numbers to table rows, and a
 * third takes a raw value with a FormatContext and gives the text to show. An unknown code, a bad
 * fraction or an unknown tag name is expected to give an empty string, 0 or -1. The tests share no
 * state, so their order is free.
 */
#include "metadata/light/image_info.h"
#include "metadata/light/tag_tables.h"
#include "metadata/light/value_text.h"

#include <gtest/gtest.h>

namespace lightexif {
namespace {

TEST(LightValueText, DecodeTagCode) {
    const std::string units = "1:None Specified,2:Inch,3:Centimeter";
    EXPECT_EQ(DecodeTagCode(units, "2"), "Inch");
    EXPECT_EQ(DecodeTagCode(units, " 3 "), "Centimeter");
    EXPECT_EQ(DecodeTagCode(units, "4"), "");
    EXPECT_EQ(DecodeTagCode(units, "1"), "None Specified");
    EXPECT_EQ(DecodeTagCode("", "1"), "");
}

TEST(LightValueText, FractionStrToFloat) {
    // Text without a slash gives 0, so "12" is 0 and not 12. One bad part spoils the whole: "2
    // x/3" is 0, not 2.
    struct Case {
        const char *text;
        double value;
    } cases[] = {{"12", 0},  {"1 1/2", 1.5},  {"1/0", 0}, {" 3/4 ", 0.75},
                 {"a/b", 0}, {"-1/4", -0.25}, {"", 0},    {"2 x/3", 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(FractionStrToFloat(c.text), c.value) << c.text;
}

TEST(LightValueText, PrintableTextCutsAndMasks) {
    const std::string sixty(60, 'x');
    EXPECT_EQ(PrintableText(sixty), std::string(50, 'x'));
    // The explicit length keeps the NUL in the input; the three control bytes become one dot each.
    EXPECT_EQ(PrintableText(std::string("AB\0\x1F\tC", 6)), "AB...C");
    EXPECT_EQ(PrintableText("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9"); // bytes >= 128 kept
    // Never inside a UTF-8 character: a two-byte and a three-byte one across the 50th byte.
    EXPECT_EQ(PrintableText(std::string(49, 'x') + "\xC3\xA9zz"), std::string(49, 'x'));
    // 48 + 3 = 51 bytes pass the limit, so the whole character goes; 48 + 2 = 50 below just fits.
    EXPECT_EQ(PrintableText(std::string(48, 'x') + "\xE2\x82\xACzz"), std::string(48, 'x'));
    EXPECT_EQ(PrintableText(std::string(48, 'x') + "\xC3\xA9zz"),
              std::string(48, 'x') + "\xC3\xA9");
    // Bytes that are no UTF-8 (Latin-1) are cut at 50 as they stand.
    EXPECT_EQ(PrintableText(std::string(49, 'x') + "\xE9\xE9"), std::string(49, 'x') + "\xE9");
}

TEST(LightValueText, Fields) {
    EXPECT_EQ(StrBefore("a, b, c", ", "), "a");
    EXPECT_EQ(StrBefore("abc", ","), "abc");
    EXPECT_EQ(StrAfter("a, b, c", ", "), "b, c");
    EXPECT_EQ(StrAfter("abc", ","), "");
    EXPECT_EQ(StrAfter("abc", ""), "abc");
    // Fields count from 1, whereas StrCount counts delimiters: three fields give 2.
    EXPECT_EQ(StrField("a, b, c", ", ", 2), "b");
    EXPECT_EQ(StrField("a, b, c", ", ", 3), "c");
    EXPECT_EQ(StrField("a, b, c", ", ", 4), "");
    EXPECT_EQ(StrCount("a, b, c", ", "), 2u);
}

TEST(LightValueText, DisplayNames) {
    // A space goes in where a capital follows a small letter, so runs of capitals stay joined to
    // the next word.
    EXPECT_EQ(DisplayNameOf("ExposureTime"), "Exposure Time");
    EXPECT_EQ(DisplayNameOf("ISOSpeedRatings"), "ISOSpeed Ratings");
    EXPECT_EQ(DisplayNameOf("GPSLatitude"), "GPSLatitude");
    const auto table = ExifTagTable();
    ASSERT_EQ(table.size(), std::size_t(kExifTagRows));
    EXPECT_EQ(table[kExifTagRows - 1].Name, "Unknown");
    EXPECT_EQ(table[kExifTagRows - 1].Tag, 0);
    EXPECT_EQ(table[FindExifTagRow(33434)].Desc, "Exposure Time");
    EXPECT_EQ(table[FindExifTagRow(41989)].Desc, "Focal Length in 35mm Film");
    EXPECT_EQ(table[FindExifTagRow(33723)].Desc, "IPTC/NAA");
    EXPECT_EQ(GpsTagTable().size(), std::size_t(kGpsTagRows));
    EXPECT_EQ(GpsTagTable()[30].Name, "GPSDifferential");
    // Table rows are in ascending tag order apart from the repeated EXIF 2.2 / TIFF-EP pairs.
    EXPECT_EQ(TImageInfo::LookupTagDefn("exifimagewidth"), FindExifTagRow(40962));
    EXPECT_EQ(TImageInfo::LookupTagDefn("NoSuchTag"), -1);
}

TEST(LightValueText, FormattingRoutines) {
    FormatContext context;
    EXPECT_EQ(FormatFlash("25", context), "On, auto mode");
    EXPECT_EQ(FormatFlash("0", context), "Off");
    EXPECT_EQ(FormatFlash("127", context),
              "On, strobe return, auto mode, no flash function, red-eye reduction");
    // The input is an exponent of two: 2^-8 = 0.0039 = 1/256, and 0/0 counts as 0, giving 2^0 = 1.
    EXPECT_EQ(FormatShutterSpeed("8/1", context), "0.0039 sec (1/256)");
    EXPECT_EQ(FormatShutterSpeed("0/0", context), "1.0000 sec");
    EXPECT_EQ(FormatShutterSpeed("100000/1", context), "0.0000 sec"); // no reciprocal of 0
    EXPECT_EQ(FormatComponents(std::string("\"\x01\x02\x03\"", 5), context), "YCbCr");
    // Decimal bytes of UTF-16 text, low byte first: 84, 0 is "T"; the final 0, 0 ends it.
    EXPECT_EQ(FormatXPText("84, 0, 101, 0, 115, 0, 116, 0, 0, 0", context), "Test");
    // Degrees plus minutes / 60: 48 + 51/60 = 48.85, and below 48 + 51.30/60 = 48.855.
    EXPECT_EQ(FormatGPSCoordinate("48/1, 51/1, 0/1", context), "48.85000000 Decimal Degrees");
    EXPECT_EQ(FormatGPSCoordinate("48/1, 5130/100, 0/1", context), "48.85500000 Decimal Degrees");
    EXPECT_EQ(FormatGPSTime("16/1, 3/1, 22/1", context), "16:3:22");
    // Built from a bare literal, the string stops at the first NUL and holds just "ASCII"; with
    // length 13 it holds the 8-byte prefix and 5 bytes of text.
    EXPECT_EQ(FormatCommentText("ASCII\0\0\0Hello", context), "");
    EXPECT_EQ(FormatCommentText(std::string("ASCII\0\0\0Hello", 13), context), "Hello");
}

} // namespace
} // namespace lightexif

namespace lightexif {
namespace {

TEST(LightValueText, DisplayTextDecodesUtf8ElseWindows1252) {
    EXPECT_EQ(DisplayText("Cam\xC3\xA9ra"), "Cam\xC3\xA9ra");
    // A lone E9 byte is not valid UTF-8, so the text is read as Windows-1252 instead.
    EXPECT_EQ(DisplayText("Cam\xE9ra"), "Cam\xC3\xA9ra");
    EXPECT_EQ(DisplayText("\x80"), "\xE2\x82\xAC");
}

} // namespace
} // namespace lightexif
