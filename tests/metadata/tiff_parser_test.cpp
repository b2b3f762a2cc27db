/*
 * Builds small TIFF streams byte by byte and checks what the parser makes of them, from the header
 * through the directory chain and sub-directories to the thumbnail. Most streams are damaged on
 * purpose: the parser is expected to return what it could load and report the rest as load error
 * flags, throwing just for an unusable header. Offsets in the tests are worked out by hand from
 * the layout: an 8-byte header, then directories of a 2-byte count, 12 bytes per entry and a
 * 4-byte next offset. Changing an entry count therefore moves everything behind it.
 */
#include "metadata/exceptions.h"
#include "metadata/tiff_parser.h"
#include "tests/metadata/byte_builders.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::AppendDirectory;
using test::Bytes;
using test::ByteWriter;
using test::Entry;
using test::TiffHeader;

std::shared_ptr<TTiffParser> Parse(const Bytes &bytes) {
    return ParseTiff(std::make_shared<TMemoryStream>(bytes));
}

// The two letters must be a matching pair, but the order is taken from where the 0x2A byte stands:
// "II" followed by 0, 0x2A is big endian.
TEST(TiffHeader, ByteOrderComesFromTheNumberAlone) {
    struct Case {
        Bytes bytes;
        bool match;
        TEndianness order;
    } cases[] = {
        {{'I', 'I', 0x2A, 0}, true, TEndianness::SmallEndian},
        {{'M', 'M', 0, 0x2A}, true, TEndianness::BigEndian},
        {{'I', 'I', 0, 0x2A}, true, TEndianness::BigEndian},
        {{'M', 'M', 0x2A, 0}, true, TEndianness::SmallEndian},
        {{'I', 'M', 0x2A, 0}, false, TEndianness::SmallEndian},
        {{'I', 'I', 0x2B, 0}, false, TEndianness::SmallEndian},
        {{'I', 'I', 0x2A}, false, TEndianness::SmallEndian},
    };
    for (const auto &c : cases) {
        TMemoryStream s(c.bytes);
        TEndianness e = TEndianness::SmallEndian;
        EXPECT_EQ(TryReadTiffHeader(s, e, true), c.match);
        if (c.match) {
            EXPECT_EQ(e, c.order);
            // A match leaves the stream behind the four bytes, ready for the first directory
            // offset. A failed match goes back to the start, so the same stream can be tried as
            // something else.
            EXPECT_EQ(s.Position(), 4);
        } else {
            EXPECT_EQ(s.Position(), 0);
        }
    }
    TMemoryStream out;
    WriteTiffHeader(out, TEndianness::BigEndian, 8);
    EXPECT_EQ(out.Bytes(), (Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}));
    // The first four bytes are a good header here, but the 4-byte directory offset is cut after
    // one byte. In the next line the length is right and the letters are wrong.
    EXPECT_THROW(Parse(Bytes{'I', 'I', 42, 0, 8}), EInvalidTiffData);
    EXPECT_THROW(Parse(Bytes{'X', 'X', 42, 0, 8, 0, 0, 0}), EInvalidTiffData);
}

