// Writing the Exif block and saving into JPEG files: the maker note's place, the size limits,
// damaged blocks, and failures that must leave the file as it was.
#include "metadata/exceptions.h"
#include "metadata/exif_block_writer.h"
#include "metadata/exif_data.h"
#include "metadata/maker_note_registry.h"
#include "tests/metadata/exif_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace orvex {
namespace {

using test::Bytes;
using test::ExifBuilder;

Bytes Note(size_t size) {
    Bytes note(size);
    for (size_t i = 0; i < size; ++i)
        note[i] = uint8_t(i * 7 + 1);
    return note;
}

// A block with Make, Model, DateTime and a maker note, optionally an OffsetSchema.
Bytes BlockWithNote(std::optional<int32_t> schema = {}) {
    ExifBuilder b;
    b.ifd0 = {ExifBuilder::Ascii(271, "Maker"), ExifBuilder::Ascii(272, "Model X"),
              ExifBuilder::Ascii(306, "2020:01:02 03:04:05")};
    b.exif = {ExifBuilder::Undefined(37500, Note(120)),
              ExifBuilder::Ascii(36867, "2020:01:02 03:04:05")};
    if (schema)
        b.exif.push_back({59933, 9, 1, b.Longs({uint32_t(*schema)})});
    return b.Build();
}

void Load(TExifData &data, const Bytes &block) {
    TUserMemoryStream stream(block.data(), block.size());
    data.LoadFromStream(stream);
}

Bytes Save(const TExifData &data) {
    TMemoryStream out;
    data.SaveToStream(out);
    return out.Bytes();
}

int64_t NoteOffset(const TExifData &data) {
    return data.Sections(esDetails).Find(37500)->OriginalDataOffset();
}

TEST(ExifBlockWriter, UnchangedSaveKeepsTheMakerNoteWhereItWas) {
    TExifData data;
    Load(data, BlockWithNote());
    const int64_t before = NoteOffset(data);
    TExifData again;
    Load(again, Save(data));
    EXPECT_EQ(NoteOffset(again), before);
    EXPECT_EQ(again.Sections(esDetails).Find(59933), nullptr);
    EXPECT_EQ(again.CameraMake(), "Maker");
}

struct NoteCase {
    const char *name;
    std::optional<int32_t> sourceSchema;
    size_t grow; // bytes of description added before saving
};

class MakerNotePlacement : public testing::TestWithParam<NoteCase> {};

// Whatever the layout, the note's bytes stay whole, the other tags too, and the note's
// place minus the recorded OffsetSchema is where its own offsets expect it.
TEST_P(MakerNotePlacement, NoteKeepsItsHomeOrRecordsTheMove) {
    const auto &c = GetParam();
    TExifData data;
    Load(data, BlockWithNote(c.sourceSchema));
    const int64_t home = NoteOffset(data) - c.sourceSchema.value_or(0);
    if (c.grow)
        data.SetImageDescription(std::string(c.grow, 'd'));
    const Bytes saved = Save(data);
    TExifData again;
    Load(again, saved);
    ASSERT_EQ(again.ExifLoadErrors(), 0);
    const TExifTag *note = again.Sections(esDetails).Find(37500);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(Bytes(note->DataPointer(), note->DataPointer() + note->DataSize()), Note(120));
    EXPECT_EQ(again.CameraMake(), "Maker");
    EXPECT_EQ(again.CameraModel(), "Model X");
    EXPECT_EQ(again.Sections(esGeneral).GetStringValue(306), "2020:01:02 03:04:05");
    const int32_t schema = again.Sections(esDetails).GetLongIntValue(59933, 0, 0);
    EXPECT_EQ(note->OriginalDataOffset() - schema, home);
    EXPECT_LE(int64_t(saved.size()), kMaxExifBlockSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, MakerNotePlacement,
                         testing::Values(NoteCase{"unchanged", {}, 0},
                                         NoteCase{"ifd0_grown_past_it", {}, 3000},
                                         NoteCase{"schema_puts_it_below_8", 100000, 0},
                                         NoteCase{"schema_far_away", -40000000, 0},
                                         NoteCase{"schema_inside_block", -2000, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ExifBlockWriter, GapBeforeAPinnedNoteIsZeroFilled) {
    TExifData data;
    Load(data, BlockWithNote(-2000));
    const int64_t home = NoteOffset(data) + 2000;
    const Bytes saved = Save(data);
    ASSERT_GE(int64_t(saved.size()), home + 120);
    EXPECT_EQ(Bytes(saved.begin() + home, saved.begin() + home + 120), Note(120));
    // The last directory ends well before the note: everything between is zeros.
    EXPECT_TRUE(std::all_of(saved.begin() + home - 500, saved.begin() + home,
                            [](uint8_t b) { return b == 0; }));
}

TEST(ExifBlockWriter, BlockOrThumbnailTooLargeIsRefused) {
    TExifData data;
    Load(data, BlockWithNote());
    data.Sections(esDetails).AddOrUpdate(37510, tdUndefined, 70000, Bytes(70000, 'x').data());
    EXPECT_THROW(Save(data), EMetadataTooLarge);

    TExifData thumb;
    Load(thumb, BlockWithNote());
    thumb.Thumbnail().SetBytes(Bytes(61441, 0x55)); // not a JPEG: cannot be redrawn smaller
    EXPECT_THROW(Save(thumb), EMetadataTooLarge);
}

TEST(ExifBlockWriter, UncompressedThumbnailStripMovesWithItsOffset) {
    // IFD1 with one strip of 12 RGB bytes placed right after the structure.
    Bytes pixels(12);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(200 + i);
    auto build = [&](uint32_t at) {
        ExifBuilder b;
        b.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
        b.ifd1 = {b.Short(256, {2}),
                  b.Short(257, {2}),
                  b.Short(259, {1}),
                  {273, 4, 1, b.Longs({at})},
                  b.Short(279, {12})};
        return b.Build();
    };
    Bytes block = build(uint32_t(build(0).size()));
    block.insert(block.end(), pixels.begin(), pixels.end());
    TExifData data;
    Load(data, block);
    ASSERT_EQ(data.ThumbnailStrip(), pixels);
    data.SetCameraModel(std::string(500, 'm')); // IFD0 grows: the strip must move
    const Bytes saved = Save(data);
    TExifData again;
    Load(again, saved);
    const uint32_t at = again.Sections(esThumbnail).GetLongWordValue(273, 0, 0);
    ASSERT_LE(at + pixels.size(), saved.size());
    EXPECT_EQ(Bytes(saved.begin() + at, saved.begin() + at + 12), pixels);
    EXPECT_EQ(again.ThumbnailStrip(), pixels);

    // Several strips cannot be carried: the save is refused rather than left dangling.
    TExifData several;
    Load(several, block);
    several.Sections(esThumbnail).AddOrUpdate(273, tdLongWord, 2, Bytes(8, 0).data());
    EXPECT_THROW(Save(several), EExifSaveRefused);
}

// --- saving into JPEG files

Bytes Jpeg(const Bytes &block) {
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), block.begin(), block.end());
    // A frame header of 640 × 0: the height comes later in the scan.
    Bytes sof = {8, 0, 0, 0x02, 0x80, 1, 1, 0x11, 0};
    return test::MakeJpeg({{0xE1, app1}, {0xC0, sof}});
}

TEST(ExifSaving, ExifImageSizeChangesOnlyForARealFrameSize) {
    ExifBuilder b;
    b.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
    b.exif = {b.Short(40962, {100}), b.Short(40963, {80})};
    Bytes file = Jpeg(b.Build());
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(std::span<const uint8_t>(file)));
    data.SaveToGraphic(file);
    TExifData again;
    ASSERT_TRUE(again.LoadFromGraphic(std::span<const uint8_t>(file)));
    EXPECT_EQ(again.ExifImageWidth().Value(), 100u);
    EXPECT_EQ(again.ExifImageHeight().Value(), 80u);
}

TEST(ExifSaving, DamagedExifIsKeptByAnUnchangedSaveAndAnEditIsRefused) {
    Bytes block = BlockWithNote();
    block[4] = 0xF0; // IFD0 offset far past the block: nothing loads
    Bytes file = Jpeg(block);
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(std::span<const uint8_t>(file)));
    ASSERT_TRUE(data.Empty());
    ASSERT_NE(data.ExifLoadErrors(), 0);
    Bytes saved = file;
    data.SaveToGraphic(saved);
    EXPECT_EQ(saved, file); // the camera's block is written back as it was

