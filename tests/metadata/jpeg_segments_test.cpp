/*
 * Exercises the JPEG segment walker, the segment writers, the APP1 rewriter and the joining of
 * split APP13 data on byte arrays built in memory, so no image file is needed. Walk runs a parser
 * to its end and notes where it found what, while Rewrite passes a whole JPEG from one memory
 * stream to another and returns the result. The rewrite table compares complete outputs with
 * freshly built files, which checks the order and the untouched segments along with the changed
 * one. Damaged input must end in an exception, and oversized data must be refused before a byte
 * reaches the output.
 */
#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/jpeg_rewrite.h"
#include "metadata/jpeg_segments.h"
#include "tests/metadata/byte_builders.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::Bytes;
using test::MakeJpeg;
using test::PersistBytes;
using test::SegmentBytes;
using test::ToBytes;

// The offset is that of the FF directly before the marker code, and the size counts the payload
// without the four bytes of marker and length. The defaulted comparison lets a test check all
// three at once.
struct Found {
    int64_t offset;
    int marker;
    size_t size;
    bool operator==(const Found &) const = default;
};

// Exceptions from the parser pass straight through to the caller, which the tests on damaged input
// rely on. Current() is read after MoveNext has returned true and not otherwise.
std::vector<Found> Walk(const Bytes &bytes, const TJPEGMarkers &markers) {
    auto stream = std::make_shared<TMemoryStream>(bytes);
    TJPEGHeaderParser parser(stream, markers);
    std::vector<Found> found;
    while (parser.MoveNext())
        found.push_back({parser.Current()->Offset(), parser.Current()->MarkerNum(),
                         parser.Current()->DataBytes().size()});
    return found;
}

Bytes ExifData() {
    // The explicit 20 is needed because the literal holds zero bytes, at the first of which a
    // plain string_view would stop. It covers the 6-byte Exif header, 8 bytes of little-endian
    // TIFF header and an empty directory of 2 + 4 zero bytes.
    Bytes d = ToBytes(std::string_view("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20));
    return d;
}

// The packet is a parameter so that a test can build two XMP segments that differ and see which
// one was changed.
Bytes XmpData(
    std::string_view packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta/>") {
    Bytes d(XMPSignature().begin(), XMPSignature().end());
    d.insert(d.end(), packet.begin(), packet.end());
    return d;
}

TEST(JpegSegments, App1AfterApp0) {
    auto jpeg =
        MakeJpeg({{0xE0, ToBytes(std::string_view("JFIF\0abcdefghi", 14))}, {0xE1, ExifData()}});
    auto found = Walk(jpeg, JPEGMarkers({jmApp1}));
    ASSERT_EQ(found.size(), 1u);
    // Two bytes of SOI, then the APP0 with 4 bytes of marker and length and 14 of payload, put the
    // APP1 at 20.
    EXPECT_EQ(found[0].offset, 2 + 4 + 14);
    auto stream = std::make_shared<TMemoryStream>(jpeg);
    TJPEGHeaderParser parser(stream, JPEGMarkers({jmApp1}));
    ASSERT_TRUE(parser.MoveNext());
    // Two marker bytes and two length bytes lie between the segment's start and its data, hence 4
    // here and 4 + 20 for the total.
    EXPECT_EQ(parser.Current()->DataOffset(), parser.Current()->Offset() + 4);
    EXPECT_EQ(parser.Current()->TotalSize(), 4 + 20);
    EXPECT_TRUE(parser.Current()->IsExifBlock(true));
}

TEST(JpegSegments, FillBytesAndJunkAreSkipped) {
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF};
    auto app1 = SegmentBytes(0xE1, ExifData());
    // Leaving out the first byte of the segment makes the last fill byte double as its FF. That FF
    // is at index 4, the offset expected below.
    jpeg.insert(jpeg.end(), app1.begin() + 1, app1.end()); // FF FF FF E1 ...
    // Junk between segments, as some writers leave it: exiftool and exiv2 read on.
    for (uint8_t b : {0x00, 0x12, 0x34})
        jpeg.push_back(b);
    auto dqt = SegmentBytes(0xDB, Bytes(65, 1));
    jpeg.insert(jpeg.end(), dqt.begin(), dqt.end());
    auto rest = MakeJpeg({});
    // The first two bytes are skipped so that the appended tail does not bring a second SOI.
    jpeg.insert(jpeg.end(), rest.begin() + 2, rest.end());
    auto found = Walk(jpeg, AllJPEGMarkers());
    ASSERT_GE(found.size(), 4u);
    EXPECT_EQ(found[0], (Found{4, 0xE1, 20}));
    EXPECT_EQ(found[1].marker, 0xDB);
    // The APP1 starts at 4 and takes 24 bytes, and three junk bytes follow, so the next segment is
    // reported at 31, not at the junk.
    EXPECT_EQ(found[1].offset, 4 + 24 + 3);
    EXPECT_EQ(found[2].marker, 0xDA);
    EXPECT_EQ(found.back().marker, 0xD9);
}

TEST(JpegSegments, DamagedWalksTable) {
    // The length field counts its own two bytes, so 0 and 1 can never be right. In the first row,
    // 0x10 promises 14 bytes of payload and two are there. The last row shows that an EOI ends the
    // walk normally even with a byte behind it.
    struct Case {
        const char *name;
        Bytes bytes;
        bool throws;
    } cases[] = {
        {"truncated before SOS", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 1, 2}, true},
        {"length 0", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 1, 2}, true},
        {"length 1", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 1, 2}, true},
        {"FF to the end", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"junk to the end", {0xFF, 0xD8, 0x01, 0x02, 0x03}, true},
        {"only SOI", {0xFF, 0xD8}, true},
        {"EOI right after SOI", {0xFF, 0xD8, 0xFF, 0xD9, 0x00}, false},
    };
    for (const auto &c : cases) {
        if (c.throws) {
            EXPECT_THROW(Walk(c.bytes, AllJPEGMarkers()), EMetadataError) << c.name;
        } else {
            EXPECT_NO_THROW(Walk(c.bytes, AllJPEGMarkers())) << c.name;
        }
    }
    // Two bytes that are not SOI and a stream too short to hold them are different failures with
    // different exception types.
    EXPECT_THROW(Walk(Bytes{0xFF, 0xD9}, AllJPEGMarkers()), EInvalidJPEGHeader);
    EXPECT_THROW(Walk(Bytes{0xFF}, AllJPEGMarkers()), EReadError);
}

