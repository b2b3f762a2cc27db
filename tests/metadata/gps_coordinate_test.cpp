// GPS coordinates against exiftool: fixtures it writes in both byte orders and hand-made ones
// with 2 elements or 0/0 elements, the decimal texts under both decimal separators, element
// copies between byte orders, carries of 60 and the XMP copy as exiftool reads it.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "tests/metadata/exif_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <sstream>

namespace orvex {
namespace {

using test::Bytes;
using test::ExifBuilder;
using test::ExifTag;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// exiftool's signed decimal degrees, or nothing when it gives none.
std::pair<std::optional<double>, std::optional<double>> ExiftoolPosition(const std::string &file) {
    // The options ask for plain numbers (-n), values without names (-s3) and a "-" for a missing
    // tag (-f). The dash keeps one line per tag, so the two lines can be told apart by position.
    const auto run = RunCommand(
        {"exiftool", "-n", "-s3", "-f", "-Composite:GPSLatitude", "-Composite:GPSLongitude", file});
    std::istringstream in(run.out);
    std::string lat, lon;
    std::getline(in, lat);
    std::getline(in, lon);
    auto parse = [](const std::string &text) -> std::optional<double> {
        if (text.empty() || text == "-")
            return std::nullopt;
        return std::stod(text);
    };
    return {parse(lat), parse(lon)};
}

// Reads a text written with the given separator back as a number.
double ReadBack(std::string text, char separator) {
    // The other separator must not appear at all; only then is the text brought to the point that
    // std::stod expects in the "C" locale.
    EXPECT_EQ(text.find(separator == ',' ? '.' : ','), std::string::npos) << text;
    std::replace(text.begin(), text.end(), separator, '.');
    return std::stod(text);
}

// Coordinates are kept as text, so that exiftool gets exactly these digits. The sign is carried by
// the reference letter.
struct ExiftoolCase {
    bool big;
    const char *lat;
    const char *latRef;
    const char *lon;
    const char *lonRef;
};

TEST(GPSCoordinate, AgreesWithExiftoolWrittenFixtures) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    const ExiftoolCase cases[] = {
        {false, "48.8568222", "N", "2.3522219", "E"},
        {true, "48.8568222", "N", "2.3522219", "E"},
        {false, "33.8688197", "S", "151.2092955", "E"},
        {true, "22.9068467", "S", "43.1728965", "W"},
        {true, "0.0000001", "N", "179.9999999", "W"},
    };
    TempDir dir;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.big ? "MM " : "II ") + c.lat + c.latRef + " " + c.lon +
                     c.lonRef);
        ExifBuilder b(c.big);
        // Gives exiftool an existing Exif block in the chosen byte order to add to; the check on
        // Endianness below confirms that the order was kept.
        b.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
        const auto file = dir / ("gps" + std::to_string(n++) + ".jpg");
        vistarel::test::WriteFileBytes(file, b.Jpeg());
        const auto write = RunCommand(
            {"exiftool", "-q", "-overwrite_original", std::string("-GPSLatitude=") + c.lat,
             std::string("-GPSLatitudeRef=") + c.latRef, std::string("-GPSLongitude=") + c.lon,
             std::string("-GPSLongitudeRef=") + c.lonRef, file.string()});
        ASSERT_EQ(write.exitCode, 0) << write.err;
        // The expected values are what exiftool reads back, not the typed digits, since storing
        // them as fractions may round them.
        const auto [lat, lon] = ExiftoolPosition(file.string());
        ASSERT_TRUE(lat && lon);
        TExifData data;
        ASSERT_TRUE(data.LoadFromGraphic(file));
        EXPECT_EQ(data.Endianness(), c.big ? TEndianness::BigEndian : TEndianness::SmallEndian);
        EXPECT_EQ(data.GPSLatitude().Seconds().MissingOrInvalid(), false);
        EXPECT_NEAR(*data.GPSLatitude().DecimalDegrees(), *lat, 1e-7);
        EXPECT_NEAR(*data.GPSLongitude().DecimalDegrees(), *lon, 1e-7);
        for (char separator : {'.', ','}) {
            data.SetDecimalSeparator(separator);
            // The text has 8 decimals, so rounding costs at most half of 1e-8, which allows a
            // tighter tolerance than the one for the value itself.
            EXPECT_NEAR(ReadBack(data.GPSLatitude().ToStringDegreDecimal(), separator), *lat, 1e-8);
            EXPECT_NEAR(ReadBack(data.GPSLongitude().ToStringDegreDecimal(), separator), *lon,
                        1e-8);
        }
    }
}

