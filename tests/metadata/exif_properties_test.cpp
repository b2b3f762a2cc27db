// The typed properties: a table of values set in memory and read back, their XMP mirrors as
// exiftool reads them, the write policy, the range checks and the UserComment forms.
#include "metadata/date_time.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "tests/metadata/exif_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace orvex {
namespace {

using test::Bytes;
using test::ExifBuilder;
using test::ToBytes;

// The result of TryEncodeDateTime is dereferenced without a test, so the arguments must form a
// real calendar date and time.
double At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return *TryEncodeDateTime({y, mo, d, h, mi, s, ms});
}

// One row serves two tests. ValuesReadBackAsSet uses set, get and expected on a fresh object for
// each row; XMPMirrorsReadInExiftool runs every set on one shared object and then compares the
// last two fields. A new setter must therefore leave the mirrors expected by other rows alone.
struct PropertyCase {
    const char *name;
    std::function<void(TExifData &)> set;
    // Turns the value into text, so that strings, fractions, enumerations and dates can share one
    // table and one comparison.
    std::function<std::string(const TExifData &)> get;
    std::string expected;
    // A null here leaves the mirror unchecked for this row; it does not assert that there is none.
    const char *xmpTag;   // exiftool's -G1 name of the mirror, or null
    // Compared as a prefix of what exiftool prints, over the length of this text. Must be non-null
    // whenever xmpTag is.
    const char *xmpValue; // as exiftool prints it with -n
};

// The text is day first and stops at whole seconds: the GPSDateTimeUTC row sets 750 ms and still
// expects "14/07/2023 12:30:15".
std::string Text(TDateTimeTagValue v) {
    return v.ToString();
}

