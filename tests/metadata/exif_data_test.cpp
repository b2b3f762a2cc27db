// The Exif data object's loading: sections, update counting, lazy XMP and IPTC, the raw
// thumbnail, Assign, and loads that start from an empty object whatever came before.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "tests/metadata/exif_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvex {
namespace {

using test::Bytes;
using test::ExifBuilder;
using test::MakeJpeg;
using test::ToBytes;

// IPTC datasets: record 2, dataset 5 (object name) "Photo".
const Bytes kIPTC = {0x1C, 0x02, 0x05, 0x00, 0x05, 'P', 'h', 'o', 't', 'o'};

// The embedded IPTC as it would be written: its bytes unchanged while not yet parsed.
Bytes SavedIPTC(const TExifData &data) {
    // SaveToStream is used instead of comparing parsed datasets, so a changed, swapped or dropped
    // byte shows up in the tests.
    TMemoryStream out;
    data.EmbeddedIPTC().SaveToStream(out);
    return out.Bytes();
}

// Wraps the body in a complete packet behind the APP1 signature. The length 29 takes in the
// signature's closing zero. The body must declare the prefixes it uses beyond x and rdf, which one
// test leaves out on purpose.
Bytes XMPSegment(std::string_view body) {
    Bytes data = ToBytes(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29));
    const std::string packet =
        std::string("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
                    "xmlns:x='adobe:ns:meta/'><rdf:RDF "
                    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>") +
        std::string(body) + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    data.insert(data.end(), packet.begin(), packet.end());
    return data;
}

// The base block of most tests: make and model in IFD0, the original date and an image width of
// 640 in the Exif directory. The make is the caller's, so a test can tell which block was loaded.
ExifBuilder Camera(bool big, std::string_view make) {
    ExifBuilder b(big);
    b.ifd0 = {ExifBuilder::Ascii(271, make), ExifBuilder::Ascii(272, "Model X")};
    b.exif = {ExifBuilder::Ascii(36867, "2023:07:14 08:00:00"), b.Short(40962, {640})};
    return b;
}

// The return value tells whether the kind of file is supported, not whether it holds metadata: a
// PNG gives false, while a JPEG without any gives true and leaves the object empty with no source
// flags.
TEST(ExifData, LoadAnswersByKindOfFile) {
    TExifData data;
    const Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0};
    EXPECT_FALSE(data.LoadFromGraphic(png));
    EXPECT_TRUE(data.Empty());
    EXPECT_TRUE(data.LoadFromGraphic(MakeJpeg({})));
    EXPECT_TRUE(data.Empty());
    EXPECT_EQ(data.MetadataInSource(), 0);

    const Bytes jpeg = Camera(false, "Maker").Jpeg();
    EXPECT_TRUE(data.LoadFromGraphic(jpeg));
    EXPECT_EQ(data.CameraMake(), "Maker");
    EXPECT_EQ(data.MetadataInSource(), mkExif);
    // A bare TIFF is a graphic too; its IFD0 keeps only metadata tags.
    ExifBuilder tiff = Camera(true, "Tiffmaker");
    tiff.ifd0.push_back(tiff.Short(256, {640})); // ImageWidth: the image's own structure
    EXPECT_TRUE(data.LoadFromGraphic(tiff.Build()));
    EXPECT_EQ(data.CameraMake(), "Tiffmaker");
    // Tag 256 describes the TIFF's own picture, so it must not turn up among the metadata tags.
    EXPECT_EQ(data.Sections(esGeneral).Find(256), nullptr);
    EXPECT_EQ(data.Endianness(), TEndianness::BigEndian);

    TMemoryStream stream(jpeg);
    EXPECT_TRUE(TExifData::IsSupportedGraphic(stream));
    // The check must leave the stream at its start, so that a load can follow on the same stream.
    EXPECT_EQ(stream.Position(), 0);
    TMemoryStream other(png);
    EXPECT_FALSE(TExifData::IsSupportedGraphic(other));
}