TEST(TiffDirectory, RationalsAndShortsInBothByteOrders) {
    for (bool big : {false, true}) {
        ByteWriter w = TiffHeader(big);
        // IFD0 at 8: three entries, then data at 8 + 2 + 36 + 4 = 50.
        AppendDirectory(w, {{0x0102, 3, 3, 58}, {0x0112, 3, 1, 6}, {0x011A, 5, 1, 50}}, 0);
        // The fraction lies at 50 and takes 8 bytes, which puts the three shorts at 58. They need
        // 6 bytes, more than the 4 an entry can hold, so they are stored outside it; the single
        // short of 0x0112 fits inside.
        w.u32(72).u32(1);
        w.u16(8).u16(16).u16(32);
        auto parser = Parse(w.bytes);
        EXPECT_EQ(parser->Endianness(), big ? TEndianness::BigEndian : TEndianness::SmallEndian);
        auto dirs = parser->Directories();
        ASSERT_EQ(dirs.size(), 1u);
        EXPECT_EQ(dirs[0]->LoadErrors(), 0);
        auto rational = dirs[0]->FindTag(0x011A);
        ASSERT_TRUE(rational);
        auto data = rational->DataBytes();
        ASSERT_EQ(data.size(), 8u);
        // Tag data is handed out in little endian whatever the order of the file, so this reads
        // SmallEndian in the big endian pass too.
        TTiffLongWordFraction f(LoadLongWord(data.data(), TEndianness::SmallEndian),
                                LoadLongWord(data.data() + 4, TEndianness::SmallEndian));
        EXPECT_EQ(f.Numerator, 72u);
        EXPECT_EQ(f.Denominator, 1u);
        EXPECT_EQ(f.ToString(), "72");
        // ReadLongWordValues widens 16-bit values, so callers need not care which of the two
        // integer types a file used.
        auto shorts = parser->ReadLongWordValues(*dirs[0]->FindTagInfo(0x0102));
        EXPECT_EQ(shorts, (std::vector<uint32_t>{8, 16, 32}));
        EXPECT_EQ(parser->ReadLongWordValues(*dirs[0]->FindTagInfo(0x0112)),
                  std::vector<uint32_t>{6});
        // The data stream of a parsed tag is read-only, and a write has to throw instead of
        // changing it.
        EXPECT_THROW(rational->Data().Write("x", 1), EStreamError);
    }
}

TEST(TiffDirectory, CountBeyondTheStreamIsCut) {
    ByteWriter w = TiffHeader(false);
    w.u16(10); // claims 10 entries, holds 2
    w.u16(0x010F).u16(2).u32(2).u32(0x41);
    w.u16(0x0110).u16(2).u32(2).u32(0x42);
    auto dirs = Parse(w.bytes)->Directories();
    ASSERT_EQ(dirs.size(), 1u);
    // A cut count by itself raises leBadTagCount and nothing else, and the two entries that are
    // really there stay usable.
    EXPECT_EQ(dirs[0]->LoadErrors(), leBadTagCount);
    EXPECT_EQ(dirs[0]->TagCount(), 2);
}

TEST(TiffDirectory, BadEntriesTable) {
    // One bad entry is kept and flagged, but a second in a row ends the table: of four entries the
    // good one and the first bad one remain. After a cut count, a bad first entry leaves no tags
    // at all. In the wrap row 0x40000001 times 4 bytes is 0x100000004, which would look like 4 in
    // 32 bits.
    struct Case {
        const char *name;
        std::vector<Entry> entries;
        int extraCount; // added to the stored count (beyond the stream)
        TMetadataLoadErrors errors;
        int tags;
    } cases[] = {
        {"type 0 stays", {{1, 3, 1, 0}, {2, 0, 1, 0}, {3, 3, 1, 0}}, 0, leBadTagHeader, 3},
        {"type 14 stays", {{1, 3, 1, 0}, {2, 14, 1, 0}, {3, 3, 1, 0}}, 0, leBadTagHeader, 3},
        {"two bad in a row cut",
         {{1, 3, 1, 0}, {2, 0, 1, 0}, {3, 14, 1, 0}, {4, 3, 1, 0}},
         0,
         leBadTagHeader | leBadTagCount,
         2},
        {"first bad after a cut count",
         {{1, 0, 1, 0}, {2, 3, 1, 0}},
         5,
         leBadTagCount | leBadTagHeader,
         0},
        {"offset inside the header", {{1, 2, 10, 4}}, 0, leBadTagHeader, 1},
        {"count times size wraps", {{1, 4, 0x40000001u, 30}}, 0, leBadTagHeader, 1},
        {"negative count", {{1, 1, 0x80000000u, 30}}, 0, leBadTagHeader, 1},
        {"data past the end", {{1, 2, 100, 20}}, 0, leBadTagHeader, 1},
    };
    for (const auto &c : cases) {
        ByteWriter w = TiffHeader(false);
        AppendDirectory(w, c.entries, 0);
        // Byte 8 is the low byte of the little endian count. Overwriting it after the table is
        // written lets the count claim more entries than there are.
        w.bytes[8] = uint8_t(c.entries.size() + size_t(c.extraCount));
        w.fill(4);
        auto dirs = Parse(w.bytes)->Directories();
        ASSERT_EQ(dirs.size(), 1u) << c.name;
        EXPECT_EQ(dirs[0]->LoadErrors(), c.errors) << c.name;
        EXPECT_EQ(dirs[0]->TagCount(), c.tags) << c.name;
        // Even a flagged entry must not offer more data than the whole stream holds.
        for (const auto &tag : dirs[0]->Tags())
            EXPECT_LE(tag->DataBytes().size(), w.bytes.size()) << c.name;
    }
    // An invalid data offset marks the entry with -1.
    ByteWriter w = TiffHeader(false);
    AppendDirectory(w, {{1, 2, 10, 4}}, 0);
    auto dirs = Parse(w.bytes)->Directories();
    EXPECT_EQ(dirs[0]->TagInfo()[0].ElementCount, -1);
}

