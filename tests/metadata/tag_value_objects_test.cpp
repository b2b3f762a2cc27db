// The tag-value objects: versions, flash bits, resolutions, ISO list and GPS value pairs, with
// their tags and XMP mirrors.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "tests/metadata/exif_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::Bytes;
using test::ExifBuilder;

// Returns a copy of the raw bytes stored for a tag, so tests can check the stored form apart from
// the value objects' own getters. A missing tag and a tag without data both give an empty result;
// tests that need the difference call Find themselves.
Bytes TagBytes(const TExifData &data, TExifSectionKind kind, TTiffTagID id) {
    TExifTag *tag = data.Sections(kind).Find(id);
    return tag ? Bytes(tag->DataPointer(), tag->DataPointer() + tag->DataSize()) : Bytes();
}

TEST(TagValueObjects, NewVersionsAreFourDigitsOrNumbers) {
    TExifData data;
    // The Exif form is text: two digits for the major number, then one each for minor and release.
    // So 2.3 is stored as 0230, and a major number of 1 set alone gives 0100.
    data.ExifVersion().SetAsString("2.3");
    EXPECT_EQ(TagBytes(data, esDetails, 36864), Bytes({'0', '2', '3', '0'}));
    EXPECT_EQ(data.Sections(esDetails).Find(36864)->DataType(), tdUndefined);
    data.InteropVersion().SetMajor(1);
    EXPECT_EQ(TagBytes(data, esInterop, 2), Bytes({'0', '1', '0', '0'}));
    data.GPSVersion().SetAsString("2.3");
    // The GPS version uses four numeric bytes where the others use digits, so the same text "2.3"
    // gives 2, 3, 0, 0 and the tag has a different data type.
    EXPECT_EQ(TagBytes(data, esGPS, 0), Bytes({2, 3, 0, 0}));
    EXPECT_EQ(data.Sections(esGPS).Find(0)->DataType(), tdByte);
    EXPECT_EQ(data.GPSVersion().AsString(), "2.3.0");
    // Read from stored digits; the empty text removes.
    data.Sections(esDetails).Remove(36864);
    // Writing the tag directly goes around the version object, so the getters below have to parse
    // the stored digits and cannot repeat a value set earlier.
    data.Sections(esDetails).AddOrUpdate(36864, tdUndefined, 4, "0230");
    EXPECT_EQ(data.ExifVersion().Major(), 2);
    EXPECT_EQ(data.ExifVersion().Minor(), 3);
    EXPECT_EQ(data.ExifVersion().AsString(), "2.3.0");
    data.ExifVersion().SetAsString("2.2");
    EXPECT_EQ(TagBytes(data, esDetails, 36864), Bytes({'0', '2', '2', '0'}));
    // Assign carries the version over to the target's own tag, 40960, and the source tag stays in
    // place until it is cleared below.
    data.FlashPixVersion().Assign(&data.ExifVersion());
    EXPECT_EQ(TagBytes(data, esDetails, 40960), Bytes({'0', '2', '2', '0'}));
    data.ExifVersion().SetAsString("");
    EXPECT_EQ(data.Sections(esDetails).Find(36864), nullptr);
    // A version object that belongs to no TExifData has no tag to write to, yet it must still keep
    // its value, including the third number.
    TExifVersion alone;
    alone.SetAsString("1.2.3");
    EXPECT_EQ(alone.AsString(), "1.2.3");
}