// The lambdas take the object as an argument and capture nothing, so the same rows can run against
// any number of TExifData objects.
const std::vector<PropertyCase> &Cases() {
    using D = TExifData;
    // Built on the first call and kept until the program ends, which keeps the returned reference
    // valid for both tests.
    static const std::vector<PropertyCase> cases = {
        {"CameraMake", [](D &d) { d.SetCameraMake("Canon"); },
         [](const D &d) { return d.CameraMake(); }, "Canon", "XMP-tiff:Make", "Canon"},
        {"CameraModel", [](D &d) { d.SetCameraModel("EOS R5"); },
         [](const D &d) { return d.CameraModel(); }, "EOS R5", "XMP-tiff:Model", "EOS R5"},
        {"Copyright", [](D &d) { d.SetCopyright("(c) Moi"); },
         [](const D &d) { return d.Copyright(); }, "(c) Moi", "XMP-dc:Rights", "(c) Moi"},
        {"DateTime", [](D &d) { d.SetDateTime(At(2023, 7, 14, 12, 30, 15)); },
         [](const D &d) { return Text(d.DateTime()); }, "14/07/2023 12:30:15", "XMP-tiff:DateTime",
         "2023:07:14 12:30:15"},
        {"ImageDescription", [](D &d) { d.SetImageDescription("Vue du port"); },
         [](const D &d) { return d.ImageDescription(); }, "Vue du port", nullptr, nullptr},
        {"Orientation", [](D &d) { d.SetOrientation(TTiffOrientation::toRightTop); },
         [](const D &d) { return std::to_string(int(d.Orientation())); }, "6",
         "XMP-tiff:Orientation", "6"},
        {"Software", [](D &d) { d.SetSoftware("Vistarel"); },
         [](const D &d) { return d.Software(); }, "Vistarel", "XMP-xmp:CreatorTool", "Vistarel"},
        {"Author", [](D &d) { d.SetAuthor("Zoé Martin"); }, [](const D &d) { return d.Author(); },
         "Zoé Martin", "XMP-dc:Creator", "Zoé Martin"},
        {"Comments", [](D &d) { d.SetComments("Été à Nice"); },
         [](const D &d) { return d.Comments(); }, "Été à Nice", "XMP-exif:UserComment",
         "Été à Nice"},
        {"Keywords", [](D &d) { d.SetKeywords(std::string_view("mer;soleil")); },
         [](const D &d) { return d.Keywords(); }, "mer;soleil", "XMP-dc:Subject", "mer, soleil"},
        {"Title", [](D &d) { d.SetTitle("Le titre"); }, [](const D &d) { return d.Title(); },
         "Le titre", "XMP-dc:Title", "Le titre"},
        {"Subject", [](D &d) { d.SetSubject("Le sujet"); }, [](const D &d) { return d.Subject(); },
         "Le sujet", "XMP-dc:Description", "Le sujet"},
        {"UserRating", [](D &d) { d.SetUserRating(TWindowsStarRating::urThreeStars); },
         [](const D &d) { return std::to_string(int(d.UserRating())); }, "3", "XMP-xmp:Rating",
         "3"},
        {"ApertureValue",
         [](D &d) {
             // The Exif side must give the fraction back unreduced, 28/10 and not 14/5, while the
             // mirror is read as the computed f-number: 2^1.4 is about 2.639.
             d.SetApertureValue({28, 10});
         },
         [](const D &d) { return d.ApertureValue().ToString(); }, "28/10", "XMP-exif:ApertureValue",
         "2.639"}, // APEX: f/2^(2.8 / 2)
        {"BrightnessValue",
         [](D &d) {
             // A negative numerator shows that the sign survives both ways: -5/10 in Exif, -0.5 in
             // the mirror.
             d.SetBrightnessValue({-5, 10});
         },
         [](const D &d) { return d.BrightnessValue().ToString(); }, "-5/10",
         "XMP-exif:BrightnessValue", "-0.5"},
        {"DateTimeOriginal", [](D &d) { d.SetDateTimeOriginal(At(2021, 1, 2, 3, 4, 5)); },
         [](const D &d) { return Text(d.DateTimeOriginal()); }, "02/01/2021 03:04:05",
         "XMP-exif:DateTimeOriginal", "2021:01:02 03:04:05"},
        {"DateTimeDigitized", [](D &d) { d.SetDateTimeDigitized(At(2021, 1, 2, 3, 4, 6)); },
         [](const D &d) { return Text(d.DateTimeDigitized()); }, "02/01/2021 03:04:06", nullptr,
         nullptr},
        {"ExifImageWidth", [](D &d) { d.SetExifImageWidth(70000u); },
         [](const D &d) { return d.ExifImageWidth().ToString(); }, "70000",
         "XMP-exif:ExifImageWidth", "70000"},
        {"ExifImageHeight", [](D &d) { d.SetExifImageHeight(480u); },
         [](const D &d) { return d.ExifImageHeight().ToString(); }, "480",
         "XMP-exif:ExifImageHeight", "480"},
        {"ExposureTime",
         [](D &d) {
             // 1/125 of a second is printed by exiftool as the decimal 0.008.
             d.SetExposureTime({1, 125});
         },
         [](const D &d) { return d.ExposureTime().ToString(); }, "1/125", "XMP-exif:ExposureTime",
         "0.008"},
        {"FNumber",
         [](D &d) {
             // Unlike ApertureValue this is the f-number itself, so 56/10 reads as 5.6 with no
             // power of two involved.
             d.SetFNumber({56, 10});
         },
         [](const D &d) { return d.FNumber().ToString(); }, "56/10", "XMP-exif:FNumber", "5.6"},
        {"FocalLength",
         [](D &d) {
             // With a denominator of 1 the text is the bare numerator, "50" and not "50/1".
             d.SetFocalLength({50, 1});
         },
         [](const D &d) { return d.FocalLength().ToString(); }, "50", nullptr, nullptr},
        {"FocalLengthIn35mmFilm", [](D &d) { d.SetFocalLengthIn35mmFilm(TWordTagValue(75)); },
         [](const D &d) { return d.FocalLengthIn35mmFilm().ToString(); }, "75",
         "XMP-exif:FocalLengthIn35mmFormat", "75"},
        {"ImageUniqueID", [](D &d) { d.SetImageUniqueID("ABC123"); },
         [](const D &d) { return d.ImageUniqueID(); }, "ABC123", "XMP-exif:ImageUniqueID",
         "ABC123"},
        {"LensModel", [](D &d) { d.SetLensModel("RF 50mm"); },
         [](const D &d) { return d.LensModel(); }, "RF 50mm", nullptr, nullptr},
        {"OffsetSchema", [](D &d) { d.SetOffsetSchema(TLongIntTagValue(-3600)); },
         [](const D &d) { return d.OffsetSchema().ToString(); }, "-3600", nullptr, nullptr},
        {"FileSource", [](D &d) { d.SetFileSource(TExifFileSource::fsDigitalCamera); },
         [](const D &d) { return std::to_string(int(d.FileSource())); }, "3", "XMP-exif:FileSource",
         "3"},
        {"SceneType", [](D &d) { d.SetSceneType(TExifSceneType::esDirectlyPhotographed); },
         [](const D &d) { return std::to_string(int(d.SceneType())); }, "1", "XMP-exif:SceneType",
         "1"},
        {"SubjectLocation",
         [](D &d) {
             // Two numbers in one tag. Exiftool reads the mirror as a list, which the script below
             // joins as "10, 20", with a space that the getter's own text does not have.
             d.SetSubjectLocation({10, 20});
         },
         [](const D &d) {
             auto p = d.SubjectLocation();
             return std::to_string(p.x) + "," + std::to_string(p.y);
         },
         "10,20", "XMP-exif:SubjectLocation", "10, 20"},
        {"MeteringMode", [](D &d) { d.SetMeteringMode(255); },
         [](const D &d) { return std::to_string(d.MeteringMode()); }, "255",
         "XMP-exif:MeteringMode", "255"},
        {"CustomRendered", [](D &d) { d.SetCustomRendered(6); },
         [](const D &d) { return std::to_string(d.CustomRendered()); }, "6",
         "XMP-exif:CustomRendered", "6"},
        {"ColorSpace", [](D &d) { d.SetColorSpace(65535); },
         [](const D &d) { return std::to_string(d.ColorSpace()); }, "65535", "XMP-exif:ColorSpace",
         "65535"},
        {"WhiteBalance", [](D &d) { d.SetWhiteBalance(1); },
         [](const D &d) { return std::to_string(d.WhiteBalance()); }, "1", nullptr, nullptr},
        {"InteropTypeName", [](D &d) { d.SetInteropTypeName("R98"); },
         [](const D &d) { return d.InteropTypeName(); }, "R98", nullptr, nullptr},
        {"GPSSatellites", [](D &d) { d.SetGPSSatellites("7"); },
         [](const D &d) { return d.GPSSatellites(); }, "7", "XMP-exif:GPSSatellites", "7"},
        {"GPSStatus", [](D &d) { d.SetGPSStatus(TGPSStatus::stMeasurementActive); },
         [](const D &d) { return std::to_string(int(d.GPSStatus())); }, "1", "XMP-exif:GPSStatus",
         "A"},
        {"GPSMeasureMode", [](D &d) { d.SetGPSMeasureMode(TGPSMeasureMode::mm3D); },
         [](const D &d) { return std::to_string(int(d.GPSMeasureMode())); }, "2",
         "XMP-exif:GPSMeasureMode", "3"},
        {"GPSDOP",
         [](D &d) {
             d.SetGPSDOP({12, 10});
         },
         [](const D &d) { return d.GPSDOP().ToString(); }, "12/10", "XMP-exif:GPSDOP", "1.2"},
        {"GPSMapDatum", [](D &d) { d.SetGPSMapDatum("WGS-84"); },
         [](const D &d) { return d.GPSMapDatum(); }, "WGS-84", "XMP-exif:GPSMapDatum", "WGS-84"},
        {"GPSDifferential", [](D &d) { d.SetGPSDifferential(1); },
         [](const D &d) { return std::to_string(d.GPSDifferential()); }, "1",
         "XMP-exif:GPSDifferential", "1"},
        {"GPSDateTimeUTC", [](D &d) { d.SetGPSDateTimeUTC(At(2023, 7, 14, 12, 30, 15, 750)); },
         [](const D &d) { return Text(d.GPSDateTimeUTC()); }, "14/07/2023 12:30:15",
         "XMP-exif:GPSDateTime", "2023:07:14 12:30:15"},
        {"ThumbnailOrientation",
         [](D &d) { d.SetThumbnailOrientation(TTiffOrientation::toBottomRight); },
         [](const D &d) { return std::to_string(int(d.ThumbnailOrientation())); }, "3", nullptr,
         nullptr},
    };
    return cases;
}

