// The Exif data object on blocks shaped as real files write them (pointers of every integer
// type, a 32-bit Orientation, directories out of order, one damaged entry), and the check
// every save makes before the new file replaces the old: what the file held against what the
// new file holds.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/save_check.h"
#include "tests/metadata/exif_builder.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::AppendDirectory;
using test::Bytes;
using test::ByteWriter;
using test::ExifBuilder;
using test::TiffHeader;

// The value field of a one-element entry as the builder takes it: it left-aligns SHORTs
// itself, every other type is given as the 32-bit field.
uint32_t Field(bool big, uint16_t type, uint32_t value) {
    if (!big || type == tdWord)
        return value;
    return TiffElementSize(type) == 2   ? value << 16
           : TiffElementSize(type) == 1 ? value << 24
                                        : value;
}

Bytes JpegOf(const Bytes &block) {
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), block.begin(), block.end());
    return test::MakeJpeg({{0xE1, app1}});
}

// IFD0 (Orientation of the type given, the Exif and GPS pointers of the type given, in the
// order given), then the Exif directory, then the GPS directory.
Bytes Block(bool big, uint16_t pointerType, uint16_t orientationType, uint32_t orientation,
            bool descending = false) {
    ByteWriter w = TiffHeader(big);
    const uint32_t ifd0 = 8, exif = ifd0 + 2 + 12 * 3 + 4, gps = exif + 2 + 12 * 1 + 4;
    std::vector<test::Entry> entries = {
        {274, orientationType, 1, Field(big, orientationType, orientation)},
        {34665, pointerType, 1, Field(big, pointerType, exif)},
        {34853, pointerType, 1, Field(big, pointerType, gps)}};
    if (descending)
        std::reverse(entries.begin(), entries.end());
    AppendDirectory(w, entries, 0);
    AppendDirectory(w, {{40962, 3, 1, Field(big, 3, 640)}}, 0);
    AppendDirectory(w, {{5, 1, 1, 0}}, 0);
    return w.bytes;
}

TEST(ExifRealWorld, PointersOfEveryIntegerTypeAndAnyOrderLoadWhole) {
    for (bool big : {false, true}) {
        for (uint16_t type : {tdWord, tdLongWord, tdSmallInt, tdLongInt, tdSubDirectory}) {
            for (bool descending : {false, true}) {
                TExifData data;
                ASSERT_TRUE(data.LoadFromGraphic(
                    std::span<const uint8_t>(JpegOf(Block(big, type, tdWord, 6, descending)))));
                EXPECT_EQ(data.ExifLoadErrors(), 0) << type;
                EXPECT_EQ(data.ExifImageWidth().Value(), 640u) << type << descending;
                EXPECT_TRUE(data.Sections(esGPS).Find(5)) << type << descending;
                EXPECT_EQ(data.Orientation(), TTiffOrientation::toRightTop);
            }
        }
    }
}

TEST(ExifRealWorld, OrientationOfACompatibleIntegerTypeReadsAsStored) {
    struct Case {
        uint16_t type;
        uint32_t stored;
        TTiffOrientation read;
    };
    const Case cases[] = {{tdLongInt, 6, TTiffOrientation::toRightTop},
                          {tdSmallInt, 8, TTiffOrientation::toLeftBottom},
                          {tdLongWord, 3, TTiffOrientation::toBottomRight},
                          {tdByte, 2, TTiffOrientation::toTopRight},
                          // no 16-bit value: not an orientation
                          {tdLongWord, 70000, TTiffOrientation::toUndefined}};
    for (bool big : {false, true})
        for (const Case &c : cases) {
            TExifData data;
            ASSERT_TRUE(data.LoadFromGraphic(
                std::span<const uint8_t>(JpegOf(Block(big, tdLongWord, c.type, c.stored)))));
            EXPECT_EQ(data.Orientation(), c.read) << c.type << " " << c.stored;
        }
}