TEST(JpegSegments, DataSize) {
    auto jpeg = MakeJpeg({{0xE0, ToBytes("JFIF")}});
    Bytes withTrailer = jpeg;
    // The 100 bytes behind the EOI must not count, and the stream's position must be back at 0
    // after the call.
    withTrailer.insert(withTrailer.end(), 100, 0x55);
    TMemoryStream a(withTrailer);
    EXPECT_EQ(GetJPEGDataSize(a), int64_t(jpeg.size()));
    EXPECT_EQ(a.Position(), 0);
    auto noEnd = MakeJpeg({}, false);
    TMemoryStream b(noEnd);
    // The flag decides what a missing EOI means: with false the whole stream counts as JPEG data,
    // with true the answer is 0.
    EXPECT_EQ(GetJPEGDataSize(b, false), int64_t(noEnd.size()));
    EXPECT_EQ(GetJPEGDataSize(b, true), 0);
    // An end-of-image after fill bytes is found too.
    Bytes fill = MakeJpeg({}, false);
    for (uint8_t x : {0xFF, 0xFF, 0xD9})
        fill.push_back(x);
    TMemoryStream c(fill);
    EXPECT_EQ(GetJPEGDataSize(c), int64_t(fill.size()));
    // A scan much larger than one search chunk.
    Bytes big = {0xFF, 0xD8};
    auto sos = SegmentBytes(0xDA, Bytes{1, 1, 0, 0, 0x3F, 0});
    big.insert(big.end(), sos.begin(), sos.end());
    // The filler holds no FF, so the search cannot stop early and has to reach the last two bytes.
    big.insert(big.end(), 1000000, 0x11);
    big.push_back(0xFF);
    big.push_back(0xD9);
    TMemoryStream d(big);
    EXPECT_EQ(GetJPEGDataSize(d), int64_t(big.size()));
}

TEST(JpegSegments, FrameSize) {
    // After the precision byte come height and width, high byte first: 01 02 gives 258 and 03 04
    // gives 772. Data too short to hold the width yields 0.
    Bytes sof = {8, 0x01, 0x02, 0x03, 0x04, 3};
    EXPECT_EQ(GetJPEGFrameHeight(sof), 0x0102);
    EXPECT_EQ(GetJPEGFrameWidth(sof), 0x0304);
    EXPECT_EQ(GetJPEGFrameWidth(Bytes{1, 2}), 0);
}