// Each row gets a new object, so neither the value nor the Modified flag can be left over from an
// earlier row.
TEST(ExifProperties, ValuesReadBackAsSet) {
    for (const auto &c : Cases()) {
        SCOPED_TRACE(c.name);
        TExifData data;
        c.set(data);
        EXPECT_EQ(c.get(data), c.expected);
        EXPECT_TRUE(data.Modified());
    }
}

// Every mirror written under xwAlwaysUpdate, as exiftool reads the serialised packet.
TEST(ExifProperties, XMPMirrorsReadInExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    // Python launches exiftool and flattens its JSON into lines, so the test needs both programs.
    VISTAREL_REQUIRE_TOOL("python3");
    TExifData data;
    // Has to come before the setters run, because they are what writes the mirrors. Under the
    // default policy an empty packet would stay without them.
    data.SetXMPWritePolicy(xwAlwaysUpdate);
    data.SetEnforceASCII(false);
    // All rows go into one object, so a single exiftool run covers every mirror. If two rows wrote
    // the same property, the later one would win.
    for (const auto &c : Cases())
        c.set(data);
    vistarel::test::TempDir dir;
    TMemoryStream packet;
    // The packet is saved alone, with no image around it, so the tags read back can come only from
    // the XMP and not from an Exif block.
    data.XMPPacket().SaveToStream(packet);
    vistarel::test::WriteFileBytes(dir / "p.xmp", packet.Bytes());
    // One "tag<TAB>value" line per XMP tag exiftool reads (lists joined with ", ").
    const auto run = vistarel::test::RunCommand(
        {"python3", "-c",
         "import json,subprocess,sys\n"
         "d=json.loads(subprocess.run(['exiftool','-j','-n','-G1','-XMP:all',sys.argv[1]],"
         "capture_output=True).stdout)[0]\n"
         "for k,v in d.items():\n"
         "  v=', '.join(map(str,v)) if isinstance(v,list) else str(v)\n"
         "  print(k+'\\t'+v)\n",
         (dir / "p.xmp").string()});
    // This is Python's exit code. The script does not check exiftool's own, but if exiftool prints
    // nothing json.loads raises and the code becomes non-zero.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Keyed by group and tag as -G1 prints them, for example "XMP-tiff:Make", the same form as
    // xmpTag.
    std::map<std::string, std::string> read;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first tab, so a value with tabs of its own stays whole. A line without a
        // tab is skipped.
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            read[line.substr(0, tab)] = line.substr(tab + 1);
    }
    for (const auto &c : Cases()) {
        // Must stay ahead of the comparison: these rows have a null xmpValue too, and a
        // std::string cannot be built from it.
        if (!c.xmpTag)
            continue;
        SCOPED_TRACE(c.name);
        // Tested before read[] is used, since operator[] would insert an empty value for a missing
        // tag and hide the real cause. The whole output is printed to show what was read instead.
        ASSERT_TRUE(read.count(c.xmpTag)) << run.out;
        // Date-times carry the local offset after the time.
        EXPECT_EQ(read[c.xmpTag].substr(0, std::string(c.xmpValue).size()), c.xmpValue);
    }
    // This mirror has no row of its own: SetUserRating with three stars writes 3 to the basic
    // rating and 50 to this percentage.
    EXPECT_EQ(read["XMP-microsoft:RatingPercent"], "50");
}

