// Maker notes built by hand: the kind chosen at load, the byte order and offsets each kind
// reads, the registry's order, the reset when the MakerNote tag changes, and damaged notes
// (offsets past the end, counts that wrap, empty or cut directories), which end in load
// errors and never in an exception, a crash or a change of the object.
#include "metadata/exif_data.h"
#include "tests/metadata/exif_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace orvex {
namespace {

using test::Bytes;
using test::ByteWriter;
using test::ExifBuilder;

class MakerNote : public ::testing::Test {
protected:
    void SetUp() override { InitializeMetadataLibrary(); }
};

struct NoteEntry {
    uint16_t id, type;
    uint32_t count;
    Bytes data; // in the note's byte order; more than 4 bytes go after the directory
};

// A header, one directory right after it and the data area. Data offsets are the position
// in the note plus `base` (where position 0 of the note lies in the offsets' frame).
Bytes Note(const Bytes &header, bool big, const std::vector<NoteEntry> &entries, int64_t base,
           uint16_t declaredCount = 0xFFFF) {
    ByteWriter w(big);
    w.raw(header);
    const size_t dataStart = header.size() + 2 + 12 * entries.size() + 4;
    Bytes area;
    w.u16(declaredCount == 0xFFFF ? uint16_t(entries.size()) : declaredCount);
    for (const auto &e : entries) {
        w.u16(e.id).u16(e.type).u32(e.count);
        if (e.data.size() <= 4) {
            Bytes inl = e.data;
            inl.resize(4, 0);
            w.raw(inl);
        } else {
            w.u32(uint32_t(base + int64_t(dataStart + area.size())));
            area.insert(area.end(), e.data.begin(), e.data.end());
        }
    }
    w.u32(0);
    w.raw(area);
    return w.bytes;
}

// A JPEG whose Exif block carries the make, the model and the maker note; the note is built
// knowing where it lands in the block, for notes whose offsets count from the block's start.
Bytes JpegWithNote(bool bigExif, std::string_view make, std::string_view model,
                   const std::function<Bytes(uint32_t at)> &note,
                   std::vector<test::ExifTag> moreExif = {}) {
    ExifBuilder b(bigExif);
    b.exif = std::move(moreExif);
    if (!make.empty())
        b.ifd0.push_back(ExifBuilder::Ascii(271, make));
    if (!model.empty())
        b.ifd0.push_back(ExifBuilder::Ascii(272, model));
    const Bytes first = note(0);
    b.exif.push_back(ExifBuilder::Undefined(37500, first));
    const Bytes block = b.Build();
    auto it = std::search(block.begin(), block.end(), first.begin(), first.end());
    b.exif.back() = ExifBuilder::Undefined(37500, note(uint32_t(it - block.begin())));
    return b.Jpeg();
}

Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
Bytes Short(bool big, uint16_t v) {
    return ByteWriter(big).u16(v).bytes;
}

const TExifSection &Parsed(TExifData &exif, const Bytes &jpeg) {
    EXPECT_TRUE(exif.LoadFromGraphic(std::span<const uint8_t>(jpeg)));
    return exif.MakerNote().Tags();
}

// Canon writes a little-endian note without header, whatever the Exif block's order.
TEST_F(MakerNote, CanonIsLittleEndianInABigEndianBlock) {
    const Bytes jpeg = JpegWithNote(true, "Canon", "", [](uint32_t at) {
        return Note(
            {}, false,
            {{6, 2, 8, Text(std::string_view("EOS 40D\0", 8))}, {1, 3, 1, Short(false, 0x1234)}},
            at);
    });
    TExifData exif;
    const TExifSection &tags = Parsed(exif, jpeg);
    EXPECT_STREQ(exif.MakerNoteType()->Name, "TCanonMakerNote");
    EXPECT_EQ(exif.MakerNote().Endianness(), TEndianness::SmallEndian);
    EXPECT_EQ(tags.GetWordValue(1, 0, 0), 0x1234);
    EXPECT_EQ(tags.GetStringValue(6), "EOS 40D");
    EXPECT_EQ(tags.LoadErrors(), 0);
    EXPECT_FALSE(exif.Modified());
}

// The make must be exact: "Canon" with more after it falls back to the headerless kind, and
// to no maker note when no directory reads there.
TEST_F(MakerNote, CanonMakeIsExact) {
    const Bytes jpeg = JpegWithNote(true, "Canon Inc.", "", [](uint32_t at) {
        return Note({}, false, {{1, 3, 1, Short(false, 7)}}, at);
    });
    TExifData exif;
    (void)Parsed(exif, jpeg);
    // Read in the block's order first, then in the other: the fallback finds the directory.
    EXPECT_STREQ(exif.MakerNoteType()->Name, "THeaderlessMakerNote");
    EXPECT_EQ(exif.MakerNote().Tags().GetWordValue(1, 0, 0), 7);

    const Bytes garbage = JpegWithNote(
        true, "Canon Inc.", "", [](uint32_t) { return Bytes{0xFF, 0xFF, 1, 2, 3, 4, 5, 6}; });
    TExifData other;
    const TExifSection &tags = Parsed(other, garbage);
    EXPECT_STREQ(other.MakerNoteType()->Name, "TUnrecognizedMakerNote");
    EXPECT_EQ(tags.Count(), 0);
    EXPECT_TRUE(other.HasMakerNote());
}

// A Nikon note with its own TIFF header: big-endian by its mark, offsets from byte 10.
TEST_F(MakerNote, NikonType3ReadsFromItsOwnHeader) {
    const Bytes header = Text(std::string_view("Nikon\0\2\x10\0\0MM\0\x2a\0\0\0\x08", 18));
    ByteWriter zoom(true);
    zoom.u32(3).u32(2);
    const Bytes note = Note(
        header, true,
        {{29, 2, 10, Text(std::string_view("SN1234567\0", 10))}, {134, 5, 1, zoom.bytes}}, -10);
    const Bytes jpeg = JpegWithNote(false, "NIKON CORPORATION", "", [&](uint32_t) { return note; });
    TExifData exif;
    const TExifSection &tags = Parsed(exif, jpeg);
    EXPECT_STREQ(exif.MakerNoteType()->Name, "TNikonType3MakerNote");
    EXPECT_EQ(exif.MakerNote().DataOffsetsType(), doFromIFDStart);
    EXPECT_EQ(exif.MakerNote().Endianness(), TEndianness::BigEndian);
    TNikonType3MakerNoteProperties nikon(tags);
    EXPECT_EQ(nikon.SerialNumber(), "SN1234567");
    EXPECT_EQ(nikon.DigitalZoom(), TTiffLongWordFraction(3, 2));
    EXPECT_EQ(nikon.ColorMode(), "");
    EXPECT_TRUE(nikon.MiscRatio().MissingOrInvalid());
}

// The header tests and the offsets of each header kind, in both byte orders of the block.
TEST_F(MakerNote, HeaderKinds) {
    struct Case {
        const char *name;
        std::string_view header;
        bool bigNote;
        std::string_view make, model;
        bool offsetsFromNote; // else from the Exif block
    };
    const Case cases[] = {
        {"TAppleMakerNote", std::string_view("Apple iOS\0\0\1MM", 14), true, "Apple", "", true},
        {"TCasio2MakerNote", std::string_view("QVC\0\0\0", 6), true, "CASIO", "", false},
        {"TPanasonicMakerNote", std::string_view("Panasonic\0\0\0", 12), false, "Panasonic", "",
         false},
        {"TPentaxMakerNote", std::string_view("AOC\0MM", 6), true, "PENTAX", "", false},
        {"TPentaxMakerNote", std::string_view("AOC\0II", 6), false, "PENTAX", "", false},
        {"TNikonType1MakerNote", std::string_view("Nikon\0\1\0", 8), true, "NIKON", "", false},
        {"TSonyMakerNote", std::string_view("SONY DSC \0\0\0", 12), false, "SONY", "", false},
        {"TSonyMakerNote", std::string_view("SONY DSC \0\0\0", 12), true, "SONY", "DSLR-A100",
         false},
        {"TCasioMakerNote", "", true, "CASIO", "", false},
        {"TNikonType2MakerNote", "", false, "NIKON CORPORATION", "", false},
        {"TKonicaMinoltaMakerNote", "", true, "KONICA MINOLTA", "", false},
    };
    for (bool bigExif : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.model << " big " << bigExif);
            // Headerless kinds read in the block's order.
            const bool big = c.header.empty() ? bigExif : c.bigNote;
            const Bytes jpeg = JpegWithNote(bigExif, c.make, c.model, [&](uint32_t at) {
                return Note(Text(c.header), big,
                            {{1, 2, 9, Text(std::string_view("8 bytes+\0", 9))},
                             {2, 3, 1, Short(big, 0xBEEF)}},
                            c.offsetsFromNote ? 0 : at);
            });
            TExifData exif;
            const TExifSection &tags = Parsed(exif, jpeg);
            EXPECT_STREQ(exif.MakerNoteType()->Name, c.name);
            EXPECT_EQ(tags.LoadErrors(), 0);
            EXPECT_EQ(tags.GetStringValue(1), "8 bytes+");
            EXPECT_EQ(tags.GetWordValue(2, 0, 0), 0xBEEF);
        }
    }
}

