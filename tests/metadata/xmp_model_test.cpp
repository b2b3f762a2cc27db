// The XMP model's own rules: reading changes nothing, lists split as users type them, the
// TIFF lower-case twins, kinds and names, namespace changes, lazy loading and the raw cache.
#include "metadata/date_time.h"
#include "metadata/xmp_date_time.h"
#include "metadata/xmp_packet.h"
#include "metadata/xmp_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace orvex {
namespace {

// Tests the packet model from outside: the packet tests load a small packet or fill an empty one,
// then compare the values read, the schemas and properties found, and the XML or bytes written
// back. Packet() wraps descriptions given as text, kTitles is the sample shared by the reading,
// caching and lazy loading tests, and Block() turns such text into a block that is parsed later.
// CountingPacket shows whether a step raised a change notice. The date tests depend on the time
// zone of the process, so each sets TZ before it converts anything.
const char *const kHead = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
const char *const kTail = "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// Puts rdf:Description elements into a complete packet. The wrapper declares just the x and rdf
// prefixes, so a description must declare the others it uses.
std::string Packet(const std::string &descriptions) {
    return kHead + descriptions + kTail;
}

const std::string kTitles =
    Packet("<rdf:Description rdf:about=\"uuid:1\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:title><rdf:Alt><rdf:li xml:lang=\"fr\">Bonjour</rdf:li></rdf:Alt></dc:title>"
           "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">Moi</rdf:li>"
           "<rdf:li xml:lang=\"en\">Me</rdf:li></rdf:Alt></dc:rights>"
           "</rdf:Description>");

// A packet with a counter on its change notice. The handler holds a pointer to this object, so a
// copied or moved instance would still count in the old one.
class CountingPacket {
public:
    CountingPacket() {
        packet.OnChange = [this] { ++changes; };
    }
    TXMPPacket packet;
    int changes = 0;
};

TEST(XMPModel, ReadingChangesNothing) {
    CountingPacket p;
    p.packet.SetRawXML(kTitles);
    int afterLoad = p.changes;
    std::string raw = p.packet.RawXML();
    // An Alt array without "x-default" reads as the default; no item is added.
    EXPECT_EQ(p.packet.ReadString(xsDublinCore, "title", "none"), "none");
    EXPECT_EQ(p.packet.ReadString(xsDublinCore, "rights"), "Moi");
    // The packet has no XMP basic schema at all, so these two reads must return the caller's
    // default. The null schema below shows that asking did not create one.
    EXPECT_EQ(p.packet.ReadInteger(xsXMPBasic, "Rating", -1), -1);
    EXPECT_FALSE(p.packet.ReadBool(xsXMPBasic, "Missing", false));
    EXPECT_EQ(p.packet.FindSchema(xsDublinCore)->FindProperty("title")->SubPropertyCount(), 1);
    EXPECT_EQ(p.packet.FindSchema(xsXMPBasic), nullptr);
    EXPECT_EQ(p.changes, afterLoad);
    EXPECT_EQ(p.packet.RawXML(), raw);
    EXPECT_EQ(p.packet.AboutAttributeValue(), "uuid:1");
}

TEST(XMPModel, UnchangedPacketSavedAsRead) {
    TXMPPacket packet;
    packet.SetRawXML(kTitles);
    TMemoryStream out;
    packet.SaveToStream(out);
    // Saving text set through SetRawXML writes it unchanged and adds one space at the end. The
    // untouched lazy block in ParsedOnFirstReadOfTheSchemas is written without that space.
    EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), kTitles + " ");
    // A change empties the cache: the model is written.
    packet.UpdateProperty(xsDublinCore, "rights", "Toi", xpAltArray);
    // Updating an Alt array replaces its x-default item: Moi becomes Toi, and the English item
    // stays.
    EXPECT_NE(packet.RawXML().find("<rdf:li xml:lang=\"x-default\">Toi</rdf:li>"),
              std::string::npos);
    EXPECT_NE(packet.RawXML().find("<rdf:li xml:lang=\"en\">Me</rdf:li>"), std::string::npos);
}

