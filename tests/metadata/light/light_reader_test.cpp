/*
 * Builds small TIFF blocks by hand, mostly wraps them in JPEG segments, writes them to a temporary
 * directory and checks what `TimgData` reports about them. `TiffWriter` returns the offset of a
 * directory when it is added, so a child directory goes in before the one that points at it, and
 * `SetFirstIfd` comes once the main directory's offset is known. The reader answers in several
 * places at once: the returned flag, `ErrStr`, `HasEXIF()` and `ExifObj`. `ExifObj` can be null,
 * so tests look at it after an assertion or a null check. Where one reader handles several files,
 * the test also shows that each call replaces the former results.
 */
#include "metadata/light/img_data.h"
#include "tests/metadata/light/exif_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace lightexif {
namespace {

using fixture::Entry;
using fixture::TiffWriter;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// TIFF tag numbers in decimal. `kWidth` and `kHeight` are the size tags of the EXIF directory;
// they are not 256 and 257, the size tags of IFD0, and one test depends on that difference.
constexpr std::uint16_t kMake = 271, kModel = 272, kDateTime = 306, kExifIfd = 34665,
                        kGpsIfd = 34853, kSubIfds = 330, kFNumber = 33437,
                        kDateTimeOriginal = 36867, kWidth = 40962, kHeight = 40963;

// A typical camera block: IFD0 with make, model and date, an EXIF directory with the
// shooting date and the image size (width SHORT, height LONG).
std::string CameraTiff(bool mm, const std::vector<Entry> &extraExif = {}) {
    TiffWriter t(mm);
    std::vector<Entry> exif = {t.Rational(kFNumber, 28, 10),
                               t.Ascii(kDateTimeOriginal, "2019:07:14 16:03:22"),
                               t.Short(kWidth, 640), t.Long(kHeight, 480)};
    exif.insert(exif.end(), extraExif.begin(), extraExif.end());
    // The EXIF directory has to be added first, because IFD0 stores its offset. IFD0 therefore
    // lies second in the block, and a reader that assumed it right behind the header would miss
    // it.
    const auto exifAt = t.AddIfd(exif);
    const auto ifd0 =
        t.AddIfd({t.Ascii(kMake, "Maker"), t.Ascii(kModel, "Model X"),
                  t.Ascii(kDateTime, "2020:01:02 03:04:05"), t.Pointer(kExifIfd, exifAt)});
    t.SetFirstIfd(ifd0);
    return t.Bytes();
}

struct Run {
    bool ok = false;
    TimgData reader;
};

// The extension in `name` is part of the input, since `ProcessFile` judges the file kind by it.
// The reader comes from the caller, so its state can be checked afterwards or carried into a
// second call, and the result goes out through `ok`.
void Process(TimgData &reader, const TempDir &dir, const std::string &name,
             const std::string &bytes, bool &ok) {
    WriteFileText(dir / name, bytes);
    ok = reader.ProcessFile((dir / name).string());
}

TEST(LightReader, ReadsCameraFactsInBothByteOrders) {
    TempDir dir;
    for (bool mm : {false, true}) {
        TimgData reader;
        bool ok = false;
        Process(reader, dir, "photo.jpg",
                fixture::MakeJpeg({{0xE1, fixture::ExifPayload(CameraTiff(mm))}}), ok);
        // Stops the test on failure, because the lines below dereference `ExifObj`. The streamed
        // `mm` tells which byte order failed.
        ASSERT_TRUE(ok) << mm;
        EXPECT_EQ(reader.ErrStr, "<none>");
        ASSERT_TRUE(reader.HasEXIF());
        EXPECT_EQ(reader.ExifObj->Width, 640);
        EXPECT_EQ(reader.ExifObj->Height, 480);
        EXPECT_EQ(reader.ExifObj->CameraModel, "Model X");
        EXPECT_EQ(reader.ExifObj->CameraMake, "Maker");
        // IFD0 holds a date in 2020 and the EXIF directory one in 2019. The shooting date wins
        // although both are present.
        EXPECT_EQ(reader.ExifObj->DateTime, "2019:07:14 16:03:22");
        // The stored rational is 28/10, which gives 2.8 and is shown with the prefix F.
        EXPECT_EQ(reader.ExifObj->LookupTagVal("FNumber"), "F2.8");
        EXPECT_FALSE(reader.HasThumbnail());
    }
}

TEST(LightReader, DateTimeWithoutOriginalAndNoExifSize) {
    TempDir dir;
    TiffWriter t(false);
    // 256 and 257 give IFD0 a size of 4000 x 3000, which must not reach `Width` and `Height`.
    // There is no EXIF directory here, so the date has to fall back to `kDateTime`.
    t.SetFirstIfd(t.AddIfd({t.Short(256, 4000), t.Short(257, 3000), t.Ascii(kModel, "M"),
                            t.Ascii(kDateTime, "2020:01:02 03:04:05")}));
    TimgData reader;
    bool ok = false;
    // The upper-case extension is deliberate input: the file kind is recognised whatever the case
    // of its letters.
    Process(reader, dir, "a.JPG", fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(reader.ExifObj->DateTime, "2020:01:02 03:04:05");
    EXPECT_EQ(reader.ExifObj->Width, 0); // ImageWidth is not the EXIF image width
    EXPECT_EQ(reader.ExifObj->Height, 0);
}

TEST(LightReader, XmpBeforeExifDoesNotHideIt) {
    TempDir dir;
    // The length 29 is 28 characters of identifier plus its closing zero byte. Without an explicit
    // length the string would end before that zero, and the segment would lack the separator that
    // precedes the packet.
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta/>";
    TimgData reader;
    bool ok = false;
    Process(reader, dir, "x.jpg",
            fixture::MakeJpeg({{0xE1, xmp}, {0xE1, fixture::ExifPayload(CameraTiff(true))}}), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(reader.ExifObj->Width, 640);
    EXPECT_EQ(reader.ExifObj->CameraModel, "Model X");
    // `ExifSegment` is an index into `sections`. Both segments carry the marker 0xE1, so this
    // check alone does not tell them apart; the width and model above prove that the second one
    // was parsed.
    EXPECT_EQ(reader.sections[reader.ExifSegment].dtype, 0xE1u);

    // XMP alone is no EXIF.
    Process(reader, dir, "y.jpg", fixture::MakeJpeg({{0xE1, xmp}}), ok);
    // The same reader has just succeeded on the file before, so these checks also show that the
    // earlier EXIF data is gone after a failure.
    EXPECT_FALSE(ok);
    EXPECT_FALSE(reader.HasEXIF());
    EXPECT_EQ(reader.ErrStr, "Not an EXIF file");
}

// A text ends at its first zero byte, as exiftool and exiv2 read it: the padding cameras leave
// after it (zero bytes, or what was there before) is no character; control bytes inside the
// text show as ".", and a text is cut to 50 characters.
TEST(LightReader, TextsEndAtTheirFirstZeroByte) {
    TempDir dir;
    // Stored texts with zero bytes inside need explicit lengths: the first is 22 characters plus 9
    // zeros, 31 in all. The literal with the control byte is split in two because the B would
    // otherwise be taken as a further hex digit of the escape. The last case stores 60 letters and
    // expects 50.
    const struct {
        std::string stored, shown;
    } cases[] = {
        {std::string("Canon EOS 350D DIGITAL\0\0\0\0\0\0\0\0\0", 31), "Canon EOS 350D DIGITAL"},
        {std::string("MAVICA\0 3ghx7y", 14), "MAVICA"},
        {std::string("AB\0\0", 4), "AB"},
        {std::string("A\x01"
                     "B",
                     3),
         "A.B"},
        {std::string(60, 'M'), std::string(50, 'M')}};
    for (const auto &c : cases) {
        TiffWriter t(false);
        t.SetFirstIfd(t.AddIfd({t.Ascii(kModel, c.stored)}));
        TimgData reader;
        bool ok = false;
        Process(reader, dir, "t.jpeg", fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}),
                ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(reader.ExifObj->CameraModel, c.shown);
    }
}

TEST(LightReader, ValueTexts) {
    TempDir dir;
    TiffWriter t(true);
    // The ISO value 0xFFFF must come out as 65535, so a SHORT is read as unsigned; a signed
    // reading would give -1. The metering code 9 is chosen because the list of labels has no entry
    // for it, and such a code gives an empty text instead of the bare number.
    const auto exifAt = t.AddIfd(
        {t.Short(34855, 0xFFFF), t.Short(37383, 9), t.Short(41987, 1), t.Rational(33434, 1, 60)});
    t.SetFirstIfd(t.AddIfd({t.Short(296, 2), t.Pointer(kExifIfd, exifAt)}));
    TimgData reader;
    bool ok = false;
    Process(reader, dir, "v.jpg", fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(reader.ExifObj->LookupTagVal("ISOSpeedRatings"), "65535");
    EXPECT_EQ(reader.ExifObj->LookupTagVal("MeteringMode"), ""); // not in the list
    EXPECT_EQ(reader.ExifObj->LookupTagVal("WhiteBalance"), "Manual");
    EXPECT_EQ(reader.ExifObj->LookupTagVal("ResolutionUnit"), "Inch");
    EXPECT_EQ(reader.ExifObj->LookupTagVal("ExposureTime"), "1/60 sec");
    // An unknown name answers -1, which callers have to tell apart from a valid result.
    EXPECT_EQ(reader.ExifObj->LookupTag("nosuch"), -1);
}

TEST(LightReader, ZeroDenominatorKeepsTheRestOfTheDirectory) {
    TempDir dir;
    TiffWriter t(false);
    // The size entries stand after the two rationals with a zero denominator, so they are reached
    // only if the walk survives both. The first is 0/0, shown as 0.0 and not as a NaN text; the
    // second, 5/0, has a non-zero numerator.
    const auto exifAt = t.AddIfd({t.Rational(kFNumber, 0, 0), t.Rational(37377, 5, 0),
                                  t.Short(kWidth, 100), t.Short(kHeight, 50)});
    t.SetFirstIfd(t.AddIfd({t.Pointer(kExifIfd, exifAt)}));
    TimgData reader;
    bool ok = false;
    Process(reader, dir, "z.jpg", fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(reader.ExifObj->LookupTagVal("FNumber"), "F0.0");
    EXPECT_EQ(reader.ExifObj->Width, 100);
    EXPECT_EQ(reader.ExifObj->Height, 50);
}

TEST(LightReader, GpsDirectory) {
    TempDir dir;
    TiffWriter t(true);
    // Format 5 is a rational, and the three of them take 24 bytes: 48/1 degrees, 51/1 minutes and
    // 0/1 seconds. The reader joins them into 48 + 51/60 + 0/3600 = 48.85.
    const Entry lat{2, 5, 3, t.U32(48) + t.U32(1) + t.U32(51) + t.U32(1) + t.U32(0) + t.U32(1)};
    const auto gps = t.AddIfd({t.Ascii(1, "N"), lat});
    t.SetFirstIfd(t.AddIfd({t.Pointer(kGpsIfd, gps)}));
    TimgData reader;
    bool ok = false;
    Process(reader, dir, "g.jpg", fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(reader.ExifObj->LookupTagVal("GPSLatitude"), "48.85000000 Decimal Degrees");
    EXPECT_EQ(reader.ExifObj->LookupTagVal("GPSLatitudeRef"), "N");
}

// Cameras and editors store the pointers to the EXIF and GPS directories with any integer
// type; exiftool follows every one of them.
TEST(LightReader, PointersOfEveryIntegerFormatAreFollowed) {
    TempDir dir;
    for (bool mm : {false, true}) {
        // In TIFF terms these are SHORT, LONG, SSHORT, SLONG and IFD. The first and third hold two
        // bytes, the others four, and both widths have to work in either byte order.
        for (std::uint16_t format : {3, 4, 8, 9, 13}) {
            TiffWriter t(mm);
            const Entry lat{2, 5, 3,
                            t.U32(48) + t.U32(1) + t.U32(51) + t.U32(1) + t.U32(0) + t.U32(1)};
            const auto gps = t.AddIfd({t.Ascii(1, "N"), lat});
            const auto exif = t.AddIfd({t.Ascii(kDateTimeOriginal, "2019:07:14 16:03:22"),
                                        t.Short(kWidth, 640), t.Long(kHeight, 480)});
            // A 16-bit pointer sits in the first two bytes of the value field.
            const auto pointer = [&](std::uint16_t tag, std::uint32_t at) {
                // The padding comes after the number in both byte orders. Writing the offset as a
                // 32-bit value would put it into the last two bytes of the field in an MM block.
                // Two bytes suffice because this block is small and its offsets stay low.
                if (format == 3 || format == 8)
                    return Entry{tag, format, 1, t.U16(at) + std::string(2, '\0')};
                return Entry{tag, format, 1, t.U32(at)};
            };
            // Both pointers use the format under test, and the checks need something from each
            // target: size and date from the EXIF directory, the latitude reference from the GPS
            // one.
            t.SetFirstIfd(t.AddIfd(
                {t.Ascii(kModel, "Model X"), pointer(kExifIfd, exif), pointer(kGpsIfd, gps)}));
            TimgData reader;
            bool ok = false;
            Process(reader, dir, "p.jpg",
                    fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}), ok);
            ASSERT_TRUE(ok) << format;
            EXPECT_EQ(reader.ErrStr, "<none>") << format;
            EXPECT_EQ(reader.ExifObj->Width, 640) << format;
            EXPECT_EQ(reader.ExifObj->DateTime, "2019:07:14 16:03:22") << format;
            EXPECT_EQ(reader.ExifObj->LookupTagVal("GPSLatitudeRef"), "N") << format;
        }
    }
}

// Phones write directories out of order: DateTimeOriginal still wins over DateTime.
TEST(LightReader, DateTimeOriginalWinsWhateverTheOrder) {
    TempDir dir;
    TiffWriter t(false);
    const auto exif = t.AddIfd({t.Ascii(kDateTimeOriginal, "2019:07:14 16:03:22")});
    // The pointer stands before `kDateTime`, against the ascending tag order TIFF asks for.
    // DateTimeOriginal is thus met first, and a reader that simply kept the last date seen would
    // report 2020.
    t.SetFirstIfd(t.AddIfd({t.Pointer(kExifIfd, exif), t.Ascii(kDateTime, "2020:01:02 03:04:05")}));
    TimgData reader;
    bool ok = false;
    Process(reader, dir, "u.jpg", fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(reader.ExifObj->DateTime, "2019:07:14 16:03:22");
}

// Damaged blocks: the reader answers, never crashes, and keeps what it could read.
TEST(LightReader, DamagedDirectories) {
    TempDir dir;
    // What each damaged block should still yield. `height` defaults to 0 so that cases without a
    // size can omit it; the width is expected to be 0 throughout and has no field.
    struct Case {
        const char *name;
        std::string tiff;
        bool ok;
        std::string model;
        int height = 0;
    };
    std::vector<Case> cases;
    {
        // A count running past the block leaves that value empty (not cut to what remains)
        // and the directory's other entries read.
        TiffWriter t(false);
        // The last two fields give the entry its value offset as it stands, so it can lie.
        // 0x7FFFFFFF LONGs need 0x1FFFFFFFC bytes, more than 32 bits can hold, so the size must
        // not be computed in a 32-bit integer. The height behind it must still read as 77.
        const auto exifAt =
            t.AddIfd({Entry{kWidth, 4, 0x7FFFFFFF, {}, true, 0x10}, t.Long(kHeight, 77)});
        t.SetFirstIfd(t.AddIfd({t.Ascii(kModel, "Kept"), t.Pointer(kExifIfd, exifAt)}));
        cases.push_back({"count 2^31-1", t.Bytes(), true, "Kept", 77});
    }
    {
        // An entry of an unknown format, or with a count of 2^31, is passed over: the entries
        // after it are read (format 13, IFD, is a known one).
        TiffWriter t(false);
        // Known formats run from 1 to 13, so 14 and 0 fall just outside on either side. The model
        // stands behind both and shows that the walk went on.
        t.SetFirstIfd(t.AddIfd({Entry{100, 14, 1, "abcd"}, Entry{200, 0, 1, "abcd"},
                                t.Ascii(kModel, "After"), Entry{300, 13, 1, "abcd"}}));
        cases.push_back({"formats 14 and 0", t.Bytes(), true, "After"});
        TiffWriter u(true);
        // The count 0x80000000 becomes negative when held in a signed 32-bit integer, so a check
        // for "too large" alone would let it through.
        u.SetFirstIfd(u.AddIfd(
            {Entry{200, 1, 0x80000000u, {}, true, 8}, u.Ascii(kModel, "After"), u.Long(300, 1)}));
        cases.push_back({"count 2^31", u.Bytes(), true, "After"});
    }
    {
        // Offsets past the end give empty values.
        TiffWriter t(true);
        // Offset and count are chosen to wrap: 0xFFFFFFF0 + 40 is 24 in 32 bits, which would look
        // like a place inside the block. The bounds check has to hold without that sum
        // overflowing. The unreachable EXIF directory does not make the whole file fail either.
        t.SetFirstIfd(t.AddIfd({Entry{kModel, 2, 40, {}, true, 0xFFFFFFF0u},
                                Entry{kMake, 2, 0x7FFFFFFF, {}, true, 0xFFFFFFFFu},
                                t.Pointer(kExifIfd, 0xFFFFFFF0u)}));
        cases.push_back({"offset past end", t.Bytes(), true, ""});
    }
    {
        // Sub-directories pointing at themselves and at the main directory.
        TiffWriter t(false);
        // A directory that points at itself needs its own offset before it is added, so the offset
        // is taken from the current end of the block, where the next directory will start.
        const std::uint32_t ifd0 = t.Size();
        // IFD0 at 8: its EXIF pointer points at IFD0, its sub-IFD pointer at itself too.
        t.AddIfd({t.Ascii(kModel, "Loop"), t.Pointer(kSubIfds, ifd0), t.Pointer(kExifIfd, ifd0),
                  t.Pointer(kGpsIfd, ifd0)});
        t.SetFirstIfd(ifd0);
        cases.push_back({"self-pointing", t.Bytes(), true, "Loop"});
    }
    {
        // A chain of sub-directories deeper than the reader follows.
        TiffWriter t(true);
        // Built from the inside out: the directory with the model first, then 40 wrappers that
        // each point at the one before. The expected model is empty because the reader stops on
        // the way down, and stopping there still counts as success.
        std::uint32_t child = t.AddIfd({t.Ascii(kModel, "Deep")});
        for (int i = 0; i < 40; ++i)
            child = t.AddIfd({t.Pointer(kSubIfds, child)});
        t.SetFirstIfd(child);
        cases.push_back({"deep chain", t.Bytes(), true, ""});
    }
    {
        // The first directory's offset points past the block.
        TiffWriter t(false);
        t.AddIfd({t.Ascii(kModel, "Never")});
        t.SetFirstIfd(0x7FFFFFF0u);
        cases.push_back({"first offset past end", t.Bytes(), false, ""});
    }
    {
        // A directory whose entry count runs past the block.
        TiffWriter t(false);
        // The block ends right after the count. 5000 entries of 12 bytes would need 60000 bytes,
        // so none is read, yet the result is a success with empty fields, unlike a first offset
        // that points outside the block.
        t.AppendRaw(t.U16(5000));
        cases.push_back({"oversized directory", t.Bytes(), true, ""});
    }
    for (const Case &c : cases) {
        TimgData reader;
        bool ok = false;
        Process(reader, dir, "d.jpg", fixture::MakeJpeg({{0xE1, fixture::ExifPayload(c.tiff)}}),
                ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        // `HasEXIF()` says that an EXIF segment was found, not that its directories could be read.
        // It stays true in the case where `ok` is false, so the two answers must not be treated as
        // one.
        EXPECT_TRUE(reader.HasEXIF()) << c.name;
        EXPECT_EQ(reader.ErrStr, c.ok ? "<none>" : "Not an EXIF file") << c.name;
        ASSERT_TRUE(reader.ExifObj) << c.name;
        EXPECT_EQ(reader.ExifObj->CameraModel, c.model) << c.name;
        EXPECT_EQ(reader.ExifObj->Width, 0) << c.name;
        EXPECT_EQ(reader.ExifObj->Height, c.height) << c.name;
    }
}

TEST(LightReader, DamagedSegments) {
    TempDir dir;
    using fixture::RawJpeg;
    using fixture::Segment;
    const std::string exif = Segment(0xE1, fixture::ExifPayload(CameraTiff(false)));
    // A segment's length field counts its own two bytes, so 2 is the smallest possible value and 0
    // and 1 cannot be stepped over. Extra 0xFF bytes before a marker are legal padding and are
    // skipped. The truncated case promises more bytes than the file has, and an EXIF segment
    // behind five others is no longer found.
    struct Case {
        const char *name;
        std::string bytes;
        bool ok;
        int width;
    } cases[] = {
        {"length 0", RawJpeg(std::string("\xFF\xE0\x00\x00", 4) + exif), false, 0},
        {"length 1", RawJpeg(std::string("\xFF\xE0\x00\x01", 4) + exif), false, 0},
        {"fill bytes", RawJpeg(std::string("\xFF\xFF\xFF", 3) + exif), true, 640},
        {"truncated exif", std::string("\xFF\xD8", 2) + exif.substr(0, 60), false, 0},
        {"no SOI", exif, false, 0},
        {"empty", "", false, 0},
        {"five plain segments",
         RawJpeg(Segment(0xE0, "a") + Segment(0xE2, "b") + Segment(0xE3, "c") + Segment(0xE4, "d") +
                 Segment(0xE5, "e") + exif),
         false, 0},
        {"second exif ignored", RawJpeg(exif + Segment(0xE1, fixture::ExifPayload("MM"))), true,
         640},
    };
    for (const Case &c : cases) {
        TimgData reader;
        bool ok = false;
        Process(reader, dir, "s.jpg", c.bytes, ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        // Some of these inputs leave no `ExifObj` at all, so a missing object is counted as width
        // 0 and one column covers both outcomes.
        EXPECT_EQ(reader.ExifObj ? reader.ExifObj->Width : 0, c.width) << c.name;
    }
}

TEST(LightReader, FileKindsAndReuse) {
    TempDir dir;
    const std::string jpeg = fixture::MakeJpeg({{0xE1, fixture::ExifPayload(CameraTiff(true))}});
    TimgData reader;
    bool ok = true;
    // The bytes are the valid JPEG that succeeds further down under another name. Only the
    // extension differs, which shows that the kind is decided by the name and not by the content.
    // `ok` starts as true so that a false result must come from the call.
    Process(reader, dir, "photo.png", jpeg, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(reader.ErrStr, "Not an EXIF file");
    // Calls the reader directly, since `Process` would create the file. A file that cannot be
    // opened leaves an empty `ErrStr`, which also proves that the message of the call before has
    // been cleared.
    EXPECT_FALSE(reader.ProcessFile((dir / "missing.jpg").string()));
    EXPECT_EQ(reader.ErrStr, "");

    Process(reader, dir, "photo.JPE", jpeg, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(reader.ExifObj->Width, 640);
    // A second file without EXIF leaves nothing of the first.
    Process(reader, dir, "plain.jpg", fixture::MakeJpeg({{0xFE, "comment"}}), ok);
    // A JPEG that offers only a comment is a success without EXIF, whereas one whose 0xE1 segment
    // holds only XMP fails. Callers therefore have to ask `HasEXIF()` even when the call returned
    // true.
    EXPECT_TRUE(ok);
    EXPECT_FALSE(reader.HasEXIF());
    EXPECT_EQ(reader.ExifObj, nullptr);
    EXPECT_EQ(reader.GetCommentStr(), "comment");
}

TEST(LightReader, TiffReadsTheFirstDirectoryFromTheHeader) {
    TempDir dir;
    for (bool mm : {false, true}) {
        TimgData reader;
        bool ok = false;
        // A TIFF file is the block itself, so the bytes go in without the EXIF payload header or a
        // JPEG around them.
        Process(reader, dir, "image.tif", CameraTiff(mm), ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(reader.ErrStr, "<none>");
        EXPECT_EQ(reader.ExifObj->CameraModel, "Model X");
        EXPECT_EQ(reader.ExifObj->Width, 640);
        EXPECT_EQ(reader.ExifObj->DateTime, "2019:07:14 16:03:22");
        EXPECT_FALSE(reader.HasThumbnail());
    }
    // A directory after the image data, far beyond the first bytes read, is read where its
    // offset points, and its values too.
    TiffWriter t(false);
    // The filler is longer than `kTiffReadLimit`, so the directory added next starts beyond that
    // limit whatever its value is.
    t.AppendRaw(std::string(kTiffReadLimit + 100, '\0'));
    t.SetFirstIfd(t.AddIfd({t.Ascii(kModel, "Far"), t.Long(kWidth, 4000)}));
    TimgData reader;
    bool ok = false;
    Process(reader, dir, "far.tiff", t.Bytes(), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(reader.ErrStr, "<none>");
    EXPECT_EQ(reader.ExifObj->CameraModel, "Far");
    EXPECT_EQ(reader.ExifObj->Width, 4000);
    // One whose offset points past the end of the file fails cleanly.
    TiffWriter u(false);
    u.AddIfd({u.Ascii(kModel, "Never")});
    u.SetFirstIfd(0x7FFFFFF0u);
    Process(reader, dir, "past.tif", u.Bytes(), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(reader.ErrStr, "Not an EXIF file");
    // Three bytes cannot hold the 8-byte TIFF header, and they do not begin with II or MM.
    Process(reader, dir, "bad.nef", "XX\x2A", ok);
    EXPECT_FALSE(ok);
}

TEST(LightReader, ThumbnailAfterTheFirstDirectory) {
    TempDir dir;
    const std::string thumb = fixture::MakeJpeg({}, 40, 30);
    ASSERT_GT(thumb.size(), 256u);
    TiffWriter t(false);
    const auto exifAt = t.AddIfd({t.Short(kWidth, 64)});
    const std::uint32_t ifd0 = t.AddIfd({t.Ascii(kModel, "T"), t.Pointer(kExifIfd, exifAt)});
    // The offset and length of the thumbnail are written as 0 for now, because its position is
    // known only once this directory is in place.
    const std::uint32_t ifd1 = t.AddIfd({t.Short(259, 6), t.Long(513, 0), t.Long(514, 0)});
    const std::uint32_t thumbAt = t.Size();
    t.AppendRaw(thumb);
    // Point IFD0's next-directory offset at IFD1 and IFD1 at the thumbnail.
    t.PatchU32(ifd0 + 2 + 12 * 2, ifd1);
    // The sums follow the directory layout: a 2-byte count, 12 bytes an entry, and the value field
    // 8 bytes into an entry. The offset entry has index 1, so its value lies at 2 + 12 + 8 = 22,
    // and the length entry at 2 + 24 + 8 = 34. IFD0 has two entries, so its next-directory field
    // lies at 2 + 24 = 26. Adding an entry to either directory shifts these positions.
    t.PatchU32(ifd1 + 2 + 12 * 1 + 8, thumbAt);
    t.PatchU32(ifd1 + 2 + 12 * 2 + 8, std::uint32_t(thumb.size()));
    t.SetFirstIfd(ifd0);
    TimgData reader;
    bool ok = false;
    Process(reader, dir, "thumb.jpg", fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}}),
            ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(reader.HasThumbnail());
    // The buffer must be the stored bytes unchanged, and it is available before
    // `ProcessThumbnail()` has been called.
    EXPECT_EQ(reader.ExtractThumbnailBuffer(), thumb);
    ASSERT_TRUE(reader.ExifObj->ProcessThumbnail());
    EXPECT_EQ(reader.ExifObj->ThumbType, 6);
    // One element for each entry of IFD1, in stored order, so index 0 is the compression.
    ASSERT_EQ(reader.ExifObj->FIThumbArray.size(), 3u);
    EXPECT_EQ(reader.ExifObj->FIThumbArray[0].Data, "Jpeg");
    EXPECT_NE(reader.ExifObj->ThumbTrace.find("Compression = Jpeg"), std::string::npos);
    const auto image = reader.ExtractThumbnailJpeg();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 40);
    EXPECT_EQ(image->Height(), 30);
}

// "Has a thumbnail" means that the block holds one: the directory after the first gives a JPEG
// (exiftool's ThumbnailImage) or, in an EXIF segment, image strips (exiv2's preview); in a
// TIFF, a later page is a thumbnail only when marked as a reduced-resolution image (exiftool's
// ThumbnailTIFF). Neither the room after the first directory nor a directory without an image
// is one. Each case is checked against the oracle it names.
TEST(LightReader, HasThumbnailWhenTheBlockHoldsOne) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("exiv2");
    TempDir dir;
    const std::string jpegThumb = fixture::MakeJpeg({}, 40, 30);
    const std::string pixels(8 * 6 * 3, '\x40');
    // IFD0 with a model, then the given IFD1 and what follows it; `at` is where the data
    // after IFD1 starts (for the entries that point at it).
    const auto block =
        [&](bool tiff, const std::function<std::vector<Entry>(TiffWriter &, std::uint32_t)> &ifd1,
            const std::string &after) {
            TiffWriter t(false);
            std::vector<Entry> first = {t.Ascii(kModel, "Model X")};
            // The page is 16 x 8 pixels of 8 bits, so its single strip has 128 bytes. The strip
            // offset 8 is fixed, which is why the pixels must be the first thing appended after
            // the header.
            if (tiff) // a 16 x 8 grey first page
                first = {t.Long(256, 16),           t.Long(257, 8),  t.Short(258, 8),
                         t.Short(259, 1),           t.Short(262, 1), t.Long(273, 8),
                         t.Short(277, 1),           t.Long(278, 8),  t.Long(279, 128),
                         t.Ascii(kModel, "Model X")};
            if (tiff)
                t.AppendRaw(std::string(128, '\x20'));
            const std::uint32_t probeAt = t.Size();
            // `ifd1` is called with offset 0 just to measure its entries; the real offset depends
            // on their size. Values longer than 4 bytes are stored outside the entry and rounded
            // up to an even length. For three short entries, `at` becomes `probeAt` + 2 + 36 + 4.
            // This sum has to match the way `AddIfd` lays out a directory.
            const std::size_t entries = ifd1(t, 0).size();
            std::uint32_t valuesSize = 0;
            for (const Entry &e : ifd1(t, 0))
                valuesSize +=
                    e.value.size() > 4 ? std::uint32_t(e.value.size() + e.value.size() % 2) : 0;
            const std::uint32_t at = probeAt + 2 + 12 * std::uint32_t(entries) + 4 + valuesSize;
            // The second directory goes in before the first one so that `at` holds and the first
            // can link to it. Its data must follow immediately, with nothing appended in between.
            const std::uint32_t second = t.AddIfd(ifd1(t, at));
            t.AppendRaw(after);
            t.SetFirstIfd(t.AddIfd(first, second));
            return t.Bytes();
        };
    using Ifd = std::function<std::vector<Entry>(TiffWriter &, std::uint32_t)>;
    const Ifd jpegIfd = [&](TiffWriter &t, std::uint32_t at) {
        return std::vector<Entry>{t.Short(259, 6), t.Long(513, at),
                                  t.Long(514, std::uint32_t(jpegThumb.size()))};
    };
    // Has the tags of a JPEG thumbnail but length 0. Bytes do follow the directory, so a check on
    // the remaining room alone would be fooled.
    const Ifd emptyIfd = [&](TiffWriter &t, std::uint32_t at) {
        return std::vector<Entry>{t.Short(259, 6), t.Long(513, at), t.Long(514, 0)};
    };
    // The length is plausible here, but the bytes are text and do not begin with a JPEG's FF D8,
    // so the content has to be looked at.
    const Ifd textIfd = [&](TiffWriter &t, std::uint32_t at) {
        return std::vector<Entry>{t.Long(513, at), t.Long(514, 28)};
    };
    const Ifd resolutionIfd = [&](TiffWriter &t, std::uint32_t) {
        return std::vector<Entry>{t.Rational(282, 72, 1), t.Rational(283, 72, 1), t.Short(296, 2)};
    };
    // `subfile` is the value of tag 254: 1 marks a reduced-resolution image, 2 a page of a
    // multi-page file, and 0 leaves the tag out. The strip is 8 x 6 grey pixels, 48 bytes. The tag
    // is put in front to keep the entries in ascending order.
    const auto stripIfd = [&](std::uint32_t subfile) {
        return Ifd([&pixels, subfile](TiffWriter &t, std::uint32_t at) {
            std::vector<Entry> e = {t.Long(256, 8),  t.Long(257, 6),  t.Short(258, 8),
                                    t.Short(259, 1), t.Short(262, 1), t.Long(273, at),
                                    t.Short(277, 1), t.Long(278, 6),  t.Long(279, 48)};
            if (subfile)
                e.insert(e.begin(), t.Long(254, subfile));
            (void)pixels;
            return e;
        });
    };
    const std::string padding(400, '\x11');
    const struct {
        const char *name;
        bool tiff;
        Ifd ifd1;
        std::string after;
        const char *oracle; // the exiftool tag, or "exiv2" for exiv2's preview list
        bool expected;
    } cases[] = {
        {"jpeg_thumbnail.jpg", false, jpegIfd, jpegThumb, "ThumbnailImage", true},
        {"zero_length.jpg", false, emptyIfd, padding, "ThumbnailImage", false},
        {"text_placeholder.jpg", false, textIfd, "Thumbnail placeholder text" + padding,
         "ThumbnailImage", false},
        {"no_image.jpg", false, resolutionIfd, padding, "ThumbnailImage", false},
        {"strip_thumbnail.jpg", false, stripIfd(0), pixels, "exiv2", true},
        {"reduced_page.tif", true, stripIfd(1), pixels, "ThumbnailTIFF", true},
        {"second_page.tif", true, stripIfd(2), pixels, "ThumbnailTIFF", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tiff = block(c.tiff, c.ifd1, c.after);
        const std::string bytes =
            c.tiff ? tiff : fixture::MakeJpeg({{0xE1, fixture::ExifPayload(tiff)}});
        TimgData reader;
        bool ok = false;
        Process(reader, dir, c.name, bytes, ok);
        ASSERT_TRUE(ok);
        const std::string path = (dir / c.name).string();
        // exiv2 prints a numbered list of previews, so its text is searched. exiftool with -b
        // writes the raw value of the tag and nothing when the tag is missing, so any output
        // counts as a thumbnail.
        const bool oracle =
            std::string(c.oracle) == "exiv2"
                ? vistarel::test::RunCommand({"exiv2", "-pp", path}).out.find("Preview 1") !=
                      std::string::npos
                : !vistarel::test::RunCommand({"exiftool", "-b", std::string("-") + c.oracle, path})
                       .out.empty();
        // The expected value is first checked against the outside tool. A difference here means
        // that the table or the tool has changed, not that the reader is wrong.
        ASSERT_EQ(oracle, c.expected);
        EXPECT_EQ(reader.HasThumbnail(), c.expected);
    }
}

TEST(LightReader, ProcessMemoryMatchesProcessFile) {
    const std::string jpeg = fixture::MakeJpeg({{0xE1, fixture::ExifPayload(CameraTiff(true))}});
    TimgData reader;
    // A memory block has no name, so the extension that selects the file kind is passed
    // separately. An empty block is reported like any other unusable one.
    ASSERT_TRUE(reader.ProcessMemory(
        {reinterpret_cast<const std::uint8_t *>(jpeg.data()), jpeg.size()}, ".jpg"));
    EXPECT_EQ(reader.ExifObj->Height, 480);
    EXPECT_FALSE(reader.ProcessMemory({}, ".tif"));
    EXPECT_EQ(reader.ErrStr, "Not an EXIF file");
}

} // namespace
} // namespace lightexif
