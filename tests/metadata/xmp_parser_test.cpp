// The XMP reader on hostile and unusual packets: each either reads to the expected value or
// is reported invalid, and whatever reads is written back as XML that pugixml, xmllint and
// exiftool all take.
#include "metadata/xmp_packet.h"
#include "metadata/xmp_packet_editor.h"
#include "metadata/xmp_packet_writer.h"
#include "tests/metadata/xmp_oracle.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::ExiftoolXMP;
using test::XmllintAccepts;
using vistarel::test::TempDir;

// Runs a table of packets through the reader and follows each accepted one back out again.
// Packet(), DC(), Nested() and Encode() build the bytes, and ParserCases() pairs them with the
// expected outcome. The main test loads each row over a packet that already holds a label, then
// rereads it both from its raw XML and from SerializeXMPPacket. Written files are collected during
// the loop and given to exiftool together at the end, so the in-process checks do not depend on
// the outside tools. A second test covers prefixes whose meaning changes with scope.
const char *const kRDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// A packet around the given rdf:Description content.
std::string Packet(const std::string &description, const std::string &before = "") {
    // The text in before lands ahead of the xpacket instruction, which is where the entity cases
    // put their DOCTYPE.
    return before +
           "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" +
           std::string(kRDF) + "\">" + description +
           "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The attributes are appended straight after the namespace declaration, so a non-empty text must
// begin with a space.
std::string DC(const std::string &content, const std::string &attributes = "") {
    return "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"" +
           attributes + ">" + content + "</rdf:Description>";
}

std::string Encode(std::u32string_view text, int unitBytes, bool big, bool bom) {
    std::string out;
    auto put = [&](uint32_t unit) {
        for (int i = 0; i < unitBytes; ++i) {
            // Picks which byte of the unit goes out next. For U+6771 in two bytes, big-endian
            // shifts by 8 then 0 and gives 67 71; little-endian gives 71 67.
            int shift = big ? 8 * (unitBytes - 1 - i) : 8 * i;
            out += char((unit >> shift) & 0xFF);
        }
    };
    if (bom)
        put(0xFEFF);
    for (char32_t c : text) {
        if (unitBytes == 2 && c > 0xFFFF) {
            // Characters above U+FFFF need a surrogate pair in UTF-16. For U+1F4F7 the remainder
            // is 0xF4F7: its upper bits give 0xD83D and its low ten bits give 0xDCF7.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(uint32_t(c));
        }
    }
    return out;
}

// Expects valid UTF-8, since neither lead nor continuation bytes are checked. The lead byte gives
// the length and, once masked, the top bits: for C3 A9 the mask 0x1F leaves 3, and adding six bits
// from A9 gives U+00E9.
std::u32string Utf32(const std::string &utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k)
            v = (v << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        out += v;
        i += size_t(n);
    }
    return out;
}

// Closing tags are put in front of the earlier ones so that they come out in reverse order: depth
// 2 gives s0, s1, leaf, end of s1, end of s0. With the leaf this makes depth + 1 levels.
std::string Nested(int depth, const std::string &leaf) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<dc:s" + std::to_string(i) + " rdf:parseType=\"Resource\">";
        close = "</dc:s" + std::to_string(i) + ">" + close;
    }
    return open + leaf + close;
}

// One row of the table. The constructor's defaults let a row stop after valid, or after the
// model's value when exiftool is not asked.
struct ParserCase {
    ParserCase(const char *name, std::string bytes, bool valid, const char *property = nullptr,
               std::string value = {}, const char *tag = nullptr, std::string json = {})
        : name(name), bytes(std::move(bytes)), valid(valid), property(property),
          value(std::move(value)), tag(tag), json(std::move(json)) {}
    const char *name;
    std::string bytes;
    bool valid;
    // For a valid packet: a dc property's value as the model reads it, and exiftool's JSON
    // for the tag of the written packet (no tag: not checked).
    const char *property;
    std::string value;
    const char *tag;
    // Compared as text with what the oracle's json.dumps prints, so quotes, escapes and the space
    // after a list comma must match exactly.
    std::string json;
};

