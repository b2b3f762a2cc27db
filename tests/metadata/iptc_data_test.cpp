// The IPTC record model: the dataset stream (extended lengths, damaged data), the records'
// editing rules, the typed properties, dates and times, and the text encoding.
#include "metadata/date_time.h"
#include "metadata/exceptions.h"
#include "metadata/iptc_data.h"
#include "metadata/iptc_header.h"
#include "tests/metadata/byte_builders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace orvex {
namespace {

using test::Bytes;

// Builds one dataset in the ordinary form: marker, record, number, a two-byte length with the high
// byte first, then the text. Dataset(2, 5, "a") gives 1C 02 05 00 01 61. The text must stay under
// 32768 bytes, because a set top bit in the length means the extended form.
Bytes Dataset(uint8_t record, uint8_t id, std::string_view text) {
    test::ByteWriter w(true);
    w.u8(0x1C).u8(record).u8(id).u16(uint16_t(text.size())).text(text);
    return w.bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

void Load(TIPTCData &iptc, const Bytes &bytes) {
    TUserMemoryStream stream(bytes);
    iptc.LoadFromStream(stream);
}

Bytes Save(const TIPTCData &iptc) {
    TMemoryStream out;
    iptc.SaveToStream(out);
    return out.Bytes();
}

// The result is dereferenced unchecked, so callers must pass a real calendar date and time.
// Impossible dates are tested as stored text instead.
double Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return *TryEncodeDateTime({y, m, d, h, n, s});
}

TEST(IPTCHeader, LengthForms) {
    struct Case {
        Bytes bytes;
        std::optional<int64_t> length; // nothing: not a header
    };
    // With the top bit of the two length bytes clear, they are the length itself. With it set,
    // they tell how many length bytes follow: 80 04 announces four, and 00 00 9C 40 is 40000. The
    // older form holds that count as a negative 16-bit number, so FF FC is -4 and also means four
    // bytes. A count of 0 or 5, missing bytes, record 0 or 10 and another marker are all refused.
    const Case cases[] = {
        {{0x1C, 2, 25, 0x00, 0x05}, 5},
        {{0x1C, 2, 25, 0x7F, 0xFF}, 32767},
        {{0x1C, 2, 25, 0x80, 0x04, 0x00, 0x00, 0x9C, 0x40}, 40000},
        {{0x1C, 2, 25, 0x80, 0x02, 0x9C, 0x40}, 40000},
        {{0x1C, 2, 25, 0x80, 0x01, 0xC8}, 200},
        {{0x1C, 2, 25, 0xFF, 0xFC, 0x00, 0x00, 0x9C, 0x40}, 40000}, // written by older releases
        {{0x1C, 2, 25, 0xFF, 0xFE, 0x9C, 0x40}, 40000},
        {{0x1C, 2, 25, 0xFF, 0xFF, 0xC8}, 200},
        {{0x1C, 2, 25, 0x80, 0x00}, std::nullopt},
        {{0x1C, 2, 25, 0x80, 0x05, 0, 0, 0, 0, 1}, std::nullopt},
        {{0x1C, 2, 25, 0x80, 0x04, 0x00, 0x00}, std::nullopt}, // length bytes missing
        {{0x1C, 0, 25, 0x00, 0x05}, std::nullopt},
        {{0x1C, 10, 25, 0x00, 0x05}, std::nullopt},
        {{0x1D, 2, 25, 0x00, 0x05}, std::nullopt},
        {{0x1C, 2, 25, 0x00}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        TUserMemoryStream stream(c.bytes);
        TIPTCTagHeader header;
        ASSERT_EQ(TryReadIPTCHeader(stream, header), c.length.has_value());
        if (c.length) {
            EXPECT_EQ(header.DataLength, *c.length);
            // Success leaves the stream on the first data byte, which is the end here since the
            // cases carry no data.
            EXPECT_EQ(stream.Position(), stream.Size());
        } else {
            // A refusal must put the stream back where it started, even when some length bytes
            // were already read.
            EXPECT_EQ(stream.Position(), 0);
        }
    }
}

// Datasets over 32767 bytes are written in the form exiftool and exiv2 read.
TEST(IPTCData, ExtendedDatasetWrittenInTheStandardForm) {
    TIPTCData iptc;
    // With UTF-8 off, no character set dataset comes first, so the keyword's header is at offset
    // 0, where the comparison below expects it.
    iptc.SetUTF8Encoded(false);
    const std::string big(40000, 'k');
    iptc.SetKeywords({big, "small"});
    const Bytes saved = Save(iptc);
    const Bytes head = {0x1C, 2, 25, 0x80, 0x04, 0x00, 0x00, 0x9C, 0x40};
    ASSERT_GT(saved.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), saved.begin()));
    // Nine header bytes and 40000 of data, then an ordinary five-byte header and the five letters
    // of "small": 40019 in all.
    EXPECT_EQ(saved.size(), 9 + 40000 + 5 + 5u);
    TIPTCData back;
    Load(back, saved);
    EXPECT_EQ(back.Keywords(), (std::vector<std::string>{big, "small"}));
}

