// Writes through the XMP model and its update operations, serialised into a packet file and
// read back by exiftool; every packet written must also be well-formed for xmllint and parse
// again into the same model.
#include "metadata/date_time.h"
#include "metadata/xmp_packet.h"
#include "tests/metadata/xmp_oracle.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::ExiftoolXMP;
using test::XmllintAccepts;
using test::XMPTagValues;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// Builds the date value that the date cases pass to UpdateDateTimeProperty; milliseconds are 0
// unless given.
double Date(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    // The result is dereferenced without a check, so the fields must form a date that
    // TryEncodeDateTime accepts.
    return *TryEncodeDateTime({y, mo, d, h, mi, s, ms});
}

// A schema without properties is written as an empty rdf:Description, which reads back as
// no schema at all.
std::string WithoutEmptyDescriptions(std::string text) {
    static const std::string kOpen = "\t\t<rdf:Description ";
    static const std::string kClose = "\t\t</rdf:Description>\n";
    // Works on the serialised layout: an opening tag indented by two tabs, alone on its line,
    // followed directly by the closing tag's line, marks an empty element. Both lines are then
    // erased and the search goes on from the same position, because the text after them has moved
    // up to it. For an element with content the search steps past the opening tag instead, or it
    // would find the same one for ever.
    size_t at = text.find(kOpen);
    while (at != std::string::npos) {
        size_t lineEnd = text.find('\n', at);
        if (text.compare(lineEnd + 1, kClose.size(), kClose) == 0)
            text.erase(at, lineEnd + 1 + kClose.size() - at);
        else
            at += kOpen.size();
        at = text.find(kOpen, at);
    }
    return text;
}

// One row of the table: an edit applied to a packet that already holds kExisting, and the tags
// exiftool must then report. Expected values are compared as JSON text, so a string carries its
// own quotes ("\"Canon\"") while a number such as 4000 has none.
struct WriteCase {
    const char *name;
    std::function<void(TXMPPacket &)> write;
    // exiftool's "group:tag" -> its JSON value; an empty value: the tag must be absent.
    std::vector<std::pair<const char *, const char *>> expected;
};

// A packet already holding a few properties, as a camera would leave it.
const char *const kExisting = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="2"/>
<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
<dc:title><rdf:Alt><rdf:li xml:lang="fr-FR">Titre</rdf:li><rdf:li xml:lang="x-default">Title</rdf:li></rdf:Alt></dc:title>
</rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";