TEST(GPSCoordinate, TwoElementsAndUndefinedElementsReadAsExiftoolReadsThem) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    struct Case {
        bool big;
        // Numerator and denominator of each element. The number of pairs becomes the element count
        // of the tag.
        std::vector<std::pair<uint32_t, uint32_t>> lat;
        bool missing;
        bool zeroSeconds = false;
    };
    const Case cases[] = {
        {false, {{48, 1}, {514093, 10000}}, false}, // degrees and decimal minutes
        {true, {{48, 1}, {514093, 10000}}, false},
        {true, {{4856, 100}, {0, 1}}, false},            // decimal degrees
        {false, {{0, 0}, {0, 0}, {0, 0}}, true},         // all 0/0: missing
        {true, {{48, 1}, {30, 1}, {0, 0}}, false, true}, // seconds 0/0: left out
        {false, {{0, 0}, {30, 1}, {15, 1}}, true},       // degrees 0/0: missing
    };
    TempDir dir;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        ExifBuilder b(c.big);
        b.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
        // Tag 2 is the latitude and type 5 an unsigned fraction. It is put together by hand
        // because the number of elements differs from case to case.
        ExifTag lat{2, 5, uint32_t(c.lat.size()), {}};
        for (auto [num, den] : c.lat) {
            auto r = b.Rationals({{num, den}});
            lat.data.insert(lat.data.end(), r.begin(), r.end());
        }
        // The letters S and W make both results negative. The longitude, 2° 21' 8\", is the same
        // in every case and must still be read when the latitude is unusable.
        b.gps = {ExifBuilder::Ascii(1, "S"), lat, ExifBuilder::Ascii(3, "W"),
                 b.Rational(4, {{2, 1}, {21, 1}, {80, 10}})};
        const auto file = dir / ("hand" + std::to_string(n++) + ".jpg");
        vistarel::test::WriteFileBytes(file, b.Jpeg());
        const auto [exLat, exLon] = ExiftoolPosition(file.string());
        TExifData data;
        ASSERT_TRUE(data.LoadFromGraphic(file));
        const auto ours = data.GPSLatitude().DecimalDegrees();
        // A missing coordinate shows in two ways that must agree: no decimal value, and an empty
        // text.
        EXPECT_EQ(ours.has_value(), !c.missing);
        EXPECT_EQ(data.GPSLatitude().ToStringDegreDecimal().empty(), c.missing);
        if (c.zeroSeconds) {
            // Intended difference: seconds of 0/0 are missing seconds, as in a two-element
            // coordinate, so the position stays; exiftool drops the whole coordinate.
            EXPECT_DOUBLE_EQ(*ours, -48.5);
        } else if (!c.missing) {
            ASSERT_TRUE(exLat.has_value());
            EXPECT_NEAR(*ours, *exLat, 1e-7);
        } else {
            // exiftool has no number for it either (0/0 is undefined).
            EXPECT_TRUE(!exLat || std::isnan(*exLat) || *exLat == 0.0);
        }
        ASSERT_TRUE(exLon.has_value());
        EXPECT_NEAR(*data.GPSLongitude().DecimalDegrees(), *exLon, 1e-7);
    }
}

// Checks each text form of one position. 48 + 51/60 + 24.56/3600 gives 48.85682222.
TEST(GPSCoordinate, TextsOfTheFraction) {
    TExifData data;
    data.GPSLatitude().Assign(TTiffLongWordFraction(48, 1), TTiffLongWordFraction(51, 1),
                              TTiffLongWordFraction(2456, 100), TGPSLatitudeRef::ltNorth);
    // A fraction with denominator 1 is written as a whole number, any other one as numerator and
    // denominator.
    EXPECT_EQ(data.GPSLatitude().ToString(), "48,51,2456/100N");
    EXPECT_EQ(data.GPSLatitude().ToStringDegreMinuteSeconde(), "48° 51' 24.56\" N");
    EXPECT_EQ(data.GPSLatitude().ToStringDegreDecimal(), "48.85682222");
    data.SetDecimalSeparator(',');
    EXPECT_EQ(data.GPSLatitude().ToStringDegreDecimal(), "48,85682222");
    EXPECT_EQ(data.GPSLatitude().ToStringDegreMinuteSeconde(), "48° 51' 24,56\" N");
    // Without seconds: degrees + minutes / 60; west is negative.
    data.GPSLongitude().SetCoordinate({2, 1}, {21, 2}, 'W', {});
    EXPECT_EQ(data.GPSLongitude().ToStringDegreDecimal(), "-2,17500000");
    // Without seconds the minutes are written as a decimal number: \"10,5\" is 21/2 with the
    // decimal comma set above, not 10 minutes and 5 seconds.
    EXPECT_EQ(data.GPSLongitude().ToString(), "2,10,5W");
    // Leaving out the seconds stores two elements, not a third one of 0/0.
    EXPECT_EQ(data.Sections(esGPS).Find(4)->ElementCount(), 2);
    // A lower-case reference letter reads upper-case.
    data.Sections(esGPS).SetStringValue(1, "n");
    EXPECT_EQ(data.GPSLatitude().Direction(), 'N');
    EXPECT_EQ(data.GPSLatitude().DirectionEnum(), TGPSLatitudeRef::ltNorth);
}