// One object goes through the policies in turn and each step relies on the packet left by the one
// before, so the order of the steps matters.
TEST(ExifProperties, WritePolicy) {
    TExifData data;
    // Default: only XMP properties that exist are updated.
    data.SetCameraMake("Canon");
    // Neither the property nor even its schema may be created as a side effect of setting the
    // make.
    EXPECT_EQ(data.XMPPacket().FindSchema(xsTIFF), nullptr);
    // Creates the property by hand, which is what allows the next setter to update it under the
    // default policy.
    data.XMPPacket().WriteString(xsTIFF, "Model", "old");
    data.SetCameraModel("new");
    EXPECT_EQ(data.XMPPacket().ReadString(xsTIFF, "Model"), "new");
    data.SetXMPWritePolicy(xwRemove);
    // Under xwRemove the setter stores the Exif value and deletes the mirror instead of refreshing
    // it.
    data.SetCameraModel("newer");
    // The last argument is returned when the property is absent, so "gone" distinguishes a removed
    // property from an empty one.
    EXPECT_EQ(data.XMPPacket().ReadString(xsTIFF, "Model", "gone"), "gone");
    EXPECT_EQ(data.CameraModel(), "newer");
    // Removing the Exif value removes its mirror whatever the policy.
    data.SetXMPWritePolicy(xwAlwaysUpdate);
    // Brings the mirror back first; otherwise the check after the next call would pass on a
    // property that was already missing.
    data.SetCameraModel("again");
    // Setting an empty string removes the tag rather than storing an empty one, as the Find of 272
    // below confirms.
    data.SetCameraModel("");
    EXPECT_EQ(data.XMPPacket().ReadString(xsTIFF, "Model", "gone"), "gone");
    EXPECT_EQ(data.Sections(esGeneral).Find(272), nullptr);
}