    data.SetDateTimeOriginal(TDateTimeTagValue(40000.5));
    Bytes edited = file;
    EXPECT_THROW(data.SaveToGraphic(edited), EExifSaveRefused);
    EXPECT_EQ(edited, file);
}

TEST(ExifSaving, UnreadableXMPSegmentIsKeptByAnExifEdit) {
    Bytes xmp(XMPSignature().begin(), XMPSignature().end());
    const Bytes packet = test::ToBytes("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                                       "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF");
    xmp.insert(xmp.end(), packet.begin(), packet.end());
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    const Bytes block = BlockWithNote();
    app1.insert(app1.end(), block.begin(), block.end());
    Bytes file = test::MakeJpeg({{0xE1, app1}, {0xE1, xmp}});
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(std::span<const uint8_t>(file)));
    data.SetCameraModel("Model Y");
    (void)data.UserRating(); // reading the packet fails; its bytes must stay
    data.SaveToGraphic(file);
    const auto at = std::search(file.begin(), file.end(), xmp.begin(), xmp.end());
    EXPECT_NE(at, file.end());
    TExifData again;
    ASSERT_TRUE(again.LoadFromGraphic(std::span<const uint8_t>(file)));
    EXPECT_EQ(again.CameraModel(), "Model Y");

    // An edit that would replace the unreadable packet is refused.
    again.SetXMPWritePolicy(xwAlwaysUpdate);
    (void)again.UserRating();
    again.SetCameraModel("Model Z");
    const Bytes before = file;
    EXPECT_THROW(again.SaveToGraphic(file), EExifSaveRefused);
    EXPECT_EQ(file, before);
}