TEST(TiffTagInfo, DataSizeMustFitIn32Bits) {
    // Counts whose data would need 4 GiB or more (reachable only through huge streams) are not
    // well formed: a size of 0 with a large count would let readers run past the buffer.
    struct Case {
        // The rows sit on both sides of the limit: 0x1FFFFFFF fractions of 8 bytes make
        // 0xFFFFFFF8, and one more makes exactly 2 to the 32nd. Bytes cannot overflow, as the
        // largest count is itself a valid size. A count of -1, the mark of an invalid entry, is
        // not well formed.
        uint16_t type;
        int32_t count;
        bool wellFormed;
        uint32_t size;
    } cases[] = {
        {tdLongWordFraction, 0x1FFFFFFF, true, 0xFFFFFFF8u},
        {tdLongWordFraction, 0x20000000, false, 0},
        {tdDouble, INT32_MAX, false, 0},
        {tdLongWord, 0x3FFFFFFF, true, 0xFFFFFFFCu},
        {tdLongWord, 0x40000000, false, 0},
        {tdByte, INT32_MAX, true, uint32_t(INT32_MAX)},
        {tdWord, -1, false, 0},
    };
    for (const auto &c : cases) {
        TTiffTagInfo info;
        info.DataType = c.type;
        info.ElementCount = c.count;
        EXPECT_EQ(info.IsWellFormed(), c.wellFormed) << c.type << " " << c.count;
        EXPECT_EQ(info.DataSize(), c.size) << c.type << " " << c.count;
    }
}

TEST(TiffDirectory, DirectoryOffsetPastTheEnd) {
    // The header points to 1000 while the stream ends after 16 bytes.
    ByteWriter w = TiffHeader(false, 1000);
    w.fill(8);
    auto parser = Parse(w.bytes);
    auto dirs = parser->Directories();
    // The first offset is beyond the stream: the directory loads with leBadOffset only.
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0]->LoadErrors(), leBadOffset);
    EXPECT_EQ(dirs[0]->TagCount(), 0);
}

TEST(TiffChain, LoopsEndTheWalk) {
    struct Case {
        const char *name;
        // A lies at 8 and B at 26, since a directory with one entry takes 2 + 12 + 4 = 18 bytes.
        // The walk has to stop at an offset it has already visited, so A to B to A gives two
        // directories, not three.
        uint32_t firstNext, secondNext;
        size_t expected;
    } cases[] = {
        {"A to B to A", 26, 8, 2},
        {"onto itself", 8, 0, 1},
        {"B onto itself", 26, 26, 2},
        {"plain two", 26, 0, 2},
    };
    for (const auto &c : cases) {
        ByteWriter w = TiffHeader(false);
        AppendDirectory(w, {{0x0112, 3, 1, 1}}, c.firstNext);  // 8..25
        AppendDirectory(w, {{0x0112, 3, 1, 2}}, c.secondNext); // 26..43
        auto dirs = Parse(w.bytes)->Directories();
        EXPECT_EQ(dirs.size(), c.expected) << c.name;
        // The final directory reports itself as last even where its stored next offset is not 0,
        // as in the looping rows.
        EXPECT_TRUE(dirs.back()->IsLastDirectory()) << c.name;
        if (dirs.size() > 1) {
            EXPECT_FALSE(dirs[0]->IsLastDirectory());
        }
    }
}

