/*
 * Checks the stream classes over memory, borrowed memory and files, together with the helpers that
 * read and write numbers in either byte order and those that convert text. Most cases build a
 * stream from known bytes, act on it, and then check both the result and the position, because
 * callers that probe a format rely on where a read leaves the stream. The Try and Check helpers
 * report failure by returning false and stay where they were, while ReadBuffer and ReadDouble
 * throw EReadError when the bytes run out. Writing past the end or enlarging a stream fills the
 * gap with zeros.
 */
#include "metadata/byte_order.h"
#include "metadata/exceptions.h"
#include "metadata/stream.h"
#include "metadata/text_helpers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Stream, TryReadLongWordShortReadLeavesPosition) {
    TMemoryStream s(Bytes{1, 2, 3, 4, 5, 6, 7});
    // Three of the seven bytes remain, one too few for a long word. The failed read must neither
    // consume them nor touch v, which is why v starts with the recognisable value 99.
    s.SetPosition(4);
    uint32_t v = 99;
    EXPECT_FALSE(TryReadLongWord(s, TEndianness::SmallEndian, v));
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(v, 99u);
    s.SetPosition(0);
    ASSERT_TRUE(TryReadLongWord(s, TEndianness::BigEndian, v));
    EXPECT_EQ(v, 0x01020304u);
    // The read before this one moved to 4, so this one fails with three bytes left. The word read
    // next still gets bytes 5 and 6, which make 0x0605 in little-endian order.
    ASSERT_TRUE(TryReadLongWord(s, TEndianness::SmallEndian, v) == false);
    uint16_t w;
    ASSERT_TRUE(TryReadWord(s, TEndianness::SmallEndian, w));
    EXPECT_EQ(w, 0x0605);
}

TEST(Stream, CheckSignaturePeekAndMove) {
    TMemoryStream s(Bytes{'A', 'B', 'C', 'D'});
    EXPECT_TRUE(CheckSignature(s, "AB", true));
    EXPECT_EQ(s.Position(), 0);
    // A mismatch leaves the position alone whatever the last argument is; the flag matters only on
    // a match, where true peeks and false moves past the signature.
    EXPECT_FALSE(CheckSignature(s, "AC", false));
    EXPECT_EQ(s.Position(), 0);
    EXPECT_FALSE(CheckSignature(s, "AC", true));
    EXPECT_EQ(s.Position(), 0);
    EXPECT_TRUE(CheckSignature(s, "AB", false));
    EXPECT_EQ(s.Position(), 2);
    EXPECT_FALSE(CheckSignature(s, "CDE", false)); // only two bytes left
    EXPECT_EQ(s.Position(), 2);
}