TEST(ExifData, OnlyTheFirstExifAndXMPSegmentsAreRead) {
    const Bytes second = Camera(false, "Second").Jpeg();
    // Cuts the APP1 payload out of a finished JPEG. Bytes 0 to 3 are FF D8 FF E1, 4 and 5 the
    // big-endian length, which counts itself; so the payload runs from 6 to 4 + length. Here the
    // length is 124, giving the 122 bytes from 6 up to 128: "Exif\0\0" and a block of 116.
    Bytes secondApp1(second.begin() + 6, second.begin() + 4 + (second[4] << 8 | second[5]));
    const Bytes jpeg =
        Camera(false, "First")
            .Jpeg({{0xE1, secondApp1},
                   {0xE1,
                    XMPSegment("<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/"
                               "1.0/' xmp:Rating='4'/>")}});
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(jpeg));
    // Had the second block been read too, the make would be "Second" or a mix of both. The XMP
    // segment behind it must still be found, so the walk can't stop at the first Exif block.
    EXPECT_EQ(data.CameraMake(), "First");
    EXPECT_EQ(data.MetadataInSource(), mkExif | mkXMP);
    EXPECT_FALSE(data.XMPPacket().Empty());
    EXPECT_EQ(data.XMPPacket().ReadInteger(xsXMPBasic, "Rating", -1), 4);
}

TEST(ExifData, ABrokenXMPPacketReadsAsEmpty) {
    const Bytes jpeg =
        Camera(false, "Maker")
            .Jpeg({{0xE1,
                    XMPSegment("<rdf:Description rdf:about='' xmp:Rating='4'/>")}}); // no xmlns:xmp
    TExifData data;
    // The undeclared xmp prefix makes the packet invalid XML with namespaces. That must not fail
    // the load of the intact Exif block, nor a later edit of a tag; the rating just reads as
    // undefined.
    ASSERT_TRUE(data.LoadFromGraphic(jpeg));
    EXPECT_EQ(data.UserRating(), TWindowsStarRating::urUndefined);
    EXPECT_NO_THROW(data.SetCameraModel("Edited"));
    EXPECT_EQ(data.CameraModel(), "Edited");
    EXPECT_FALSE(data.XMPPacket().Empty()); // its bytes are kept
}

// The counter tells the story: 1 after the first edit, still 1 after the loads, good or failed, 2
// after the next single edit, and 3 after two edits grouped by one guard.
TEST(ExifData, LoadNeverNotifiesAndEndsUnmodified) {
    TExifData data;
    int notified = 0;
    data.OnChange = [&](TCustomExifData &) { ++notified; };
    data.SetCameraMake("Before");
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(data.Modified());
    ASSERT_TRUE(data.LoadFromGraphic(Camera(false, "Loaded").Jpeg()));
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(data.Modified());
    EXPECT_FALSE(data.Updating());
    // A broken load leaves the update count where it was, and notification works again.
    const Bytes broken = MakeJpeg({{0xE1, ToBytes(std::string_view("Exif\0\0MM\0\x2A\xFF\xFF\xFF"
                                                                   "\xF0",
                                                                   14))}});
    // The two entry points differ: a bare stream that isn't TIFF throws, while the JPEG with the
    // bad Exif block loads without an exception. In both cases the update count must be back at
    // zero, as a count left raised would silence OnChange for good.
    TMemoryStream bare(ToBytes("not a TIFF structure"));
    EXPECT_THROW(data.LoadFromStream(bare), EInvalidTiffData);
    EXPECT_FALSE(data.Updating());
    EXPECT_FALSE(data.Modified());
    EXPECT_NO_THROW(data.LoadFromGraphic(broken));
    EXPECT_FALSE(data.Updating());
    data.SetCameraModel("After");
    EXPECT_EQ(notified, 2);
    {
        // Changes inside the guard's scope are held back; its destructor sends one notification
        // for both.
        TCustomExifData::TUpdateGuard update(data);
        data.SetCameraModel("Inside");
        data.SetCameraMake("Inside");
        EXPECT_EQ(notified, 2);
    }
    EXPECT_EQ(notified, 3);
}