TEST(TiffChain, LongChainIsBounded) {
    ByteWriter w = TiffHeader(false);
    // An empty directory takes 6 bytes, so number i lies at 8 + 6 * i and points to the one after
    // it. No offset repeats, which leaves the limit on directories as the one thing that can end
    // the walk.
    const int n = kMaxTiffDirectories + 50;
    for (int i = 0; i < n; ++i)
        AppendDirectory(w, {}, uint32_t(8 + 6 * (i + 1)));
    w.fill(2);
    auto dirs = Parse(w.bytes)->Directories();
    EXPECT_EQ(dirs.size(), size_t(kMaxTiffDirectories));
}

TEST(TiffChain, NextOffsetReadAfterTheDeclaredTable) {
    // Two bad entries in a row stop loading early; the next offset is still read where the
    // table ends, not from the middle of it.
    ByteWriter w = TiffHeader(false);
    // Four entries end at 8 + 2 + 48 + 4 = 62, where the second directory starts. Loading stops at
    // the third entry, so two tags are left.
    AppendDirectory(w, {{1, 3, 1, 0}, {2, 0, 1, 0}, {3, 0, 1, 8}, {4, 3, 1, 0}}, 62);
    AppendDirectory(w, {{0x0112, 3, 1, 3}}, 0);
    auto dirs = Parse(w.bytes)->Directories();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0]->TagCount(), 2);
    EXPECT_EQ(dirs[1]->Offset(), 62);
}

// The three entries store the same offset and type, so nothing but the tag ID can decide which one
// is followed.
TEST(TiffSubDirectory, OnlyPointerTagsAreFollowed) {
    ByteWriter w = TiffHeader(false);
    // IFD0 at 8 with 3 entries (8..49), sub-directory at 50.
    AppendDirectory(w, {{278, 4, 1, 50}, {0x8769, 4, 1, 50}, {0x9999, 4, 1, 50}}, 0);
    AppendDirectory(w, {{0x9000, 7, 4, 0x31323230}, {0x9003, 2, 4, 0x00414141}, {0xA002, 4, 1, 5}},
                    0);
    auto parser = Parse(w.bytes);
    auto dirs = parser->Directories();
    ASSERT_EQ(dirs.size(), 1u);
    std::shared_ptr<TFoundTiffDirectory> sub;
    EXPECT_FALSE(parser->ParseSubDirectory(dirs[0], 278, sub)); // RowsPerStrip
    EXPECT_FALSE(parser->ParseSubDirectory(dirs[0], 0x9999, sub));
    ASSERT_TRUE(parser->ParseSubDirectory(dirs[0], 0x8769, sub));
    // The index of a sub-directory is the ID of the tag that led to it, not a position in the
    // chain.
    EXPECT_EQ(sub->Index(), 0x8769);
    EXPECT_EQ(sub->Parent(), dirs[0].get());
    EXPECT_EQ(sub->TagCount(), 3);
}

