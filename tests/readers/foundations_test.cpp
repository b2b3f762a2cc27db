// The shared pieces of every reader: checked cursor, checked sizes, pixel budget, bitmap
// storage and the message table.
#include "readers/bitmap.h"
#include "readers/byte_cursor.h"
#include "readers/checked_size.h"
#include "readers/graphic_errors.h"
#include "readers/graphic_strings.h"
#include "readers/pixel_budget.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace vistarel::readers {
namespace {

// Pins down the limits that the decoders lean on: reads stay inside the buffer, size arithmetic
// does not wrap, and excessive dimensions are refused. The cases sit on either side of a boundary
// where possible, and they also fix which exception type reports which kind of fault. Both cursor
// tests share these eight bytes, whose distinct values make a wrong offset or byte order visible.
const std::vector<uint8_t> kBytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

TEST(ByteCursor, ReadsBothByteOrders) {
    ByteCursor c(kBytes);
    EXPECT_EQ(c.ReadU16BE(), 0x1234);
    EXPECT_EQ(c.ReadU16LE(), 0x7856);
    // The top bit of 0x9A is set, so the value is negative as a signed integer. With it 2 + 2 + 4
    // bytes are consumed, which is the whole buffer.
    EXPECT_EQ(c.ReadI32BE(), int32_t(0x9ABCDEF0));
    EXPECT_TRUE(c.AtEnd());
    c.Seek(0);
    EXPECT_EQ(c.ReadU64LE(), 0xF0DEBC9A78563412u);
    c.Seek(1);
    // The sub-cursor covers bytes 1 to 3 and counts from its own zero. The parent moves on to 4 at
    // once, and reading from the sub-cursor does not move it further.
    ByteCursor sub = c.ReadSub(3);
    EXPECT_EQ(sub.Size(), 3u);
    EXPECT_EQ(sub.ReadU8(), 0x34);
    EXPECT_EQ(c.Position(), 4u);
}

TEST(ByteCursor, EveryReadPastTheEndIsAGraphicErrorAndLeavesThePosition) {
    // These run from position 5 of 8, where three bytes remain, so a request for four is one too
    // many. The skip by the 64-bit maximum would wrap to position 4 if simply added, and so look
    // valid.
    const std::vector<std::function<void(ByteCursor &)>> reads = {
        [](ByteCursor &c) { c.ReadU32BE(); },
        [](ByteCursor &c) { c.ReadU64LE(); },
        [](ByteCursor &c) { c.ReadBytes(4); },
        [](ByteCursor &c) { c.ReadSub(4); },
        [](ByteCursor &c) { c.Skip(4); },
        [](ByteCursor &c) { c.Skip(std::numeric_limits<uint64_t>::max()); },
        [](ByteCursor &c) { c.Seek(9); },
        [](ByteCursor &c) { c.PeekBytes(4); },
    };
    for (size_t i = 0; i < reads.size(); ++i) {
        ByteCursor c(kBytes);
        c.Seek(5);
        EXPECT_THROW(reads[i](c), EInvalidGraphic) << "read " << i;
        EXPECT_EQ(c.Position(), 5u) << "read " << i;
    }
    ByteCursor empty;
    EXPECT_THROW(empty.ReadU8(), EInvalidGraphic);
    // Position 0 is the end of an empty buffer, and seeking to the end is allowed; only reading
    // there fails.
    EXPECT_NO_THROW(empty.Seek(0));
}

TEST(CheckedSize, OverflowAndUnderflowAreGraphicErrors) {
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    EXPECT_THROW(CheckedAdd(max, 1), EInvalidGraphic);
    // 2^32 * 2^32 is 2^64, which wraps to 0 in 64 bits and would pass for a tiny size.
    EXPECT_THROW(CheckedMul(uint64_t(1) << 32, uint64_t(1) << 32), EInvalidGraphic);
    EXPECT_THROW(CheckedSub(3, 4), EInvalidGraphic);
    // 2^31 is one more than the largest int32_t.
    EXPECT_THROW(CheckedCast<int32_t>(uint64_t(1) << 31), EInvalidGraphic);
    EXPECT_THROW(CheckedCast<uint16_t>(-1), EInvalidGraphic);
    // Bits are rounded up to whole bytes: 9 * 1 = 9 bits and 3 * 4 = 12 bits both need 2.
    EXPECT_EQ(PackedRowBytes(9, 1), 2u);
    EXPECT_EQ(PackedRowBytes(3, 4), 2u);
}

TEST(PixelBudget, RefusesBeforeAllocating) {
    // 16384 * 16384 = 2^28 pixels is still accepted; one more column is not.
    EXPECT_NO_THROW(CheckPixelCount(1 << 14, 1 << 14));
    EXPECT_THROW(CheckPixelCount((1 << 14) + 1, 1 << 14), EImageTooLarge);
    // The true product is 2^124, whose low 64 bits are zero, so the check must not rely on a plain
    // multiplication.
    EXPECT_THROW(CheckPixelCount(int64_t(1) << 62, int64_t(1) << 62), EImageTooLarge);
    EXPECT_THROW(CheckPixelCount(-1, 10), EInvalidGraphic);
    // 100 input bytes may yield up to 6400, that is 64 for each; one byte more is refused.
    EXPECT_NO_THROW(CheckDecodedBytes(6400, 100, kExpansionPackBits));
    EXPECT_THROW(CheckDecodedBytes(6401, 100, kExpansionPackBits), EImageTooLarge);

    Bitmap b;
    // The refusal has to leave the bitmap as it was, here empty.
    EXPECT_THROW(b.SetSize(70000, 70000, PixelFormat::pf32bit), EImageTooLarge);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, RowsArePaddedToFourBytesAndChecked) {
    struct Case {
        PixelFormat format;
        int32_t width;
        size_t stride;
        size_t rowBytes;
    };
    // Stride is the row's own bytes rounded up to a multiple of four. 33 pixels of 1 bit need 5
    // bytes and occupy 8; 3 pixels of 32 bits need 12 and get no padding.
    for (const Case &c :
         {Case{PixelFormat::pf1bit, 33, 8, 5}, Case{PixelFormat::pf4bit, 3, 4, 2},
          Case{PixelFormat::pf8bit, 5, 8, 5}, Case{PixelFormat::pf15bit, 3, 8, 6},
          Case{PixelFormat::pf24bit, 5, 16, 15}, Case{PixelFormat::pf32bit, 3, 12, 12}}) {
        Bitmap b;
        b.SetSize(c.width, 2, c.format);
        EXPECT_EQ(b.Stride(), c.stride) << int(c.format);
        EXPECT_EQ(b.RowBytes(), c.rowBytes) << int(c.format);
        EXPECT_EQ(b.Pixels().size(), 2 * c.stride);
        EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), std::ptrdiff_t(c.stride));
        // With a height of 2 only rows 0 and 1 exist. A bad row index is reported as a failed
        // assertion, not as an invalid image.
        EXPECT_THROW(b.Row(2), EGraphicAssertionFailed);
        EXPECT_THROW(b.Row(-1), EGraphicAssertionFailed);
    }
    Bitmap b;
    EXPECT_THROW(b.SetSize(1, 1, PixelFormat::pfCustom), EGraphicAssertionFailed);
}

TEST(GraphicStrings, EveryEntryIsWordedAndFormatsItsArguments) {
    // Entries are numbered from 1; the indices 0 and 76 give empty text instead of an exception.
    for (int i = 1; i <= kGraphicStringCount; ++i)
        EXPECT_FALSE(GraphicString(i).empty()) << "entry " << i;
    EXPECT_TRUE(GraphicString(0).empty());
    EXPECT_TRUE(GraphicString(76).empty());
    // The text of entry 54 is itself an argument of entry 46, so the expected sentence depends on
    // both entries and on the order of the arguments.
    const std::string unsupported =
        FormatGraphicString(46, std::string(GraphicString(54)), "PSD/PDD");
    EXPECT_EQ(unsupported,
              "La méthode de compression est non prise en charge dans les images PSD/PDD.");
    try {
        // FAIL is reached only if the call returns, which it must not do.
        RaiseGraphicErrorFmt(40, "PNG");
        FAIL();
    } catch (const EGraphicError &e) {
        EXPECT_NE(std::string(e.what()).find("format PNG"), std::string::npos);
    }
}

} // namespace
} // namespace vistarel::readers