std::vector<ParserCase> ParserCases() {
    std::string utf8 = Packet(DC("<dc:format>été 東京 \xF0\x9F\x93\xB7</dc:format>"));
    std::u32string text = Utf32(utf8);
    const std::string photo = "été 東京 \xF0\x9F\x93\xB7";
    // A value holding 100000 elements nested in each other. A reader that recursed once per
    // element would need as many stack frames.
    std::string deepValue;
    for (int i = 0; i < 100000; ++i)
        deepValue += "<a>";
    for (int i = 0; i < 100000; ++i)
        deepValue += "</a>";
    // For the limit rows, one wrapper fewer than the limit plus the leaf just fits, and one more
    // is refused. In the control character row the model keeps 0x01 and 0x1F, but the written
    // packet lacks them, so exiftool sees abc and 0x7F, which XML allows. Entities stay as the
    // literal text of their reference. A name may hold é but not the multiplication sign, which is
    // no XML name character.
    return {
        {"escaped markup", Packet(DC("<dc:format>a &amp; b &lt;c&gt; &quot;&apos;</dc:format>")),
         true, "format", "a & b <c> \"'", "XMP-dc:Format", "\"a & b <c> \\\"'\""},
        {"escaped attribute property", Packet(DC("", " dc:format=\"&lt;&amp;&quot;\"")), true,
         "format", "<&\"", "XMP-dc:Format", "\"<&\\\"\""},
        {"character references", Packet(DC("<dc:format>&#233;&#x41;</dc:format>")), true, "format",
         "éA", "XMP-dc:Format", "\"éA\""},
        {"CDATA", Packet(DC("<dc:format><![CDATA[<b>&x]]></dc:format>")), true, "format", "<b>&x",
         "XMP-dc:Format", "\"<b>&x\""},
        {"text, CDATA and comments make one value",
         Packet(DC("<dc:format>&amp;-<![CDATA[&amp;]]>-<!-- c -->&amp;</dc:format>")), true,
         "format", "&-&amp;-&", "XMP-dc:Format", "\"&-&amp;-&\""},
        {"qualified values keep rdf:value",
         Packet(DC("<dc:format rdf:parseType=\"Resource\"><rdf:value>image/jpeg</rdf:value>"
                   "<dc:q>1</dc:q></dc:format><dc:creator><rdf:Seq><rdf:li "
                   "rdf:parseType=\"Resource\"><rdf:value>Anne</rdf:value><dc:role>author"
                   "</dc:role></rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>")),
         true, "creator", "Anne,Bob", "XMP-dc:Creator", "[\"Anne\", \"Bob\"]"},
        {"default namespace on the description",
         Packet("<rdf:Description rdf:about=\"\" xmlns=\"http://purl.org/dc/elements/1.1/\">"
                "<format>x</format></rdf:Description>"),
         true, "format", "x", "XMP-dc:Format", "\"x\""},
        {"default namespace of an unknown schema",
         Packet(DC("") + "<rdf:Description rdf:about=\"\"><Thing "
                         "xmlns=\"http://example.com/ns/\">y</Thing></rdf:Description>"),
         true, nullptr, "", "XMP-ns:Thing", "\"y\""},
        {"control characters in a value",
         Packet(DC("<dc:format>a\x01"
                   "b&#x1F;c\x7F</dc:format>")),
         true, "format",
         "a\x01"
         "b\x1F"
         "c\x7F",
         "XMP-dc:Format", "\"abc\x7F\""},
        {"zero bytes padding an 8-bit packet",
         Packet(DC("<dc:format>z</dc:format>")) + std::string(64, '\0'), true, "format", "z",
         "XMP-dc:Format", "\"z\""},
        {"UTF-16LE with BOM", Encode(text, 2, false, true), true, "format", photo, "XMP-dc:Format",
         "\"" + photo + "\""},
        {"UTF-16BE with BOM", Encode(text, 2, true, true), true, "format", photo},
        {"UTF-16LE without BOM", Encode(text, 2, false, false), true, "format", photo},
        {"UTF-16BE without BOM", Encode(text, 2, true, false), true, "format", photo},
        {"UTF-32LE with BOM", Encode(text, 4, false, true), true, "format", photo},
        {"UTF-32BE with BOM", Encode(text, 4, true, true), true, "format", photo},
        {"UTF-32LE without BOM", Encode(text, 4, false, false), true, "format", photo},
        {"UTF-32BE without BOM", Encode(text, 4, true, false), true, "format", photo},
        {"nesting at the limit",
         Packet(DC(Nested(kMaxXMPPropertyDepth - 1, "<dc:leaf>deep</dc:leaf>"))), true},
        {"nesting beyond the limit",
         Packet(DC(Nested(kMaxXMPPropertyDepth, "<dc:leaf>deep</dc:leaf>"))), false},
        {"deep markup inside a value is no property",
         Packet(DC("<dc:format>" + deepValue + "</dc:format><dc:type>t</dc:type>")), true, "type",
         "t"},
        {"non-ASCII property name", Packet(DC("<dc:\xC3\xA9t\xC3\xA9>x</dc:\xC3\xA9t\xC3\xA9>")),
         true, "\xC3\xA9t\xC3\xA9", "x"},
        {"property name XML does not allow", Packet(DC("<dc:a\xC3\x97z>x</dc:a\xC3\x97z>")), false},
        {"undeclared element prefix", Packet(DC("<foo:bar>x</foo:bar>")), false},
        {"undeclared attribute prefix", Packet(DC("", " foo:bar=\"x\"")), false},
        {"prefix declared empty", Packet(DC("<p:x xmlns:p=\"\">x</p:x>")), false},
        {"namespace URI holding a control character",
         Packet(DC("<p:x xmlns:p=\"http://www.w3.org/2000/xmlns\x13/\">x</p:x>")), false},
        {"xml prefix rebound", Packet(DC("<dc:format xmlns:xml=\"http://e/\">x</dc:format>")),
         false},
        {"internal entity not expanded",
         Packet(DC("<dc:format>&e;</dc:format>"),
                "<!DOCTYPE x [<!ENTITY e \"EXPANDED\"><!ENTITY f \"&e;&e;&e;&e;\">]>"),
         true, "format", "&e;", "XMP-dc:Format", "\"&e;\""},
        {"external entity not fetched",
         Packet(DC("<dc:format>&ext;</dc:format>"),
                "<!DOCTYPE x [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"),
         true, "format", "&ext;"},
        {"not XML", "<?xpacket begin=\"\"?><x:xmpmeta><rdf:RDF></x:xmpmeta>", false},
        {"no rdf:RDF", "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>", false},
        {"rdf:RDF at the top level",
         std::string("<rdf:RDF xmlns:rdf=\"") + kRDF + "\">" + DC("<dc:format>r</dc:format>") +
             "</rdf:RDF>",
         true, "format", "r", "XMP-dc:Format", "\"r\""},
        {"rdf:resource as a value",
         Packet(DC("<dc:source rdf:resource=\"http://e.com/?a=1&amp;b=2\"/>")), true, "source",
         "http://e.com/?a=1&b=2", "XMP-dc:Source", "\"http://e.com/?a=1&b=2\""},
        {"empty input", "", false},
    };
}