// Damaged data never reads past its end nor allocates what it announces.
TEST(IPTCData, DamagedDatasetsAreCutToTheBytesThatRemain) {
    struct Case {
        Bytes bytes;
        std::vector<std::string> keywords;
        bool error;
    };
    // The first case announces 16 bytes but holds two, so "ab" is kept and an error recorded. In
    // the third nothing is left after the header, which still gives one empty keyword. Bytes that
    // are no header, such as record 0 or trailing zeros, end the reading without an error, so the
    // valid "two" after them is not reached.
    const Case cases[] = {
        {Join({Dataset(2, 25, "one"), {0x1C, 2, 25, 0x00, 0x10, 'a', 'b'}}), {"one", "ab"}, true},
        {{0x1C, 2, 25, 0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}, {"x"}, true},
        {{0x1C, 2, 25, 0xFF, 0xFC, 0x7F, 0xFF, 0xFF, 0xFF}, {""}, true},
        {Join({Dataset(2, 25, "one"), {0x1C, 0, 25, 0, 1, 'z'}, Dataset(2, 25, "two")}),
         {"one"},
         false},
        {Join({Dataset(2, 25, "one"), {0, 0, 0}}), {"one"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        TIPTCData iptc;
        Load(iptc, c.bytes);
        EXPECT_EQ(iptc.Keywords(), c.keywords);
        EXPECT_EQ(iptc.LoadErrors().empty(), !c.error);
        // What was read writes back as a valid stream.
        TIPTCData again;
        Load(again, Save(iptc));
        EXPECT_EQ(again.Keywords(), c.keywords);
        EXPECT_TRUE(again.LoadErrors().empty());
    }
}

TEST(IPTCData, RecordEditing) {
    TIPTCData iptc;
    TIPTCSection &app = iptc.ApplicationSection();
    // The tags are added out of order on purpose: 120, 5, 25, 25, 0 must end up as 0, 5, 25, 25,
    // 120.
    app.Add(120).WriteString("caption");
    app.Add(5).WriteString("name");
    app.Add(25).WriteString("k1");
    app.Add(25).WriteString("k2");
    app.Add(0).UpdateData(Bytes{0, 4});
    auto ids = [&app] {
        std::vector<int> v;
        for (const auto &tag : app)
            v.push_back(tag->ID());
        return v;
    };
    EXPECT_EQ(ids(), (std::vector<int>{0, 5, 25, 25, 120}));
    EXPECT_TRUE(app.DefinitelySorted());
    // Add puts a tag before the others with its number; Append keeps the order.
    EXPECT_EQ(app.GetRepeatableValue(25), (std::vector<std::string>{"k2", "k1"}));
    // Taking the last tag to the front gives 120, 0, 5, 25, 25. Find must still reach 120 there,
    // so it cannot rely on the numbers ascending.
    app.Move(4, 0);
    EXPECT_FALSE(app.DefinitelySorted());
    EXPECT_EQ(app.Find(120), &app.Tags(0));
    // The sort has to be stable: "k2" stays before "k1" although both have number 25.
    app.Sort();
    EXPECT_EQ(ids(), (std::vector<int>{0, 5, 25, 25, 120}));
    EXPECT_EQ(app.GetRepeatableValue(25), (std::vector<std::string>{"k2", "k1"}));
    // The result is the index of the first tag removed, not a count: two tags go, and 5 stood at
    // index 1. When nothing matches it is -1.
    EXPECT_EQ(app.Remove(IPTCTagIDs({5, 120})), 1);
    EXPECT_EQ(app.Remove(99), -1);
    EXPECT_EQ(ids(), (std::vector<int>{0, 25, 25}));
    EXPECT_THROW(app.Tags(3), EListError);

    // Two tags now share number 120, and setting an empty text removes both rather than storing an
    // empty dataset.
    app.SetStringValue(120, "a");
    app.Append(120).WriteString("b");
    app.SetStringValue(120, "");
    EXPECT_FALSE(app.TagExists(120));

    // Each record's copy is ordered by dataset number, equal numbers in the source's order.
    TIPTCData source;
    source.ApplicationSection().Append(80).WriteString("z");
    source.ApplicationSection().Append(25).WriteString("k1");
    source.ApplicationSection().Append(25).WriteString("k2");
    TIPTCData copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.ApplicationSection().Tags(0).ReadString(), "k1");
    EXPECT_EQ(copy.ApplicationSection().Tags(2).ReadString(), "z");
    EXPECT_EQ(copy.Keywords(), (std::vector<std::string>{"k1", "k2"}));
}

TEST(IPTCData, TypedProperties) {
    TIPTCData iptc;
    // Unlike SetStringValue, the list setter keeps an empty item as a dataset of its own, hence
    // the count of 3.
    iptc.SetKeywords({"a", "", "c"});
    EXPECT_EQ(iptc.ApplicationSection().Count(), 3);
    EXPECT_EQ(iptc.Keywords(), (std::vector<std::string>{"a", "", "c"}));

    // Each line splits at "=" into name and title. The wholly empty line is dropped, while "c="
    // keeps an empty title so that names and titles still pair up by position.
    iptc.SetBylineDetails(std::vector<std::string>{"a=b", "c=", ""});
    // The earlier content shows that GetBylineDetails replaces the list instead of adding to it.
    std::vector<std::string> lines = {"old"};
    iptc.GetBylineDetails(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"a=b", "c="}));
    EXPECT_EQ(iptc.Bylines(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(iptc.BylineTitles(), (std::vector<std::string>{"b", ""}));
    // Keywords were before the bylines and stay there.
    EXPECT_EQ(iptc.ApplicationSection().Tags(0).ID(), 25);

    // Only a single digit counts as an urgency: "A" and "55" read as if the tag were missing.
    const std::pair<const char *, TIPTCPriority> priorities[] = {
        {"5", ipNormal},   {"1", ipHighest},    {"8", ipLowest},     {"9", ipUserDefined},
        {"0", ipReserved}, {"A", ipTagMissing}, {"55", ipTagMissing}};
    for (auto [stored, priority] : priorities) {
        iptc.ApplicationSection().SetStringValue(10, stored);
        EXPECT_EQ(iptc.Urgency(), priority) << stored;
    }
    iptc.SetUrgency(ipHigh);
    EXPECT_EQ(iptc.ApplicationSection().GetStringValue(10), "3");
    // Setting the missing value deletes the dataset.
    iptc.SetUrgency(ipTagMissing);
    EXPECT_FALSE(iptc.ApplicationSection().TagExists(10));

    // Dataset 0 is binary: its string form is hexadecimal, two digits a byte, and its number is
    // read high byte first, so 00 04 is "0004" and 4.
    iptc.ApplicationSection().Add(0).UpdateData(Bytes{0x00, 0x04});
    EXPECT_EQ(iptc.ApplicationSection().Find(0)->AsString(), "0004");
    EXPECT_EQ(iptc.RecordVersion().Value(), 4);
    iptc.ApplicationSection().Find(0)->SetAsString("0002");
    // The explicit length is needed because a plain C string would end at the leading zero byte.
    EXPECT_EQ(iptc.ApplicationSection().Find(0)->ReadUTF8String(), std::string("\0\2", 2));
    EXPECT_THROW(iptc.ApplicationSection().Find(0)->SetAsString("0x"), EInvalidOperation);

    iptc.SetActionAdvised(iaObjectAppend);
    EXPECT_EQ(iptc.ApplicationSection().GetStringValue(42), "03");
    EXPECT_EQ(iptc.ActionAdvised(), iaObjectAppend);

    iptc.SetDateCreated(Date(2024, 2, 29));
    EXPECT_EQ(iptc.ApplicationSection().GetStringValue(55), "20240229");
    EXPECT_EQ(iptc.DateCreated(), TDateTimeTagValue(Date(2024, 2, 29)));
    // Eight digits are not enough: 2023 has no 29 February, so the value counts as invalid.
    iptc.ApplicationSection().SetStringValue(55, "20230229");
    EXPECT_TRUE(iptc.DateCreated().MissingOrInvalid());
}

TEST(IPTCData, TimesReadAsUTCCrossMidnight) {
    struct Case {
        const char *date;
        const char *time;
        bool asUTC;
        std::optional<double> expected;
    };
    // Reading as UTC subtracts the offset and carries into the date: 01:30+0200 on 1 March 2024 is
    // 23:30 on 29 February. Without UTC the offset is ignored. A missing or bad date becomes 30
    // December 1899, and the time wraps within that day, so 01:30 less two hours is 23:30 of the
    // same day. A bad time, such as hour 25 or one without seconds, leaves the date at midnight.
    const Case cases[] = {
        {"20240315", "123045+0200", true, Date(2024, 3, 15, 10, 30, 45)},
        {"20240315", "123045+0200", false, Date(2024, 3, 15, 12, 30, 45)},
        {"20240301", "013000+0200", true, Date(2024, 2, 29, 23, 30)},
        {"20241231", "220000-0300", true, Date(2025, 1, 1, 1, 0)},
        {"", "013000+0200", true, Date(1899, 12, 30, 23, 30)},
        {"20240315", "253000+0200", false, Date(2024, 3, 15)},
        {"20240315", "1230+0200", false, Date(2024, 3, 15)},
        {"bad", "123000+0200", false, Date(1899, 12, 30, 12, 30)},
        {"bad", "bad", false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        TIPTCData iptc;
        // For the empty date this stores no dataset 55 at all, so that case covers a time without
        // a date.
        iptc.ApplicationSection().SetStringValue(55, c.date);
        iptc.ApplicationSection().SetStringValue(60, c.time);
        const TDateTimeTagValue value = iptc.ApplicationSection().GetDateTimeValue(55, 60, c.asUTC);
        if (c.expected)
            EXPECT_NEAR(value.AsDateTime(), *c.expected, 1e-9);
        else
            EXPECT_TRUE(value.MissingOrInvalid());
    }
}

// The zone written is the one in force at the photo's date, not today's.
TEST(IPTCData, LocalZoneOfThePhotoDate) {
    // The value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned.
    const char *saved = std::getenv("TZ");
    const std::optional<std::string> previous =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TZ", "Europe/Paris", 1);
    ::tzset();
    TIPTCData iptc;
    iptc.SetDateTimeCreated(Date(2023, 1, 10, 9, 5, 7));
    const std::string winter = iptc.ApplicationSection().GetStringValue(60);
    iptc.SetDateTimeCreated(Date(2023, 7, 10, 9, 5, 7));
    const std::string summer = iptc.ApplicationSection().GetStringValue(60);
    // An explicit offset overrides the local zone. The flag is its sign, so false with 5 and 30
    // writes -0530 even though TZ is still Paris.
    iptc.SetDateTimeSent(Date(2023, 7, 10, 9, 5, 7), false, 5, 30);
    const std::string sent = iptc.EnvelopeSection().GetStringValue(80);
    // TZ belongs to the whole process and must be put back for later tests. Unset and empty are
    // different states, so a variable that was absent is removed again.
    if (previous)
        ::setenv("TZ", previous->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(winter, "090507+0100");
    EXPECT_EQ(summer, "090507+0200");
    EXPECT_EQ(iptc.ApplicationSection().GetStringValue(55), "20230710");
    EXPECT_EQ(sent, "090507-0530");
    // An empty value removes the date and the time together.
    iptc.SetDateTimeCreated(TDateTimeTagValue());
    EXPECT_FALSE(iptc.ApplicationSection().TagExists(55));
    EXPECT_FALSE(iptc.ApplicationSection().TagExists(60));
}

TEST(IPTCData, TextEncoding) {
    const Bytes escape = Dataset(1, 90, "\x1B%G");
    // Marked as UTF-8: read as such; not marked: Windows-1252.
    TIPTCData iptc;
    Load(iptc, Join({escape, Dataset(2, 5, "caf\xC3\xA9")}));
    EXPECT_TRUE(iptc.UTF8Encoded());
    EXPECT_EQ(iptc.ObjectName(), "caf\xC3\xA9");
    // The switch converts the stored bytes, not the text: the name reads the same, but é is saved
    // as the single byte E9 and the character set dataset is gone.
    iptc.SetUTF8Encoded(false);
    EXPECT_EQ(iptc.ObjectName(), "caf\xC3\xA9");
    EXPECT_EQ(Save(iptc), Join({Dataset(2, 5, "caf\xE9")}));

    TIPTCData latin;
    // Byte 80 is the euro sign in Windows-1252 but a control code in Latin-1, so it tells the two
    // apart.
    Load(latin, Dataset(2, 5, "caf\xE9 \x80"));
    EXPECT_FALSE(latin.UTF8Encoded());
    EXPECT_EQ(latin.ObjectName(), "caf\xC3\xA9 \xE2\x82\xAC");
    // A text Windows-1252 cannot hold switches the datasets to UTF-8 instead of losing it.
    latin.SetCity("\xE6\x9D\xB1\xE4\xBA\xAC");
    EXPECT_TRUE(latin.UTF8Encoded());
    // The name stored earlier is converted too, since one marker at the front speaks for all the
    // datasets.
    EXPECT_EQ(Save(latin), Join({escape, Dataset(2, 5, "caf\xC3\xA9 \xE2\x82\xAC"),
                                 Dataset(2, 90, "\xE6\x9D\xB1\xE4\xBA\xAC")}));
    // Going back to Windows-1252 would lose it: the datasets stay UTF-8.
    latin.SetUTF8Encoded(false);
    EXPECT_TRUE(latin.UTF8Encoded());

    // Marked as UTF-8 but not valid UTF-8: read as Windows-1252 rather than dropped.
    TIPTCData mislabelled;
    Load(mislabelled, Join({escape, Dataset(2, 5, "caf\xE9")}));
    EXPECT_EQ(mislabelled.ObjectName(), "caf\xC3\xA9");

    TIPTCData always;
    // Without this setting the unmarked bytes C3 A9 would be read as two Windows-1252 characters.
    always.SetAlwaysAssumeUTF8Encoding(true);
    Load(always, Dataset(2, 5, "caf\xC3\xA9"));
    EXPECT_EQ(always.ObjectName(), "caf\xC3\xA9");
}

TEST(IPTCData, LazyDataIsParsedOnFirstUseAndOtherwiseKept) {
    // The order 120, 5 and the trailing zeros would not survive a parse and a sorted rewrite, so
    // an identical save proves that the raw bytes were kept.
    const Bytes bytes = Join({Dataset(2, 120, "b"), Dataset(2, 5, "a"), {0, 0}});
    TIPTCData iptc;
    // Handing over lazy data discards the tags already there, which the empty keyword list below
    // confirms.
    iptc.ApplicationSection().Add(25).WriteString("dropped");
    iptc.DataToLazyLoad(bytes);
    EXPECT_FALSE(iptc.Empty());
    EXPECT_FALSE(iptc.Modified());
    EXPECT_EQ(Save(iptc), bytes);
    // This first read triggers the parse. It keeps the stored order and does not mark the data as
    // modified; only the setter below does.
    EXPECT_EQ(iptc.ObjectName(), "a");
    EXPECT_TRUE(iptc.Keywords().empty());
    EXPECT_FALSE(iptc.ApplicationSection().DefinitelySorted());
    EXPECT_FALSE(iptc.Modified());
    iptc.SetCaptionOrAbstract("c");
    EXPECT_TRUE(iptc.Modified());
    iptc.Clear();
    EXPECT_TRUE(iptc.Empty());
    EXPECT_TRUE(Save(iptc).empty());
}

} // namespace
} // namespace orvex
