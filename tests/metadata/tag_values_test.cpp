/*
 * Checks how tag values and fractions turn numbers and text into values and back, and what becomes
 * of a missing, malformed or out-of-range one. Dates are doubles counted in days, so the date
 * tests feed the same numbers to the encoder, the decoder and the value type. The integer and
 * fraction tests work at the edges of the 16-bit and 32-bit ranges. The tests share no state and
 * can run in any order.
 */
#include "metadata/date_time.h"
#include "metadata/exceptions.h"
#include "metadata/tag_values.h"
#include "metadata/tiff_fractions.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// The smallest valid day is -693593, and one day less already counts as missing. A missing date
// converts to -700000, which lies below that limit and so cannot be mistaken for a real day.
TEST(TagValues, MissingDateTime) {
    auto v = TDateTimeTagValue::CreateMissingOrInvalid();
    EXPECT_TRUE(v.MissingOrInvalid());
    EXPECT_EQ(v.ToString(), "");
    EXPECT_EQ(double(v), -700000.0);
    EXPECT_FALSE(TDateTimeTagValue(-693593.0).MissingOrInvalid()); // 1 January 0001
    EXPECT_TRUE(TDateTimeTagValue(-693594.0).MissingOrInvalid());
    auto first = TryDecodeDateTime(-693593.0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->year, 1);
    EXPECT_EQ(first->month, 1);
    EXPECT_EQ(first->day, 1);
}

TEST(TagValues, DateConversionsBothWays) {
    // Day 0 is 30 December 1899. Before it the fraction still counts forwards from midnight, so
    // -1.25 is day -1 (29 December) plus a quarter of a day, 06:00. The last row is 57361 seconds
    // into day 39598.
    struct Case {
        DateTimeFields f;
        double value;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 12, 0, 0, 0}, 2.5},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
        {{2008, 5, 30, 15, 56, 1, 0}, 39598.0 + (15 * 3600 + 56 * 60 + 1) / 86400.0},
    };
    for (const auto &c : cases) {
        auto v = TryEncodeDateTime(c.f);
        ASSERT_TRUE(v);
        // The tolerance of 1e-9 day is about 0.09 ms, well below the one millisecond that the
        // fields can express.
        EXPECT_NEAR(*v, c.value, 1e-9);
        auto back = TryDecodeDateTime(c.value);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->year, c.f.year);
        EXPECT_EQ(back->day, c.f.day);
        EXPECT_EQ(back->hour, c.f.hour);
        EXPECT_EQ(back->second, c.f.second);
    }
    EXPECT_FALSE(TryEncodeDateTime({2023, 2, 29, 0, 0, 0, 0}));
    EXPECT_EQ(TDateTimeTagValue(2.5).ToString(), "01/01/1900 12:00:00");
    // In this mask mm is the month and nn the minutes, and zzz pads the milliseconds to three
    // digits.
    EXPECT_EQ(TDateTimeTagValue(2.5).ToString("yyyy-mm-dd hh:nn:ss.zzz"),
              "1900-01-01 12:00:00.000");
    EXPECT_EQ(TDateTimeTagValue::CreateFromString("31/12/2020 10:20:30").ToString(),
              "31/12/2020 10:20:30");
    // Text is read day first, and a day that the month does not have gives a missing value instead
    // of rolling over into March.
    EXPECT_TRUE(TDateTimeTagValue::CreateFromString("31/02/2020").MissingOrInvalid());
}

TEST(TagValues, DecodingRoundsUpToTheNextDay) {
    // Milliseconds that round up to 24:00 give midnight of the next calendar day, before the
    // origin too (there the fraction still counts forwards from midnight).
    const double almost = 1 - 1e-9;
    // 1e-9 of a day is about 0.09 ms, so the rows with almost round up to midnight. The fifth row
    // is a quarter of a millisecond past midnight and rounds down to 0; the last is 999 ms and
    // must stay in its second.
    struct Case {
        double value;
        DateTimeFields f;
    } cases[] = {
        {1 + almost, {1900, 1, 1, 0, 0, 0, 0}},
        {-1 - almost, {1899, 12, 30, 0, 0, 0, 0}},
        {-almost, {1899, 12, 31, 0, 0, 0, 0}},
        {-693593 - almost, {1, 1, 2, 0, 0, 0, 0}},
        {-1 - 0.5 / 86400000 / 2, {1899, 12, 29, 0, 0, 0, 0}},
        {-1.25 - 0.999 / 86400, {1899, 12, 29, 6, 0, 0, 999}},
    };
    for (const auto &c : cases) {
        auto f = TryDecodeDateTime(c.value);
        ASSERT_TRUE(f) << c.value;
        auto fields = [](const DateTimeFields &d) {
            return std::vector<int>{d.year,   d.month,  d.day,        d.hour,
                                    d.minute, d.second, d.millisecond};
        };
        EXPECT_EQ(fields(*f), fields(c.f)) << std::to_string(c.value);
    }
}

// 4294967296 is 2 to the 32nd, one more than fits. Text that is no number or out of range gives a
// missing value whose FValue is 0, not a wrapped or clamped number.
TEST(TagValues, FromStringRanges) {
    struct Case {
        const char *text;
        bool missing;
        uint32_t value;
    } longWords[] = {{"4294967296", true, 0},
                     {"-1", true, 0},
                     {"4294967295", false, 4294967295u},
                     {"abc", true, 0},
                     {"12", false, 12}};
    for (const auto &c : longWords) {
        auto v = TLongWordTagValue::CreateFromString(c.text);
        EXPECT_EQ(v.MissingOrInvalid(), c.missing) << c.text;
        EXPECT_EQ(v.FValue, c.value) << c.text;
        if (!c.missing) {
            EXPECT_EQ(v.ToString(), c.text);
        }
    }
    EXPECT_TRUE(TWordTagValue::CreateFromString("65536").MissingOrInvalid());
    EXPECT_EQ(TWordTagValue::CreateFromString("65535").FValue, 65535);
    EXPECT_TRUE(TLongIntTagValue::CreateFromString("2147483648").MissingOrInvalid());
    // The signed range is lopsided: -2147483648 fits although 2147483648 does not, so the sign has
    // to be known before the range is judged.
    EXPECT_EQ(TLongIntTagValue::CreateFromString("-2147483648").FValue, INT32_MIN);
}