TEST(XMPParser, HostileAndUnusualPackets) {
    TempDir dir;
    bool tools =
        vistarel::test::ToolAvailable("xmllint") && vistarel::test::ToolAvailable("exiftool");
    auto cases = ParserCases();
    std::vector<fs::path> written;
    std::vector<const ParserCase *> checked;
    for (const auto &c : cases) {
        TXMPPacket packet;
        // Content from before the load, so that a refused packet can be seen to leave the model as
        // it was.
        packet.UpdateProperty(xsXMPBasic, "Label", "before");
        TUserMemoryStream stream(c.bytes.data(), c.bytes.size());
        bool loaded = packet.TryLoadFromStream(stream);
        ASSERT_EQ(loaded, c.valid) << c.name;
        if (!loaded) {
            // The packet keeps what it had, and LoadFromStream reports.
            EXPECT_EQ(packet.ReadString(xsXMPBasic, "Label"), "before") << c.name;
            // The first attempt has read from the stream, so it is rewound to give LoadFromStream
            // the same bytes.
            stream.SetPosition(0);
            EXPECT_THROW(packet.LoadFromStream(stream), EInvalidXMPPacket) << c.name;
            continue;
        }
        if (c.property) {
            EXPECT_EQ(packet.ReadString(xsDublinCore, c.property), c.value) << c.name;
        }
        // Changed, the packet is written as it was read with what changed written anew: here
        // nothing, so it reads back as the same model.
        packet.Changed();
        TXMPPacket kept;
        EXPECT_NO_THROW(kept.SetRawXML(packet.RawXML())) << c.name;
        // No property may differ between the packet and its reread copy, which also catches a
        // value that was lost or altered without an error.
        EXPECT_TRUE(ChangedXMPProperties(kept, packet).empty()) << c.name;
        // The model's own layout, for a packet made here: always well-formed.
        const std::string out = SerializeXMPPacket(packet);
        pugi::xml_document doc;
        EXPECT_TRUE(
            doc.load_buffer(out.data(), out.size(), pugi::parse_default, pugi::encoding_utf8))
            << c.name;
        TXMPPacket again;
        EXPECT_NO_THROW(again.SetRawXML(out)) << c.name;
        if (!tools)
            continue;
        fs::path file = dir / ("p" + std::to_string(written.size()) + ".xmp");
        vistarel::test::WriteFileText(file, out);
        std::string message;
        EXPECT_TRUE(XmllintAccepts(file, &message)) << c.name << ": " << message;
        written.push_back(file);
        // Kept in step with written, so one index finds both file and row. The pointers refer into
        // cases, which must not be resized while they are in use.
        checked.push_back(&c);
    }
    // Skips just the comparison with exiftool, as the checks inside the loop have already run for
    // every row.
    if (!tools)
        GTEST_SKIP() << "xmllint or exiftool missing: outside checks skipped";
    auto read = ExiftoolXMP(written);
    for (size_t i = 0; i < written.size(); ++i) {
        const ParserCase *c = checked[i];
        if (!c->tag)
            continue;
        // Indexing adds an empty map for a file that exiftool reported nothing about, so the
        // lookup below fails with the row's name instead of going wrong here.
        auto &values = read[written[i]];
        auto found = values.find(c->tag);
        ASSERT_TRUE(found != values.end()) << c->name;
        EXPECT_EQ(found->second, c->json) << c->name;
    }
}