// Two entries and a count that claims more than the bytes hold, in the wrong order: the note
// is read again in the other order.
TEST_F(MakerNote, FewBrokenTagsAreReadInTheOtherOrder) {
    const Bytes jpeg = JpegWithNote(false, "Minolta Co., Ltd.", "", [](uint32_t) {
        ByteWriter w(true); // big-endian in a little-endian block
        w.u16(2);
        w.u16(1).u16(3).u32(1).u16(5).u16(0);
        w.u16(2).u16(3).u32(1).u16(6).u16(0);
        w.u32(0);
        return w.bytes;
    });
    TExifData exif;
    const TExifSection &tags = Parsed(exif, jpeg);
    EXPECT_STREQ(exif.MakerNoteType()->Name, "THeaderlessMakerNote");
    EXPECT_EQ(exif.MakerNote().Endianness(), TEndianness::BigEndian);
    EXPECT_EQ(tags.Count(), 2);
    EXPECT_EQ(tags.GetWordValue(2, 0, 0), 6);
}

// Damaged notes: what can be read is kept with a load error; nothing raises.
TEST_F(MakerNote, DamagedNotesGiveLoadErrors) {
    const Bytes apple = Text(std::string_view("Apple iOS\0\0\1MM", 14));
    struct Case {
        const char *what;
        Bytes note;
        int count;
        TMetadataLoadErrors errors;
    };
    auto good = [](ByteWriter &w, uint16_t n) {
        for (uint16_t id = 1; id <= n; ++id)
            w.u16(id).u16(3).u32(1).u16(9).u16(0);
    };
    ByteWriter pastEnd(true); // three good entries, one whose data lies past the note's end
    pastEnd.raw(apple).u16(4);
    good(pastEnd, 3);
    pastEnd.u16(4).u16(2).u32(100).u32(0x7FFFFFF0);
    pastEnd.u32(0);
    ByteWriter wrap(true); // 0xFFFF entries announced, three present
    wrap.raw(apple).u16(0xFFFF);
    good(wrap, 3);
    wrap.u32(0);
    ByteWriter countWrap(true); // 0x40000001 LONGs: a size that wraps 32 bits
    countWrap.raw(apple).u16(1);
    countWrap.u16(1).u16(4).u32(0x40000001).u32(16);
    countWrap.u32(0);
    ByteWriter selfPointer(true); // a sub-directory pointer to the note itself: not followed
    selfPointer.raw(apple).u16(1);
    selfPointer.u16(0x8769).u16(13).u32(1).u32(14);
    selfPointer.u32(14);
    const Case cases[] = {
        {"data past the end", pastEnd.bytes, 4, leBadTagHeader},
        {"count past the end", wrap.bytes, 3, leBadTagCount},
        {"element count that wraps", countWrap.bytes, 0, leBadOffset},
        {"pointer to itself", selfPointer.bytes, 1, 0},
        {"header only", apple, 0, leBadOffset},
        {"one byte of directory",
         [&] {
             Bytes b = apple;
             b.push_back(0);
             return b;
         }(),
         0, leBadOffset},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes note = c.note;
        if (note.size() == 14)
            note.push_back(0); // more than the header, as the test of the kind wants
        const Bytes jpeg = JpegWithNote(false, "Apple", "", [&](uint32_t) { return note; });
        TExifData exif;
        const TExifSection &tags = Parsed(exif, jpeg);
        EXPECT_STREQ(exif.MakerNoteType()->Name, "TAppleMakerNote");
        EXPECT_EQ(tags.Count(), c.count);
        EXPECT_EQ(tags.LoadErrors(), c.errors);
        EXPECT_FALSE(exif.Modified());
    }
}

