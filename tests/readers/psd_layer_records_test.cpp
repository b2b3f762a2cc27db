// Layer records built byte by byte: Unicode names, text layers with their descriptors, and
// the limits on descriptors (nesting, counts, unknown item types) that must cost only the
// text-layer data, never the layer list or the picture.
#include "readers/graphic_errors.h"
#include "readers/psd/psd_graphic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using Bytes = std::vector<uint8_t>;

struct Writer {
    Bytes b;
    Writer &u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Writer &u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    Writer &u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    Writer &text(const std::string &s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Writer &bytes(const Bytes &more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    Writer &utf16(const std::u16string &s) {
        u32(uint32_t(s.size()));
        for (char16_t c : s)
            u16(c);
        return *this;
    }
    Writer &doubles(int count) {
        for (int i = 0; i < count; ++i)
            u32(0x3FF00000).u32(0); // 1.0
        return *this;
    }
    // A length-prefixed block: the 32-bit length of `content`, then `content`.
    Writer &block(const Bytes &content) { return u32(uint32_t(content.size())).bytes(content); }
};

// A descriptor: class name, class identifier "null" and the given items.
Bytes Descriptor(const std::vector<Bytes> &items) {
    Writer w;
    w.utf16(u"").u32(0).text("null").u32(uint32_t(items.size()));
    for (const Bytes &item : items)
        w.bytes(item);
    return w.b;
}

Bytes Item(const std::string &key, const std::string &type, const Bytes &data) {
    Writer w;
    w.u32(uint32_t(key.size())).text(key).text(type).bytes(data);
    return w.b;
}

Bytes TextItem(const std::string &key, const std::u16string &value) {
    return Item(key, "TEXT", Writer().utf16(value).b);
}

// A descriptor holding a descriptor holding ... `depth` levels.
Bytes Nested(int depth) {
    Bytes inner = Descriptor({TextItem("Txt ", u"fond")});
    for (int i = 0; i < depth; ++i)
        inner = Descriptor({Item("Objc", "Objc", inner)});
    return inner;
}

Bytes TypeTool(const Bytes &textDescriptor) {
    Writer w;
    w.u16(1).doubles(6).u16(50).u32(16).bytes(textDescriptor);
    w.u16(1).u32(16).bytes(Descriptor({})).doubles(4);
    return w.b;
}

Bytes AdditionalInfo(const std::string &key, const Bytes &data) {
    Writer w;
    w.text("8BIM").text(key).block(data);
    return w.b;
}

// A 4x2 grey document with one layer record carrying `extraInfo`, merged image raw.
Bytes Document(const Bytes &extraInfo) {
    Writer record;
    record.u32(0).u32(0).u32(2).u32(4).u16(1).u16(0).u32(2 + 8);
    record.text("8BIMnorm").u8(255).u8(0).u8(0).u8(0);
    Writer extra;
    extra.u32(0).u32(0).u8(3).text("abc").bytes(extraInfo);
    record.block(extra.b);
    Writer info;
    info.u16(1).bytes(record.b).u16(0).bytes(Bytes(8, 0x80)); // one channel, raw
    Writer layers;
    layers.block(info.b).u32(0);

    Writer doc;
    doc.text("8BPS").u16(1).bytes(Bytes(6, 0)).u16(1).u32(2).u32(4).u16(8).u16(1);
    doc.u32(0).u32(0).block(layers.b);
    doc.u16(0).bytes({0, 60, 120, 255, 10, 20, 30, 40});
    return doc.b;
}

std::unique_ptr<TPSDGraphic> Load(const Bytes &document) {
    auto reader = std::make_unique<TPSDGraphic>();
    reader->LoadFromMemory(document, 0);
    return reader;
}

void ExpectPicture(const TPSDGraphic &reader) {
    ASSERT_EQ(reader.Picture().Width(), 4);
    const uint8_t *row = reader.Picture().ScanLine(1);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
}

TEST(PsdLayerRecords, UnicodeNameAndTextLayer) {
    const Bytes luni = AdditionalInfo("luni", Writer().utf16(u"Été").b);
    const Bytes tysh = AdditionalInfo(
        "TySh",
        TypeTool(Descriptor(
            {TextItem("Txt ", u"Bonjour"), Item("Sz  ", "UntF", Writer().text("#Pnt").doubles(1).b),
             Item("flag", "bool", {1}),
             Item("list", "VlLs",
                  Writer().u32(2).text("long").u32(7).text("doub").doubles(1).b)})));
    const auto reader = Load(Document(Writer().bytes(luni).bytes(tysh).b));
    ExpectPicture(*reader);
    ASSERT_EQ(reader->Layers().Layers.size(), 1u);
    const TPhotoshopLayer &layer = reader->Layers().Layers[0];
    EXPECT_EQ(layer.Name, u"Été");
    EXPECT_EQ(layer.LayerType, TPSDLayerType::ltText);
    const auto &items = layer.TypeToolInfo.TextDescriptor.Items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].Data.KeyID, u"Bonjour");
    EXPECT_EQ(items[1].Data.Value, 1.0);
    EXPECT_TRUE(items[2].Data.BoolValue);
    ASSERT_TRUE(items[3].Data.List);
    EXPECT_EQ((*items[3].Data.List)[0].IntValue, 7);
    EXPECT_EQ(layer.TypeToolInfo.Transform.XX, 1.0);
}