TEST(XMPModel, DescriptionsOfOneNamespaceMergeAndSchemasSortByURI) {
    TXMPPacket packet;
    packet.SetRawXML(
        Packet("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
               "xmp:Rating=\"1\"/>"
               "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
               "<dc:format>f</dc:format></rdf:Description>"
               "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
               "<xmp:Label>l</xmp:Label></rdf:Description>"
               "<rdf:Description rdf:about=\"\" xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\" "
               "aux:Lens=\"L\"/>"));
    // Four descriptions give three schemas because Rating and Label share a namespace. The order
    // is that of the URI text, not of prefix or position: the aux URI precedes the xap one because
    // e sorts before x after their common host, and Dublin Core's host sorts after both.
    ASSERT_EQ(packet.SchemaCount(), 3);
    EXPECT_EQ(packet.Schemas(0).URI(), "http://ns.adobe.com/exif/1.0/aux/");
    EXPECT_EQ(packet.Schemas(1).URI(), "http://ns.adobe.com/xap/1.0/");
    EXPECT_EQ(packet.Schemas(2).URI(), "http://purl.org/dc/elements/1.1/");
    EXPECT_EQ(packet.Schemas(1).PropertyCount(), 2);
    std::vector<std::string> names;
    for (const TXMPSchema &schema : packet)
        for (const TXMPProperty &property : schema)
            names.push_back(property.Name());
    // Inside a schema the properties keep the order of the packet, so Rating, an attribute of the
    // first description, precedes Label, an element of the third.
    EXPECT_EQ(names, (std::vector<std::string>{"Lens", "Rating", "Label", "format"}));
    // A packet made here (not read from bytes) is written schema by schema in URI order.
    TXMPPacket fresh;
    for (const TXMPSchema &schema : packet)
        for (const TXMPProperty &property : schema)
            fresh.WriteString(schema.URI(), property.Name(), property.ReadValue());
    const std::string &raw = fresh.RawXML();
    EXPECT_LT(raw.find("xmlns:aux="), raw.find("xmlns:xmp="));
    EXPECT_LT(raw.find("xmlns:xmp="), raw.find("xmlns:dc="));
}

TEST(XMPModel, ParseTypeResourceWrittenAsDescription) {
    TXMPPacket packet;
    packet.SetRawXML(
        Packet("<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">"
               "<exif:Flash rdf:parseType=\"Resource\"><exif:Fired>True</exif:Fired>"
               "</exif:Flash><exif:Short exif:A=\"1\" exif:B=\"2\"/></rdf:Description>"));
    TXMPProperty *flash = packet.FindSchema(xsExif)->FindProperty("Flash");
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->Kind(), xpStructure);
    EXPECT_TRUE(flash->GetSubProperty(0).ReadBool(false));
    EXPECT_EQ(packet.FindSchema(xsExif)->FindProperty("Short")->SubPropertyCount(), 2);
    // Written anew (it changed), the structure is a property element holding a description.
    flash->GetSubProperty(0).WriteValue("False");
    const std::string &raw = packet.RawXML();
    const size_t at = raw.find("<exif:Flash ");
    ASSERT_NE(at, std::string::npos) << raw;
    // Both sides are positions: the first closing bracket after the tag name must be where the
    // expected text begins. The description therefore follows the start tag directly, with just a
    // line break and a tab between.
    EXPECT_EQ(raw.find(">\n\t<rdf:Description>\n\t\t<exif:Fired>False</exif:Fired>", at),
              raw.find('>', at))
        << raw;
    // The untouched one keeps the form it was read in.
    EXPECT_NE(packet.RawXML().find("<exif:Short exif:A=\"1\" exif:B=\"2\"/>"), std::string::npos);
}

TEST(XMPModel, ListTextsSplitAtCommasAndSemicolons) {
    struct Case {
        const char *text;
        std::vector<std::string> items;
    };
    // An empty item between two separators is kept, a separator at the end adds no item, and the
    // space after a semicolon is dropped. So "one,,three" gives three items and "one," gives one.
    const Case cases[] = {
        {"one,two;three", {"one", "two", "three"}},
        {"one,,three", {"one", "", "three"}},
        {"one,", {"one"}},
        {"vacances; plage", {"vacances", "plage"}},
        {"seul", {"seul"}},
    };
    for (const auto &c : cases) {
        TXMPPacket packet;
        packet.UpdateBagProperty(xsDublinCore, "subject", c.text);
        TXMPProperty *bag = packet.FindSchema(xsDublinCore)->FindProperty("subject");
        ASSERT_TRUE(bag) << c.text;
        EXPECT_EQ(bag->Kind(), xpBagArray);
        ASSERT_EQ(bag->SubPropertyCount(), int(c.items.size())) << c.text;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(bag->GetSubProperty(int(i)).Value(), c.items[i]) << c.text;
    }
}

