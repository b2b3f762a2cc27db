/*
 * Checks Adobe resource blocks at three levels: a single block, an area of consecutive blocks, and
 * the PSD header or APP13 segment that holds them. Most checks are round trips, where blocks are
 * written to a memory stream and then compared with expected bytes or read back. Area builds
 * well-formed empty blocks, and Psd wraps them in a file whose declared lengths may differ from
 * what follows. Damage is handled in two ways: a block records it on loading and is refused later
 * when written, while the PSD header parser throws at once.
 */
#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "tests/metadata/byte_builders.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::Bytes;
using test::ByteWriter;

Bytes Saved(const TAdobeBlock &block) {
    TMemoryStream s;
    block.SaveToStream(s);
    return s.Bytes();
}

TEST(AdobeBlock, NamePaddingAndTotalSize) {
    // A block is 4 bytes of signature, 2 of ID, the name with its length byte, 4 of data size,
    // then the data; name and data are each padded to an even length. No name and 5 data bytes
    // give 4 + 2 + 2 + 4 + 6 = 18; "abc" and 1 byte give 4 + 2 + 4 + 4 + 2 = 16.
    struct Case {
        std::string name;
        size_t data;
        Bytes expectedHead; // after signature and ID
        int64_t total;
    } cases[] = {
        {"", 5, {0, 0}, 18},
        {"ab", 0, {2, 'a', 'b', 0}, 14},
        {"abc", 1, {3, 'a', 'b', 'c'}, 16},
    };
    for (const auto &c : cases) {
        TAdobeBlock block("8BIM", 1028, c.name, nullptr);
        block.DataStream().Write(Bytes(c.data, 9));
        EXPECT_EQ(block.TotalSize(), c.total) << c.name;
        auto bytes = Saved(block);
        EXPECT_EQ(int64_t(bytes.size()), c.total) << c.name;
        EXPECT_TRUE(std::equal(c.expectedHead.begin(), c.expectedHead.end(), bytes.begin() + 6))
            << c.name;
        TMemoryStream in(bytes);
        TAdobeBlock loaded(in);
        EXPECT_TRUE(loaded.LoadedCleanly());
        EXPECT_EQ(loaded.Name(), c.name);
        // The padding byte is not part of the data, yet loading must step over it: with 5 data
        // bytes the stream ends at 18, not 17, where a following block would start.
        EXPECT_EQ(loaded.DataStream().Bytes().size(), c.data);
        EXPECT_EQ(in.Position(), c.total);
    }
}

TEST(AdobeBlock, SignatureAndNameFitting) {
    TAdobeBlock block;
    EXPECT_EQ(block.Signature(), "    ");
    // The signature is padded with blanks or cut to four characters, which keeps the ID at offset
    // 4.
    block.SetSignature("AB");
    EXPECT_EQ(block.Signature(), "AB  ");
    block.SetSignature("ABCDE");
    EXPECT_EQ(block.Signature(), "ABCD");
    // The name's length is stored in one byte, so 300 characters are cut to 255. TotalSize must
    // count the cut name: 4 + 2 + 256 + 4 = 266.
    block.SetName(std::string(300, 'n'));
    EXPECT_EQ(block.Name().size(), 255u);
    EXPECT_EQ(block.TotalSize(), int64_t(Saved(block).size()));
}

TEST(AdobeBlock, DamagedBlocksTable) {
    // The size is signed and big-endian, so 0x80 in front makes it negative. 0x7FFFFFFF claims
    // 2147483647 bytes where 2 follow, and rounding it up to even would leave the signed 32-bit
    // range. The third row announces a name of 200 characters and holds one.
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"negative size", {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0x80, 0, 0, 0}},
        {"size past the end", {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2}},
        {"name past the end", {'8', 'B', 'I', 'M', 4, 4, 200, 'a'}},
        {"short head", {'8', 'B', 'I'}},
    };
    for (const auto &c : cases) {
        TMemoryStream s(c.bytes);
        // Loading does not throw on damage; the flag reports it and no partial data is kept.
        TAdobeBlock block(s);
        EXPECT_FALSE(block.LoadedCleanly()) << c.name;
        EXPECT_TRUE(block.DataStream().Bytes().empty()) << c.name;
        // Writing a damaged block back would lose what followed it.
        TMemoryStream out;
        EXPECT_THROW(block.SaveToStream(out), EDamagedAdobeBlock) << c.name;
    }
}

// Gives the blocks the IDs 1000, 1001 and so on, which the PSD test counts on, and adds extra zero
// bytes as a tail.
Bytes Area(int blocks, size_t extra) {
    TMemoryStream s;
    for (int i = 0; i < blocks; ++i)
        TAdobeBlock("8BIM", uint16_t(1000 + i), "", nullptr).SaveToStream(s);
    Bytes area = s.Bytes();
    area.insert(area.end(), extra, 0);
    return area;
}