TEST(PsdLayerRecords, DescriptorLimitsCostOnlyTheTextData) {
    const Bytes unknownType = Descriptor({Item("what", "Wxyz", {1, 2, 3, 4})});
    const Bytes hugeCount = Writer().utf16(u"").u32(0).text("null").u32(0x7FFFFFFF).b;
    const Bytes hugeText = Descriptor({Item("Txt ", "TEXT", Writer().u32(0x40000000).b)});
    const std::vector<std::pair<const char *, Bytes>> cases = {
        {"nesting too deep", Nested(kMaxDescriptorDepth + 4)},
        {"unknown item type", unknownType},
        {"count beyond the data", hugeCount},
        {"text beyond the data", hugeText},
    };
    for (const auto &[name, descriptor] : cases) {
        SCOPED_TRACE(name);
        const Bytes luni = AdditionalInfo("luni", Writer().utf16(u"après").b);
        const auto reader = Load(
            Document(Writer().bytes(AdditionalInfo("TySh", TypeTool(descriptor))).bytes(luni).b));
        ExpectPicture(*reader);
        ASSERT_EQ(reader->Layers().Layers.size(), 1u);
        EXPECT_FALSE(reader->Layers().Damaged);
        const TPhotoshopLayer &layer = reader->Layers().Layers[0];
        EXPECT_EQ(layer.LayerType, TPSDLayerType::ltText);
        EXPECT_TRUE(layer.TypeToolInfo.TextDescriptor.Items.empty());
        EXPECT_EQ(layer.Name, u"après"); // the block after it was still read
    }
    // Nesting within the limit is read whole.
    const auto reader =
        Load(Document(AdditionalInfo("TySh", TypeTool(Nested(kMaxDescriptorDepth - 2)))));
    EXPECT_EQ(reader->Layers().Layers[0].TypeToolInfo.TextDescriptor.Items.size(), 1u);
}

// A 2x1 RGB document of 16 bits with transparency, as Photoshop writes deep documents: an
// empty layer information, then its layers in an "Lr16" block whose count is negative.
Bytes DeepDocument() {
    Writer record;
    record.u32(0).u32(0).u32(1).u32(2).u16(4);
    for (int16_t id : {-1, 0, 1, 2})
        record.u16(uint16_t(id)).u32(2 + 4);
    record.text("8BIMnorm").u8(255).u8(0).u8(0).u8(0);
    record.block(Writer().u32(0).u32(0).u8(0).bytes({0, 0, 0}).b);
    Writer lr16;
    lr16.u16(uint16_t(-1)).bytes(record.b);
    for (int channel = 0; channel < 4; ++channel)
        lr16.u16(0).u16(0xFFFF).u16(0xFFFF);
    Writer layers;
    layers.u32(0).u32(0).text("8BIMLr16").block(lr16.b);

    Writer doc;
    doc.text("8BPS").u16(1).bytes(Bytes(6, 0)).u16(4).u32(1).u32(2).u16(16).u16(3);
    doc.u32(0).u32(0).block(layers.b);
    doc.u16(0);
    // Red, green, blue, alpha planes: an opaque orange pixel, then a half-transparent one.
    for (uint16_t v : {0xFFFF, 0xFFFF, 0x8080, 0xFFFF, 0x0000, 0xFFFF, 0xFFFF, 0x8080})
        doc.u16(v);
    return doc.b;
}

TEST(PsdLayerRecords, DeepDocumentsKeepTheirLayersAndTransparencyInTheirOwnBlock) {
    const auto reader = Load(DeepDocument());
    EXPECT_FALSE(reader->Layers().Damaged);
    ASSERT_EQ(reader->Layers().Layers.size(), 1u);
    EXPECT_EQ(reader->Layers().Layers[0].Channels.size(), 4u);
    EXPECT_TRUE(reader->Layers().MergedAlpha);
    ASSERT_EQ(reader->Picture().Format(), PixelFormat::pf32bit);
    EXPECT_TRUE(reader->ImageProperties().HasAlpha);
    const uint8_t *row = reader->Picture().ScanLine(0);
    EXPECT_EQ(row[2], 0xFF); // red of the opaque pixel
    EXPECT_EQ(row[3], 0xFF);
    EXPECT_EQ(row[7], 0x80); // alpha of the second pixel
}

} // namespace
} // namespace vistarel::readers