// The first file fills IPTC, thumbnail, XMP and the Exif directory; the second holds nothing but a
// make. Whatever else can still be read after the second load is left over from the first.
TEST(ExifData, EveryLoadStartsEmpty) {
    ExifBuilder withIPTC = Camera(false, "Iptc");
    withIPTC.ifd0.push_back(ExifBuilder::Undefined(33723, kIPTC));
    withIPTC.ifd1 = {withIPTC.Short(259, {6})};
    withIPTC.thumbnail = ToBytes("thumbnail bytes");
    const Bytes xmp = XMPSegment("<rdf:Description rdf:about='' "
                                 "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='2'/>");
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(withIPTC.Jpeg({{0xE1, xmp}})));
    EXPECT_FALSE(data.EmbeddedIPTC().Empty());
    // The embedded datasets come back byte for byte, here from a tag of type UNDEFINED.
    EXPECT_EQ(SavedIPTC(data), kIPTC);
    EXPECT_TRUE(data.HasThumbnail());

    ExifBuilder plain(false);
    plain.ifd0 = {ExifBuilder::Ascii(271, "Plain")};
    ASSERT_TRUE(data.LoadFromGraphic(plain.Jpeg()));
    EXPECT_TRUE(data.EmbeddedIPTC().Empty());
    EXPECT_FALSE(data.HasThumbnail());
    EXPECT_TRUE(data.XMPPacket().Empty());
    EXPECT_EQ(data.CameraModel(), "");
    // The width was 640 in the first file; the second has no Exif directory at all, so the value
    // must read as missing and not as a stale number.
    EXPECT_TRUE(data.ExifImageWidth().MissingOrInvalid());
}

// Photoshop writes the IPTC tag as LONG; in a big-endian block its bytes are kept in file order.
TEST(ExifData, IPTCTypedAsLongKeepsItsBytes) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        ExifBuilder b = Camera(big, "Iptc");
        // The 10 bytes are padded to 12, as the type LONG needs whole units of 4: count 3. The
        // entry's data goes into the file unswapped for both orders, so a reader that swaps LONGs
        // would return each group of four reversed in one of them. The two padding zeros are part
        // of what comes back.
        Bytes padded = kIPTC;
        padded.resize(12, 0);
        b.ifd0.push_back({33723, 4, 3, padded});
        TExifData data;
        ASSERT_TRUE(data.LoadFromGraphic(b.Jpeg()));
        EXPECT_EQ(SavedIPTC(data), padded);
    }
}

TEST(ExifData, ThumbnailBytesAreKeptWhateverTheyHold) {
    ExifBuilder b = Camera(false, "Thumb");
    // IFD1 claims a JPEG of 1 × 1, and the bytes start like a JPEG but can't be decoded. Loading
    // and StandardizeThumbnail must both leave them alone, and an attempt that changes nothing
    // must not mark the object modified.
    b.ifd1 = {b.Short(259, {6}), b.Short(256, {1}), b.Short(257, {1})};
    b.thumbnail = ToBytes("\xFF\xD8 broken JPEG data");
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(b.Jpeg()));
    EXPECT_EQ(data.Thumbnail().Bytes(), b.thumbnail);
    EXPECT_FALSE(data.Thumbnail().Decode().has_value());
    data.StandardizeThumbnail();
    EXPECT_EQ(data.Thumbnail().Bytes(), b.thumbnail);
    EXPECT_FALSE(data.Modified());

    // New pixels: encoded, and IFD1's size tags follow.
    TRGBImage photo{400, 300, Bytes(400 * 300 * 3, 0x80)};
    // Without explicit bounds, 400 × 300 is scaled by 0.4 to 160 × 120. The tags 256 and 257, both
    // 1 after loading, must take the new size.
    data.CreateThumbnail(photo);
    auto decoded = data.Thumbnail().Decode();
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->Width, 160);
    EXPECT_EQ(decoded->Height, 120);
    EXPECT_EQ(data.Sections(esThumbnail).GetWordValue(256, 0, 0), 160);
    EXPECT_EQ(data.Sections(esThumbnail).GetWordValue(257, 0, 0), 120);
    EXPECT_TRUE(data.Modified());
    // A thumbnail alone makes the object not empty.
    data.Clear();
    EXPECT_TRUE(data.Empty());
    // One byte that is no JPEG at all is enough: emptiness depends on whether bytes are present,
    // not on whether they decode.
    data.Thumbnail().SetBytes(ToBytes("x"));
    EXPECT_FALSE(data.Empty());
}