TEST(JpegSegments, WritersRefuseOversizedData) {
    TMemoryStream out;
    // The 16-bit length counts itself, so 65535 - 2 = 65533 is the largest payload. The output is
    // then 2 + 2 + 65533 = 65537 bytes long and both length bytes are FF.
    Bytes ok(65533, 7);
    WriteJPEGSegment(out, jmApp1, ok.data(), ok.size());
    EXPECT_EQ(out.Size(), 65537);
    EXPECT_EQ(out.Bytes()[2], 0xFF);
    EXPECT_EQ(out.Bytes()[3], 0xFF);
    TMemoryStream out2;
    Bytes tooBig(65534, 7);
    EXPECT_THROW(WriteJPEGSegment(out2, jmApp1, tooBig.data(), tooBig.size()), EMetadataTooLarge);
    EXPECT_EQ(out2.Size(), 0);
    TMemoryStream source(tooBig);
    // The stream overload has to refuse the same 65534 bytes, and also without leaving a marker in
    // the output.
    EXPECT_THROW(WriteJPEGSegment(out2, jmApp1, source, 0), EMetadataTooLarge);
    EXPECT_EQ(out2.Size(), 0);
}

TEST(JpegSegments, SegmentLoadAndSave) {
    TUserJPEGSegment seg(jmApp13, Bytes{1, 2, 3});
    TMemoryStream out;
    seg.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), (Bytes{0xFF, 0xED, 0, 5, 1, 2, 3}));
    // Saving left the position at the end, and loading reads from the current position.
    out.SetPosition(0);
    TUserJPEGSegment loaded;
    loaded.LoadFromStream(out);
    EXPECT_EQ(loaded.MarkerNum(), jmApp13);
    EXPECT_EQ(loaded.DataStream().Bytes(), (Bytes{1, 2, 3}));
    // A length of 10 promises 8 payload bytes, but one follows.
    TMemoryStream truncated(Bytes{0xFF, 0xE1, 0, 10, 1});
    EXPECT_THROW(loaded.LoadFromStream(truncated), EReadError);
}

TEST(JpegSegments, AdobeApp13Detection) {
    // The header is 13 characters and a zero byte. With five more bytes the data is still too
    // short to be accepted; the sixth, pushed below, makes it 20 and enough.
    Bytes nineteen = ToBytes(std::string_view("Photoshop 3.0\0abcde", 19));
    EXPECT_FALSE(TUserJPEGSegment(jmApp13, nineteen).IsAdobeApp13());
    nineteen.push_back(0);
    EXPECT_TRUE(TUserJPEGSegment(jmApp13, nineteen).IsAdobeApp13());
    EXPECT_EQ(TUserJPEGSegment(jmApp13, nineteen).AdobeHeaderSize(), 14u);
    EXPECT_FALSE(TUserJPEGSegment(jmApp1, nineteen).IsAdobeApp13());
    // The older signature has no zero byte at its end, so its header size is the 19 characters
    // themselves.
    Bytes old = ToBytes("Adobe_Photoshop2.5:x");
    EXPECT_EQ(TUserJPEGSegment(jmApp13, old).AdobeHeaderSize(), 19u);
}

// A null pointer leaves that kind of block alone, whereas a pointer to empty data asks for its
// removal.
Bytes Rewrite(const Bytes &in, const IStreamPersistEx *exif, const IStreamPersistEx *xmp) {
    TMemoryStream input(in), output;
    RewriteJPEGApp1Segments(input, output, exif, xmp);
    return output.Bytes();
}