std::vector<WriteCase> WriteCases() {
    return {
        {"simple text, trailing blanks and controls cut",
         [](TXMPPacket &p) { p.UpdateProperty(xsTIFF, "Make", "Canon  \x01\n"); },
         {{"XMP-tiff:Make", "\"Canon\""}}},
        {"integer",
         [](TXMPPacket &p) { p.UpdateProperty(xsExif, "ExifImageWidth", 4000); },
         {{"XMP-exif:ExifImageWidth", "4000"}}},
        {"markup characters escaped",
         [](TXMPPacket &p) {
             // XML does not allow a literal "]]>" in character data, so its '>' has to be escaped
             // too. The backslashes in the expected text belong to JSON.
             p.UpdateProperty(xsDublinCore, "description", "A & B <c> \"q\" 'a' ]]>", xpAltArray);
         },
         {{"XMP-dc:Description", "\"A & B <c> \\\"q\\\" 'a' ]]>\""}}},
        {"control characters inside a value dropped, line ends kept",
         [](TXMPPacket &p) {
             // The literal is split because a hex escape takes in every hex digit after it:
             // "\x01b" would be the single character 0x1b. An XML parser turns a literal CR LF
             // into LF, so the expected \r comes back only if it was written as a character
             // reference.
             p.UpdateProperty(xsXMPBasic, "Label",
                              "a\x01"
                              "b\x1f"
                              "c\r\nd\te");
         },
         {{"XMP-xmp:Label", "\"abc\\r\\nd\\te\""}}},
        {"broken UTF-8 replaced",
         [](TXMPPacket &p) { p.UpdateProperty(xsXMPBasic, "Nickname", "caf\xE9 ok"); },
         {{"XMP-xmp:Nickname", "\"caf\xEF\xBF\xBD ok\""}}},
        {"non-ASCII text",
         [](TXMPPacket &p) { p.UpdateProperty(xsPhotoshop, "City", "Zürich 東京"); },
         {{"XMP-photoshop:City", "\"Zürich 東京\""}}},
        {"bag from a list text",
         [](TXMPPacket &p) { p.UpdateBagProperty(xsDublinCore, "subject", "vacances; plage,été"); },
         {{"XMP-dc:Subject", "[\"vacances\", \"plage\", \"été\"]"}}},
        {"seq from values",
         [](TXMPPacket &p) {
             // The items come already separated, unlike the bag's list text above, where both ';'
             // and ',' divide and the blank after ';' is dropped.
             std::vector<std::string> v = {"Anne", "Bob & Co"};
             p.UpdateSeqProperty(xsDublinCore, "creator", v);
         },
         {{"XMP-dc:Creator", "[\"Anne\", \"Bob & Co\"]"}}},
        {"date-time with a fraction, no zone",
         [](TXMPPacket &p) {
             // The final false leaves out the zone offset; the 500 milliseconds appear as .500.
             p.UpdateDateTimeProperty(xsExif, "DateTimeOriginal", Date(2019, 7, 14, 16, 3, 22, 500),
                                      false);
         },
         {{"XMP-exif:DateTimeOriginal", "\"2019:07:14 16:03:22.500\""}}},
        {"date-time with the local offset",
         [](TXMPPacket &p) {
             // With the last argument left at its default the local offset is written. It is
             // +02:00 because July is summer time in the zone set by the fixture, and zero
             // milliseconds still appear as .000.
             p.UpdateDateTimeProperty(xsXMPBasic, "CreateDate", Date(2019, 7, 14, 16, 3, 22));
         },
         {{"XMP-xmp:CreateDate", "\"2019:07:14 16:03:22.000+02:00\""}}},
        {"missing date removes",
         [](TXMPPacket &p) { p.UpdateDateTimeProperty(xsXMPBasic, "Rating", -700000.0); },
         {{"XMP-xmp:Rating", ""}}},
        {"structure by sub-property updates",
         [](TXMPPacket &p) {
             // All five calls fill fields of the same Flash property, which exiftool returns as
             // one JSON object. The argument's type decides the result: false reads back as false,
             // the integer 0 as 0.
             TXMPProperty &flash = p.FindOrAddSchema(xsExif).FindOrAddProperty("Flash");
             flash.UpdateSubProperty("Fired", true);
             flash.UpdateSubProperty("Function", false);
             flash.UpdateSubProperty("Mode", 2);
             flash.UpdateSubProperty("RedEyeMode", false);
             flash.UpdateSubProperty("Return", 0);
         },
         {{"XMP-exif:Flash",
           "{\"Fired\": true, \"Function\": false, \"Mode\": 2, \"RedEyeMode\": false, "
           "\"Return\": 0}"}}},
        {"GPS coordinate text",
         [](TXMPPacket &p) { p.UpdateProperty(xsExif, "GPSLatitude", "48,51.409333N"); },
         {{"XMP-exif:GPSLatitude", "48.8568222166667"}}},
        {"ratings",
         [](TXMPPacket &p) {
             // Two properties share the name Rating in different schemas and must not overwrite
             // each other; exiftool lists the Microsoft one as RatingPercent.
             p.UpdateProperty(xsMicrosoftPhoto, "Rating", "50");
             p.UpdateProperty(xsXMPBasic, "Rating", "3");
         },
         {{"XMP-microsoft:RatingPercent", "50"}, {"XMP-xmp:Rating", "3"}}},
        {"Alt array keeps its other languages",
         [](TXMPPacket &p) { p.UpdateProperty(xsDublinCore, "title", "New", xpAltArray); },
         {{"XMP-dc:Title", "\"New\""}, {"XMP-dc:Title-fr-FR", "\"Titre\""}}},
        {"under xwUpdateIfExists only existing properties change",
         [](TXMPPacket &p) {
             // The policy governs the calls after it, so it is set first. Rating is 2 in kExisting
             // and becomes 5; Model is not there and must not be created.
             p.SetUpdatePolicy(xwUpdateIfExists);
             p.UpdateProperty(xsXMPBasic, "Rating", 5);
             p.UpdateProperty(xsTIFF, "Model", "X100");
         },
         {{"XMP-xmp:Rating", "5"}, {"XMP-tiff:Model", ""}}},
        {"under xwRemove every update removes",
         [](TXMPPacket &p) {
             // The values passed below do not matter under this policy: both properties are in
             // kExisting and both must be gone.
             p.SetUpdatePolicy(xwRemove);
             p.UpdateProperty(xsXMPBasic, "Rating", 5);
             p.UpdateProperty(xsDublinCore, "title", "x", xpAltArray);
         },
         {{"XMP-xmp:Rating", ""}, {"XMP-dc:Title", ""}}},
        {"about value escaped",
         [](TXMPPacket &p) {
             // The value ends up in an attribute, where a parser turns a literal tab into a blank.
             // For \t to come back it must be written as a character reference, like the quote,
             // '<' and '&' that need escaping.
             p.SetAboutAttributeValue("uuid:\"<&>\"\t1");
             p.UpdateProperty(xsXMPBasic, "Label", "x");
         },
         {{"XMP-rdf:About", "\"uuid:\\\"<&>\\\"\\t1\""}, {"XMP-xmp:Label", "\"x\""}}},
        {"a prefix that XML cannot take is replaced",
         [](TXMPPacket &p) {
             // The packet itself binds rdf to the RDF namespace, and XML reserves xmlns for
             // declarations, so neither can name another schema. The properties must still read
             // back under their own schemas.
             p.FindOrAddSchema(xsPhotoshop).NamespaceInfo().SetPrefix("rdf");
             p.FindOrAddSchema(xsTIFF).NamespaceInfo().SetPrefix("xmlns");
             p.UpdateProperty(xsPhotoshop, "Country", "France");
             p.UpdateProperty(xsTIFF, "Artist", "Anne");
         },
         {{"XMP-photoshop:Country", "\"France\""}, {"XMP-tiff:Artist", "\"Anne\""}}},
        {"custom namespace with an escaped URI",
         [](TXMPPacket &p) {
             // The '&' in the URI must be escaped in the namespace declaration. With no known
             // schema behind the URI, the tag's group comes from the prefix ex.
             TXMPSchema &s = p.FindOrAddSchema("http://example.com/a?b=1&c=2");
             s.NamespaceInfo().SetPrefix("ex");
             s.AddProperty("Thing").WriteValue("v");
         },
         {{"XMP-ex:Thing", "\"v\""}}},
    };
}