// A block whose Exif directory holds, between two good entries, an entry of an unknown type
// (its 4 value bytes can be written back as they stand) or one whose data lies past the block.
Bytes DamagedBlock(bool knownTypePastTheEnd) {
    ByteWriter w = TiffHeader(false);
    const uint32_t exif = 8 + 2 + 12 + 4;
    AppendDirectory(w, {{34665, 4, 1, exif}}, 0);
    const test::Entry bad = knownTypePastTheEnd ? test::Entry{37510, 7, 100, 0x00FFFF00}
                                                : test::Entry{37510, 99, 4, 0x41424344};
    AppendDirectory(w, {{36864, 7, 4, 0x31333230}, bad, {40962, 3, 1, 640}}, 0);
    return w.bytes;
}

TEST(ExifRealWorld, OneDamagedEntryLeavesTheOthersAndAnEditKeepsOrRefuses) {
    for (bool pastTheEnd : {false, true}) {
        const Bytes file = JpegOf(DamagedBlock(pastTheEnd));
        TExifData data;
        ASSERT_TRUE(data.LoadFromGraphic(std::span<const uint8_t>(file)));
        EXPECT_EQ(data.ExifImageWidth().Value(), 640u); // the entry after the damaged one
        EXPECT_NE(data.ExifLoadErrors(), 0);
        EXPECT_EQ(data.DamageCarriedOver(), !pastTheEnd);
        data.SetCameraModel("Model Y");
        Bytes saved = file;
        if (pastTheEnd) {
            EXPECT_THROW(data.SaveToGraphic(saved), EExifSaveRefused);
            EXPECT_EQ(saved, file);
            continue;
        }
        data.SaveToGraphic(saved);
        TExifData again;
        ASSERT_TRUE(again.LoadFromGraphic(std::span<const uint8_t>(saved)));
        EXPECT_EQ(again.CameraModel(), "Model Y");
        const TExifTag *kept = again.Sections(esDetails).Find(37510);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->KeptAsStored());
        EXPECT_EQ(again.ExifImageWidth().Value(), 640u);
    }
}

// What the saver compares: the file's content, loaded afresh, against the new file's.
class SaveCheck : public ::testing::Test {
protected:
    static ExifBuilder Camera() {
        ExifBuilder b;
        b.ifd0 = {ExifBuilder::Ascii(271, "Maker"), ExifBuilder::Ascii(272, "Model X")};
        b.exif = {ExifBuilder::Ascii(36867, "2019:07:14 16:03:22")};
        b.gps = {ExifBuilder::Ascii(1, "N"), b.Rational(2, {{48, 1}, {51, 1}, {24, 1}})};
        return b;
    }
    static std::unique_ptr<TSavedFileContent> Content(const Bytes &file) {
        TUserMemoryStream stream(file);
        return std::make_unique<TSavedFileContent>(stream);
    }
    // The check with the file built from `after`, for an object loaded from the camera's file
    // and changed by `edit`.
    static void Check(
        const ExifBuilder &after,
        const std::function<void(TExifData &)> &edit = [](TExifData &) {}) {
        const Bytes original = Camera().Jpeg();
        TExifData edited;
        ASSERT_TRUE(edited.LoadFromGraphic(std::span<const uint8_t>(original)));
        edit(edited);
        CheckSaveKeeps(*Content(original), *Content(after.Jpeg()), edited);
    }
};

TEST_F(SaveCheck, WhatTheEditAskedPasses) {
    ExifBuilder after = Camera();
    after.ifd0[1] = ExifBuilder::Ascii(272, "Model Y");
    EXPECT_NO_THROW(Check(after, [](TExifData &data) { data.SetCameraModel("Model Y"); }));
    EXPECT_NO_THROW(Check(Camera()));
    // A directory emptied on purpose goes with its pointer.
    ExifBuilder withoutGPS = Camera();
    withoutGPS.gps.clear();
    EXPECT_NO_THROW(Check(withoutGPS, [](TExifData &data) { data.Sections(esGPS).Clear(); }));
}

TEST(ExifRealWorld, AnEmptiedGPSDirectoryIsSavedWithoutItsPointer) {
    const Bytes file = JpegOf(Block(false, tdLongWord, tdWord, 1));
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(std::span<const uint8_t>(file)));
    data.Sections(esGPS).Clear();
    Bytes saved = file;
    data.SaveToGraphic(saved);
    TExifData again;
    ASSERT_TRUE(again.LoadFromGraphic(std::span<const uint8_t>(saved)));
    EXPECT_EQ(again.Sections(esGPS).Count(), 0);
    EXPECT_EQ(again.ExifImageWidth().Value(), 640u);
}

