/*
 * Pins down how bytes are recognised as Exif, XMP or IPTC data, both bare and, for Exif and XMP,
 * inside a JPEG segment, where the marker can count as well. Accepted input stands beside near
 * misses that are too short or carry a wrong value. The last test turns to the stream a metadata
 * block holds: its lock against changes, and its filling from another stream. The tests share no
 * state, so they can run in any order.
 */
#include "metadata/exceptions.h"
#include "metadata/iptc_header.h"
#include "metadata/jpeg_segments.h"
#include "metadata/metadata_block.h"
#include "tests/metadata/byte_builders.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::Bytes;
using test::ToBytes;

TEST(MetadataBlock, ExifTest) {
    Bytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    // With true the marker counts too, and App13 fails; with false the bytes alone decide.
    EXPECT_FALSE(TUserJPEGSegment(jmApp13, tiff).IsExifBlock(true));
    EXPECT_TRUE(TUserJPEGSegment(jmApp13, tiff).IsExifBlock(false));
    Bytes exif = ToBytes(std::string_view("Exif\0\0MM\0\x2A\0\0\0\x08", 14));
    EXPECT_TRUE(IsExifData(exif));
    // A TIFF header takes 8 bytes: 7 are refused here, as are the 3 that follow the 6-byte
    // signature below.
    EXPECT_FALSE(IsExifData(Bytes(tiff.begin(), tiff.begin() + 7)));
    EXPECT_FALSE(IsExifData(ToBytes(std::string_view("Exif\0\0MM\0", 9))));
}

TEST(MetadataBlock, XmpTest) {
    struct Case {
        std::string data;
        bool xmp;
    } cases[] = {
        {"<?xpacket begin=''?>", true},                             // 20 bytes, no signature
        {"<?xpacket begin=''>", false},                             // 19 bytes
        {"<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>", true}, // without the wrapper
        {"\xEF\xBB\xBF  <x:xmpmeta xmlns:x='adobe:ns:meta/'/>", true},
        {"<html><body>not a packet</body></html>", false},
        // UTF-16 and UTF-32 packets, with and without their byte-order mark.
        {std::string("\xFF\xFE<\0?\0x\0p\0a\0c\0k\0e\0t\0 \0b\0", 24), true},
        {std::string("\0<\0?\0x\0p\0a\0c\0k\0e\0t\0 \0b", 22), true},
        {std::string("<\0\0\0x\0\0\0:\0\0\0x\0\0\0m\0\0\0p\0\0\0", 24), false},
        {std::string("\0\0\xFE\xFF\0\0\0<\0\0\0r\0\0\0d\0\0\0f\0\0\0:\0\0\0R\0\0\0D"
                     "\0\0\0F",
                     36),
         true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsXMPData(ToBytes(c.data)), c.xmp) << c.data;
        Bytes signed_(XMPSignature().begin(), XMPSignature().end());
        signed_.insert(signed_.end(), c.data.begin(), c.data.end());
        // Leaves out only the 19-byte text, which is checked bare above.
        if (c.data.size() > 19) {
            EXPECT_EQ(TUserJPEGSegment(jmApp1, signed_).IsXMPBlock(true), c.xmp) << c.data;
            EXPECT_FALSE(TUserJPEGSegment(jmApp2, signed_).IsXMPBlock(true)) << c.data;
        }
    }
}

TEST(MetadataBlock, IptcTest) {
    struct Case {
        Bytes data;
        bool valid;
        // The length the header announces. 0xFFFE, read as a signed 16-bit number, is -2: the
        // length follows in 2 bytes, 01 00, so 256. 0xFFFC is -4: four bytes follow, 00 01 00 00,
        // so 65536.
        int64_t length;
    } cases[] = {
        {{0x1C, 0x02, 0x19, 0x00, 0x05}, true, 5},
        {{0x1C, 0x00, 0x19, 0x00, 0x05}, false, 0},
        {{0x1C, 0x0A, 0x19, 0x00, 0x05}, false, 0},
        {{0x1C, 0x02, 0x19, 0xFF, 0xFE, 0x01, 0x00}, true, 256},
        {{0x1C, 0x02, 0x19, 0xFF, 0xFC, 0, 1, 0, 0}, true, 65536},
        {{0x1C, 0x02, 0x19, 0xFF, 0xFE, 0x01}, false, 0}, // extended length missing
        {{0x1C, 0x02, 0x19, 0x80, 0x00}, false, 0},
        {{0x1C, 0x02}, false, 0},
    };
    for (const auto &c : cases) {
        TMemoryStream s(c.data);
        TIPTCTagHeader h;
        EXPECT_EQ(TryReadIPTCHeader(s, h, false), c.valid);
        if (c.valid) {
            EXPECT_EQ(h.DataLength, c.length);
            EXPECT_EQ(s.Position(), int64_t(c.data.size()));
        } else {
            // A refused header leaves the stream where it was, so the same bytes can be read
            // again.
            EXPECT_EQ(s.Position(), 0);
        }
        // The header alone decides: the first case announces 5 bytes of data and holds none.
        EXPECT_EQ(IsIPTCData(c.data), c.valid);
    }
}

TEST(MetadataBlock, DataStreamCanBeMadeReadOnly) {
    TMetadataBlock::TDataStream s;
    s.Write(Bytes{1, 2});
    s.DisableChanges = true;
    EXPECT_THROW(s.Write(Bytes{3}), EStreamError);
    EXPECT_THROW(s.SetSize(0), EStreamError);
    EXPECT_EQ(s.Bytes(), (Bytes{1, 2}));
    TMemoryStream source(Bytes{9, 8, 7});
    source.SetPosition(1);
    // Reading starts at the source's position, 1, so the 9 is passed over.
    TMetadataBlock block(source, 2);
    EXPECT_EQ(block.DataStream().Bytes(), (Bytes{8, 7}));
}

} // namespace
} // namespace orvex