TEST(XMPParser, NamespacesResolvedByScope) {
    // The same prefix bound to two namespaces in turn, and rdf under another prefix.
    std::string bytes = Packet(
        "<R:Description xmlns:R=\"" + std::string(kRDF) +
        "\" xmlns:p=\"http://purl.org/dc/elements/1.1/\"><p:format>dc</p:format>"
        "<p:Rating xmlns:p=\"http://ns.adobe.com/xap/1.0/\">4</p:Rating>"
        "<p:subject><R:Bag><R:li>k1</R:li><R:li>k2</R:li></R:Bag></p:subject></R:Description>");
    TXMPPacket packet;
    packet.SetRawXML(bytes);
    EXPECT_EQ(packet.ReadString(xsDublinCore, "format"), "dc");
    // The inner declaration of p holds for the Rating element alone. Once that element closes, p
    // means Dublin Core again, which is why subject is found there.
    EXPECT_EQ(packet.ReadInteger(xsXMPBasic, "Rating", -1), 4);
    EXPECT_EQ(packet.ReadString(xsDublinCore, "subject"), "k1,k2");
    // The schema takes over the prefix used in the packet and not the customary dc.
    EXPECT_EQ(packet.FindSchema(xsDublinCore)->PreferredPrefix(), "p");
}

} // namespace
} // namespace orvex