TEST(XMPModel, TiffLowerCaseTwinFollowsNeverCreated) {
    TXMPPacket packet;
    packet.UpdateProperty(xsTIFF, "Artist", "Anne");
    EXPECT_EQ(packet.ReadString(xsTIFF, "Artist"), "Anne");
    EXPECT_EQ(packet.FindSchema(xsTIFF)->FindProperty("artist"), nullptr);

    // The twin has to be added by hand, because an update of Artist leaves a missing artist
    // missing. Once present, it receives the same value.
    packet.FindSchema(xsTIFF)->AddProperty("artist").WriteValue("old");
    packet.UpdateProperty(xsTIFF, "Artist", "Bob");
    EXPECT_EQ(packet.ReadString(xsTIFF, "artist"), "Bob");

    // With xwRemove the value passed is not stored: Carl goes nowhere, and both Artist and artist
    // are removed. The schema object itself stays, with no properties.
    packet.SetUpdatePolicy(xwRemove);
    packet.UpdateProperty(xsTIFF, "Artist", "Carl");
    EXPECT_EQ(packet.FindSchema(xsTIFF)->PropertyCount(), 0);
}

TEST(XMPModel, UpdatesFollowThePolicy) {
    TXMPPacket packet;
    packet.SetUpdatePolicy(xwUpdateIfExists);
    packet.UpdateProperty(xsXMPBasic, "Rating", 3);
    EXPECT_TRUE(packet.Empty());
    packet.SetUpdatePolicy(xwAlwaysUpdate);
    packet.UpdateProperty(xsXMPBasic, "Rating", 3);
    packet.SetUpdatePolicy(xwUpdateIfExists);
    packet.UpdateProperty(xsXMPBasic, "Rating", 4);
    EXPECT_EQ(packet.ReadInteger(xsXMPBasic, "Rating", 0), 4);
    // An empty text removes the property instead of storing an empty value. The schema remains and
    // can still be queried.
    packet.UpdateProperty(xsXMPBasic, "Rating", "");
    EXPECT_EQ(packet.FindSchema(xsXMPBasic)->FindProperty("Rating"), nullptr);
    // An empty name (a GPS tag without XMP name) does nothing.
    packet.SetUpdatePolicy(xwAlwaysUpdate);
    EXPECT_NO_THROW(packet.UpdateProperty(xsExif, "", "x"));
    EXPECT_EQ(packet.FindSchema(xsExif), nullptr);
    // A structure or Alt array becomes the list it is given.
    packet.UpdateProperty(xsDublinCore, "creator", "x", xpAltArray);
    std::vector<std::string> names = {"a", "b"};
    packet.UpdateSeqProperty(xsDublinCore, "creator", names);
    TXMPProperty *seq = packet.FindSchema(xsDublinCore)->FindProperty("creator");
    EXPECT_EQ(seq->Kind(), xpSeqArray);
    EXPECT_EQ(seq->ReadValue(), "a,b");
}

