#include "platform/base/text_encoding.h"

#include <gtest/gtest.h>

using namespace vistarel::text;

TEST(TextEncoding, DecodesUtf8AsItIsAndEverythingElseAsWindows1252) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBF" "Été", "Été"},          // BOM dropped
        {"caf\xE9", "café"},                      // Latin-1 byte
        {"\x80 \x9C", "€ œ"},                     // the 0x80..0x9F block
        {"\x81", "\xEF\xBF\xBD"},                 // undefined byte
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},         // overlong form is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // surrogate is not UTF-8
        {"Z\xC3", "Z\xC3\x83"},                   // cut sequence
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeLegacyText(c.in), c.out) << c.in;
    EXPECT_TRUE(IsValidUtf8("日本 \xF0\x9F\x93\xB7"));
}