// The process's own locale changes nothing: the separator is the object's.
TEST(GPSCoordinate, TextsIgnoreTheProcessLocale) {
    // The French locale uses a decimal comma, so any formatting that follows the process would
    // show up in the texts. Where it is not installed the test proves nothing and is skipped.
    if (!std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "fr_FR.UTF-8 absent";
    TExifData data;
    data.GPSLatitude().Assign(TTiffLongWordFraction(48, 1), TTiffLongWordFraction(51, 1),
                              TTiffLongWordFraction(2456, 100), TGPSLatitudeRef::ltSouth);
    const std::string point = data.GPSLatitude().ToStringDegreDecimal();
    data.SetDecimalSeparator(',');
    const std::string comma = data.GPSLatitude().ToStringDegreDecimal();
    const std::string xmp = data.GPSLatitude().ToXMPString();
    // All texts are taken before this point, under the French locale. It is put back before the
    // checks so that later tests are not affected.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(point, "-48.85682222");
    EXPECT_EQ(comma, "-48,85682222");
    // The XMP form keeps the decimal point even with a comma set on the object, because the comma
    // already separates degrees from minutes. 24.56 / 60 gives the .4093333.
    EXPECT_EQ(xmp, "48,51.4093333S");
}

TEST(GPSCoordinate, SecondsThatReachSixtyCarry) {
    TExifData data;
    // The seconds round to 60 and become one more minute; 59 + 1 is again 60 and becomes one more
    // degree.
    data.GPSLatitude().Assign(45u, 59u, 59.99996, TGPSLatitudeRef::ltNorth);
    EXPECT_EQ(data.GPSLatitude().Degrees(), TTiffLongWordFraction(46, 1));
    EXPECT_EQ(data.GPSLatitude().Minutes(), TTiffLongWordFraction(0, 1));
    EXPECT_EQ(data.GPSLatitude().Seconds().Quotient(), 0.0);
    // Whole seconds above 59 carry as well: 75 is 1 minute and 15 seconds.
    data.GPSLongitude().Assign(10u, 20u, 75u, TGPSLongitudeRef::lnEast);
    EXPECT_EQ(data.GPSLongitude().Minutes(), TTiffLongWordFraction(21, 1));
    EXPECT_EQ(data.GPSLongitude().Seconds(), TTiffLongWordFraction(15, 1));
    // Shown with two decimals, 59.999 would read 60.00: it carries.
    data.GPSLatitude().SetCoordinate({48, 1}, {51, 1}, 'N', {59999, 1000});
    // Only the shown text carries here: 59.999 seconds become 0.00 and the minutes go from 51 to
    // 52.
    EXPECT_EQ(data.GPSLatitude().ToStringDegreMinuteSeconde(), "48° 52' 0.00\" N");
    data.GPSLatitude().SetCoordinate({48, 1}, {59, 1}, 'N', {59999, 1000});
    EXPECT_EQ(data.GPSLatitude().ToStringDegreMinuteSeconde(), "49° 0' 0.00\" N");
    // Read from a file, minutes too large to carry into are shown as they are (no exception).
    data.GPSLatitude().SetCoordinate({48, 1}, {UINT32_MAX, 1}, 'N', {59999, 1000});
    // One more minute would overflow the 32-bit number, so the carry is left out and the seconds
    // stay at 60.00.
    EXPECT_EQ(data.GPSLatitude().ToStringDegreMinuteSeconde(), "48° 4294967295' 60.00\" N");
}

// The source is read from big-endian data and the target from little-endian data, so copying raw
// file bytes would give wrong numbers.
TEST(GPSCoordinate, AssignCopiesValuesAcrossByteOrders) {
    ExifBuilder mm(true), ii(false);
    mm.ifd0 = ii.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
    mm.gps = {ExifBuilder::Ascii(1, "S"), mm.Rational(2, {{33, 1}, {52, 1}, {2456, 100}})};
    ii.gps = {ExifBuilder::Ascii(1, "N"), ii.Rational(2, {{1, 1}, {2, 1}, {3, 1}})};
    TExifData source, target;
    ASSERT_TRUE(source.LoadFromGraphic(mm.Jpeg()));
    ASSERT_TRUE(target.LoadFromGraphic(ii.Jpeg()));
    target.GPSLatitude().Assign(&source.GPSLatitude());
    // Compares the fraction, not just its quotient, so the precision of the original survives the
    // copy.
    EXPECT_EQ(target.GPSLatitude().Seconds(), TTiffLongWordFraction(2456, 100));
    EXPECT_EQ(target.GPSLatitude().Direction(), 'S');
    EXPECT_DOUBLE_EQ(*target.GPSLatitude().DecimalDegrees(),
                     *source.GPSLatitude().DecimalDegrees());
    // A longitude is no latitude; a coordinate without tags clears.
    source.GPSLongitude().SetCoordinate({2, 1}, {3, 1}, 'E', {});
    // Both are coordinates, but their reference letters differ in meaning, so the copy is refused.
    EXPECT_THROW(target.GPSLatitude().Assign(&source.GPSLongitude()), EInvalidOperation);
    // The source never had a destination latitude. Copying it removes both the letter and the
    // numbers, so that no half coordinate remains.
    target.GPSLatitude().Assign(&source.GPSDestLatitude());
    EXPECT_TRUE(target.GPSLatitude().MissingOrInvalid());
    EXPECT_EQ(target.Sections(esGPS).Find(1), nullptr);
    EXPECT_EQ(target.Sections(esGPS).Find(2), nullptr);
    target.GPSLatitude().Assign(&source.GPSLatitude());
    // An empty longitude clears the latitude where a filled one was refused above: the kind
    // matters only when there is something to copy.
    target.GPSLatitude().Assign(&source.GPSDestLongitude());
    EXPECT_EQ(target.Sections(esGPS).Find(2), nullptr);
}

TEST(GPSCoordinate, XMPCopyIsTheStandardFormExiftoolReads) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    TExifData data;
    // With this policy the edits below also reach the XMP packet, although the object starts
    // without any metadata.
    data.SetXMPWritePolicy(xwAlwaysUpdate);
    data.SetDecimalSeparator(',');
    data.GPSLatitude().Assign(45u, 30u, 15u, TGPSLatitudeRef::ltSouth);
    data.GPSLongitude().Assign(TTiffLongWordFraction(48, 1), TTiffLongWordFraction(51, 1),
                               TTiffLongWordFraction(2456, 100), TGPSLongitudeRef::lnWest);
    EXPECT_EQ(data.Sections(esGPS).GetStringValue(1), "S");
    // XMP holds degrees and decimal minutes: 15 seconds are 0.25 minute, hence 30.25 with seven
    // decimals. The comma set above must not replace the point.
    EXPECT_EQ(data.XMPPacket().ReadString(xsExif, "GPSLatitude"), "45,30.2500000S");
    EXPECT_EQ(data.XMPPacket().ReadString(xsExif, "GPSLongitude"), "48,51.4093333W");
    TempDir dir;
    TMemoryStream packet;
    data.XMPPacket().SaveToStream(packet);
    vistarel::test::WriteFileBytes(dir / "p.xmp", packet.Bytes());
    const auto run = RunCommand({"exiftool", "-n", "-s3", "-XMP:GPSLatitude", "-XMP:GPSLongitude",
                                 (dir / "p.xmp").string()});
    std::istringstream in(run.out);
    std::string lat, lon;
    std::getline(in, lat);
    std::getline(in, lon);
    // Stops here when exiftool printed nothing, since std::stod throws on an empty text.
    ASSERT_FALSE(lat.empty()) << run.err;
    EXPECT_NEAR(std::stod(lat), *data.GPSLatitude().DecimalDegrees(), 1e-7);
    EXPECT_NEAR(std::stod(lon), *data.GPSLongitude().DecimalDegrees(), 1e-7);
    // Removing the letter removes the XMP copy.
    data.GPSLatitude().SetDirection(0);
    // The third argument is returned when the property is absent, which tells a removed property
    // from an empty one.
    EXPECT_EQ(data.XMPPacket().ReadString(xsExif, "GPSLatitude", "none"), "none");
}

} // namespace
} // namespace orvex