TEST(XMPModel, SubPropertyRulesAndErrors) {
    TXMPPacket packet;
    TXMPProperty &simple = packet.FindOrAddSchema(xsExif).AddProperty("Simple");
    EXPECT_THROW(simple.AddSubProperty("x"), EInvalidXMPOperation);
    EXPECT_THROW(simple.SetSubPropertyCount(1), EInvalidXMPOperation);
    simple.SetKind(xpStructure);
    EXPECT_THROW(simple.AddSubProperty(""), EInvalidXMPOperation);
    EXPECT_THROW(simple.AddSubProperty("not a name"), EInvalidXMPOperation);
    EXPECT_THROW(simple.WriteValue("v"), EInvalidXMPOperation);
    EXPECT_THROW(simple.SetName(""), EAssertionFailed);
    EXPECT_THROW(simple.GetSubProperty(0), EListError);
    // Raising the count creates the missing sub-properties and names them by index, so the second
    // is SubProp1.
    simple.SetSubPropertyCount(2);
    EXPECT_EQ(simple.GetSubProperty(1).Name(), "SubProp1");
    // Bag items have no names, so this change of kind clears them; the change to an Alt array
    // below makes index names again.
    simple.SetKind(xpBagArray);
    EXPECT_EQ(simple.GetSubProperty(1).Name(), "");
    simple.SetKind(xpAltArray);
    EXPECT_EQ(simple.GetSubProperty(0).Name(), "SubProp0");
    simple.SetKind(xpSimple);
    EXPECT_EQ(simple.SubPropertyCount(), 0);

    TXMPSchema &custom = packet.FindOrAddSchema("http://example.com/ns/");
    EXPECT_THROW(custom.AddProperty("x"), EInvalidXMPOperation);
    EXPECT_THROW(packet.FindOrAddSchema(""), EInvalidXMPOperation);

    // Nesting stops at the model's depth.
    TXMPProperty *p = &packet.FindOrAddSchema(xsExif).AddProperty("Deep");
    // Deep itself is level 1 and each pass adds one level, so p ends at level
    // kMaxXMPPropertyDepth. With a limit of 4, three passes would give Deep plus three levels, and
    // the next sub-property would be refused.
    for (int depth = 1; depth < kMaxXMPPropertyDepth; ++depth) {
        p->SetKind(xpStructure);
        p = &p->AddSubProperty("d");
    }
    p->SetKind(xpStructure);
    EXPECT_THROW(p->AddSubProperty("d"), EInvalidXMPOperation);
    TXMPPacket again;
    EXPECT_NO_THROW(again.SetRawXML(packet.RawXML()));
}

TEST(XMPModel, NamespaceChangesReachInheritingSubProperties) {
    TXMPPacket packet;
    TXMPSchema &schema = packet.FindOrAddSchema(xsExif);
    TXMPProperty &flash = schema.AddProperty("Flash");
    flash.UpdateSubProperty("Fired", true);
    TXMPProperty &fired = flash.GetSubProperty(0);
    EXPECT_TRUE(fired.ParentNamespace());
    EXPECT_EQ(fired.NamespaceInfo().Prefix(), "exif");
    schema.NamespaceInfo().SetPrefix("ex");
    EXPECT_EQ(flash.NamespaceInfo().Prefix(), "ex");
    EXPECT_EQ(fired.NamespaceInfo().Prefix(), "ex");
    // Assigning a namespace to Flash ends its inheritance from the schema, but Fired goes on
    // following Flash and moves to aux with it.
    flash.NamespaceInfo().Assign(xsExifAux);
    EXPECT_FALSE(flash.ParentNamespace());
    EXPECT_EQ(fired.NamespaceInfo().Kind(), xsExifAux);
    EXPECT_NE(packet.RawXML().find("<aux:Flash xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\">"),
              std::string::npos);
    EXPECT_NE(packet.RawXML().find("<aux:Fired>True</aux:Fired>"), std::string::npos);
}

TEST(XMPModel, TypedValues) {
    TXMPPacket packet;
    packet.WriteBool(xsXMPBasic, "B", true);
    packet.WriteInteger(xsXMPBasic, "I", -42);
    packet.WriteString(xsXMPBasic, "T", "text");
    EXPECT_EQ(packet.ReadString(xsXMPBasic, "B"), "True");
    EXPECT_TRUE(packet.ReadBool(xsXMPBasic, "B", false));
    EXPECT_EQ(packet.ReadInteger(xsXMPBasic, "I", 0), -42);
    EXPECT_EQ(packet.ReadInteger(xsXMPBasic, "T", 7), 7);
    EXPECT_TRUE(packet.ReadBool(GetXMPNamespaceURI(xsXMPBasic), "B", false));
    // Booleans are written as True, but 0 is understood as false too. The default passed below is
    // true, so the result cannot come from it.
    packet.WriteString(xsXMPBasic, "B", "0");
    EXPECT_FALSE(packet.ReadBool(xsXMPBasic, "B", true));
    // The value is larger than a 32-bit integer can hold, so the default 5 comes back instead of a
    // truncated number.
    packet.WriteString(xsXMPBasic, "I", "99999999999");
    EXPECT_EQ(packet.ReadInteger(xsXMPBasic, "I", 5), 5);
}

