// Saving the Exif data object into Photoshop files: new Exif first, every other resource as
// it was, an XMP packet that could not be parsed kept byte for byte, the image data copied,
// and the object itself left as it was (exiftool reads the result).
#include "metadata/adobe_blocks.h"
#include "metadata/exif_data.h"
#include "tests/metadata/exif_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvex {
namespace {

using test::Bytes;
using test::ByteWriter;
using test::ExifBuilder;

const std::string kBrokenXMP = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                               "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF";
const Bytes kIPTC = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1C,
                     0x02, 0x78, 0x00, 0x03, 'c',  'a',  'p'};
const Bytes kImage = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

Bytes Resource(uint16_t id, const Bytes &data) {
    TAdobeBlock block("8BIM", id, "", nullptr);
    block.DataStream().Write(data);
    TMemoryStream out;
    block.SaveToStream(out);
    return out.Bytes();
}

// `exif` changes the Exif resource's bytes before they are stored.
Bytes Psd(const std::function<void(Bytes &)> &exif = {}) {
    ExifBuilder b(true);
    const Bytes xmp = test::ToBytes(kBrokenXMP);
    b.ifd0 = {ExifBuilder::Ascii(271, "Maker"), {700, 1, uint32_t(xmp.size()), xmp}};
    b.exif = {ExifBuilder::Ascii(36867, "2020:01:02 03:04:05")};
    Bytes block = b.Build();
    if (exif)
        exif(block);
    Bytes resources;
    for (const Bytes &r : {Resource(1005, Bytes(16, 7)), Resource(1058, block),
                           Resource(1028, kIPTC), Resource(1060, xmp)})
        resources.insert(resources.end(), r.begin(), r.end());
    ByteWriter w(true);
    w.u8('8').u8('B').u8('P').u8('S').u16(1).fill(6).u16(3).u32(2).u32(2).u16(8).u16(3);
    w.u32(0).u32(uint32_t(resources.size())).raw(resources).raw(kImage);
    return w.bytes;
}

std::vector<std::pair<uint16_t, Bytes>> Resources(const Bytes &psd) {
    auto stream = std::make_shared<TMemoryStream>(psd);
    TPSDInfo info;
    auto parser = ParsePSDHeader(stream, info);
    std::vector<std::pair<uint16_t, Bytes>> out;
    while (parser->MoveNext())
        out.emplace_back(parser->Current()->TypeID(), Bytes(parser->Current()->DataBytes().begin(),
                                                            parser->Current()->DataBytes().end()));
    return out;
}

TEST(PsdSaving, EditKeepsOtherResourcesBrokenXMPAndTheLiveObject) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    vistarel::test::TempDir dir;
    const auto file = dir.path() / "a.psd";
    const Bytes source = Psd();
    vistarel::test::WriteFileBytes(file, source);
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(file));
    ASSERT_NE(data.Sections(esGeneral).Find(700), nullptr);
    data.SetCameraModel("Model Y");
    const int tagsBefore = data.Sections(esGeneral).Count();
    data.SaveToGraphic(file);
    // The object keeps its XMP and IPTC tags: only the written copy leaves them out.
    EXPECT_EQ(data.Sections(esGeneral).Count(), tagsBefore);
    EXPECT_NE(data.Sections(esGeneral).Find(700), nullptr);

    const Bytes saved = vistarel::test::ReadFileBytes(file);
    const auto resources = Resources(saved);
    ASSERT_EQ(resources.size(), 4u);
    EXPECT_EQ(resources[0].first, 1058);
    EXPECT_EQ(resources[1].first, 1060);
    EXPECT_EQ(resources[1].second, test::ToBytes(kBrokenXMP)); // kept though unreadable
    EXPECT_EQ(resources[2], std::make_pair(uint16_t(1005), Bytes(16, 7)));
    EXPECT_EQ(resources[3], std::make_pair(uint16_t(1028), kIPTC));
    EXPECT_EQ(Bytes(saved.end() - int64_t(kImage.size()), saved.end()), kImage);
    const auto read =
        vistarel::test::RunCommand({"exiftool", "-s3", "-Make", "-Model", "-DateTimeOriginal",
                                    "-Caption-Abstract", file.string()});
    EXPECT_EQ(read.out, "Maker\nModel Y\n2020:01:02 03:04:05\ncap\n");
}

// An Exif resource whose TIFF header is not one (a wrong magic number): a load error, and no
// save, whether the object was edited or not, for a new resource would hide the old one.
TEST(PsdSaving, AnExifResourceThatIsNoExifBlockRefusesEverySave) {
    vistarel::test::TempDir dir;
    const auto file = dir.path() / "a.psd";
    const Bytes source = Psd([](Bytes &block) { block[3] = 0x2B; });
    vistarel::test::WriteFileBytes(file, source);
    for (const bool edit : {false, true}) {
        TExifData data;
        ASSERT_TRUE(data.LoadFromGraphic(file));
        EXPECT_TRUE(data.ExifBlockUnreadable());
        EXPECT_TRUE(data.ExifLoadErrors() & leBadOffset);
        EXPECT_EQ(data.Sections(esGeneral).Count(), 0);
        if (edit)
            data.SetCameraModel("Model Y");
        try {
            data.SaveToGraphic(file);
            ADD_FAILURE() << "saved, edit " << edit;
        } catch (const EExifSaveRefused &refused) {
            EXPECT_NE(refused.FrenchMessage().find("Le bloc Exif de ce fichier est illisible"),
                      std::string::npos)
                << refused.FrenchMessage();
        }
        EXPECT_EQ(vistarel::test::ReadFileBytes(file), source);
    }
}

} // namespace
} // namespace orvex