TEST(TiffSubDirectory, AcceptanceAndLoops) {
    struct Case {
        const char *name;
        uint32_t offset;
        int entries;  // entries written in the sub-directory
        int declared; // count stored (may exceed)
        // A sub-directory with load errors is still accepted if it has three tags, but not with
        // two, as random bytes can look like a short table. An offset inside the header and one
        // that leads back to the parent are refused.
        bool accepted;
    } cases[] = {
        {"errors and three tags", 20, 3, 9, true},
        {"errors and two tags", 20, 2, 9, false},
        {"offset below 8", 4, 3, 3, false},
        {"points to its parent", 8, 0, 0, false},
    };
    for (const auto &c : cases) {
        ByteWriter w = TiffHeader(false);
        AppendDirectory(w, {{0x8769, 4, 1, c.offset}}, 0); // 8..25, ends at 26
        // The 20 serves as a marker for the rows that get a real sub-directory. The entry starts
        // at 10 and its value field 8 bytes later, at 18, where the true offset 26 is written.
        if (c.offset == 20) {
            // The sub-directory at 26 is reached through the offset 26.
            w.patch32(18, 26);
            // The declared count of 9 needs 108 bytes of entries, far more than follow, and this
            // is what causes the load error.
            w.u16(uint16_t(c.declared));
            for (int i = 0; i < c.entries; ++i)
                w.u16(uint16_t(0x9000 + i)).u16(3).u32(1).u32(i);
        }
        auto parser = Parse(w.bytes);
        auto dirs = parser->Directories();
        std::shared_ptr<TFoundTiffDirectory> sub;
        EXPECT_EQ(parser->ParseSubDirectory(dirs[0], 0x8769, sub), c.accepted) << c.name;
    }
}

TEST(TiffSubDirectory, DepthIsBounded) {
    // Each sub-directory points to the next one; the chain is deeper than allowed.
    ByteWriter w = TiffHeader(false);
    // There are five levels more than allowed, so the depth limit must end the walk before the
    // data does. Level i lies at 8 + 18 * i.
    const int levels = kMaxSubDirectoryDepth + 5;
    for (int i = 0; i < levels; ++i)
        AppendDirectory(w, {{0x8769, 13, 1, uint32_t(8 + 18 * (i + 1))}}, 0);
    AppendDirectory(w, {}, 0);
    auto parser = Parse(w.bytes);
    auto dir = parser->Directories().at(0);
    int depth = 0;
    std::shared_ptr<TFoundTiffDirectory> sub;
    // Handing the directory just found back as the parent is what takes the next call one level
    // deeper.
    while (parser->ParseSubDirectory(dir, 0x8769, sub)) {
        dir = sub;
        ++depth;
    }
    EXPECT_EQ(depth, kMaxSubDirectoryDepth);
}

// Follows every pointer of every directory, as a caller that shows all sub-directories does;
// the guard only keeps a broken parser from running for hours.
void VisitEveryPointer(TTiffParser &parser, const std::shared_ptr<TFoundTiffDirectory> &dir,
                       int &visits) {
    // The count goes up before the descent, so the starting directory is included in the expected
    // numbers.
    if (++visits > 100000)
        return;
    // This overload returns null for an entry that is no pointer and for one the parser refuses,
    // so the recursion needs no other end.
    for (const auto &info : dir->TagInfo())
        if (auto sub = parser.ParseSubDirectory(dir, info))
            VisitEveryPointer(parser, sub, visits);
}