// Results are compared as local time, and with TZ at UTC a text with Z and one with no zone give
// the same fields. tzset makes the C library pick up the new value.
TEST(XMPDates, FractionsZonesAndReducedForms) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    struct Case {
        const char *text;
        bool valid;
        DateTimeFields fields;
    };
    // Offsets are subtracted to reach UTC: 16:03 at +02:00 is 14:03, and 23:30 at -01:30 is 01:00
    // on the next day. Fraction digits count by place, so .5 is 500 ms, .05 is 50 ms, and .123456
    // is cut to 123 ms. Parts left out become the first month or day, or zero for the time. A
    // point with no digits, a trailing letter, month 13 and a two-digit year are refused.
    const Case cases[] = {
        {"2019-07-14T16:03:22.5", true, {2019, 7, 14, 16, 3, 22, 500}},
        {"2019-07-14T16:03:22.05Z", true, {2019, 7, 14, 16, 3, 22, 50}},
        {"2019-07-14T16:03:22.123456", true, {2019, 7, 14, 16, 3, 22, 123}},
        {"2019-07-14T16:03:22+02:00", true, {2019, 7, 14, 14, 3, 22, 0}},
        {"2019-07-14T23:30:00-01:30", true, {2019, 7, 15, 1, 0, 0, 0}},
        {"2019:07:14 16:03:22", true, {2019, 7, 14, 16, 3, 22, 0}},
        {"2019-07-14T16:03Z", true, {2019, 7, 14, 16, 3, 0, 0}},
        {"2019-07-14", true, {2019, 7, 14, 0, 0, 0, 0}},
        {"2019-07", true, {2019, 7, 1, 0, 0, 0, 0}},
        {"2019", true, {2019, 1, 1, 0, 0, 0, 0}},
        {"2019-07-14T16:03:22.", false, {}},
        {"2019-07-14T16:03:22x", false, {}},
        {"2019-13-14", false, {}},
        {"19-07-14", false, {}},
        {"", false, {}},
    };
    for (const auto &c : cases) {
        auto value = XMPStringToDateTime(c.text);
        ASSERT_EQ(value.has_value(), c.valid) << c.text;
        if (!value)
            continue;
        auto fields = TryDecodeDateTime(*value);
        ASSERT_TRUE(fields) << c.text;
        EXPECT_EQ(fields->year, c.fields.year) << c.text;
        EXPECT_EQ(fields->month, c.fields.month) << c.text;
        EXPECT_EQ(fields->day, c.fields.day) << c.text;
        EXPECT_EQ(fields->hour, c.fields.hour) << c.text;
        EXPECT_EQ(fields->minute, c.fields.minute) << c.text;
        EXPECT_EQ(fields->second, c.fields.second) << c.text;
        EXPECT_EQ(fields->millisecond, c.fields.millisecond) << c.text;
    }
    // Milliseconds are padded to three digits, so 7 is written .007 and cannot be taken for 700.
    // Passing true adds the zone offset, which for UTC is +00:00 and not Z.
    double d = *TryEncodeDateTime({2019, 7, 14, 16, 3, 22, 7});
    EXPECT_EQ(DateTimeToXMPString(d, false), "2019-07-14T16:03:22.007");
    EXPECT_EQ(DateTimeToXMPString(d, true), "2019-07-14T16:03:22.007+00:00");
}

// New York is five hours behind UTC in January and four in July, so the offset has to be worked
// out for the date being written, not for the day the test runs.
TEST(XMPDates, LocalOffsetAtTheDate) {
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    EXPECT_EQ(DateTimeToXMPString(*TryEncodeDateTime({2019, 1, 10, 12, 0, 0, 0}), true),
              "2019-01-10T12:00:00.000-05:00");
    EXPECT_EQ(DateTimeToXMPString(*TryEncodeDateTime({2019, 7, 10, 12, 0, 0, 0}), true),
              "2019-07-10T12:00:00.000-04:00");
}

// A block handed over while a file loads, as the Exif data object does.
std::shared_ptr<IMetadataBlock> Block(const std::string &packet, bool withSignature) {
    auto block = std::make_shared<TMetadataBlock>();
    if (withSignature)
        block->DataStream().Write(XMPSignature());
    block->DataStream().Write(packet.data(), packet.size());
    return block;
}