TEST_F(SaveCheck, LostChangedOrAddedWithoutBeingAskedIsRefused) {
    struct Case {
        const char *name;
        std::function<void(ExifBuilder &)> change;
        const char *french;
    };
    const Case cases[] = {
        {"GPS directory lost", [](ExifBuilder &b) { b.gps.clear(); },
         "La balise 34853 (IFD0) serait perdue"},
        {"make changed", [](ExifBuilder &b) { b.ifd0[0] = ExifBuilder::Ascii(271, "Other"); },
         "La balise 271 (IFD0) serait modifiée"},
        {"type changed", [](ExifBuilder &b) { b.gps[1] = b.Short(2, {48}); },
         "La balise 2 (GPS) serait modifiée"},
        {"tag added", [](ExifBuilder &b) { b.exif.push_back(b.Short(34855, {200})); },
         "La balise 34855 (Exif) serait ajoutée sans être demandée"},
    };
    for (const Case &c : cases) {
        ExifBuilder after = Camera();
        c.change(after);
        try {
            Check(after);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const EExifSaveRefused &refused) {
            EXPECT_EQ(refused.FrenchMessage(), c.french) << c.name;
        }
    }
}

TEST_F(SaveCheck, ThumbnailAndXMPAreComparedToo) {
    ExifBuilder camera = Camera();
    camera.ifd1 = {camera.Short(259, {6})};
    camera.thumbnail = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 0xFF, 0xD9};
    const Bytes xmp = test::ToBytes(std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                                    "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Kit'><rdf:RDF "
                                    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/"
                                    "xap/1.0/' xmp:Label=' '/></rdf:RDF></x:xmpmeta>");
    const Bytes original = camera.Jpeg({{0xE1, xmp}});
    TExifData edited;
    ASSERT_TRUE(edited.LoadFromGraphic(std::span<const uint8_t>(original)));

    ExifBuilder otherThumbnail = camera;
    otherThumbnail.thumbnail[5] = 9;
    EXPECT_THROW(
        CheckSaveKeeps(*Content(original), *Content(otherThumbnail.Jpeg({{0xE1, xmp}})), edited),
        EExifSaveRefused);

    Bytes withoutKit = xmp;
    const std::string kit = " x:xmptk='Kit'";
    auto at = std::search(withoutKit.begin(), withoutKit.end(), kit.begin(), kit.end());
    withoutKit.erase(at, at + std::ptrdiff_t(kit.size()));
    try {
        CheckSaveKeeps(*Content(original), *Content(camera.Jpeg({{0xE1, withoutKit}})), edited);
        ADD_FAILURE() << "the toolkit name went unnoticed";
    } catch (const EExifSaveRefused &refused) {
        EXPECT_EQ(refused.FrenchMessage(), "La propriété XMP x:xmptk serait perdue");
    }
    EXPECT_NO_THROW(CheckSaveKeeps(*Content(original), *Content(original), edited));
}

// A directory the object does not hold (IFD2 here) would be dropped by the writer: the save
// is refused and the file stays as it was.
TEST(ExifRealWorld, ASaveThatWouldDropADirectoryIsRefused) {
    ByteWriter w = TiffHeader(false);
    const uint32_t ifd1 = 8 + 2 + 12 + 4, ifd2 = ifd1 + 2 + 12 + 4;
    AppendDirectory(w, {{274, 3, 1, 1}}, ifd1);
    AppendDirectory(w, {{259, 3, 1, 6}}, ifd2);
    AppendDirectory(w, {{256, 3, 1, 320}}, 0);
    const Bytes file = JpegOf(w.bytes);
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(std::span<const uint8_t>(file)));
    data.SetCameraModel("Model Y");
    Bytes saved = file;
    try {
        data.SaveToGraphic(saved);
        ADD_FAILURE() << "IFD2 dropped without a word";
    } catch (const EExifSaveRefused &refused) {
        EXPECT_EQ(refused.FrenchMessage(), "La balise 256 (IFD2) serait perdue");
    }
    EXPECT_EQ(saved, file);
}

} // namespace
} // namespace orvex