// A note moved by an earlier writer, which recorded the move in OffsetSchema: offsets counted
// from the Exif block still point where the note was; those counted inside the note (Apple)
// are unchanged by the move.
TEST_F(MakerNote, OffsetSchemaShiftsOnlyBlockOffsets) {
    const ExifBuilder le(false);
    const std::vector<test::ExifTag> moved = {{59933, 9, 1, le.Longs({40})}};
    const Bytes canon = JpegWithNote(
        false, "Canon", "",
        [](uint32_t at) {
            return Note({}, false, {{1, 2, 9, Text(std::string_view("8 bytes+\0", 9))}},
                        int64_t(at) - 40);
        },
        moved);
    const Bytes apple = JpegWithNote(
        false, "Apple", "",
        [](uint32_t) {
            return Note(Text(std::string_view("Apple iOS\0\0\1MM", 14)), true,
                        {{1, 2, 9, Text(std::string_view("8 bytes+\0", 9))}}, 0);
        },
        moved);
    for (const Bytes *jpeg : {&canon, &apple}) {
        TExifData exif;
        const TExifSection &tags = Parsed(exif, *jpeg);
        EXPECT_EQ(tags.GetStringValue(1), "8 bytes+");
        EXPECT_EQ(tags.LoadErrors(), 0);
    }
}