TEST(ExifSaving, FailedSavesLeaveTheFileUntouched) {
    vistarel::test::TempDir dir;
    const auto photo = dir.path() / "photo.jpg";
    Bytes big = Jpeg(BlockWithNote());
    big.insert(big.end() - 2, 8000, 0x11); // image data before the end marker
    vistarel::test::WriteFileBytes(photo, big);

    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(photo));
    data.SetCameraModel("Other");
    {
        // A small file-size limit stands in for a full disk.
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto previous = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        bool threw = false;
        try {
            data.SaveToGraphic(photo);
        } catch (const std::exception &) {
            threw = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previous);
        EXPECT_TRUE(threw);
    }
    EXPECT_EQ(vistarel::test::ReadFileBytes(photo), big);

    data.Sections(esDetails).AddOrUpdate(37510, tdUndefined, 70000, Bytes(70000, 'x').data());
    EXPECT_THROW(data.SaveToGraphic(photo), EMetadataTooLarge);
    EXPECT_EQ(vistarel::test::ReadFileBytes(photo), big);

    // A truncated copy: the saver meets the end of the file in the middle of a segment.
    const auto cut = dir.path() / "cut.jpg";
    Bytes truncated(big.begin(), big.begin() + 300);
    vistarel::test::WriteFileBytes(cut, truncated);
    TExifData small;
    ASSERT_TRUE(small.LoadFromGraphic(photo));
    small.SetCameraModel("Other");
    EXPECT_ANY_THROW(small.SaveToGraphic(cut));
    EXPECT_EQ(vistarel::test::ReadFileBytes(cut), truncated);
    EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 2u);
}

// A maker note's bytes past its declared length, and a block grown near the 64 KB a JPEG
// segment holds: an edit that needs more room than is left around them.
Bytes BlockWithReach(const Bytes &note, std::string_view make, size_t loose) {
    ExifBuilder b;
    b.ifd0 = {ExifBuilder::Ascii(271, make), ExifBuilder::Ascii(272, "Model X")};
    b.exif = {ExifBuilder::Undefined(37500, note)};
    Bytes block = b.Build();
    for (size_t i = 0; i < loose; ++i)
        block.push_back(uint8_t(i * 13 + 5));
    return block;
}

// A Nikon note with its own TIFF header: offsets counted from that header.
Bytes NikonNote() {
    test::ByteWriter w(false);
    w.raw(test::ToBytes(std::string_view("Nikon\0\2\x10\0\0II*\0", 14))).u32(8);
    w.u16(1).u16(4).u16(2).u32(8).u32(8 + 2 + 12 + 4).u32(0);
    w.raw(test::ToBytes(std::string_view("FINE   \0", 8)));
    return w.bytes;
}

TEST(ExifSaving, MakerNoteThatCanNeitherStayNorMoveRefusesTheSave) {
    InitializeMetadataLibrary();
    // The bytes after the note may be its own (nothing else accounts for them): they stay
    // where they are, and the larger IFD0 no longer fits after them.
    Bytes file = Jpeg(BlockWithReach(Note(120), "Maker", 60000));
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(std::span<const uint8_t>(file)));
    data.SetImageDescription(std::string(6000, 'd'));
    const Bytes before = file;
    try {
        data.SaveToGraphic(file);
        ADD_FAILURE() << "saved";
    } catch (const EExifSaveRefused &e) {
        EXPECT_NE(e.FrenchMessage().find("note du fabricant"), std::string::npos);
    }
    EXPECT_EQ(file, before);

    // A note whose offsets count from itself moves, and reads the same.
    Bytes nikon = Jpeg(BlockWithReach(NikonNote(), "NIKON CORPORATION", 60000));
    TExifData moved;
    ASSERT_TRUE(moved.LoadFromGraphic(std::span<const uint8_t>(nikon)));
    ASSERT_EQ(moved.MakerNote().Tags().GetStringValue(4), "FINE   ");
    moved.SetImageDescription(std::string(6000, 'd'));
    moved.SaveToGraphic(nikon);
    TExifData again;
    ASSERT_TRUE(again.LoadFromGraphic(std::span<const uint8_t>(nikon)));
    EXPECT_EQ(again.ImageDescription(), std::string(6000, 'd'));
    EXPECT_EQ(again.MakerNote().Tags().GetStringValue(4), "FINE   ");
}