TEST(AdobeEnumerator, AreaEndRules) {
    // Two empty blocks take 12 bytes each.
    auto exact = EnumerateAdobeBlocks(Area(2, 0));
    ASSERT_EQ(exact.size(), 2u); // a final 12-byte block is kept
    EXPECT_TRUE(exact[1]->LoadedCleanly());
    // Eleven bytes cannot hold the smallest block of 12, so they are passed over as a tail and not
    // reported as a damaged block.
    EXPECT_EQ(EnumerateAdobeBlocks(Area(1, 11)).size(), 1u);
    auto thirteen = EnumerateAdobeBlocks(Area(1, 13));
    ASSERT_EQ(thirteen.size(), 2u);
    EXPECT_TRUE(thirteen[1]->LoadedCleanly()); // zero bytes read as a block with ID 0
    // A block whose data reaches past the area is damaged and ends the walk.
    TAdobeBlock big("8BIM", 1028, "", nullptr);
    big.DataStream().Write(Bytes(40, 1));
    TMemoryStream s;
    big.SaveToStream(s);
    TAdobeBlock("8BIM", 1060, "", nullptr).SaveToStream(s);
    auto stream = std::make_shared<TMemoryStream>(s.Bytes());
    // The first block takes 12 + 40 = 52 bytes. The stream holds all of them, but the area stops
    // at 30, so the limit must come from the area and not from the end of the stream.
    TAdobeResBlockEnumerator e(stream, 0, 30);
    ASSERT_TRUE(e.MoveNext());
    EXPECT_FALSE(e.Current()->LoadedCleanly());
    EXPECT_FALSE(e.MoveNext());
    EXPECT_TRUE(e.EndedOnDamagedBlock());
}

// The lengths are passed apart from the contents so that a test can declare a length that the
// bytes do not bear out. Without layers the file ends right after the resources.
Bytes Psd(uint32_t paletteLength, const Bytes &palette, uint32_t resourceLength,
          const Bytes &resources, bool layers = true) {
    ByteWriter w(true);
    w.text("8BPS").u16(1).fill(6).u16(3).u32(20).u32(30).u16(8).u16(3);
    w.u32(paletteLength).raw(palette).u32(resourceLength).raw(resources);
    if (layers)
        w.u32(0);
    return w.bytes;
}

TEST(PsdHeader, ParsesSectionsAndResources) {
    Bytes resources = Area(2, 0);
    Bytes palette(768, 5);
    auto bytes = Psd(768, palette, uint32_t(resources.size()), resources);
    auto stream = std::make_shared<TMemoryStream>(bytes);
    TMemoryStream &s = *stream;
    EXPECT_TRUE(HasPSDHeader(s));
    // The probe must leave the position where it was, because the parse that follows uses the same
    // stream.
    EXPECT_EQ(s.Position(), 0);
    TPSDInfo info;
    auto parser = ParsePSDHeader(stream, info);
    EXPECT_EQ(info.Header.Width, 30);
    EXPECT_EQ(info.Header.Height, 20);
    EXPECT_EQ(info.Header.Channels, 3);
    EXPECT_EQ(info.Header.ColorMode, cmRGB);
    // 26 header bytes, 4 for the palette length and 768 of palette make 798. The section size
    // includes its own 4-byte length field, here 24 + 4 = 28, so the layers start at 826.
    EXPECT_EQ(ResourceSectionOffset(info), 798);
    EXPECT_EQ(info.ResourceSectionSize, int64_t(resources.size()) + 4);
    EXPECT_EQ(LayersSectionOffset(info), 798 + int64_t(resources.size()) + 4);
    int count = 0;
    while (parser->MoveNext()) {
        EXPECT_EQ(parser->Current()->TypeID(), 1000 + count);
        ++count;
    }
    EXPECT_EQ(count, 2);
    // Header and resource section written back give the same bytes.
    TMemoryStream out;
    WritePSDHeader(out, info);
    std::vector<std::shared_ptr<TAdobeBlock>> blocks = EnumerateAdobeBlocks(resources);
    // A null entry is skipped by the writer and must not count in the section length either, or
    // the bytes would differ.
    blocks.insert(blocks.begin() + 1, nullptr);
    WritePSDResourceSection(out, blocks);
    // Neither writer adds the layers section, so its zero length is appended by hand to match what
    // Psd wrote.
    out.Write(Bytes{0, 0, 0, 0});
    EXPECT_EQ(out.Bytes(), bytes);
}

TEST(PsdHeader, DamagedHeadersTable) {
    // 0xFFFFFFF0 is -16 as a signed length. The row with 1000 declared bytes holds 12 and leaves
    // out the layers, so nothing else fills the gap.
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"palette 0x7FFFFFFF", Psd(0x7FFFFFFF, {}, 0, {})},
        {"palette negative", Psd(0x80000000, {}, 0, {})},
        {"resources negative", Psd(0, {}, 0xFFFFFFF0, {})},
        {"resources past the end", Psd(0, {}, 1000, Area(1, 0), false)},
        {"truncated header", Bytes{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"bad signature", Bytes{'8', 'B', 'P', 'X', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        TPSDInfo info;
        EXPECT_THROW(ParsePSDHeader(std::make_shared<TMemoryStream>(c.bytes), info), EMetadataError)
            << c.name;
    }
}

TEST(AdobeApp13, BuildsAPhotoshopSegment) {
    auto blocks = EnumerateAdobeBlocks(Area(2, 0));
    auto segment = CreateAdobeApp13Segment(blocks);
    EXPECT_TRUE(segment->IsAdobeApp13());
    // The blocks are counted by reading them back out of the finished segment, not from the list
    // that went in.
    auto again = segment->GetEnumerator();
    int n = 0;
    while (again->MoveNext())
        ++n;
    EXPECT_EQ(n, 2);
    TMemoryStream s;
    TAdobeBlock damaged(s); // empty stream: not loaded cleanly
    std::vector<std::shared_ptr<TAdobeBlock>> withDamaged = {std::make_shared<TAdobeBlock>(s)};
    // One damaged block makes the whole segment fail; it is not dropped silently.
    EXPECT_THROW(CreateAdobeApp13Segment(withDamaged), EDamagedAdobeBlock);
}

} // namespace
} // namespace orvex