TEST(XMPLazyLoading, ParsedOnFirstReadOfTheSchemas) {
    CountingPacket p;
    p.packet.SetDataToLazyLoad(Block(kTitles, true));
    EXPECT_FALSE(p.packet.Empty());
    EXPECT_TRUE(p.packet.HasDataToLazyLoad());
    int changes = p.changes;
    // Saving an untouched block writes its bytes without the APP1 header.
    TMemoryStream out;
    p.packet.SaveToStream(out);
    EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), kTitles);
    // This read triggers the parse. The block is then used up, and the change count stays as it
    // was, because parsing brings out content without altering it.
    EXPECT_EQ(p.packet.ReadString(xsDublinCore, "rights"), "Moi");
    EXPECT_FALSE(p.packet.HasDataToLazyLoad());
    EXPECT_EQ(p.changes, changes);

    TXMPPacket copy;
    copy.Assign(&p.packet);
    EXPECT_EQ(copy.ReadString(xsDublinCore, "rights"), "Moi");
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

TEST(XMPLazyLoading, UnreadableBlockKeptUntilTheModelChanges) {
    const std::string broken = "<?xpacket begin=\"\"?><x:xmpmeta><foo:bar/></x:xmpmeta>";
    TXMPPacket packet;
    packet.SetDataToLazyLoad(Block(broken, false));
    EXPECT_THROW(packet.SchemaCount(), EInvalidXMPPacket);
    // Reported once; the bytes are still saved as they were.
    EXPECT_EQ(packet.SchemaCount(), 0);
    EXPECT_FALSE(packet.Empty());
    TMemoryStream out;
    packet.SaveToStream(out);
    EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), broken);

    int reported = 0;
    TXMPPacket quiet;
    // With a handler set, the failure goes to it instead of being thrown, so the read can go on
    // and return its default.
    quiet.OnLoadError = [&](TXMPPacket &, Stream &) { ++reported; };
    quiet.SetDataToLazyLoad(Block(broken, false));
    EXPECT_EQ(quiet.ReadString(xsXMPBasic, "Rating", "d"), "d");
    EXPECT_EQ(reported, 1);
    // Writing to the model gives up the unreadable bytes: from here on the XML comes from the
    // properties.
    quiet.UpdateProperty(xsXMPBasic, "Rating", 2);
    EXPECT_FALSE(quiet.HasDataToLazyLoad());
    EXPECT_NE(quiet.RawXML().find("<xmp:Rating>2</xmp:Rating>"), std::string::npos);
}

TEST(XMPModel, ClearEmptiesTheCache) {
    TXMPPacket packet;
    packet.SetDataToLazyLoad(Block(kTitles, false));
    EXPECT_FALSE(packet.RawXML().empty());
    packet.Clear();
    EXPECT_TRUE(packet.Empty());
    TMemoryStream out;
    packet.SaveToStream(out);
    EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()).find("rdf:li"),
              std::string::npos);
}

TEST(XMPText, EscapingKeepsOnlyXMLCharacters) {
    std::string out;
    // Characters that XML forbids are dropped or replaced: 0x01 vanishes, and the stray byte 0xFF
    // and U+FFFE together leave one U+FFFD. Tab, line feed and carriage return become references,
    // because a parser would turn the literal characters into spaces in an attribute value.
    AppendXMLEscaped(out, "a\x01<\t\n\r\xFF\xEF\xBF\xBE\"", true);
    EXPECT_EQ(out, "a&lt;&#x9;&#xA;&#xD;\xEF\xBF\xBD&quot;");
    EXPECT_TRUE(IsWellFormedXMLText("é\t\n"));
    EXPECT_FALSE(IsWellFormedXMLText("\x01"));
    EXPECT_FALSE(IsWellFormedXMLText("\xC0\x80"));
}

// Each thread parses and writes packets of its own at the same time as the others.
TEST(XMPThreads, IndependentPacketsInParallel) {
    std::vector<std::thread> threads;
    // One counter per thread, sized before the threads start, so no two threads write the same
    // element and no lock is needed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                std::string value = "t" + std::to_string(t) + "-" + std::to_string(i);
                TXMPPacket a;
                a.UpdateProperty(xsDublinCore, "title", value, xpAltArray);
                a.UpdateProperty(xsXMPBasic, "Rating", i);
                TXMPPacket b;
                b.SetRawXML(a.RawXML());
                if (b.ReadString(xsDublinCore, "title") != value ||
                    b.ReadInteger(xsXMPBasic, "Rating", -1) != i)
                    ++failures[size_t(t)];
            }
        });
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
}

} // namespace
} // namespace orvex