TEST(JpegRewrite, Table) {
    const Bytes exif = ExifData(), xmp = XmpData(), xmp2 = XmpData("<?xpacket begin=''?><second/>");
    const Bytes app2 = ToBytes("ICC_PROFILE"), jfif = ToBytes("JFIF");
    const auto original =
        MakeJpeg({{0xE1, exif}, {0xE0, jfif}, {0xE1, xmp}, {0xE2, app2}, {0xE1, xmp2}});
    PersistBytes newExif(Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0});
    PersistBytes empty(Bytes{});
    // The caller hands over bare TIFF data and the rewriter puts the 6-byte Exif header in front,
    // so the expected segment is longer than the input block.
    Bytes newExifData = ToBytes(std::string_view("Exif\0\0", 6));
    newExifData.insert(newExifData.end(), newExif.bytes.begin(), newExif.bytes.end());
    // Every segment keeps its place: a replaced block stands where the old one stood, an
    // empty one removes the first segment of its kind (the second XMP stays).
    EXPECT_EQ(Rewrite(original, nullptr, nullptr), original);
    EXPECT_EQ(
        Rewrite(original, &newExif, nullptr),
        MakeJpeg({{0xE1, newExifData}, {0xE0, jfif}, {0xE1, xmp}, {0xE2, app2}, {0xE1, xmp2}}));
    EXPECT_EQ(Rewrite(original, nullptr, &empty),
              MakeJpeg({{0xE1, exif}, {0xE0, jfif}, {0xE2, app2}, {0xE1, xmp2}}));
    EXPECT_EQ(Rewrite(original, &empty, &empty),
              MakeJpeg({{0xE0, jfif}, {0xE2, app2}, {0xE1, xmp2}}));
    // Blocks the file did not have go after its opening APP0 segments, the XMP after the Exif.
    const auto bare = MakeJpeg({{0xE0, jfif}, {0xE2, app2}});
    // The signature is cut off here because the rewriter adds it again; the result must then equal
    // the full XMP data.
    PersistBytes newXMP(Bytes(xmp.begin() + std::ptrdiff_t(XMPSignature().size()), xmp.end()));
    EXPECT_EQ(Rewrite(bare, &newExif, &newXMP),
              MakeJpeg({{0xE0, jfif}, {0xE1, newExifData}, {0xE1, xmp}, {0xE2, app2}}));
    EXPECT_THROW(Rewrite(Bytes{0, 1, 2}, nullptr, nullptr), EInvalidJPEGHeader);
    PersistBytes huge(Bytes(70000, 1));
    // The streams are built here instead of through Rewrite, whose output would be lost with the
    // exception, so that the output can be seen to stay empty.
    TMemoryStream input(original), output;
    EXPECT_THROW(RewriteJPEGApp1Segments(input, output, &huge, nullptr), EMetadataTooLarge);
    EXPECT_EQ(output.Size(), 0);
}

TEST(JpegRewrite, ExifBehindJunkIsFoundAndReplaced) {
    // Junk before the camera's Exif must not hide it: a save replaces it instead of
    // adding a second Exif segment.
    Bytes jpeg = {0xFF, 0xD8};
    auto app0 = SegmentBytes(0xE0, ToBytes("JFIF"));
    jpeg.insert(jpeg.end(), app0.begin(), app0.end());
    jpeg.push_back(0x00);
    auto app1 = SegmentBytes(0xE1, ExifData());
    jpeg.insert(jpeg.end(), app1.begin(), app1.end());
    auto rest = MakeJpeg({});
    jpeg.insert(jpeg.end(), rest.begin() + 2, rest.end());
    PersistBytes newExif(Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0});
    auto out = Rewrite(jpeg, &newExif, nullptr);
    auto found = Walk(out, JPEGMarkers({jmApp1}));
    // Had the walk inside the rewriter stopped at the junk byte, the old Exif would remain beside
    // the new one and two segments would be found.
    ASSERT_EQ(found.size(), 1u);
}

TEST(AdobeApp13, JoinedAcrossSegments) {
    // One IPTC resource split over two APP13 segments, as Photoshop writes large ones.
    TMemoryStream blockBytes;
    TAdobeBlock block("8BIM", kAdobeIPTCResource, "", nullptr);
    Bytes iptc = {0x1C, 0x02, 0x78, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'};
    block.DataStream().Write(iptc);
    block.SaveToStream(blockBytes);
    Bytes all = blockBytes.Bytes();
    Bytes first = ToBytes(std::string_view("Photoshop 3.0\0", 14)), second = first;
    // The cut at 12 falls right after the resource's header: signature 4, id 2, empty padded name
    // 2, size 4. The first segment thus announces 10 bytes that are all in the second.
    first.insert(first.end(), all.begin(), all.begin() + 12);
    second.insert(second.end(), all.begin() + 12, all.end());
    auto jpeg = MakeJpeg({{0xED, first}, {0xED, second}});
    auto stream = std::make_shared<TMemoryStream>(jpeg);
    TJPEGHeaderParser parser(stream, JPEGMarkers({jmApp13}));
    std::vector<std::shared_ptr<TFoundJPEGSegment>> segments;
    while (parser.MoveNext())
        segments.push_back(parser.Current());
    ASSERT_EQ(segments.size(), 2u);
    // Each part alone is damaged; joined they give the whole resource.
    EXPECT_FALSE(segments[0]->IsIPTCBlock(true));
    // Both segments begin with the 14-byte Photoshop header. Joining must not leave the second one
    // inside the resource, or the data would differ from what was written.
    auto joined = JoinAdobeApp13Data(segments);
    auto blocks = EnumerateAdobeBlocks(joined);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0]->LoadedCleanly());
    EXPECT_TRUE(blocks[0]->IsIPTCBlock(true));
    EXPECT_EQ(blocks[0]->DataStream().Bytes(), iptc);
}

} // namespace
} // namespace orvex