// A tiny JPEG whose header claims a huge picture is not decoded (nothing of that size is
// allocated); its bytes stay.
TEST(ExifData, ThumbnailHeaderClaimingAHugePictureIsNotDecoded) {
    // Starts from a real encoded thumbnail, so everything but the claimed size is valid and the
    // refusal can't come from some other damage.
    TExifData data;
    data.CreateThumbnail(TRGBImage{16, 16, Bytes(16 * 16 * 3, 0x40)});
    Bytes bytes = data.Thumbnail().Bytes();
    // The frame header's height and width (SOF0: FF C0, length, precision, height, width).
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            // From the FF at i, the height is at i + 5 and i + 6 and the width at i + 7 and i + 8,
            // high byte first: 08 00 is 2048. The loop bound keeps i + 8 inside the data.
            bytes[i + 5] = bytes[i + 7] = 0x08; // 2048 × 2048 from a few hundred bytes
            bytes[i + 6] = bytes[i + 8] = 0x00;
            break;
        }
    data.Thumbnail().SetBytes(bytes);
    // The size is still reported as the header claims it; the refusal belongs to Decode.
    // StandardizeThumbnail has no pixels to work with then and must keep the bytes.
    EXPECT_EQ(data.Thumbnail().JPEGSize(), std::pair(2048, 2048));
    EXPECT_FALSE(data.Thumbnail().Decode().has_value());
    data.StandardizeThumbnail();
    EXPECT_EQ(data.Thumbnail().Bytes(), bytes);
}

// Compares pixels exactly, without a tolerance, so the decoding behind Decode must use the same
// settings as the installed djpeg.
TEST(ExifData, ThumbnailsDecodeAsDjpegDoes) {
    VISTAREL_REQUIRE_TOOL("djpeg");
    TExifData data;
    TRGBImage photo{300, 200, {}};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            for (int c = 0; c < 3; ++c)
                photo.Pixels.push_back(uint8_t((x * (c + 1) + y) & 0xFF));
    data.CreateThumbnail(photo, 160, 120);
    vistarel::test::TempDir dir;
    const Bytes &bytes = data.Thumbnail().Bytes();
    vistarel::test::WriteFileBytes(dir / "t.jpg", Bytes(bytes.begin(), bytes.end()));
    const auto run = vistarel::test::RunCommand({"djpeg", "-pnm", (dir / "t.jpg").string()});
    ASSERT_EQ(run.exitCode, 0);
    auto decoded = data.Thumbnail().Decode();
    ASSERT_TRUE(decoded.has_value());
    // The width is the tighter bound: 160 / 300 applied to 200 rows gives 106.67, rounded to 107.
    EXPECT_EQ(run.out.rfind("P6\n160 107\n255\n", 0), 0u);
    // The samples are the last 160 × 107 × 3 = 51360 bytes of the output, behind the text header.
    const std::string pixels = run.out.substr(run.out.size() - decoded->Pixels.size());
    EXPECT_EQ(Bytes(pixels.begin(), pixels.end()), decoded->Pixels);
}