// Raw words are stored past the typed setters, then each is read with the range check on and off.
// The check acts on reading only: the stored word is the same for both.
TEST(ExifProperties, EnumeratedRanges) {
    TExifData data;
    // Removes the tag first so that each case starts from a newly made one. It writes to esDetails
    // only, which is why Orientation is handled apart at the end.
    const auto store = [&](TTiffTagID id, uint16_t value) {
        data.Sections(esDetails).Remove(id);
        data.Sections(esDetails).SetWordValue(id, 0, value);
    };
    struct Case {
        TTiffTagID id;
        uint16_t stored;
        // The checked result for a value out of range depends on the property: -1 for most of
        // these, but 0 for ColorSpace.
        int32_t checked, unchecked;
        // Captures data by reference, so the cases must not outlive it.
        std::function<int32_t()> get;
    };
    // The accepted values have gaps: MeteringMode takes 255 but not 7, CustomRendered takes 8 but
    // not 5. For Contrast, 257 guards against truncation, as its low byte alone is 1 and could
    // pass for a valid value.
    const Case cases[] = {
        {41992, 7, -1, 7, [&] { return data.Contrast(); }},
        {41992, 257, -1, 257, [&] { return data.Contrast(); }},
        {37383, 255, 255, 255, [&] { return data.MeteringMode(); }},
        {37383, 7, -1, 7, [&] { return data.MeteringMode(); }},
        {41985, 8, 8, 8, [&] { return data.CustomRendered(); }},
        {41985, 5, -1, 5, [&] { return data.CustomRendered(); }},
        {40961, 3, 0, 3, [&] { return data.ColorSpace(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << "=" << c.stored);
        store(c.id, c.stored);
        data.SetEnsureEnumsInRange(true);
        EXPECT_EQ(c.get(), c.checked);
        data.SetEnsureEnumsInRange(false);
        EXPECT_EQ(c.get(), c.unchecked);
    }
    // The loop leaves the check off, so it is turned on again for the Orientation case.
    data.SetEnsureEnumsInRange(true);
    // TIFF orientations run from 1 to 8, so 9 is the first value past the end.
    data.Sections(esGeneral).SetWordValue(274, 0, 9);
    EXPECT_EQ(data.Orientation(), TTiffOrientation::toUndefined);
}

TEST(ExifProperties, UserCommentIsUndefinedInTheBlockByteOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        ExifBuilder b(big);
        b.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
        // Eight bytes of character code, "ASCII" and three NULs, then three of text. The length 11
        // is given explicitly because a string_view made from the literal alone would stop at the
        // first NUL.
        b.exif = {ExifBuilder::Undefined(37510, ToBytes(std::string_view("ASCII\0\0\0old", 11)))};
        TExifData data;
        ASSERT_TRUE(data.LoadFromGraphic(b.Jpeg()));
        EXPECT_EQ(data.Comments(), "old");
        // The tag is already there, so it is rewritten in place of being left out, and the code in
        // front of the text changes from ASCII to UNICODE for the accented letter.
        data.SetComments("Ça");
        TExifTag *tag = data.Sections(esDetails).Find(37510);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->DataType(), tdUndefined);
        // The eight-byte code is the same in both orders; only the UTF-16 units swap. Ç is U+00C7,
        // so it is 00 C7 in an MM block and C7 00 in an II block. No terminator follows, which
        // makes 12 bytes.
        const Bytes expected =
            big ? Bytes{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0x00, 0xC7, 0x00, 'a'}
                : Bytes{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0xC7, 0x00, 'a', 0x00};
        EXPECT_EQ(Bytes(tag->DataPointer(), tag->DataPointer() + tag->DataSize()), expected);
        EXPECT_EQ(data.Sections(esGeneral).GetWindowsStringValue(40092), "Ça");
        // SetComments also filled tag 40092. With that gone, Comments() has only the UserComment
        // to read, so the next check proves that the bytes written above decode again.
        data.Sections(esGeneral).Remove(40092);
        EXPECT_EQ(data.Comments(), "Ça");
    }
    // A photo without UserComment gets none.
    TExifData data;
    data.SetComments("x");
    EXPECT_EQ(data.Sections(esDetails).Find(37510), nullptr);
}

