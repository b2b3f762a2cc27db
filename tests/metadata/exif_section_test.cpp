/*
 * Checks how Exif tags are loaded, edited, converted to text and written back. Most tests run on
 * sections held by a fake owner, which counts the notifications it gets and lets a test switch the
 * ASCII and precise-time rules. Loading goes from hand-built TIFF bytes through the parser to a
 * directory, which a section then takes in. Tags built with a null section check conversions
 * alone, with no owner to notify. The final test closes the circle: it writes entries and data,
 * parses the result and compares it tag by tag.
 */
#include "metadata/date_time.h"
#include "metadata/exceptions.h"
#include "metadata/exif_section.h"
#include "metadata/tiff_parser.h"
#include "tests/metadata/byte_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace orvex {
namespace {

using test::AppendDirectory;
using test::Bytes;
using test::ByteWriter;
using test::Entry;
using test::TiffHeader;

// Stands in for the Exif data object that owns the sections.
class FakeOwner : public IExifSectionOwner {
public:
    // Builds one section per kind by counting through the enumeration, so the kinds from esGeneral
    // to esMakerNote must stay contiguous. The flag picks between sections that may gain tags and
    // plain ones that may not. Each section gets this object as its owner.
    explicit FakeOwner(bool extendable = true) {
        for (int k = esGeneral; k <= esMakerNote; ++k) {
            auto kind = TExifSectionKind(k);
            if (extendable)
                sections[kind] = std::make_unique<TExtendableExifSection>(this, kind);
            else
                sections[kind] = std::make_unique<TExifSection>(this, kind);
        }
    }
    void SectionChanged(TExifSection &) override { ++changes; }
    bool EnforceASCII() const override { return enforceASCII; }
    bool AlwaysWritePreciseTimes() const override { return precise; }
    void ResetMakerNote() override { ++makerNoteResets; }
    // The map's own subscript inserts an empty pointer for a kind it does not hold, so the result
    // is null for a kind outside the constructor's range.
    TExifSection *OwnedSection(TExifSectionKind kind) override { return sections[kind].get(); }
    void BeginUpdate() override { ++updates; }
    void EndUpdate() override {}
    // Dereferences without a check, so the kind must be one the constructor has filled.
    TExifSection &operator[](TExifSectionKind kind) { return *sections[kind]; }
    // The cast is unchecked: use it only when the section of this kind was created extendable,
    // that is with the constructor's default argument.
    TExtendableExifSection &Ext(TExifSectionKind kind) {
        return static_cast<TExtendableExifSection &>(*sections[kind]);
    }