// The expected bytes are written out by hand, so an error made equally in writing and reading
// cannot hide. The double 1.0 is 3F F0 followed by six zeros in big-endian order, and the UTF-16
// letter A is 00 41.
TEST(Stream, WritesInBothByteOrders) {
    struct Case {
        TEndianness e;
        Bytes word, wide, lw, dbl;
    } cases[] = {
        {TEndianness::BigEndian,
         {0x12, 0x34},
         {0x00, 0x41},
         {1, 2, 3, 4},
         {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {TEndianness::SmallEndian,
         {0x34, 0x12},
         {0x41, 0x00},
         {4, 3, 2, 1},
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const auto &c : cases) {
        TMemoryStream a, b, d, f;
        WriteWord(a, 0x1234, c.e);
        WriteWideString(b, u"A", c.e);
        WriteLongWord(d, 0x01020304, c.e);
        WriteDouble(f, 1.0, c.e);
        EXPECT_EQ(a.Bytes(), c.word);
        EXPECT_EQ(b.Bytes(), c.wide);
        EXPECT_EQ(d.Bytes(), c.lw);
        EXPECT_EQ(f.Bytes(), c.dbl);
        f.SetPosition(0);
        EXPECT_EQ(ReadDouble(f, c.e), 1.0);
    }
    TMemoryStream shortStream(Bytes{1, 2});
    EXPECT_THROW(ReadDouble(shortStream, TEndianness::SmallEndian), EReadError);
}

TEST(Stream, HexConversions) {
    Bytes b{0x0A, 0xFF};
    EXPECT_EQ(BinToHexStr(b.data(), b.size()), "0AFF");
    EXPECT_EQ(BinToHexStr(b.data(), 0), "");
    EXPECT_EQ(HexStrToBin("0aff"), b);
    // An odd last digit is dropped without an error: "0AF" gives the byte 0A and the F is ignored.
    // A character that is no hex digit throws instead, with the whole input quoted in the message.
    EXPECT_EQ(HexStrToBin("0AF"), Bytes{0x0A});
    try {
        HexStrToBin("0G");
        FAIL() << "no exception";
    } catch (const EInvalidOperation &e) {
        EXPECT_STREQ(e.what(), "Invalid hex string (0G)");
    }
    EXPECT_TRUE(IsHexDigit('f'));
    EXPECT_FALSE(IsHexDigit('g'));
}

TEST(Stream, UserMemoryStreamIsReadOnly) {
    Bytes data{1, 2, 3};
    TUserMemoryStream s(data);
    uint8_t x = 9;
    try {
        s.Write(&x, 1);
        FAIL();
    } catch (const EStreamError &e) {
        EXPECT_STREQ(e.what(), "Stream is read-only");
    }
    // Resizing is refused just like writing, since the stream works on memory that belongs to the
    // caller.
    EXPECT_THROW(s.SetSize(10), EStreamError);
    EXPECT_EQ(data, (Bytes{1, 2, 3}));
    EXPECT_EQ(s.Size(), 3);
    s.Seek(10, SeekOrigin::Begin); // past the end is allowed, reads nothing
    EXPECT_EQ(s.Read(&x, 1), 0u);
    Bytes other{7};
    // The position was left at 10 by the seek above. ChangeMemory resets it to 0; otherwise the
    // one byte of the new block could not be read.
    s.ChangeMemory(other.data(), other.size());
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Read(&x, 1), 1u);
    EXPECT_EQ(x, 7);
}

TEST(Stream, MemoryStreamSeekPastEndAndGrowWithZeros) {
    TMemoryStream s;
    // Seeking past the end of an empty stream changes no data yet. The write at 4 then makes the
    // stream five bytes long, with zeros at 0 to 3.
    s.Seek(4, SeekOrigin::Begin);
    uint8_t b = 0xAB;
    s.Write(&b, 1);
    EXPECT_EQ(s.Bytes(), (Bytes{0, 0, 0, 0, 0xAB}));
    s.SetSize(7);
    EXPECT_EQ(s.Bytes().back(), 0);
    EXPECT_THROW(s.Seek(-1, SeekOrigin::Begin), EStreamError);
}

TEST(Stream, FileStreamReadsWritesAndSizes) {
    vistarel::test::TempDir dir;
    auto path = dir / "f.bin";
    {
        // The inner scope closes the file before its size is read back through a separate call
        // below.
        TFileStream f(path, TFileStream::Mode::Create);
        WriteLongWord(f, 0xDEADBEEF, TEndianness::BigEndian);
        // Four bytes have been written, so this enlarges the file; bytes 6 to 9 are never written
        // later and must read as zero.
        f.SetSize(10);
        EXPECT_EQ(f.Size(), 10);
        f.SetPosition(0);
        uint32_t v;
        ASSERT_TRUE(TryReadLongWord(f, TEndianness::BigEndian, v));
        EXPECT_EQ(v, 0xDEADBEEFu);
        // Reads after a write see the new bytes (the read-ahead buffer is dropped).
        f.SetPosition(4);
        WriteWord(f, 0x0102, TEndianness::BigEndian);
        f.SetPosition(0);
        uint8_t all[10];
        f.ReadBuffer(all, 10);
        EXPECT_EQ(all[4], 1);
        EXPECT_EQ(all[5], 2);
        EXPECT_EQ(all[9], 0);
        // The ten bytes have just been read to the end, so asking for one more must throw instead
        // of returning a short count.
        EXPECT_THROW(f.ReadBuffer(all, 1), EReadError);
    }
    EXPECT_EQ(vistarel::test::ReadFileBytes(path).size(), 10u);
    EXPECT_THROW(TFileStream(dir / "absent", TFileStream::Mode::Read), EStreamError);
}

TEST(Stream, FileStreamLargeReadsAcrossTheBuffer) {
    vistarel::test::TempDir dir;
    std::vector<unsigned char> content(300000);
    // The pattern repeats every 256 bytes because 7 is odd, so neighbouring bytes differ and a
    // read that is off by a few positions shows up.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 7);
    vistarel::test::WriteFileBytes(dir / "big", content);
    TFileStream f(dir / "big", TFileStream::Mode::Read);
    Bytes out(content.size());
    // A small read away from the start comes first, then a jump back to 0 and a read of all 300000
    // bytes. Data kept from the small read must not be taken for the bytes at the new position.
    f.SetPosition(3);
    uint8_t small[2];
    f.ReadBuffer(small, 2);
    f.SetPosition(0);
    f.ReadBuffer(out.data(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), content.begin()));
}

TEST(TextHelpers, CommaTextAndLocaleFreeNumbers) {
    // An item with a space, comma or quote is put in quotes, and a quote inside it is doubled, so
    // q" becomes "q""" in the joined text.
    EXPECT_EQ(JoinCommaText({"1", "2", "a b", "x,y", "q\""}), "1,2,\"a b\",\"x,y\",\"q\"\"\"");
    EXPECT_EQ(SplitCommaText("1,2,\"a b\",\"x,y\""),
              (std::vector<std::string>{"1", "2", "a b", "x,y"}));
    EXPECT_EQ(FloatToText(1.5), "1.5");
    // As a double, 0.1f is about 0.10000000149, so the text has to be rounded to what a float can
    // hold to come out as 0.1.
    EXPECT_EQ(FloatToText(0.1f), "0.1");
    // A decimal comma is rejected whatever the locale, and the empty result is what tells a failed
    // parse from a parsed zero.
    EXPECT_FALSE(ParseDouble("1,5"));
    EXPECT_EQ(*ParseDouble("1.5"), 1.5);
    // A lone E9 byte is not valid UTF-8, so it is read as the single-byte code for é. The next
    // check has é as valid UTF-8, which must pass unchanged and not be decoded a second time.
    EXPECT_EQ(DecodeTagText("caf\xE9"), "café");
    EXPECT_EQ(DecodeTagText("café"), "café");
    // The three characters take 2, 3 and 4 bytes in UTF-8 and 1, 1 and 2 units in UTF-16, so the
    // round trip includes a surrogate pair.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("é€😀")), "é€😀");
}

} // namespace
} // namespace orvex