// Missing equals missing, but it is neither below nor above an ordinary value. It differs from 0
// even though its FValue is 0, so comparing FValue alone would be wrong.
TEST(TagValues, ComparisonRules) {
    TLongIntTagValue missing, zero(0), five(5);
    EXPECT_TRUE(missing == TLongIntTagValue());
    EXPECT_TRUE(missing <= TLongIntTagValue());
    EXPECT_TRUE(missing >= TLongIntTagValue());
    EXPECT_FALSE(missing == zero);
    EXPECT_TRUE(missing != zero);
    EXPECT_FALSE(missing < zero);
    EXPECT_FALSE(zero < missing);
    // Because of this, <= cannot be written as the negation of a swapped <: zero < missing is
    // false, and missing <= zero must be false too.
    EXPECT_FALSE(missing <= zero);
    EXPECT_FALSE(zero >= missing);
    EXPECT_TRUE(zero < five);
    EXPECT_TRUE(five >= zero);
    EXPECT_TRUE((-missing).MissingOrInvalid());
    EXPECT_EQ((-five).FValue, -5);
    EXPECT_EQ(missing.FValue, 0);
    TWordTagValue w(7);
    TLongWordTagValue lw = w;
    EXPECT_EQ(lw.FValue, 7u);
    // Widening carries the missing state along; copying just the number would turn it into a valid
    // 0.
    TLongIntTagValue li = TWordTagValue();
    EXPECT_TRUE(li.MissingOrInvalid());
    EXPECT_TRUE(TDateTimeTagValue() == TDateTimeTagValue(-800000.0));
}

// A denominator of 1 is left out of the text. 0/0 has empty text and a quotient of 0, so callers
// get no division by zero.
TEST(Fractions, TextsAndQuotients) {
    EXPECT_EQ(TTiffLongWordFraction(72, 1).ToString(), "72");
    EXPECT_EQ(TTiffLongWordFraction(1, 3).ToString(), "1/3");
    EXPECT_EQ(TTiffLongWordFraction(0, 0).ToString(), "");
    EXPECT_EQ(TTiffLongWordFraction(0, 0).Quotient(), 0.0);
    EXPECT_EQ(TTiffLongWordFraction(4000000000u, 3).ToString(), "4000000000/3");
    EXPECT_EQ(TTiffLongIntFraction(-1, 3).ToString(), "-1/3");
    EXPECT_EQ(TTiffLongWordFraction(3, 2).ToExtended(), 1.5);
    // The numerator fills the low 32 bits and the denominator the high ones: 72 is 0x48, and 1
    // shifted up by 32 adds 0x100000000.
    EXPECT_EQ(TTiffLongWordFraction(72, 1).PackedValue(), 0x100000048ull);
}

TEST(Fractions, CreateFromQuotient) {
    auto half = TTiffLongIntFraction::Create(-0.5);
    // Create puts the minus sign on the denominator, while CreateFromString below keeps it on the
    // numerator. Code that reads the sign must look at both.
    EXPECT_EQ(half.Numerator, 1);
    EXPECT_EQ(half.Denominator, -2);
    auto zero = TTiffLongIntFraction::Create(0);
    EXPECT_EQ(zero.Numerator, 0);
    EXPECT_EQ(zero.Denominator, 1);
    auto u = TTiffLongWordFraction::Create(2.25);
    EXPECT_EQ(u, TTiffLongWordFraction(9, 4));
    // Values an unsigned fraction cannot hold, and doubles out of any integer range.
    EXPECT_THROW(TTiffLongWordFraction::Create(-0.5), ERangeError);
    EXPECT_THROW(TTiffLongWordFraction::Create(1e300), ERangeError);
    EXPECT_THROW(TTiffLongIntFraction::Create(1e10), ERangeError);
    // NaN compares false with every limit, so a check that just asks whether the value is too
    // large or too small would let it through.
    EXPECT_THROW(TTiffLongIntFraction::Create(std::numeric_limits<double>::quiet_NaN()),
                 ERangeError);
}

// Where Create throws ERangeError, text that cannot be held gives 0/0: "1e300" and "-0.5" end
// there without an exception. Decimal text is turned into a fraction, so "0.5" becomes 1/2.
TEST(Fractions, CreateFromString) {
    struct Case {
        const char *text;
        uint32_t n, d;
    } cases[] = {{"abc", 0, 0},  {"3/4", 3, 4},  {"-1/2", 0, 0},
                 {"0.5", 1, 2},  {"-0.5", 0, 0}, {"4294967295/1", 4294967295u, 1},
                 {"1e300", 0, 0}};
    for (const auto &c : cases) {
        auto f = TTiffLongWordFraction::CreateFromString(c.text);
        EXPECT_EQ(f.Numerator, c.n) << c.text;
        EXPECT_EQ(f.Denominator, c.d) << c.text;
    }
    auto s = TTiffLongIntFraction::CreateFromString("-1/2");
    EXPECT_EQ(s.Numerator, -1);
    EXPECT_EQ(s.Denominator, 2);
}

} // namespace
} // namespace orvex