// Offsets recorded as moved (OffsetSchema) far outside the note, in both directions.
TEST_F(MakerNote, HugeOffsetSchemaReadsNothingOutOfBounds) {
    for (int32_t schema : {INT32_MIN, -1000, 1000, INT32_MAX}) {
        SCOPED_TRACE(schema);
        ExifBuilder b(false);
        b.ifd0.push_back(ExifBuilder::Ascii(271, "Canon"));
        b.exif.push_back({59933, 9, 1, b.Longs({uint32_t(schema)})});
        b.exif.push_back(ExifBuilder::Undefined(
            37500, Note({}, false, {{1, 2, 9, Text(std::string_view("8 bytes+\0", 9))}}, 0)));
        const Bytes jpeg = b.Jpeg();
        TExifData exif;
        const TExifSection &tags = Parsed(exif, jpeg);
        EXPECT_STREQ(exif.MakerNoteType()->Name, "TCanonMakerNote");
        EXPECT_EQ(tags.GetStringValue(1), "");
        EXPECT_NE(tags.LoadErrors(), 0);
    }
}

// The registry: tested from the last registered; mtTestForFirst and mtTestForLast move a kind.
TEST_F(MakerNote, RegistrationOrder) {
    static const TExifMakerNoteClass kAny{
        "TAnyMakerNote",
        [](const TExifTag &, const TCustomExifData &, int &headerSize) {
            headerSize = 0;
            return true;
        },
        nullptr};
    const auto registered = RegisteredMakerNoteTypes();
    ASSERT_EQ(registered.size(), 11u);
    EXPECT_EQ(registered.front(), &TCasioMakerNote);
    EXPECT_EQ(registered.back(), &TAppleMakerNote);

    const Bytes jpeg = JpegWithNote(false, "Canon", "", [](uint32_t at) {
        return Note({}, false, {{1, 3, 1, Short(false, 1)}}, at);
    });
    TExifData exif;
    TCustomExifData::RegisterMakerNoteType(&kAny, mtTestForFirst);
    (void)Parsed(exif, jpeg);
    EXPECT_STREQ(exif.MakerNoteType()->Name, "TAnyMakerNote");
    TCustomExifData::RegisterMakerNoteType(&kAny, mtTestForLast);
    EXPECT_EQ(RegisteredMakerNoteTypes().front(), &kAny);
    (void)Parsed(exif, jpeg);
    EXPECT_STREQ(exif.MakerNoteType()->Name, "TCanonMakerNote");
    TCustomExifData::UnregisterMakerNoteType(&kAny);
    TCustomExifData::RegisterMakerNoteType(nullptr, mtTestForFirst);
    EXPECT_EQ(RegisteredMakerNoteTypes(), registered);
}