// Fixes the local time zone before the test body runs, so that the expected +02:00 does not depend
// on the machine. tzset makes the C library take up the new TZ value.
class XMPWrites : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "Europe/Paris", 1);
        ::tzset();
    }
};

// Runs in two passes: every case is first written, checked by xmllint and read again by
// TXMPPacket, then a single ExiftoolXMP call reads all the files and each case's tags are
// compared.
TEST_F(XMPWrites, ReadBackByExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("xmllint");
    TempDir dir;
    auto cases = WriteCases();
    std::vector<fs::path> files;
    for (size_t i = 0; i < cases.size(); ++i) {
        TXMPPacket packet;
        // Loaded before the edit, so that removals and conditional updates have something to act
        // on.
        packet.SetRawXML(kExisting);
        cases[i].write(packet);
        fs::path file = dir / ("case" + std::to_string(i) + ".xmp");
        packet.SaveToFile(file);
        files.push_back(file);

        std::string message;
        EXPECT_TRUE(XmllintAccepts(file, &message)) << cases[i].name << ": " << message;
        // Our own reader takes it back to the same text.
        TXMPPacket again;
        // A packet that cannot be loaded ends the test here, since the comparison below would mean
        // nothing.
        ASSERT_NO_THROW(again.LoadFromFile(file)) << cases[i].name;
        again.Changed();
        // Empty descriptions are taken out of the written side alone, because reading has already
        // dropped them from the other.
        EXPECT_EQ(again.RawXML(), WithoutEmptyDescriptions(packet.RawXML())) << cases[i].name;
    }
    auto read = ExiftoolXMP(files);
    for (size_t i = 0; i < cases.size(); ++i) {
        const XMPTagValues &values = read[files[i]];
        for (const auto &[tag, json] : cases[i].expected) {
            auto found = values.find(tag);
            // An empty expected string means absence. A missing tag is recorded as a failure
            // without stopping, so one run reports every mismatch.
            if (*json == '\0')
                EXPECT_TRUE(found == values.end()) << cases[i].name << ": " << tag << " present";
            else if (found == values.end())
                ADD_FAILURE() << cases[i].name << ": " << tag << " missing";
            else
                EXPECT_EQ(found->second, json) << cases[i].name << ": " << tag;
        }
    }
}

// The fixed layout, byte for byte: what other programs and our own reader rely on.
TEST(XMPPacketLayout, FixedTextualLayout) {
    // Starts from an empty packet, so the text comes wholly from the serialiser. Schemas follow
    // the order of first use, xmp before dc, and "a,b" becomes two rdf:li items.
    TXMPPacket packet;
    packet.UpdateProperty(xsXMPBasic, "Rating", 3);
    packet.UpdateBagProperty(xsDublinCore, "subject", "a,b");
    // WithoutEmptyDescriptions searches for the two-tab indentation and line breaks fixed here, so
    // the two must change together. The text ends in a blank, without a line break.
    const char *expected =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" OrvexExifVersion=\"1.5.3\">\n"
        "\t<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "\t\t<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        "\t\t\t<xmp:Rating>3</xmp:Rating>\n"
        "\t\t</rdf:Description>\n"
        "\t\t<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "\t\t\t<dc:subject>\n"
        "\t\t\t\t<rdf:Bag>\n"
        "\t\t\t\t\t<rdf:li>a</rdf:li>\n"
        "\t\t\t\t\t<rdf:li>b</rdf:li>\n"
        "\t\t\t\t</rdf:Bag>\n"
        "\t\t\t</dc:subject>\n"
        "\t\t</rdf:Description>\n"
        "\t</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?> ";
    EXPECT_EQ(packet.RawXML(), expected);
}

} // namespace
} // namespace orvex
