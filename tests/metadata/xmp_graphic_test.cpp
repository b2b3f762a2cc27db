// XMP packets found in and written back into JPEG, PSD and TIFF files made by ImageMagick
// and exiftool, with exiftool reading the result.
#include "metadata/exceptions.h"
#include "metadata/xmp_packet.h"
#include "tests/metadata/byte_builders.h"
#include "tests/metadata/xmp_oracle.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using test::ExiftoolXMP;
using vistarel::test::ReadFileBytes;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// ImageMagick picks the format from the extension in the name. A failing tool is recorded as a
// test failure, but the path is returned all the same, so the caller carries on.
fs::path MakeImage(const TempDir &dir, const std::string &name,
                   const std::vector<std::string> &exiftoolArgs) {
    fs::path file = dir / name;
    auto made = RunCommand({"convert", "-size", "16x8", "xc:#3060c0", file.string()});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    // Without tags to write exiftool is not started, so tests that pass an empty list need no more
    // than convert.
    if (!exiftoolArgs.empty()) {
        // Without -overwrite_original exiftool would leave a backup of the untagged image beside
        // the file.
        std::vector<std::string> argv = {"exiftool", "-q", "-overwrite_original"};
        argv.insert(argv.end(), exiftoolArgs.begin(), exiftoolArgs.end());
        argv.push_back(file.string());
        auto tagged = RunCommand(argv);
        EXPECT_EQ(tagged.exitCode, 0) << tagged.err;
    }
    return file;
}

// The parameter is the file extension without its dot, which decides the format of the image made.
class XMPGraphic : public ::testing::TestWithParam<const char *> {};

TEST_P(XMPGraphic, ReadChangedAndWrittenBack) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("exiftool");
    TempDir dir;
    // Giving Subject twice makes a list of two items, which ReadString below returns joined by a
    // comma.
    fs::path file = MakeImage(
        dir, std::string("photo.") + GetParam(),
        {"-XMP-dc:Title=Hello", "-XMP-xmp:Rating=2", "-XMP-dc:Subject=one", "-XMP-dc:Subject=two"});
    TXMPPacket packet;
    ASSERT_TRUE(packet.LoadFromGraphic(file));
    EXPECT_EQ(packet.ReadString(xsDublinCore, "title"), "Hello");
    EXPECT_EQ(packet.ReadString(xsDublinCore, "subject"), "one,two");
    // The ampersand and the angle bracket must be escaped in XML, and the accents take two bytes
    // each in UTF-8, so a slip in either shows in what exiftool reads.
    packet.UpdateProperty(xsDublinCore, "title", "Bonjour & <été>", xpAltArray);
    packet.UpdateProperty(xsXMPBasic, "Rating", 5);
    packet.SaveToGraphic(file);

    // The values are compared as JSON text: strings keep their quotes, the rating is a bare 5, and
    // the subject, which was not edited, is still a list of two.
    auto values = ExiftoolXMP(file);
    EXPECT_EQ(values["XMP-dc:Title"], "\"Bonjour & <été>\"");
    EXPECT_EQ(values["XMP-xmp:Rating"], "5");
    EXPECT_EQ(values["XMP-dc:Subject"], "[\"one\", \"two\"]");
    auto check = RunCommand({"exiftool", "-q", "-validate", "-warning", "-error", file.string()});
    EXPECT_EQ(check.out.find("Error"), std::string::npos) << check.out;

    // An emptied packet takes the XMP out of the file.
    packet.Clear();
    packet.SaveToGraphic(file);
    EXPECT_EQ(ExiftoolXMP(file).count("XMP-dc:Title"), 0u);
    // Exiftool no longer finds the title; our reader must still recognise the format, hence true,
    // and come back with an empty packet.
    TXMPPacket reread;
    EXPECT_TRUE(reread.LoadFromGraphic(file));
    EXPECT_TRUE(reread.Empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, XMPGraphic, ::testing::Values("jpg", "psd"));

// Reading XMP from a TIFF works through this class, but saving into one is refused with an
// exception, and the file must keep its bytes.
TEST(XMPGraphicFiles, TiffReadButNotRewritten) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("exiftool");
    TempDir dir;
    fs::path file = MakeImage(dir, "photo.tif", {"-XMP-dc:Title=Tiff"});
    TXMPPacket packet;
    ASSERT_TRUE(packet.LoadFromGraphic(file));
    EXPECT_EQ(packet.ReadString(xsDublinCore, "title"), "Tiff");
    auto before = ReadFileBytes(file);
    packet.UpdateProperty(xsDublinCore, "title", "x", xpAltArray);
    EXPECT_THROW(packet.SaveToGraphic(file), EUnsupportedGraphicFormat);
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST(XMPGraphicFiles, PacketTooLargeForOneSegmentLeavesTheJpeg) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    fs::path file = MakeImage(dir, "photo.jpg", {});
    auto before = ReadFileBytes(file);
    TXMPPacket packet;
    // A JPEG segment's length is a 16-bit number that counts its own two bytes, so at most 65533
    // bytes of data fit; 70000 characters cannot.
    packet.UpdateProperty(xsDublinCore, "description", std::string(70000, 'x'), xpAltArray);
    EXPECT_THROW(packet.SaveToGraphic(file), EMetadataTooLarge);
    // The size must be found too large before the file is touched.
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST(XMPGraphicFiles, WithoutPacketAndOtherFormats) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    TXMPPacket packet;
    // The rating is set first so that loading has something to clear: a JPEG without XMP empties
    // the packet.
    packet.UpdateProperty(xsXMPBasic, "Rating", 1);
    EXPECT_TRUE(packet.LoadFromGraphic(MakeImage(dir, "bare.jpg", {})));
    EXPECT_TRUE(packet.Empty());
    packet.UpdateProperty(xsXMPBasic, "Rating", 1);
    // An unrecognised format gives false and, unlike the JPEG above, leaves the packet alone, so
    // the rating set just before is still 1.
    EXPECT_FALSE(packet.LoadFromGraphic(MakeImage(dir, "other.png", {})));
    EXPECT_EQ(packet.ReadInteger(xsXMPBasic, "Rating", 0), 1);
}

TEST(XMPGraphicFiles, Utf16PacketInAJpegStream) {
    std::u16string text = u"<?xpacket begin='\uFEFF'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                          u"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                          u"<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' "
                          u"dc:format='été'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    // The signature stays in single bytes; the packet after it is in UTF-16.
    test::Bytes app1(XMPSignature().begin(), XMPSignature().end());
    for (char16_t c : text) {
        // High byte first, which makes the text big-endian: 'é' (U+00E9) becomes 00 E9, and the
        // mark in the begin attribute becomes FE FF.
        app1.push_back(uint8_t(c >> 8));
        app1.push_back(uint8_t(c & 0xFF));
    }
    test::Bytes jpeg = test::MakeJpeg({{0xE1, app1}});
    TMemoryStream stream(jpeg);
    TXMPPacket packet;
    ASSERT_TRUE(packet.LoadFromGraphic(stream));
    EXPECT_EQ(packet.ReadString(xsDublinCore, "format"), "été");
    // Written back in UTF-8, in the same stream.
    packet.UpdateProperty(xsDublinCore, "format", "image/jpeg");
    packet.SaveToGraphic(stream);
    // The second packet must read the rewritten JPEG from its first byte, wherever the saving left
    // the position.
    stream.SetPosition(0);
    TXMPPacket again;
    ASSERT_TRUE(again.LoadFromGraphic(stream));
    EXPECT_EQ(again.ReadString(xsDublinCore, "format"), "image/jpeg");
}

} // namespace
} // namespace orvex