TEST(ExifProperties, ReadsUserCommentsExiftoolWrites) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    vistarel::test::TempDir dir;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        ExifBuilder b(big);
        b.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
        b.exif = {ExifBuilder::Ascii(36867, "2023:07:14 08:00:00")};
        const auto file = dir / (big ? "mm.jpg" : "ii.jpg");
        vistarel::test::WriteFileBytes(file, b.Jpeg());
        // One text is plain ASCII; the other has Œ, U+0152, which does not fit in one byte and so
        // shows a wrong byte order. Both go to the same file, the second replacing the first.
        for (const std::string text : {"Plain words", "Œuvre d'été"}) {
            const auto run = vistarel::test::RunCommand(
                {"exiftool", "-q", "-overwrite_original", "-UserComment=" + text, file.string()});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            TExifData data;
            ASSERT_TRUE(data.LoadFromGraphic(file));
            EXPECT_EQ(data.Comments(), text);
        }
    }
}

TEST(ExifProperties, ReadingTheRatingAddsNothing) {
    TExifData data;
    // Gives the packet some content, so the comparison of the raw XML below is not between two
    // empty texts.
    data.XMPPacket().WriteString(xsDublinCore, "title", "t");
    // A copy and not a reference, so a later change to the packet cannot alter it.
    const std::string before = data.XMPPacket().RawXML();
    EXPECT_EQ(data.UserRating(), TWindowsStarRating::urUndefined);
    EXPECT_EQ(data.XMPPacket().FindSchema(xsXMPBasic), nullptr);
    EXPECT_EQ(data.XMPPacket().RawXML(), before);
    // There is still no Exif rating, so the getter has to take its answer from the XMP property.
    data.XMPPacket().WriteString(xsXMPBasic, "Rating", "4");
    EXPECT_EQ(data.UserRating(), TWindowsStarRating::urFourStars);
    data.SetXMPWritePolicy(xwAlwaysUpdate);
    // One call has to set three places: the Exif tag to 3, the Microsoft rating to the percentage
    // 50, and the basic rating from 4 to 3.
    data.SetUserRating(TWindowsStarRating::urThreeStars);
    EXPECT_EQ(data.Sections(esGeneral).GetWordValue(18246, 0, 0), 3);
    EXPECT_EQ(data.XMPPacket().ReadString(xsMicrosoftPhoto, "Rating"), "50");
    EXPECT_EQ(data.XMPPacket().ReadString(xsXMPBasic, "Rating"), "3");
}