TEST(TiffSubDirectory, EveryPointerWalkIsBoundedPerParser) {
    // Fan-out: 10 levels, each with 16 IFD entries that all point to the next level.
    ByteWriter fan = TiffHeader(false);
    // A level takes 2 + 192 + 4 = 198 bytes. Followed blindly, 16 pointers on each of 10 levels
    // would mean 16 to the 10th, about a trillion, visits of the last directory.
    const uint32_t levelSize = 2 + 16 * 12 + 4;
    for (uint32_t level = 0; level < 10; ++level) {
        std::vector<Entry> entries;
        for (uint16_t i = 0; i < 16; ++i)
            entries.push_back({uint16_t(0x100 + i), 13, 1, 8 + (level + 1) * levelSize});
        AppendDirectory(fan, entries, 0);
    }
    AppendDirectory(fan, {}, 0);
    // Wide: 300 pointers to 300 distinct empty directories.
    ByteWriter wide = TiffHeader(false);
    std::vector<Entry> pointers;
    // The pointer table ends at 8 + 2 + 3600 + 4 = 3614, and the empty directories follow it 6
    // bytes apart.
    for (uint32_t i = 0; i < 300; ++i)
        pointers.push_back({uint16_t(0x100 + i), 13, 1, 8 + 2 + 300 * 12 + 4 + 6 * i});
    AppendDirectory(wide, pointers, 0);
    for (int i = 0; i < 300; ++i)
        AppendDirectory(wide, {}, 0);
    // Ordinary: IFD0 with Exif and GPS pointers, the interoperability pointer in Exif, IFD1.
    ByteWriter plain = TiffHeader(false);
    // IFD0 ends at 50, and the four directories behind it take 18 bytes each: 50, 68, 86 and 104.
    AppendDirectory(plain, {{0x0112, 3, 1, 1}, {0x8769, 4, 1, 50}, {0x8825, 4, 1, 68}}, 86);
    AppendDirectory(plain, {{0xA005, 4, 1, 104}}, 0);        // Exif at 50
    AppendDirectory(plain, {{0x0000, 1, 4, 0x02020000}}, 0); // GPS at 68
    AppendDirectory(plain, {{0x0103, 3, 1, 6}}, 0);          // IFD1 at 86
    AppendDirectory(plain, {{0x0001, 2, 4, 0x00383952}}, 0); // interoperability at 104
    struct Case {
        const char *name;
        Bytes bytes;
        int visits; // directories reached, chain included
        TMetadataLoadErrors errors;
    } cases[] = {
        {"fan-out", fan.bytes, 1 + kMaxSubDirectoryDepth, leBadOffset | leTooManyDirectories},
        {"wide", wide.bytes, kMaxTiffDirectories, leTooManyDirectories},
        {"ordinary", plain.bytes, 5, 0},
    };
    for (const auto &c : cases) {
        auto parser = Parse(c.bytes);
        // Walking twice through the same parser finds the same directories again.
        for (int pass = 0; pass < 2; ++pass) {
            int visits = 0;
            for (const auto &dir : parser->Directories())
                VisitEveryPointer(*parser, dir, visits);
            EXPECT_EQ(visits, c.visits) << c.name << " pass " << pass;
        }
        // The flags are read after both passes, so the 0 of the ordinary file also shows that a
        // repeated walk is not taken for a loop.
        EXPECT_EQ(parser->LoadErrors(), c.errors) << c.name;
    }
}

// The IDs are out of ascending order on purpose: a search that gave up at the first higher ID
// would stop at 0x0200 and miss 0x0112.
TEST(TiffDirectory, FindTagSeesEveryEntryWhateverTheOrder) {
    ByteWriter w = TiffHeader(false);
    AppendDirectory(w, {{0x0110, 3, 1, 1}, {0x0200, 3, 1, 2}, {0x0112, 3, 1, 3}}, 0);
    auto dir = Parse(w.bytes)->Directories().at(0);
    EXPECT_TRUE(dir->FindTag(0x0110));
    EXPECT_TRUE(dir->FindTag(0x0200));
    ASSERT_TRUE(dir->FindTag(0x0112)); // after a higher ID, as phones write them
    EXPECT_EQ(dir->FindTag(0x0112)->DataBytes()[0], 3);
    // TagExists also checks type and element count: it fails when the stored type is not in the
    // set, or when two elements are asked for and the tag has one.
    EXPECT_TRUE(dir->TagExists(0x0110, TiffTypes({tdWord}), 1, 1));
    EXPECT_FALSE(dir->TagExists(0x0110, TiffTypes({tdLongWord})));
    EXPECT_FALSE(dir->TagExists(0x0110, TiffTypes({tdWord}), 2));
}