// Changing or removing the MakerNote tag drops the parsed note until the next load.
TEST_F(MakerNote, TagChangeResetsUntilNextLoad) {
    const Bytes jpeg = JpegWithNote(false, "Canon", "", [](uint32_t at) {
        return Note({}, false, {{1, 3, 1, Short(false, 1)}}, at);
    });
    TExifData exif;
    EXPECT_EQ(Parsed(exif, jpeg).Count(), 1);
    TExifTag *tag = exif.Sections(esDetails).Find(ttMakerNote);
    ASSERT_NE(tag, nullptr);
    const std::vector<uint8_t> bytes(tag->DataBytes().begin(), tag->DataBytes().end());
    tag->UpdateData(tdUndefined, int32_t(bytes.size()), bytes.data());
    EXPECT_STREQ(exif.MakerNoteType()->Name, "TUnrecognizedMakerNote");
    EXPECT_EQ(exif.Sections(esMakerNote).Count(), 0);
    EXPECT_STREQ(exif.MakerNote().Type().Name, "TUnrecognizedMakerNote");
    EXPECT_EQ(Parsed(exif, jpeg).Count(), 1);
    exif.RemoveMakerNote();
    EXPECT_EQ(exif.Sections(esMakerNote).Count(), 0);
    EXPECT_STREQ(exif.MakerNoteType()->Name, "TUnrecognizedMakerNote");
}

// A copy takes the parsed tags with the MakerNote tag, but no kind: that is chosen at load.
TEST_F(MakerNote, AssignCopiesTheTagsNotTheKind) {
    const Bytes jpeg = JpegWithNote(false, "Canon", "", [](uint32_t at) {
        return Note({}, false, {{1, 3, 1, Short(false, 1)}, {2, 3, 1, Short(false, 2)}}, at);
    });
    TExifData source, copy;
    (void)Parsed(source, jpeg);
    copy.Assign(&source);
    EXPECT_TRUE(copy.HasMakerNote());
    EXPECT_STREQ(copy.MakerNoteType()->Name, "TUnrecognizedMakerNote");
    EXPECT_EQ(copy.MakerNote().Tags().Count(), 2);
    EXPECT_EQ(copy.Sections(esMakerNote).GetWordValue(2, 0, 0), 2);
}

// A parser asked for a kind whose header the tag lacks, or without a MakerNote tag.
TEST_F(MakerNote, WrongHeaderRaises) {
    const Bytes jpeg = JpegWithNote(false, "Canon", "", [](uint32_t at) {
        return Note({}, false, {{1, 3, 1, Short(false, 1)}}, at);
    });
    TExifData exif;
    (void)Parsed(exif, jpeg);
    EXPECT_THROW((void)TExifMakerNote(TAppleMakerNote, exif), EInvalidMakerNoteFormat);
    exif.RemoveMakerNote();
    EXPECT_THROW((void)TExifMakerNote(TCanonMakerNote, exif), EInvalidMakerNoteFormat);
}

} // namespace
} // namespace orvex