    std::map<TExifSectionKind, std::unique_ptr<TExifSection>> sections;
    // Counters only go up. Tests compare them with an earlier reading, since one edit may notify
    // more than once.
    int changes = 0, makerNoteResets = 0, updates = 0;
    bool enforceASCII = false, precise = false;
};

// Returns the first directory, IFD0 in the sample data. With no directory at all, at(0) throws and
// the test fails there instead of going on with a null pointer.
std::shared_ptr<TFoundTiffDirectory> FirstDirectory(const Bytes &bytes) {
    return ParseTiff(std::make_shared<TMemoryStream>(bytes))->Directories().at(0);
}

// IFD0 with Make "Canon" (out-of-line), an UNDEFINED of unknown type 0x99, a UTF-8 (129)
// text, and entries out of order.
Bytes SampleTiff(bool big) {
    // The byte order applies to the numbers only; the two texts below are the same bytes in both
    // variants.
    ByteWriter w = TiffHeader(big);
    // 5 entries: 8 + 2 + 60 + 4 = 74 is where data starts.
    AppendDirectory(w,
                    {{0x0112, 3, 1, 6},
                     {0x010F, 2, 6, 74},
                     {0x0131, 129, 4, 0},
                     {0x0100, 4, 1, 640},
                     {0x9999, 0x99, 7, 0x11223344}},
                    0);
    // Lands at offset 74, the value given in the entry for 0x010F. The explicit length of 6 keeps
    // the final NUL, which a plain literal would lose on conversion to a string_view.
    w.text(std::string_view("Canon\0", 6));
    if (big) {
        // 8 header bytes, 2 for the entry count and 24 for two entries put the third entry at 34;
        // its value field starts 8 bytes later, at 42. Four bytes of text fit there, so no offset
        // is involved. They are patched in afterwards because the entry's value is written as a
        // number, whose bytes would depend on the byte order.
        w.bytes[8 + 2 + 24 + 8] = 'A'; // the UTF-8 text "Aé" + NUL in the entry
        w.bytes[8 + 2 + 24 + 9] = 0xC3;
        w.bytes[8 + 2 + 24 + 10] = 0xA9;
        w.bytes[8 + 2 + 24 + 11] = 0;
    } else {
        w.bytes[8 + 2 + 24 + 8] = 'A';
        w.bytes[8 + 2 + 24 + 9] = 0xC3;
        w.bytes[8 + 2 + 24 + 10] = 0xA9;
        w.bytes[8 + 2 + 24 + 11] = 0;
    }
    return w.bytes;
}

// Runs in both byte orders on plain sections, which shows that loading itself is not bound by the
// rule against adding tags.
TEST(ExifSection, LoadSortsAndKeepsUnknownEntries) {
    for (bool big : {false, true}) {
        FakeOwner owner(false);
        TExifSection &s = owner[esGeneral];
        s.Load(*FirstDirectory(SampleTiff(big)), false);
        // Loading fills the section but must not mark it as edited.
        EXPECT_FALSE(s.Modified());
        std::vector<int> ids;
        for (auto *tag : s.TagList())
            ids.push_back(tag->ID());
        // The file has 0x0112 first and 0x0100 fourth; the section lists tags by ascending ID
        // whatever their stored order.
        EXPECT_EQ(ids, (std::vector<int>{0x0100, 0x010F, 0x0112, 0x0131, 0x9999}));
        EXPECT_FALSE(s.Find(0x0101));
        EXPECT_EQ(s.GetStringValue(0x010F), "Canon");
        EXPECT_EQ(s.Find(0x010F)->AsString(), std::string("Canon"));
        EXPECT_EQ(s.GetWordValue(0x0112, 0).FValue, 6);
        EXPECT_EQ(s.GetLongWordValue(0x0100, 0).FValue, 640u);
        EXPECT_EQ(s.Find(0x0131)->AsString(), "Aé");
        EXPECT_EQ(s.GetStringValue(0x0131), "Aé");
        TExifTag *unknown = s.Find(0x9999);
        ASSERT_TRUE(unknown);
        EXPECT_FALSE(unknown->WellFormed());
        // The entry claims 7 elements, but with an unknown type there is no element size to count
        // by, so the tag reports none. The claim itself is kept for writing, as checked below.
        EXPECT_EQ(unknown->ElementCount(), 0);
        // The odd entry is recorded as an error without stopping the load: the four good tags were
        // read above.
        EXPECT_EQ(s.LoadErrors(), leBadTagHeader);
        // Written back with its stored type, count and value field.
        TMemoryStream out;
        unknown->WriteEntry(out, big ? TEndianness::BigEndian : TEndianness::SmallEndian, 0);
        ByteWriter expected(big);
        expected.u16(0x9999).u16(0x99).u32(7).u32(0x11223344);
        EXPECT_EQ(out.Bytes(), expected.bytes);
    }
}

TEST(ExifSection, Ifd0FilterForTiffImages) {
    // The decision depends on the pair of ID and type, not on the ID alone: 18246 is kept with
    // types 3 and 1 but dropped with type 4, and 40091 is kept with type 1 but not with 7.
    struct Case {
        uint16_t id, type;
        bool kept;
    } cases[] = {{271, 2, true},   {256, 4, false},  {273, 4, false},   {34665, 4, true},
                 {18246, 3, true}, {18246, 1, true}, {18246, 4, false}, {59932, 7, true},
                 {59932, 1, true}, {40091, 1, true}, {40091, 7, false}, {50341, 7, true},
                 {700, 1, false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsIFD0MetadataTag(c.id, c.type), c.kept) << c.id << " " << c.type;
    // The second argument of Load switches the filter on. The other tests pass false and so still
    // find 0x0100.
    FakeOwner owner;
    owner[esGeneral].Load(*FirstDirectory(SampleTiff(false)), true);
    EXPECT_FALSE(owner[esGeneral].Find(0x0100)); // ImageWidth is the image's structure
    EXPECT_TRUE(owner[esGeneral].Find(0x010F));
}

TEST(ExifSection, PlainSectionEditRules) {
    FakeOwner owner(false);
    TExifSection &s = owner[esGeneral];
    s.Load(*FirstDirectory(SampleTiff(false)), false);
    // Within the size it had: allowed.
    s.SetStringValue(0x010F, "Nikon");
    // "Nikon" with its NUL takes 6 bytes, exactly what "Canon" had in the file.
    EXPECT_EQ(s.GetStringValue(0x010F), "Nikon");
    EXPECT_TRUE(s.Modified());
    EXPECT_GT(owner.changes, 0);
    s.SetStringValue(0x010F, "Leica");
    // Growing past 4 bytes and past that size: refused, nothing changed.
    EXPECT_THROW(s.SetStringValue(0x010F, "Hasselblad"), EIllegalEditOfExifData);
    // "Hasselblad" needs 11 bytes. The check has to come before any byte is written, or the old
    // text would be lost along with the refused one.
    EXPECT_EQ(s.GetStringValue(0x010F), "Leica");
    EXPECT_THROW(s.AddTag(0x0110, tdAscii, 2), EIllegalEditOfExifData);
    EXPECT_THROW(s.Find(0x0112)->SetID(0x0113), EIllegalEditOfExifData);
    // Data of at most 4 bytes may always change.
    s.Find(0x0112)->SetElementCount(2);
    // Two words of 2 bytes make exactly 4, the most that fits in the entry's own value field
    // without a data area.
    EXPECT_EQ(s.Find(0x0112)->ElementCount(), 2);
}

// Same data as the plain section test, but here growth, new tags and new IDs are accepted; what
// remains forbidden is a duplicate ID.
TEST(ExifSection, ExtendableSectionEditsAndIdOrder) {
    FakeOwner owner;
    TExtendableExifSection &s = owner.Ext(esGeneral);
    s.Load(*FirstDirectory(SampleTiff(false)), false);
    s.SetStringValue(0x010F, "Hasselblad");
    EXPECT_EQ(s.GetStringValue(0x010F), "Hasselblad");
    s.Add(0x0110, tdAscii, 2);
    EXPECT_THROW(s.Add(0x0110, tdAscii, 2), ETagAlreadyExists);
    try {
        s.Find(0x0112)->SetID(0x0110);
        FAIL();
    } catch (const ETagAlreadyExists &e) {
        // The message gives the ID in decimal: 0x0110 is 272.
        EXPECT_STREQ(e.what(), "Tag with ID of \"272\" already exists in section");
    }
    // Reads the IDs afresh at each call, since every SetID below may move the tag within the list.
    auto order = [&] {
        std::vector<int> ids;
        for (auto *tag : s.TagList())
            ids.push_back(tag->ID());
        return ids;
    };
    // The refused change above left the tag under its old ID, so it is still found here. It is
    // then moved to the end, to the front and into the middle, which covers shifts in both
    // directions.
    s.Find(0x0112)->SetID(0xFFFF);
    EXPECT_EQ(order(), (std::vector<int>{0x0100, 0x010F, 0x0110, 0x0131, 0x9999, 0xFFFF}));
    s.Find(0xFFFF)->SetID(1);
    EXPECT_EQ(order(), (std::vector<int>{1, 0x0100, 0x010F, 0x0110, 0x0131, 0x9999}));
    s.Find(1)->SetID(0x0120);
    EXPECT_EQ(order(), (std::vector<int>{0x0100, 0x010F, 0x0110, 0x0120, 0x0131, 0x9999}));
}

// Changing a tag's type converts its elements by value; it does not reinterpret the bytes.
// Elements added by a larger count read as 0.
TEST(ExifTag, IntegerConversionsByElementType) {
    struct Case {
        uint16_t from;
        std::vector<uint32_t> values;
        uint16_t to;
        int32_t newCount;
        std::vector<uint32_t> expected;
    } cases[] = {
        {tdWord, {1, 2, 3}, tdLongWord, 3, {1, 2, 3}},
        {tdLongWord, {5}, tdWord, 2, {5, 0}}, // same byte size, converted all the same
        {tdLongInt, {7, 9}, tdSmallInt, 2, {7, 9}},
        {tdWord, {300}, tdByte, 1, {44}}, // the low byte, as the element conversion does
        {tdByte, {200, 100}, tdLongInt, 3, {200, 100, 0}},
    };
    for (const auto &c : cases) {
        TExifTag tag(nullptr, 1, c.from, int32_t(c.values.size()));
        // Copies only the low bytes of each value, as many as one element takes. This relies on
        // the host storing its integers low byte first.
        const uint32_t size = TiffElementSize(c.from);
        for (size_t i = 0; i < c.values.size(); ++i)
            std::memcpy(tag.MutableData() + i * size, &c.values[i], size);
        // With a null data pointer the tag converts the elements it already holds. For 300, which
        // is 0x012C, going to a byte leaves 0x2C, or 44.
        tag.UpdateData(c.to, c.newCount, nullptr);
        ASSERT_EQ(tag.ElementCount(), c.newCount);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(tag.ReadLongWord(int(i), 999), c.expected[i])
                << c.from << "->" << c.to << " " << i;
    }
    TExifTag shorts(nullptr, 1, tdWord, 3);
    shorts.SetAsString("1,2,3");
    shorts.SetDataType(tdLongWord);
    EXPECT_EQ(shorts.AsString(), "1,2,3");
    // Three elements are kept while each grows from 2 to 4 bytes, hence 12.
    EXPECT_EQ(shorts.DataSize(), 12u);
}

// The data is given as raw bytes, low byte first. For example 0xFE 0xFF is 0xFFFE, or -2 as a
// signed 16-bit number, and a fraction with denominator 1 is shown as a whole number.
TEST(ExifTag, AsStringTable) {
    struct Case {
        uint16_t type;
        Bytes data;
        std::string text;
    } cases[] = {
        {tdUndefined, {0x01, 0x02, 0xAB}, "0102AB"},
        {tdAscii, {'a', 'b', 0}, "ab"},
        {tdAscii, {'c', 'a', 'f', 0xE9, 0}, "café"}, // Windows-1252 read as such
        {tdAscii, {'c', 'a', 'f', 0xC3, 0xA9, 0}, "café"},
        {tdByte, {1, 255}, "1,255"},
        {tdShortInt, {0xFF}, "-1"},
        {tdSmallInt, {0xFE, 0xFF, 2, 0}, "-2,2"},
        {tdLongIntFraction, {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}, "-1/3"},
        {tdLongWordFraction, {72, 0, 0, 0, 1, 0, 0, 0}, "72"},
        {tdSingle, {0, 0, 0xC0, 0x3F}, "1.5"},
        {tdDouble, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "1.5"},
        {tdDouble, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "1.5,1.5"},
        {tdUtf8, {0xE2, 0x82, 0xAC, 0}, "€"},
    };
    for (const auto &c : cases) {
        // The count follows from the data: 16 bytes of tdDouble at 8 bytes each make 2 elements.
        const int32_t count = int32_t(c.data.size() / TiffElementSize(c.type));
        TExifTag tag(nullptr, 1, c.type, count);
        tag.UpdateData(c.data.data());
        EXPECT_EQ(tag.AsString(), c.text) << c.type;
    }
    // Past a certain size the hexadecimal text is replaced by a notice that gives the number of
    // elements.
    TExifTag big(nullptr, 1, tdUndefined, 501);
    EXPECT_EQ(big.AsString(), "Trop long (501 caractères) pas affiché");
    TExifTag shorts(nullptr, 1, tdWord, 1);
    shorts.SetAsString("1,2,3");
    // The text decides the element count: a tag made with one word grows to three, 6 bytes in all.
    EXPECT_EQ(shorts.ElementCount(), 3);
    EXPECT_EQ(shorts.DataSize(), 6u);
    EXPECT_EQ(shorts.ElementAsString(2), "3");
    try {
        // Valid indexes run from 0 to 2, so 3 is the first one refused.
        shorts.ElementAsString(3);
        FAIL();
    } catch (const EListError &e) {
        EXPECT_STREQ(e.what(), "Index de liste hors limites (3)");
    }
    // 70000 is above 65535, the largest word. The leading 1 is valid, yet nothing of the text may
    // be stored, so all parts must be parsed before the tag is touched.
    EXPECT_THROW(shorts.SetAsString("1,70000"), ERangeError);
    EXPECT_THROW(shorts.SetAsString("1,x"), EConvertError);
    EXPECT_EQ(shorts.AsString(), "1,2,3"); // unchanged after a failure
    TExifTag doubles(nullptr, 1, tdDouble, 1);
    doubles.SetAsString("1.5,-2");
    EXPECT_EQ(doubles.AsString(), "1.5,-2");
    TExifTag rationals(nullptr, 1, tdLongWordFraction, 1);
    rationals.SetAsString("1/3,72");
    // A number without a slash is accepted as a fraction, with 72 as its numerator.
    EXPECT_EQ(rationals.ReadFraction(1, {}).Numerator, 72u);
    TExifTag undefined(nullptr, 1, tdUndefined, 1);
    // Undefined data is read as pairs of hexadecimal digits in either case, so four digits make 2
    // bytes.
    undefined.SetAsString("0aFF");
    EXPECT_EQ(undefined.DataSize(), 2u);
    EXPECT_EQ(undefined.DataPointer()[1], 0xFF);
}

TEST(ExifSection, StringValues) {
    FakeOwner owner;
    TExtendableExifSection &s = owner.Ext(esGeneral);
    // Both trailing NULs count as elements but not as text.
    s.AddOrUpdate(0x010F, tdAscii, 7, "Canon\0\0");
    EXPECT_EQ(s.GetStringValue(0x010F), "Canon");
    EXPECT_EQ(s.Find(0x010F)->AsString(), "Canon");
    s.AddOrUpdate(0x0110, tdAscii, 3, "EOS");
    // The count of 3 leaves no room for a NUL, so the reader must stop at the end of the data and
    // not look for a terminator.
    EXPECT_EQ(s.GetStringValue(0x0110), "EOS");
    s.SetStringValue(0x0131, "Éditeur");
    // The accented letter takes 2 bytes and the six others 1 each; with the NUL that makes 9.
    EXPECT_EQ(s.Find(0x0131)->DataSize(), std::string("Éditeur").size() + 1); // UTF-8
    EXPECT_EQ(s.GetStringValue(0x0131), "Éditeur");
    // The owner is asked at the time of the edit, so the rule applies from here on while the
    // accented text already stored stays.
    owner.enforceASCII = true;
    EXPECT_THROW(s.SetStringValue(0x0131, "é"), ENotOnlyASCIIError);
    EXPECT_THROW(s.Find(0x0131)->SetAsString("é"), ENotOnlyASCIIError);
    // An empty text removes the tag instead of storing a lone NUL, and the ASCII rule does not
    // stand in the way.
    s.SetStringValue(0x0131, "");
    EXPECT_FALSE(s.Find(0x0131));
}

// These tags hold 16-bit characters, low byte first, in elements of type tdByte. So "abc" with its
// terminator takes 4 times 2, or 8 elements.
TEST(ExifSection, WindowsStrings) {
    FakeOwner owner;
    TExtendableExifSection &s = owner.Ext(esGeneral);
    s.SetWindowsStringValue(40091, "abc");
    TExifTag *tag = s.Find(40091);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->DataType(), tdByte);
    EXPECT_EQ(tag->ElementCount(), 8);
    EXPECT_EQ(s.GetWindowsStringValue(40091), "abc");
    EXPECT_EQ(tag->AsString(), "abc");
    // Nine bytes hold a, b, c, d and one odd byte. The d stands where the terminator is expected
    // and is not returned, and the odd byte must do no harm.
    tag->UpdateData(tdByte, 9, "a\0b\0c\0d\0\0");
    EXPECT_EQ(s.GetWindowsStringValue(40091), "abc");
    // The emoji lies outside the 16-bit range and takes a surrogate pair, so both halves must be
    // joined again on reading.
    s.SetWindowsStringValue(40092, "Été 😀");
    EXPECT_EQ(s.GetWindowsStringValue(40092), "Été 😀");
    s.Find(40092)->SetAsString("Noël");
    EXPECT_EQ(s.GetWindowsStringValue(40092), "Noël");
}

// The first ID names the tag with the date text, the second the tag with the sub-seconds; 0 means
// there is none to use.
TEST(ExifSection, DateTimes) {
    FakeOwner owner;
    TExtendableExifSection &details = owner.Ext(esDetails);
    details.SetStringValue(36867, "2008:05:30 15:56:01");
    const double base = *TryEncodeDateTime({2008, 5, 30, 15, 56, 1, 0});
    EXPECT_NEAR(details.GetDateTimeValue(36867, 0).FValue, base, 1e-9);
    // The digits are a decimal fraction of a second: "5" is half a second, 500 ms, and digits
    // after the third are cut off. Text that is not purely digits counts as 0 and does not spoil
    // the date itself.
    struct Case {
        std::string sub;
        int ms;
    } cases[] = {{"5", 500}, {"123456", 123}, {"00", 0}, {"x1", 0}, {"-5", 0}};
    for (const auto &c : cases) {
        details.SetStringValue(37521, c.sub);
        auto v = details.GetDateTimeValue(36867, 37521);
        // Values count in days, so milliseconds are divided by 86400000. The tolerance of 1e-9 day
        // is under 0.1 ms, tight enough to catch an error of one millisecond.
        EXPECT_NEAR(v.FValue, base + c.ms / 86400000.0, 1e-9) << c.sub;
    }
    details.SetStringValue(36867, "2008:05:30 15:56:01 ");
    EXPECT_TRUE(details.GetDateTimeValue(36867, 37521).MissingOrInvalid()); // 20 characters
    details.SetStringValue(36867, "2008:13:30 15:56:01");
    EXPECT_TRUE(details.GetDateTimeValue(36867, 0).MissingOrInvalid());
    // Has the right length of 19 with the colons in place, but blanks for digits: an unknown date,
    // reported as missing.
    details.SetStringValue(36867, "    :  :     :  :  ");
    EXPECT_TRUE(details.GetDateTimeValue(36867, 0).MissingOrInvalid());

    const double precise = *TryEncodeDateTime({2020, 1, 2, 10, 20, 30, 5});
    details.SetDateTimeValue(36867, 37521, precise);
    EXPECT_EQ(details.GetStringValue(36867), "2020:01:02 10:20:30");
    // Five milliseconds are padded to three digits, since a bare "5" would read back as 500 ms.
    EXPECT_EQ(details.GetStringValue(37521), "005");
    // In IFD0, with the sub-seconds in the Exif section, added only when asked.
    TExtendableExifSection &general = owner.Ext(esGeneral);
    // While the owner does not ask for precise times and no sub-second tag exists, only the date
    // is written.
    general.SetDateTimeValue(306, 37520, precise);
    EXPECT_FALSE(details.Find(37520));
    owner.precise = true;
    general.SetDateTimeValue(306, 37520, precise);
    EXPECT_EQ(details.GetStringValue(37520), "005");
    EXPECT_NEAR(general.GetDateTimeValue(306, 37520).FValue, precise, 1e-9);
    // A default-constructed value means no date: it removes the date tag and also the sub-second
    // tag in the other section.
    general.SetDateTimeValue(306, 37520, TDateTimeTagValue());
    EXPECT_FALSE(general.Find(306));
    EXPECT_FALSE(details.Find(37520));
    // Zero, unlike a missing value, is stored: 19 blanks and a NUL, 20 bytes in all.
    general.SetDateTimeValue(306, 0, 0.0);
    EXPECT_EQ(general.GetStringValue(306), std::string(19, ' '));
    EXPECT_EQ(general.Find(306)->DataSize(), 20u);
}

// One call writes to two sections, and either may refuse a new tag. Both must be checked before
// the first write, otherwise half of the date would stay behind.
TEST(ExifSection, RefusedDateTimeLeavesBothSectionsAsTheyWere) {
    struct Case {
        const char *name;
        bool generalExtendable, detailsExtendable;
        const char *existingSub; // nullptr: no sub-second tag yet
    } cases[] = {
        {"plain IFD0, new sub-seconds", false, true, nullptr},
        {"plain IFD0, existing sub-seconds", false, true, "7"},
        {"plain Exif section, new sub-seconds", true, false, nullptr},
    };
    const double value = *TryEncodeDateTime({2020, 1, 2, 10, 20, 30, 5});
    for (const auto &c : cases) {
        FakeOwner owner(false);
        // Forces the sub-seconds to be written, so that the second section takes part in every
        // case.
        owner.precise = true;
        if (c.generalExtendable)
            owner.sections[esGeneral] = std::make_unique<TExtendableExifSection>(&owner, esGeneral);
        // An existing sub-second tag has to be created by the setup below, which needs an
        // extendable section too.
        if (c.detailsExtendable || c.existingSub)
            owner.sections[esDetails] = std::make_unique<TExtendableExifSection>(&owner, esDetails);
        if (c.existingSub)
            owner[esDetails].SetStringValue(37520, c.existingSub);
        // Read after the setup, whose own edits may have raised the counter.
        const int changes = owner.changes;
        EXPECT_THROW(owner[esGeneral].SetDateTimeValue(306, 37520, value), EIllegalEditOfExifData)
            << c.name;
        // Writing and then undoing would also restore the values, but it would notify the owner;
        // the count shows that no write took place.
        EXPECT_EQ(owner.changes, changes) << c.name;
        EXPECT_FALSE(owner[esGeneral].Find(306)) << c.name;
        if (c.existingSub) {
            EXPECT_EQ(owner[esDetails].GetStringValue(37520), c.existingSub) << c.name;
        } else {
            EXPECT_FALSE(owner[esDetails].Find(37520)) << c.name;
        }
    }
}

TEST(ExifSection, TypedReadersTable) {
    FakeOwner owner;
    TExtendableExifSection &s = owner.Ext(esGeneral);
    s.SetByteValue(1, 0, 200);
    s.SetWordValue(2, 1, 60000);
    s.SetLongWordValue(3, 0, 0xFFFFFFFF);
    s.AddOrUpdate(4, tdAscii, 2, "a");
    // Writing element 1 of an absent tag creates it with two elements.
    EXPECT_EQ(s.Find(2)->ElementCount(), 2);
    uint16_t w;
    // A byte widens to a word without loss, whereas the long word 0xFFFFFFFF cannot be returned as
    // one.
    EXPECT_TRUE(s.TryGetWordValue(1, 0, w));
    EXPECT_EQ(w, 200);
    EXPECT_FALSE(s.TryGetWordValue(3, 0, w));
    EXPECT_FALSE(s.TryGetWordValue(2, 2, w));
    // The last two arguments are the accepted range. 60000 is above 50000, so the default of 7
    // comes back.
    EXPECT_EQ(s.GetWordValue(2, 1, 7, 0, 50000), 7); // outside the bounds
    EXPECT_EQ(s.GetWordValue(2, 1, 7), 60000);
    // The same 16 bits read as signed: 60000 - 65536 = -5536.
    EXPECT_EQ(s.GetSmallIntValue(2, 1, 0), int16_t(60000));
    EXPECT_EQ(s.GetLongIntValue(3, 0).FValue, -1);
    EXPECT_TRUE(s.GetLongWordValue(4, 0).MissingOrInvalid());
    EXPECT_EQ(s.GetByteValue(1, 0, 0, 0, 100), 0);
    uint8_t b;
    EXPECT_FALSE(s.TryGetByteValue(2, 0, b));
    // Rewriting an element with the same bytes changes nothing.
    s.SetModified(false);
    s.SetWordValue(2, 1, 60000);
    EXPECT_FALSE(s.Modified());
    s.SetWordValue(2, 0, 1);
    EXPECT_TRUE(s.Modified());
}

// Writing a missing fraction removes an element only at the end of the tag. Elsewhere removal
// would shift the later elements, which have a meaning by position.
TEST(ExifSection, FractionRemoval) {
    FakeOwner owner;
    TExtendableExifSection &s = owner.Ext(esGPS);
    // Each pass writes one past the current end, so the tag grows by one element at a time to 1/1,
    // 2/1, 3/1.
    for (int i = 0; i < 3; ++i)
        s.SetFractionValue(2, i, TTiffLongWordFraction(uint32_t(i + 1), 1));
    EXPECT_EQ(s.Find(2)->ElementCount(), 3);
    s.SetFractionValue(2, 5, {}); // past the end: nothing
    EXPECT_EQ(s.Find(2)->ElementCount(), 3);
    s.SetFractionValue(2, 0, {}); // not the last: stored as 0/0
    EXPECT_TRUE(s.GetFractionValue(2, 0).MissingOrInvalid());
    s.SetFractionValue(2, 2, {});
    EXPECT_EQ(s.Find(2)->ElementCount(), 2);
    // Element 1 is now the last and goes away, which makes element 0 the last in turn. With that
    // one removed too, the tag itself is deleted.
    s.SetFractionValue(2, 1, {});
    s.SetFractionValue(2, 0, {});
    EXPECT_FALSE(s.Find(2));
    s.SetSignedFractionValue(3, 0, TTiffLongIntFraction(-1, 3));
    EXPECT_EQ(s.Find(3)->AsString(), "-1/3");
}

// Deleting tag 2 moves 3 into its place in the list. The enumerator must allow for this, or its
// next step would jump over 3.
TEST(ExifSection, EnumerationSurvivesRemovingTheCurrentTag) {
    FakeOwner owner;
    TExtendableExifSection &s = owner.Ext(esGeneral);
    for (uint16_t id : {1, 2, 3, 4})
        s.Add(id, tdByte, 1);
    std::vector<int> seen;
    auto e = s.GetEnumerator();
    while (e.MoveNext()) {
        seen.push_back(e.Current()->ID());
        if (e.Current()->ID() == 2)
            e.Current()->Delete();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s.Count(), 3);
}

// Covers tags with a special role and the links between sections: Interop hangs under Details,
// Details under General, and General has no parent.
TEST(ExifSection, PaddingMakerNoteAndStructure) {
    FakeOwner owner;
    TExtendableExifSection &details = owner.Ext(esDetails);
    TExifTag *pad = details.Add(1, tdByte, 1);
    // Turns an ordinary tag into padding: it changes the ID and writes the two marker bytes at the
    // start of the data. The pointer stays valid although the tag may move within the section.
    pad->SetAsPadding(10);
    EXPECT_EQ(pad->ID(), ttPadding);
    EXPECT_TRUE(pad->IsPadding());
    EXPECT_EQ(pad->DataPointer()[0], 0x1C);
    EXPECT_EQ(pad->DataPointer()[1], 0xEA);
    // The first call removes the tag and reports it; the second finds none left. From here on pad
    // must not be used.
    EXPECT_TRUE(details.RemovePaddingTag());
    EXPECT_FALSE(details.RemovePaddingTag());
    details.Add(ttMakerNote, tdUndefined, 4);
    // The owner has to drop what it derived from the maker note when that tag changes, on resizing
    // as well as on removal.
    const int before = owner.makerNoteResets;
    details.Find(ttMakerNote)->SetElementCount(8);
    EXPECT_GT(owner.makerNoteResets, before);
    details.Remove(ttMakerNote);
    EXPECT_GT(owner.makerNoteResets, before + 1);
    EXPECT_EQ(details.Index(), 34665);
    EXPECT_EQ(details.Parent(), &owner[esGeneral]);
    EXPECT_EQ(owner[esInterop].Parent(), &owner[esDetails]);
    EXPECT_EQ(owner[esThumbnail].Index(), 1);
    EXPECT_EQ(owner[esGeneral].Parent(), nullptr);
}

TEST(ExifSection, AssignCopyAndPersistSource) {
    FakeOwner owner;
    TExtendableExifSection &a = owner.Ext(esGeneral);
    a.SetStringValue(0x010F, "Canon");
    a.SetWordValue(0x0112, 0, 6);
    // With a null owner the section stands alone, so copying must work without anybody to notify.
    TExtendableExifSection b(nullptr, esUserDefined);
    b.Assign(&a);
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(b.GetStringValue(0x010F), "Canon");
    // Assigning null empties the section.
    b.Assign(nullptr);
    EXPECT_EQ(b.Count(), 0);
    class Source : public IStreamPersistEx {
    public:
        void LoadFromStream(Stream &) override {}
        void SaveToStream(Stream &s) const override { s.Write("abcde", 5); }
        bool Empty() const override { return false; }
    } source;
    TExifTag *tag = b.AddOrUpdate(5, tdLongWord, source);
    // The source delivers 5 bytes, which do not fill whole 4-byte elements. The count is rounded
    // up to 2 and the remaining 3 bytes are zero.
    EXPECT_EQ(tag->ElementCount(), 2);
    EXPECT_EQ(tag->DataPointer()[4], 'e');
    EXPECT_EQ(tag->DataPointer()[7], 0);
}

// Written entries and data read back through the parser, in both byte orders.
TEST(ExifTag, WriteEntryAndDataRoundTrip) {
    for (bool big : {false, true}) {
        const TEndianness order = big ? TEndianness::BigEndian : TEndianness::SmallEndian;
        TExtendableExifSection s(nullptr, esUserDefined);
        s.SetStringValue(0x010F, "Canon");
        s.SetStringValue(0x0110, "EOS");
        s.SetWordValue(0x0112, 0, 6);
        s.SetWordValue(0x0102, 2, 8);
        s.SetFractionValue(0x011A, 0, {72, 1});
        s.SetSignedFractionValue(0x9204, 0, {-1, 3});
        s.AddOrUpdate(0x0200, tdDouble, 1)->SetAsString("2.5");
        s.AddOrUpdate(0x0201, tdSingle, 1)->SetAsString("0.5");
        s.AddOrUpdate(0x0202, tdWord, 20000); // no limit on the element count
        // Word 19999 starts at byte 2 * 19999 = 39998. Setting the very last element shows that
        // the data is not cut short on the way.
        s.Find(0x0202)->MutableData()[39998] = 7;
        // A tag without elements must survive as well.
        s.AddOrUpdate(0x0203, tdLongWord, 0);
        TMemoryStream out;
        WriteTiffHeader(out, order, 8);
        WriteWord(out, uint16_t(s.Count()), order);
        // Data follows the directory: 8 header bytes, 2 for the count, 12 per entry and 4 for the
        // link to the next directory. With the 10 tags here that is 134.
        uint32_t dataOffset = 8 + 2 + 12 * uint32_t(s.Count()) + 4;
        for (auto *tag : s.TagList()) {
            tag->WriteEntry(out, order, dataOffset);
            // Data of up to 4 bytes sits in the entry itself and takes no room in the data area.
            // The tags must be visited in the same order here and in the WriteData loop, or the
            // offsets would point at other tags' data.
            if (tag->DataSize() > 4)
                dataOffset += tag->DataSize();
        }
        // A link of 0 ends the chain of directories.
        WriteLongWord(out, 0, order);
        for (auto *tag : s.TagList())
            tag->WriteData(out, order);
        TExtendableExifSection back(nullptr, esUserDefined);
        auto dir = FirstDirectory(out.Bytes());
        EXPECT_EQ(dir->LoadErrors(), 0);
        back.Load(*dir, false);
        ASSERT_EQ(back.Count(), s.Count());
        for (auto *tag : s.TagList()) {
            TExifTag *other = back.Find(tag->ID());
            ASSERT_TRUE(other) << tag->ID();
            EXPECT_EQ(other->DataType(), tag->DataType()) << tag->ID();
            EXPECT_EQ(other->ElementCount(), tag->ElementCount()) << tag->ID();
            // Compares the data as held in memory, which must be the same for both file byte
            // orders because the conversion happens while reading and writing.
            EXPECT_TRUE(std::equal(tag->DataBytes().begin(), tag->DataBytes().end(),
                                   other->DataBytes().begin(), other->DataBytes().end()))
                << tag->ID();
        }
        EXPECT_EQ(back.Find(0x0202)->ReadWord(19999, 0), 7);
        EXPECT_EQ(back.GetWordValue(0x0102, 2).FValue, 8);
        EXPECT_EQ(back.Find(0x0200)->AsString(), "2.5");
    }
}

} // namespace
} // namespace orvex