TEST(TagValueObjects, VersionsWrittenAreValidForExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    // A block as this object would hold it, written by hand with the same bytes.
    TExifData data;
    data.ExifVersion().SetAsString("2.3");
    data.GPSVersion().SetAsString("2.2");
    ExifBuilder b(false);
    b.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
    // The bytes come from the value objects while the container comes from ExifBuilder, so
    // exiftool judges just the version encoding and not how TExifData saves a file.
    b.exif = {ExifBuilder::Undefined(36864, TagBytes(data, esDetails, 36864))};
    b.gps = {{0, 1, 4, TagBytes(data, esGPS, 0)}};
    vistarel::test::TempDir dir;
    vistarel::test::WriteFileBytes(dir / "v.jpg", b.Jpeg());
    const auto run =
        vistarel::test::RunCommand({"exiftool", "-validate", "-warning", "-a", "-s3",
                                    "-ExifVersion", "-GPSVersionID", (dir / "v.jpg").string()});
    EXPECT_NE(run.out.find("0230"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2.2.0.0"), std::string::npos) << run.out;
    // With -s3 exiftool prints values without tag names, so a name can appear in the output only
    // as part of a warning about that tag.
    EXPECT_EQ(run.out.find("ExifVersion"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("GPSVersionID"), std::string::npos) << run.out;
}

TEST(TagValueObjects, FlashBits) {
    TExifData data;
    // The policy is set before the first value so that the setters also create the XMP properties,
    // which the packet does not have yet.
    data.SetXMPWritePolicy(xwAlwaysUpdate);
    // 0x19 is binary 11001. Bit 0 means fired, bits 1 and 2 hold the strobe state (0, no
    // detection), bits 3 and 4 hold the mode (3, auto), and a clear bit 5 means that a flash is
    // present.
    data.Flash().SetBitSet(0x19);
    EXPECT_TRUE(data.Flash().Fired());
    EXPECT_EQ(data.Flash().Mode(), TExifFlashMode::efAuto);
    EXPECT_TRUE(data.Flash().Present());
    EXPECT_EQ(data.Flash().StrobeLight(), TExifStrobeLight::esNoDetectionFunction);
    // Each setter replaces its own bits and keeps the others. Detected is 3 in bits 1 and 2, which
    // adds 6 to 0x19 and gives 0x1F; mode 2 then turns bits 3 and 4 from 11 into 10, giving 0x17.
    data.Flash().SetStrobeLight(TExifStrobeLight::esDetected);
    EXPECT_EQ(data.Flash().BitSet(), 0x1F);
    data.Flash().SetMode(TExifFlashMode::efCompulsorySuppression);
    EXPECT_EQ(data.Flash().BitSet(), 0x17);
    TXMPProperty *flash = data.XMPPacket().FindSchema(xsExif)->FindProperty("Flash");
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->Kind(), xpStructure);
    EXPECT_EQ(flash->FindSubProperty("Fired")->Value(), "True");
    EXPECT_EQ(flash->FindSubProperty("Mode")->Value(), "2");
    EXPECT_EQ(flash->FindSubProperty("Return")->Value(), "3");
    // Zero removes the tag and its XMP structure instead of storing a zero, so afterwards the
    // flash counts as missing.
    data.Flash().SetBitSet(0);
    EXPECT_EQ(data.Sections(esDetails).Find(37385), nullptr);
    EXPECT_EQ(data.XMPPacket().FindSchema(xsExif)->FindProperty("Flash"), nullptr);
    EXPECT_TRUE(data.Flash().MissingOrInvalid());
}

TEST(TagValueObjects, ISOSpeedRatings) {
    TExifData data;
    // Setting an item does not extend the list. It has no items yet, so index 0 is already out of
    // range and SetCount has to come first.
    EXPECT_THROW(data.ISOSpeedRatings().SetItems(0, 200), EListError);
    data.SetXMPWritePolicy(xwAlwaysUpdate);
    data.ISOSpeedRatings().SetCount(2);
    data.ISOSpeedRatings().SetItems(1, 400);
    EXPECT_EQ(data.ISOSpeedRatings().AsString(), "0,400");
    TXMPProperty *iso = data.XMPPacket().FindSchema(xsExif)->FindProperty("ISOSpeedRatings");
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->Kind(), xpSeqArray);
    ASSERT_EQ(iso->SubPropertyCount(), 2);
    // The item added by SetCount but never assigned reads as 0 in the tag, while its XMP
    // counterpart has an empty text. Both lists still have two items, so the indexes match.
    EXPECT_EQ(iso->GetSubProperty(0).Value(), "");
    EXPECT_EQ(iso->GetSubProperty(1).Value(), "400");
    data.ISOSpeedRatings().SetAsString("100,200");
    EXPECT_EQ(data.ISOSpeedRatings().Items(1), 200);
    data.ISOSpeedRatings().SetAsString("");
    EXPECT_TRUE(data.ISOSpeedRatings().MissingOrInvalid());
}

TEST(TagValueObjects, ResolutionsAndGPSFractions) {
    TExifData data;
    data.SetXMPWritePolicy(xwAlwaysUpdate);
    data.Resolution().SetX({72, 1});
    data.Resolution().SetY({72, 1});
    data.Resolution().SetUnits(2);
    // Unit 2 stands for inches and is shown as a quote mark after each number. A denominator of 1
    // is left out, both here and in the XMP text.
    EXPECT_EQ(data.Resolution().ToString(), "72\" x 72\"");
    EXPECT_EQ(data.XMPPacket().ReadString(xsTIFF, "XResolution"), "72");
    EXPECT_EQ(data.XMPPacket().ReadString(xsTIFF, "ResolutionUnit"), "2");
    EXPECT_THROW(data.Resolution().SetUnits(128), ERangeError);
    // The copy goes to the thumbnail section, where the same tag numbers are used; 296 is the unit
    // tag, and its default of 0 would show that nothing was copied.
    data.ThumbnailResolution().Assign(&data.Resolution());
    EXPECT_EQ(data.Sections(esThumbnail).GetWordValue(296, 0, 0), 2);

    data.GPSAltitude().SetValue({1205, 10});
    data.GPSAltitude().SetAltitudeRef(1);
    // A denominator other than 1 is printed as it is stored, without reducing or dividing. The
    // altitude reference 1 supplies the words and is also what Ref reports as 'B'.
    EXPECT_EQ(data.GPSAltitude().ToString(), "1205/10 below sea level");
    EXPECT_EQ(data.GPSAltitude().Ref(), 'B');
    data.GPSSpeed().SetValue({50, 1});
    // Without a reference a speed still prints its bare number, but the distance further down
    // gives an empty text in the same state.
    EXPECT_EQ(data.GPSSpeed().ToString(), "50");
    data.GPSSpeed().SetRefEnum(TGPSSpeedRef::srKnots);
    EXPECT_EQ(data.GPSSpeed().ToString(), "50 kt");
    data.GPSDestDistance().SetValue({3, 1});
    EXPECT_EQ(data.GPSDestDistance().ToString(), "");
    data.GPSTrack().SetValue({90, 1});
    data.GPSTrack().SetRef('T');
    EXPECT_EQ(data.GPSTrack().ToString(), "90° true north");
    // Assign takes over the reference together with the value, and the XMP mirror of the target is
    // updated as well.
    data.GPSImgDirection().Assign(&data.GPSTrack());
    EXPECT_EQ(data.GPSImgDirection().RefEnum(), TGPSDirectionRef::drTrueNorth);
    EXPECT_EQ(data.XMPPacket().ReadString(xsExif, "GPSImgDirectionRef"), "T");
    // Altitude and speed are different kinds of value pair, so the assignment is refused.
    // Assigning null is accepted and clears the pair, removing both the reference tag 5 and the
    // value tag 6.
    EXPECT_THROW(data.GPSAltitude().Assign(&data.GPSSpeed()), EInvalidOperation);
    data.GPSAltitude().Assign(nullptr);
    EXPECT_EQ(data.Sections(esGPS).Find(5), nullptr);
    EXPECT_EQ(data.Sections(esGPS).Find(6), nullptr);
}

} // namespace
} // namespace orvex