// The smaller of the two ratios scales both sides. For 3000 × 4000 it is 120 / 4000 = 0.03, giving
// 90 × 120. A side that would round to 0, as 1 × 0.016 does, is raised to 1, while an empty
// picture gives 0 × 0.
TEST(ExifData, FitsThumbnailSizes) {
    struct Case {
        int w, h, maxW, maxH, expectW, expectH;
    };
    const Case cases[] = {
        {4000, 3000, 160, 120, 160, 120}, {3000, 4000, 160, 120, 90, 120},
        {320, 240, 160, 120, 160, 120},   {100, 200, 160, 120, 60, 120},
        {10000, 1, 160, 120, 160, 1},     {1, 10000, 160, 120, 1, 120},
        {320, 3, 160, 120, 160, 2},       {320, 5, 160, 120, 160, 2}, // 1.5 and 2.5: to even
        {320, 7, 160, 120, 160, 4},                                   // 3.5: to even
        {0, 10, 160, 120, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(FitThumbnailSize(c.w, c.h, c.maxW, c.maxH), std::pair(c.expectW, c.expectH));
    }
}

TEST(ExifData, AssignCopiesTagsOnly) {
    ExifBuilder b = Camera(true, "Source");
    b.ifd1 = {b.Short(259, {6})};
    b.thumbnail = ToBytes("thumb");
    TExifData source, target;
    ASSERT_TRUE(source.LoadFromGraphic(b.Jpeg(
        {{0xE1, XMPSegment("<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/"
                           "1.0/' xmp:Rating='4'/>")}})));
    // The target receives the tag values, including those of the Exif directory, but neither the
    // thumbnail nor the XMP packet, though the source has both.
    target.Assign(&source);
    EXPECT_EQ(target.CameraMake(), "Source");
    EXPECT_EQ(target.DateTimeOriginal(), source.DateTimeOriginal());
    EXPECT_EQ(target.ExifImageWidth(), TLongWordTagValue(640));
    EXPECT_FALSE(target.HasThumbnail());
    EXPECT_TRUE(target.XMPPacket().Empty());
    // Null is a valid argument and clears the target.
    target.Assign(nullptr);
    EXPECT_TRUE(target.Empty());
}

// Loads share the input files, which are only read, and otherwise whatever state the library keeps
// for the whole process. Such state would show as a wrong make or a missing date, or as a data
// race under a thread checker.
TEST(ExifData, SeveralThreadsLoadTheirOwnObjects) {
    std::vector<Bytes> files;
    // Byte orders alternate: even indices are little-endian, odd ones big-endian.
    for (int i = 0; i < 8; ++i)
        files.push_back(Camera(i % 2, "Make" + std::to_string(i)).Jpeg());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // One object per thread, reused for 200 loads, so remains of the previous file count
            // as errors too.
            TExifData data;
            for (int round = 0; round < 200; ++round) {
                // The thread number shifts the start, so in the same round the four threads work
                // on four different files: in round 6 on 6, 7, 0 and 1.
                const size_t i = size_t(round + t) % files.size();
                if (!data.LoadFromGraphic(files[i]) ||
                    data.CameraMake() != "Make" + std::to_string(i) ||
                    data.DateTimeOriginal().MissingOrInvalid())
                    ++wrong;
            }
        });
    for (auto &thread : threads)
        thread.join();
    // Read after the joins, when no thread can still raise the counter.
    EXPECT_EQ(wrong, 0);
}

// Loading is read-only: no tag is normalised, computed or copied (no XPComment from the
// UserComment, no computed FocalLengthIn35mmFilm, the XMP packet as it was).
TEST(ExifData, LoadingChangesNothing) {
    ExifBuilder b = Camera(false, "Same");
    // Each added tag tempts a getter to derive something: a focal length of 50, a picture height,
    // a comment with its 8-byte character code, an artist, and a GPS time of 12:30:15 without a
    // date.
    b.exif.push_back(b.Rational(37386, {{50, 1}}));
    b.exif.push_back(b.Short(40963, {480}));
    b.exif.push_back(ExifBuilder::Undefined(37510, ToBytes(std::string_view("ASCII\0\0\0hi", 10))));
    b.ifd0.push_back(ExifBuilder::Ascii(315, "Artist"));
    b.gps = {b.Rational(7, {{12, 1}, {30, 1}, {15, 1}})};
    const Bytes xmp = XMPSegment("<rdf:Description rdf:about='' "
                                 "xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Make='Other'/>");
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(b.Jpeg({{0xE1, xmp}})));
    // Sums the tags of all sections, so one added anywhere by a getter changes the total; a
    // removal and an addition together would cancel out, hence the lookups of single tags below.
    const auto count = [&] {
        int n = 0;
        for (auto *section : data.SectionList())
            n += section->Count();
        return n;
    };
    const int tags = count();
    // Every getter, as the windows read them.
    (void)data.Comments();
    (void)data.FocalLengthIn35mmFilm();
    (void)data.UserRating();
    (void)data.Author();
    (void)data.GPSDateTimeUTC();
    EXPECT_EQ(count(), tags);
    EXPECT_EQ(data.Sections(esGeneral).Find(40092), nullptr);
    EXPECT_EQ(data.Sections(esDetails).Find(41989), nullptr);
    EXPECT_FALSE(data.Modified());
    // The packet's make differs from the "Same" in IFD0, which shows that loading doesn't bring
    // the two into line. Asking for the rating must not create its schema either.
    EXPECT_EQ(data.XMPPacket().ReadString(xsTIFF, "Make"), "Other");
    EXPECT_EQ(data.XMPPacket().FindSchema(xsXMPBasic), nullptr);
}

} // namespace
} // namespace orvex
