// A changed XMP packet is written as the packet it was read from with only the changed
// properties replaced, and a date written into XMP keeps the photo's own time zone.
#include "metadata/date_time.h"
#include "metadata/exif_data.h"
#include "metadata/xmp_date_time.h"
#include "metadata/xmp_packet.h"
#include "metadata/xmp_packet_editor.h"
#include "metadata/xmp_text.h"
#include "tests/metadata/exif_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace orvex {
namespace {

// Gathers what a rewriting from a model could easily lose: an XML comment, a toolkit name, a blank
// x-default title, a list item without a language, a label of two blanks held as an attribute, a
// language qualifier on a simple value and a value given by rdf:resource. There is no padding
// before the closing wrapper.
const char *const kPacket =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Image::ExifTool 12.57'>\n"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
    " <!-- a comment -->\n"
    " <rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'>\n"
    "  <exif:DateTimeOriginal>2019-07-14T16:03:22+02:00</exif:DateTimeOriginal>\n"
    "  <exif:GPSLatitude>48,51.4N</exif:GPSLatitude>\n"
    " </rdf:Description>\n"
    " <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
    "  <dc:title><rdf:Alt><rdf:li xml:lang='x-default'>   </rdf:li>"
    "<rdf:li xml:lang='fr'>Titre</rdf:li></rdf:Alt></dc:title>\n"
    "  <dc:description><rdf:Alt><rdf:li>sans langue</rdf:li></rdf:Alt></dc:description>\n"
    " </rdf:Description>\n"
    " <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Label='  '>\n"
    "  <xmp:Nickname xml:lang='fr'>nom</xmp:Nickname>\n"
    "  <xmp:BaseURL rdf:resource='http://example.com/'/>\n"
    " </rdf:Description>\n"
    "</rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end='w'?>";

// A view of the text's own memory without a copy, so the text must outlive the span.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

// Goes through SaveToStream, so the tests see the bytes a file would get.
std::string Saved(const TXMPPacket &packet) {
    TMemoryStream out;
    packet.SaveToStream(out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Each case makes one edit, then compares the properties of the source and of the saved text, read
// from the documents themselves, and finally the saved text with the edited model.
TEST(XMPEdit, OnlyTheChangedPropertiesAreWrittenAnew) {
    struct Case {
        const char *name;
        std::function<void(TXMPPacket &)> change;
        // The properties allowed to differ after the edit; the others must come out equal.
        std::set<TXMPPropertyKey> changed;
    };
    const std::string exif = "http://ns.adobe.com/exif/1.0/";
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    // One case for each kind of edit: an element given a new value, an element taken out, a value
    // held as an attribute, and a property the packet did not have.
    const Case cases[] = {
        {"changed",
         [](TXMPPacket &p) { p.UpdateProperty(xsExif, "GPSLatitude", "10,0N"); },
         {{exif, "GPSLatitude", 0}}},
        {"removed",
         [](TXMPPacket &p) { p.RemoveProperty(xsExif, "DateTimeOriginal"); },
         {{exif, "DateTimeOriginal", 0}}},
        {"attribute changed",
         [](TXMPPacket &p) { p.UpdateProperty(xsXMPBasic, "Label", "Rouge"); },
         {{xmp, "Label", 0}}},
        {"added",
         [](TXMPPacket &p) { p.WriteString(xsExif, "GPSLongitude", "2,21.05E"); },
         {{exif, "GPSLongitude", 0}}},
    };
    for (const Case &c : cases) {
        TXMPPacket packet;
        packet.SetUpdatePolicy(xwUpdateIfExists);
        packet.SetRawXML(kPacket);
        c.change(packet);
        const std::string saved = Saved(packet);
        const auto before = XMPDocumentFacts(Bytes(kPacket));
        const auto after = XMPDocumentFacts(Bytes(saved));
        // Both results are dereferenced below, so a text that could not be read stops the test
        // here.
        ASSERT_TRUE(before && after) << c.name;
        // Everything else as it stood: toolkit name, blank values, qualifiers, the item
        // without a language.
        for (const auto &[key, value] : *before) {
            // The loop runs over the source's properties, so an added one is not met here; the
            // comparison with the model further down covers it.
            if (c.changed.count(key))
                continue;
            // Asserted first because at() would throw for a missing key and hide which property
            // was lost.
            ASSERT_TRUE(after->count(key)) << c.name << ": " << key.Name << " lost";
            EXPECT_EQ(after->at(key), value) << c.name << ": " << key.Name;
        }
        // A comment belongs to no property, so comparing properties would not notice its loss; the
        // text itself is searched.
        EXPECT_NE(saved.find("<!-- a comment -->"), std::string::npos) << c.name;
        TXMPPacket reread;
        reread.SetRawXML(saved);
        // An empty result means that the saved text, read afresh, agrees with the model, including
        // the property just changed, removed or added.
        EXPECT_TRUE(ChangedXMPProperties(reread, packet).empty()) << c.name;
        // The room for in-place edits keeps the packet's size when it shrinks.
        EXPECT_GE(saved.size(), std::string_view(kPacket).size()) << c.name;
    }
}

TEST(XMPEdit, AnUnchangedPacketIsWrittenAsItWasRead) {
    TXMPPacket packet;
    packet.SetRawXML(kPacket);
    (void)packet.SchemaCount();
    // Asking for the schemas must not count as a change. The source comes back byte for byte, with
    // one blank after the closing wrapper.
    EXPECT_EQ(Saved(packet), std::string(kPacket) + " ");
}

// Bytes that trail the packet and are no text (a broken character after the closing
// wrapper) never reach what is written: a changed packet is then written from the model.
TEST(XMPEdit, BrokenBytesAfterThePacketAreNotWrittenBack) {
    // A lead byte of a two-byte UTF-8 character with nothing after it, two such bytes before a
    // blank, and a control character that XML 1.0 does not allow.
    for (const char *tail : {"\xC6", "\xD8\xD8 ", "\x01"}) {
        const std::string source = std::string(kPacket) + tail;
        TXMPPacket packet;
        packet.SetUpdatePolicy(xwUpdateIfExists);
        packet.SetRawXML(source);
        // The edit matters: it takes the packet off the path where an unchanged one is written as
        // it was read.
        packet.UpdateProperty(xsXMPBasic, "Label", "Rouge");
        const std::string saved = Saved(packet);
        EXPECT_TRUE(IsWellFormedXMLText(saved)) << saved;
        TXMPPacket reread;
        reread.SetRawXML(saved);
        EXPECT_EQ(reread.ReadString(xsXMPBasic, "Label"), "Rouge");
        // Well-formed text could still have lost properties, so the whole content is compared with
        // the model too.
        EXPECT_TRUE(ChangedXMPProperties(reread, packet).empty());
    }
}

// The computer's zone is Chatham's (+12:45) for the test: it must appear nowhere.
class XMPDateZone : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because the setenv below may invalidate the pointer
        // getenv returned.
        if (const char *tz = std::getenv("TZ"))
            FSaved = tz;
        ::setenv("TZ", "Pacific/Chatham", 1);
        ::tzset();
    }
    // Tests in the same process share the environment, so the zone is put back. A TZ that was not
    // set is unset again, since an empty value would not mean the same as none.
    void TearDown() override {
        if (FSaved)
            ::setenv("TZ", FSaved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // The XMP DateTimeOriginal after setting the date in a JPEG whose Exif holds the offset
    // tag given and whose XMP holds the value given.
    static std::string Written(const char *offsetTimeOriginal, const char *xmpValue) {
        test::ExifBuilder b;
        b.exif = {test::ExifBuilder::Ascii(36867, "2019:07:14 16:03:22")};
        // With a null pointer the Exif data has no tag 36881, and the zone has to come from
        // elsewhere or be left out.
        if (offsetTimeOriginal)
            b.exif.push_back(test::ExifBuilder::Ascii(36881, offsetTimeOriginal));
        // The explicit length of 29 keeps the zero byte that ends the 28-character signature;
        // without it the string would stop before that byte.
        const std::string packet =
            std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
            "rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'><exif:DateTimeOriginal>" +
            xmpValue + "</exif:DateTimeOriginal></rdf:Description></rdf:RDF></x:xmpmeta>";
        // 0xE1 is the APP1 marker, the segment type that carries XMP in a JPEG.
        const auto file = b.Jpeg({{0xE1, test::ToBytes(packet)}});
        TExifData data;
        // An expectation, because an assertion returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(data.LoadFromGraphic(std::span<const uint8_t>(file)));
        // The new date is given without a zone, so a zone in the result can come from the photo or
        // from the computer, and the test tells which.
        data.SetDateTimeOriginal(TDateTimeTagValue(*TryEncodeDateTime({2021, 6, 15, 10, 20, 30})));
        return data.XMPPacket().ReadString(xsExif, "DateTimeOriginal");
    }
    // Empty when TZ was not set before the test.
    std::optional<std::string> FSaved;
};

// The order of choice: the Exif offset tag wins over the zone of the old XMP value (-05:00 over
// +02:00), that zone is used when the tag is absent, and with neither the date is written without
// a zone. An old Z comes back as +00:00.
TEST_F(XMPDateZone, ThePhotosZoneNeverTheComputers) {
    EXPECT_EQ(Written("-05:00", "2019-07-14T16:03:22+02:00"), "2021-06-15T10:20:30.000-05:00");
    EXPECT_EQ(Written(nullptr, "2019-07-14T16:03:22+02:00"), "2021-06-15T10:20:30.000+02:00");
    EXPECT_EQ(Written(nullptr, "2019-07-14T16:03:22Z"), "2021-06-15T10:20:30.000+00:00");
    EXPECT_EQ(Written(nullptr, "2019-07-14T16:03:22"), "2021-06-15T10:20:30.000");
    // Zones are counted in minutes: 5 × 60 + 30 = 330. In the bare date, the final "-14" must not
    // be taken for an offset.
    EXPECT_EQ(XMPZoneOf("+05:30"), 330);
    EXPECT_EQ(XMPZoneOf("2019-07-14"), std::nullopt);
}

} // namespace
} // namespace orvex