TEST(TiffDirectory, HeaderlessDirectoryWithInternalOffset) {
    // A maker-note-like directory at 4 whose data offsets count from 100 bytes earlier.
    ByteWriter w(false);
    w.fill(4);
    AppendDirectory(w, {{1, 2, 6, 122 - 100}}, 0);
    w.fill(4);
    w.text("Hello").u8(0); // at 22... padded below
    Bytes bytes = w.bytes;
    bytes.resize(200, 0);
    // Six bytes are copied, the five letters and the zero that ends the literal. The entry stores
    // 22, and adding the base of 100 gives 122, where this text starts.
    std::copy_n("Maker", 6, bytes.begin() + 122);
    auto dir = ParseTiffDirectory(std::make_shared<TMemoryStream>(bytes), TEndianness::SmallEndian,
                                  0, 4, 100);
    // A directory parsed by itself has no place in a chain and no pointer tag, which the index -1
    // stands for.
    EXPECT_EQ(dir->Index(), -1);
    ASSERT_EQ(dir->TagCount(), 1);
    auto tag = dir->FindTag(1);
    ASSERT_TRUE(tag);
    EXPECT_EQ(std::string(tag->DataBytes().begin(), tag->DataBytes().end()),
              std::string("Maker\0", 6));
}

} // namespace
} // namespace orvex

namespace orvex {
namespace {

using CapturedJpeg = test::PersistBytes;

TEST(TiffThumbnail, DetectionAndLoading) {
    const test::Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    struct Case {
        const char *name;
        std::vector<test::Entry> ifd1;
        bool trailing; // bytes after the thumbnail
        // The two answers are independent. Strips beside the thumbnail offset stop the directory
        // from counting as a thumbnail directory, yet the JPEG still loads. An offset that leads
        // past the end or to other bytes does the reverse, since the data is looked at just on
        // loading. Two offsets in one tag fail both.
        bool isThumbnailDirectory, loads;
    } cases[] = {
        {"thumbnail at the end", {{513, 4, 1, 44}, {514, 4, 1, 4}}, false, true, true},
        {"thumbnail followed by more", {{513, 4, 1, 44}, {514, 4, 1, 4}}, true, true, true},
        {"strips as well", {{273, 4, 1, 44}, {513, 4, 1, 44}}, false, false, true},
        {"offset past the end", {{513, 4, 1, 4000}}, false, true, false},
        {"not a JPEG", {{513, 4, 1, 8}}, false, true, false},
        {"two offsets", {{513, 4, 2, 44}}, false, false, false},
    };
    for (const auto &c : cases) {
        // IFD0 (8..25) points to IFD1 at 26 (26..43 for one entry, 26..55 for two).
        test::ByteWriter w = test::TiffHeader(false);
        test::AppendDirectory(w, {{0x0112, 3, 1, 1}}, 26);
        auto ifd1 = c.ifd1;
        // With one entry the data starts at 26 + 2 + 12 + 4 = 44, with two at 56. The value 44 in
        // the table stands for this place and is replaced below, while 4000 and 8 stay as they
        // are.
        const uint32_t dataAt = 26 + 2 + 12 * uint32_t(ifd1.size()) + 4;
        for (auto &e : ifd1)
            if (e.value == 44)
                e.value = dataAt;
        test::AppendDirectory(w, ifd1, 0);
        w.raw(jpeg);
        if (c.trailing)
            w.fill(10, 0x77);
        auto dirs = ParseTiff(std::make_shared<TMemoryStream>(w.bytes))->Directories();
        ASSERT_EQ(dirs.size(), 2u) << c.name;
        EXPECT_FALSE(dirs[0]->IsExifThumbnailDirectory()) << c.name;
        EXPECT_EQ(dirs[1]->IsExifThumbnailDirectory(), c.isThumbnailDirectory) << c.name;
        CapturedJpeg captured;
        EXPECT_EQ(dirs[1]->TryLoadExifThumbnail(captured), c.loads) << c.name;
        if (c.loads) {
            // The stored length of 4 decides how much is captured, so the ten bytes of 0x77 behind
            // the thumbnail must not appear.
            EXPECT_EQ(captured.bytes, jpeg) << c.name;
        }
    }
}

} // namespace
} // namespace orvex