TEST(ExifProperties, SizesDatesAndComputedValues) {
    TExifData data;
    data.Sections(esDetails).SetWordValue(40962, 0, 100);
    // 800 fits in 16 bits, so the existing tag keeps its word type; 70000 below is above 65535 and
    // forces the change to a long word.
    data.SetExifImageWidth(800u);
    EXPECT_EQ(data.Sections(esDetails).Find(40962)->DataType(), tdWord);
    data.SetExifImageWidth(70000u);
    EXPECT_EQ(data.Sections(esDetails).Find(40962)->DataType(), tdLongWord);
    EXPECT_EQ(data.ExifImageWidth(), TLongWordTagValue(70000));

    // 50 mm on a 20 × 15 mm sensor (4000 × 3000 pixels at 2000 a centimetre): 86.
    data.SetFocalLength({50, 1});
    data.SetExifImageHeight(3000u);
    data.SetExifImageWidth(4000u);
    data.FocalPlaneResolution().SetX({2000, 1});
    data.FocalPlaneResolution().SetY({2000, 1});
    data.FocalPlaneResolution().SetUnits(3);
    // The sensor diagonal is √(20² + 15²) = 25 mm and that of a 36 × 24 mm frame about 43.27 mm,
    // so 50 × 43.27 / 25 gives about 86.5, expected here as 86.
    EXPECT_EQ(data.FocalLengthIn35mmFilm(), TWordTagValue(86));
    // The value was computed on reading and must not be stored as a tag by the getter.
    EXPECT_EQ(data.Sections(esDetails).Find(41989), nullptr);

    // The GPS time with the date of DateTimeOriginal when there is no date stamp.
    data.SetDateTimeOriginal(At(2023, 7, 14, 8, 0, 0));
    // Hours, minutes and seconds are elements 0, 1 and 2 of the one tag.
    data.Sections(esGPS).SetFractionValue(7, 0, {12, 1});
    data.Sections(esGPS).SetFractionValue(7, 1, {30, 1});
    data.Sections(esGPS).SetFractionValue(7, 2, {15, 1});
    EXPECT_EQ(data.GPSDateTimeUTC().ToString(), "14/07/2023 12:30:15");
    data.SetGPSDateTimeUTC(At(2023, 7, 14, 12, 30, 15, 750));
    EXPECT_EQ(data.GPSDateStamp(), "2023:07:14");
    // The time was set with 15.750 seconds, and the stamp holds 15/1: the milliseconds are
    // dropped, not rounded up to 16.
    EXPECT_EQ(data.GPSTimeStampSecond(), TTiffLongWordFraction(15, 1));

    data.SetKeywords(std::vector<std::string>{"a", "b"});
    EXPECT_EQ(data.GetKeywords(), (std::vector<std::string>{"a", "b"}));
    data.SetShutterSpeedValue({1, 1});
    // The shutter speed is an APEX value: 1 means 2^-1 of a second, which is 500 ms.
    EXPECT_DOUBLE_EQ(data.ShutterSpeedInMSecs(), 500.0);
}

// The file has an author in tag 315 only. The setter must update that tag and not add 40093 beside
// it.
TEST(ExifProperties, AuthorKeepsTheArtistTag) {
    ExifBuilder b(false);
    b.ifd0 = {ExifBuilder::Ascii(315, "Old")};
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(b.Jpeg()));
    data.SetAuthor("New Name");
    EXPECT_EQ(data.Sections(esGeneral).GetStringValue(315), "New Name");
    EXPECT_EQ(data.Sections(esGeneral).Find(40093), nullptr);
    // With the default settings, accented text for the make raises an exception instead of being
    // stored.
    EXPECT_THROW(data.SetCameraMake("Caméra"), ENotOnlyASCIIError);
}

// The base class refuses a setter that would have to add a tag. The exception must also leave the
// object out of its updating state, hence the second check.
TEST(ExifProperties, PlainSectionsRefuseNewTags) {
    TCustomExifData data;
    EXPECT_THROW(data.SetCameraMake("Canon"), EIllegalEditOfExifData);
    EXPECT_FALSE(data.Updating());
}

} // namespace
} // namespace orvex