// Bytes after the note's declared length that no directory accounts for stay at their place
// through an edit that lays the block out anew; so do those of a note whose length is right.
TEST(ExifBlockWriter, BytesNothingElseAccountsForStayWithAPinnedNote) {
    for (size_t loose : {0, 40}) {
        SCOPED_TRACE(loose);
        const Bytes block = BlockWithReach(Note(120), "Maker", loose);
        TExifData data;
        Load(data, block);
        const int64_t at = NoteOffset(data);
        data.SetCameraModel(std::string(300, 'm')); // IFD0 grows past the note
        data.SetGPSDateStamp("2021:06:15");
        const Bytes saved = Save(data);
        TExifData again;
        Load(again, saved);
        EXPECT_EQ(NoteOffset(again), at);
        ASSERT_GE(saved.size(), block.size());
        EXPECT_TRUE(std::equal(block.begin() + at, block.end(), saved.begin() + at));
        EXPECT_EQ(again.CameraModel(), std::string(300, 'm'));
        EXPECT_EQ(again.GPSDateStamp(), "2021:06:15");
    }
}

// A thumbnail whose declared length runs 3 bytes past its APP1 segment is read from the file
// as exiftool reads it, and written back whole.
TEST(ExifSaving, ThumbnailRunningPastItsSegmentIsReadFromTheFile) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    ExifBuilder b;
    b.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
    b.ifd1 = {b.Short(259, {6})};
    b.thumbnail = test::MakeJpeg({});
    Bytes block = b.Build();
    // The length entry is the last entry of IFD1, whose value the thumbnail follows.
    const size_t length = block.size() - b.thumbnail.size() - 4 - 4;
    ASSERT_EQ(block[length], uint8_t(b.thumbnail.size()));
    block[length] = uint8_t(b.thumbnail.size() + 3);
    ASSERT_LT(b.thumbnail.size() + 3, 256u);
    vistarel::test::TempDir dir;
    const auto photo = dir.path() / "photo.jpg";
    vistarel::test::WriteFileBytes(photo, Jpeg(block));
    const auto exiftool = [&] {
        return vistarel::test::RunCommand({"exiftool", "-b", "-ThumbnailImage", photo.string()})
            .out;
    };
    const std::string theirs = exiftool();
    ASSERT_EQ(theirs.size(), b.thumbnail.size() + 3);
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(photo));
    EXPECT_EQ(Bytes(theirs.begin(), theirs.end()), data.Thumbnail().Bytes());
    data.SetDateTimeOriginal(TDateTimeTagValue(45000.5));
    data.SaveToGraphic(photo);
    EXPECT_EQ(exiftool(), theirs);
}

// A length that runs past the end of the file is damage, not a segment sized short: exiftool
// reads no thumbnail, and neither does the object (not the rest of the file in its place).
TEST(ExifSaving, ThumbnailRunningPastTheFileIsNotRead) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    ExifBuilder b;
    b.ifd0 = {ExifBuilder::Ascii(271, "Maker")};
    b.ifd1 = {b.Short(259, {6})};
    b.thumbnail = test::MakeJpeg({});
    Bytes block = b.Build();
    const size_t length = block.size() - b.thumbnail.size() - 4 - 4;
    ASSERT_EQ(block[length], uint8_t(b.thumbnail.size()));
    block[length + 2] = 1; // 65536 and more: far past the file's end
    vistarel::test::TempDir dir;
    const auto photo = dir.path() / "photo.jpg";
    const Bytes file = Jpeg(block);
    ASSERT_LT(file.size(), 65536u);
    vistarel::test::WriteFileBytes(photo, file);
    EXPECT_EQ(vistarel::test::RunCommand({"exiftool", "-b", "-ThumbnailImage", photo.string()}).out,
              "");
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(photo));
    EXPECT_TRUE(data.Thumbnail().Bytes().empty());
}

} // namespace
} // namespace orvex
