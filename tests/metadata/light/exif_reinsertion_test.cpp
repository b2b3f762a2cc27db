/*
 * Checks that metadata survives when a JPEG is rewritten or its picture is replaced. The helpers
 * build EXIF, ICC, XMP, IPTC and comment segments; a test puts them in a source file, reads it
 * with TimgData and calls WriteEXIFJpeg. Given just a path, that call keeps the compressed
 * picture; given a JpegImage, it joins new pixels to the metadata already read or to that of a
 * named original. Results are checked by comparing bytes, by listing markers, or with exiftool and
 * djpeg. The last tests cover TIptcInfo, alone and through the reader.
 */
#include "metadata/light/img_data.h"
#include "metadata/light/iptc_info.h"
#include "metadata/light/jpeg_image.h"
#include "tests/metadata/light/exif_fixture.h"
#include "tests/support/exiftool_session.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

namespace lightexif {
namespace {

using fixture::TiffWriter;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// Holds the raw bytes in a string, zero bytes included, so whole files can be compared with ==.
std::string ReadAll(const std::filesystem::path &p) {
    const auto bytes = vistarel::test::ReadFileBytes(p);
    return std::string(bytes.begin(), bytes.end());
}

// Runs exiftool quietly and returns its standard output. A bad exit code is recorded with EXPECT
// because ASSERT can't be used in a function that returns a value; the caller then carries on with
// whatever was printed.
std::string Exiftool(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"-q", "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = vistarel::test::Exiftool(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Builds an EXIF payload with a model name and a stated size of 64x48, the default size of
// MakeJpeg. `sizeFormat` 3 stores the size as SHORT, any other value as LONG.
std::string ExifBlock(bool mm, int sizeFormat, std::uint32_t sizeCount = 1) {
    TiffWriter t(mm);
    auto size = [&](std::uint16_t tag, std::uint32_t v) {
        // With a count other than 1 the format argument is ignored and two SHORTs are stored, the
        // size and a zero. The bytes therefore match the count only when it is 2.
        if (sizeCount != 1)
            return fixture::Entry{tag, 3, sizeCount, t.U16(v) + t.U16(0)};
        return sizeFormat == 3 ? t.Short(tag, v) : t.Long(tag, v);
    };
    const auto exifAt =
        t.AddIfd({t.Ascii(36867, "2019:07:14 16:03:22"), size(40962, 64), size(40963, 48)});
    t.SetFirstIfd(t.AddIfd({t.Ascii(272, "Model X"), t.Pointer(34665, exifAt)}));
    return fixture::ExifPayload(t.Bytes());
}

// A minimal profile: the 128-byte header and a tag count of zero make 132 bytes. The 14 bytes in
// front are the identifier with its zero byte, then chunk number 1 of 1.
std::string IccPayload() {
    std::string profile(132, '\0');
    profile[3] = char(132); // size
    profile.replace(4, 4, "none");
    profile[8] = 2;
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "RGB ");
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    return std::string("ICC_PROFILE\0\x01\x01", 14) + profile;
}

// The length 29 is given explicitly to keep the zero byte that ends the identifier. XMP shares
// marker 0xE1 with EXIF, so this prefix is what tells the two apart.
std::string XmpPayload() {
    return std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
           "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>image/jpeg</dc:format>"
           "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// The comma-separated text becomes two keyword datasets, so together with the city the payload
// holds three.
std::string IptcPayload() {
    TIptcInfo iptc(nullptr);
    iptc.AddOrAppend("Keywords", "alpha,beta");
    iptc.AddTag("City", "Lyon");
    return iptc.IPTCArrayToBuffer();
}

// The order matters: the resize test expects these five markers in the same sequence at the start
// of its output.
std::vector<std::pair<int, std::string>> FullSegments(bool mm, int sizeFormat) {
    return {{0xE1, ExifBlock(mm, sizeFormat)},
            {0xE2, IccPayload()},
            {0xE1, XmpPayload()},
            {0xED, IptcPayload()},
            {0xFE, "a comment"}};
}

// Marker codes of the segments before the start of scan.
std::vector<int> Markers(const std::string &jpeg) {
    std::vector<int> markers;
    // Skips the two bytes of the start-of-image marker, which has no length field.
    std::size_t pos = 2;
    // Four bytes are needed for a marker and its length. The casts matter where char is signed, as
    // 0xFF would otherwise compare as -1.
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const int m = static_cast<unsigned char>(jpeg[pos + 1]);
        markers.push_back(m);
        // Compressed data follows the scan header and can't be walked by segment lengths, so the
        // list ends with 0xDA.
        if (m == 0xDA)
            break;
        // The stored length counts its own two bytes but not the marker. "a comment" has 9
        // characters, so its length is 11 and the step is 13.
        pos += 2 + (std::size_t(static_cast<unsigned char>(jpeg[pos + 2])) << 8 |
                    static_cast<unsigned char>(jpeg[pos + 3]));
    }
    return markers;
}

TEST(LightExifReinsertion, ResizedImageKeepsMetadataWithAdjustedSize) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("djpeg");
    TempDir dir;
    for (bool mm : {false, true}) {
        // Both byte orders and both number formats are tried, because the new size is written into
        // the existing value and must follow its layout.
        for (int format : {3, 4}) {
            SCOPED_TRACE(std::string(mm ? "MM" : "II") + (format == 3 ? " SHORT" : " LONG"));
            const auto src = dir / "src.jpg";
            const auto out = dir / "out.jpg";
            WriteFileText(src, fixture::MakeJpeg(FullSegments(mm, format)));
            TimgData reader;
            ASSERT_TRUE(reader.ProcessFile(src.string()));
            const auto image =
                JpegImage::FromPixels(32, 24, 3, std::vector<std::uint8_t>(32 * 24 * 3, 90));
            std::string error;
            ASSERT_TRUE(reader.WriteEXIFJpeg(image, out.string(), true, &error)) << error;

            EXPECT_EQ(Exiftool({"-s3", "-n", "-ExifImageWidth", "-ExifImageHeight", out.string()}),
                      "32\n24\n");
            EXPECT_EQ(Exiftool({"-s3", "-Model", out.string()}), "Model X\n");
            const std::string exifBefore = Exiftool({"-b", "-EXIF", src.string()});
            const std::string exifAfter = Exiftool({"-b", "-EXIF", out.string()});
            // The block must keep its length, as the size is patched in place; the loop below also
            // relies on it when indexing both strings.
            ASSERT_EQ(exifBefore.size(), exifAfter.size());
            int differing = 0;
            for (std::size_t i = 0; i < exifBefore.size(); ++i)
                differing += exifBefore[i] != exifAfter[i];
            // Going from 64 to 32 and from 48 to 24 changes one low byte each, so at least two
            // bytes differ. The upper bound catches changes elsewhere in the block.
            EXPECT_GE(differing, 2);
            EXPECT_LE(differing, 4);
            EXPECT_EQ(Exiftool({"-b", "-ICC_Profile", out.string()}),
                      Exiftool({"-b", "-ICC_Profile", src.string()}));
            // Two missing profiles would also compare equal, so the result must not be empty.
            EXPECT_FALSE(Exiftool({"-b", "-ICC_Profile", out.string()}).empty());
            EXPECT_EQ(Exiftool({"-b", "-XMP", out.string()}),
                      Exiftool({"-b", "-XMP", src.string()}));
            EXPECT_EQ(Exiftool({"-s3", "-sep", "|", "-IPTC:Keywords", "-IPTC:City", "-Comment",
                                out.string()}),
                      "alpha|beta\nLyon\na comment\n");
            // EXIF first, then the profile and XMP, IPTC and the comment; no JFIF of its own.
            const auto markers = Markers(ReadAll(out));
            ASSERT_GE(markers.size(), 5u);
            EXPECT_EQ(std::vector<int>(markers.begin(), markers.begin() + 5),
                      (std::vector<int>{0xE1, 0xE2, 0xE1, 0xED, 0xFE}));
            const auto decoded = RunCommand({"djpeg", "-pnm", out.string()});
            EXPECT_EQ(decoded.exitCode, 0);
            // P6 is the colour form of the output, so this checks the three channels as well as
            // the new size.
            EXPECT_EQ(decoded.out.rfind("P6\n32 24\n255\n", 0), 0u);
        }
    }
}

TEST(LightExifReinsertion, SameSizeWritesTheExifSegmentAsRead) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    TempDir dir;
    const auto src = dir / "src.jpg";
    const auto out = dir / "out.jpg";
    WriteFileText(src, fixture::MakeJpeg(FullSegments(true, 3)));
    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile(src.string()));
    // The pixels are new and grey, but the size equals the one stated in the EXIF, so there is
    // nothing to patch.
    const auto image = JpegImage::FromPixels(64, 48, 1, std::vector<std::uint8_t>(64 * 48, 10));
    ASSERT_TRUE(reader.WriteEXIFJpeg(image, out.string(), true));
    EXPECT_EQ(Exiftool({"-b", "-EXIF", out.string()}), Exiftool({"-b", "-EXIF", src.string()}));
}

TEST(LightExifReinsertion, UnchangedImageIsNotReencoded) {
    TempDir dir;
    const auto src = dir / "src.jpg";
    const auto out = dir / "out.jpg";
    const std::string source = fixture::MakeJpeg(FullSegments(false, 4));
    WriteFileText(src, source);
    ::chmod(src.c_str(), 0640);
    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile(src.string()));
    ASSERT_TRUE(reader.WriteEXIFJpeg(out.string()));
    EXPECT_EQ(ReadAll(out), source); // same segments in the same order, same scan
    // Rewriting the photo in place leaves it as it was, mode included.
    ASSERT_TRUE(reader.ProcessFile(src.string()));
    // Source and target are the same path here, so the old content must be in hand before it is
    // replaced. A newly created file would not get mode 0640 by itself.
    ASSERT_TRUE(reader.WriteEXIFJpeg(src.string()));
    EXPECT_EQ(ReadAll(src), source);
    struct stat st {};
    ASSERT_EQ(::stat(src.c_str(), &st), 0);
    // The mask drops the file type bits that stat returns along with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(LightExifReinsertion, RepeatedSegmentsAreKeptNotDuplicated) {
    TempDir dir;
    const auto src = dir / "src.jpg";
    const auto out = dir / "out.jpg";
    const std::string source =
        fixture::MakeJpeg({{0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)},
                           {0xE1, ExifBlock(false, 3)},
                           {0xED, IptcPayload()},
                           {0xFE, "one"},
                           {0xED, IptcPayload()},
                           {0xFE, "two"}});
    WriteFileText(src, source);
    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile(src.string()));
    // With several comments in the file, the reader reports the last one.
    EXPECT_EQ(reader.GetCommentStr(), "two");
    // Unchanged: every segment as it was, the APP0 included.
    ASSERT_TRUE(reader.WriteEXIFJpeg(out.string()));
    EXPECT_EQ(ReadAll(out), source);
    // Re-encoded: the source's segments once each; EXIF replaces the APP0.
    const auto image = JpegImage::FromPixels(64, 48, 1, std::vector<std::uint8_t>(64 * 48, 10));
    ASSERT_TRUE(reader.WriteEXIFJpeg(image, out.string(), true));
    const auto markers = Markers(ReadAll(out));
    EXPECT_EQ(std::vector<int>(markers.begin(), markers.begin() + 5),
              (std::vector<int>{0xE1, 0xED, 0xFE, 0xED, 0xFE}));
    // Counts over the whole list, since an APP0 placed after the first five markers would escape
    // the check above.
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0);
}

// exiftool's view of a file's metadata, the file system's facts left out.
std::string AllMetadata(const std::filesystem::path &file) {
    // -a keeps duplicate tags and -G1 names the group of each, so a doubled or moved segment
    // changes the text.
    std::string json =
        Exiftool({"-j", "-a", "-G1", "--System:all", "--ExifTool:all", file.string()});
    // The SourceFile line holds the path, which says nothing about the metadata. It is cut up to
    // its line break.
    const auto at = json.find("\"SourceFile\"");
    if (at != std::string::npos)
        json.erase(at, json.find('\n', at) - at);
    return json;
}

// The reader stops early (20 segments, or 5 without metadata), but a rewrite keeps the
// metadata segments it did not read.
TEST(LightExifReinsertion, MetadataBeyondWhatWasReadSurvives) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("djpeg");
    TempDir dir;
    const std::pair<int, std::string> jfif{0xE0,
                                           std::string("JFIF\0\x01\x02\x01\0\x48\0\x48\0\0", 14)};
    const std::vector<std::pair<int, std::string>> metadata = {
        {0xE1, XmpPayload()}, {0xE2, IccPayload()}, {0xED, IptcPayload()}, {0xFE, "a comment"}};
    struct Case {
        const char *name;
        std::vector<std::pair<int, std::string>> segments;
    } cases[2];
    cases[0].name = "after twenty segments";
    // JFIF, EXIF and twenty fillers make 22 segments, so the reader meets the EXIF early but the
    // XMP and what follows lie beyond its limit of 20.
    cases[0].segments = {jfif, {0xE1, ExifBlock(false, 3)}};
    for (int i = 0; i < 20; ++i)
        cases[0].segments.push_back({0xE4, "filler"});
    cases[1].name = "after five plain segments";
    // JFIF and four fillers use up the five segments allowed without metadata; even the EXIF comes
    // sixth.
    cases[1].segments = {jfif};
    for (int i = 0; i < 4; ++i)
        cases[1].segments.push_back({0xE4, "filler"});
    cases[1].segments.push_back({0xE1, ExifBlock(true, 4)});
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.segments.insert(c.segments.end(), metadata.begin(), metadata.end());
        const auto photo = dir / "photo.jpg";
        WriteFileText(photo, fixture::MakeJpeg(c.segments));
        const std::string before = AllMetadata(photo);
        // Makes sure exiftool sees every kind of metadata beforehand; otherwise the later
        // comparison could pass with parts missing on both sides.
        for (const char *part : {"\"XMP-dc:Format\"", "\"IPTC:City\"", "\"File:Comment\"",
                                 "\"ExifIFD:ExifImageWidth\"", "\"JFIF:XResolution\""})
            EXPECT_NE(before.find(part), std::string::npos) << part;
        // Decoded now, because the rewrite below replaces this file.
        const std::string pixels = RunCommand({"djpeg", "-pnm", photo.string()}).out;

        // Rebuilt in place: the same metadata, the same pixels.
        TimgData reader;
        // The result is left unchecked: in the second case the reader may stop before it meets any
        // metadata, and the rewrite has to work all the same.
        reader.ProcessFile(photo.string());
        std::string error;
        ASSERT_TRUE(reader.WriteEXIFJpeg(photo.string(), &error)) << error;
        EXPECT_EQ(AllMetadata(photo), before);
        EXPECT_EQ(RunCommand({"djpeg", "-pnm", photo.string()}).out, pixels);

        // Re-encoded from this photo's metadata: XMP, ICC, IPTC and comment go along.
        const auto out = dir / "out.jpg";
        const auto image = JpegImage::FromPixels(64, 48, 1, std::vector<std::uint8_t>(64 * 48, 7));
        ASSERT_TRUE(reader.WriteEXIFJpeg(image, out.string(), true, photo.string()));
        EXPECT_EQ(Exiftool({"-b", "-XMP", out.string()}), Exiftool({"-b", "-XMP", photo.string()}));
        EXPECT_EQ(Exiftool({"-b", "-ICC_Profile", out.string()}),
                  Exiftool({"-b", "-ICC_Profile", photo.string()}));
        EXPECT_EQ(
            Exiftool({"-s3", "-sep", "|", "-IPTC:Keywords", "-Comment", "-Model", out.string()}),
            "alpha|beta\na comment\nModel X\n");

        // What is made or cleared here replaces the source's segments of that kind, whether
        // the reader got to them or not.
        TIptcInfo iptc(nullptr);
        iptc.AddTag("City", "Paris");
        reader.MakeIPTCSegment(iptc.IPTCArrayToBuffer());
        reader.ClearComments();
        // No original is named this time, so the metadata comes from what the reader holds,
        // including the changes just made.
        ASSERT_TRUE(reader.WriteEXIFJpeg(image, out.string(), true));
        // -a would list a leftover "Lyon" next to "Paris", and an old comment would add a line of
        // its own.
        EXPECT_EQ(Exiftool({"-s3", "-a", "-IPTC:City", "-Comment", "-Model", out.string()}),
                  "Paris\nModel X\n");
    }
}

TEST(LightExifReinsertion, HeaderWithoutExif) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    TempDir dir;
    const auto out = dir / "out.jpg";
    const auto image =
        JpegImage::FromPixels(16, 16, 3, std::vector<std::uint8_t>(16 * 16 * 3, 200));
    struct Case {
        const char *name;
        std::vector<std::pair<int, std::string>> segments;
        // Expected exiftool output: horizontal and vertical resolution, then the unit. The first
        // case keeps the source's 0x48, which is 72; without an APP0 in the source the writer
        // supplies 300.
        std::string resolution;
    } cases[] = {
        {"APP0 kept",
         {{0xE0, std::string("JFIF\0\x01\x02\x01\0\x48\0\x48\0\0", 14)}, {0xFE, "c"}},
         "72\n72\n1\n"},
        {"default JFIF", {{0xFE, "c"}}, "300\n300\n1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto src = dir / "src.jpg";
        WriteFileText(src, fixture::MakeJpeg(c.segments));
        TimgData reader;
        ASSERT_TRUE(reader.ProcessFile(src.string()));
        ASSERT_TRUE(reader.WriteEXIFJpeg(image, out.string(), true));
        // The JFIF segment has to come directly after the start of the image.
        EXPECT_EQ(Markers(ReadAll(out)).front(), 0xE0);
        EXPECT_EQ(Exiftool({"-s3", "-n", "-JFIF:XResolution", "-JFIF:YResolution",
                            "-JFIF:ResolutionUnit", out.string()}),
                  c.resolution);
    }
}

TEST(LightExifReinsertion, SizeTagsWithSeveralValuesAreLeftAlone) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    TempDir dir;
    const auto src = dir / "src.jpg";
    const auto out = dir / "out.jpg";
    // The count of 2 stores the width as 64 and 0. The reader still takes 64 as the width, but the
    // writer must not patch such a value, even though the new image is 8x8.
    WriteFileText(src, fixture::MakeJpeg({{0xE1, ExifBlock(true, 3, 2)}}));
    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile(src.string()));
    EXPECT_EQ(reader.ExifObj->Width, 64);
    const auto image = JpegImage::FromPixels(8, 8, 1, std::vector<std::uint8_t>(64, 0));
    ASSERT_TRUE(reader.WriteEXIFJpeg(image, out.string(), true));
    EXPECT_EQ(Exiftool({"-b", "-EXIF", out.string()}), Exiftool({"-b", "-EXIF", src.string()}));
}

TEST(LightExifReinsertion, TiffMetadataIsRefusedAndTheTargetKept) {
    TempDir dir;
    TiffWriter t(false);
    t.SetFirstIfd(t.AddIfd({t.Ascii(272, "Scanner")}));
    const auto tif = dir / "scan.tif";
    const auto out = dir / "out.jpg";
    WriteFileText(tif, t.Bytes());
    WriteFileText(out, "previous content");
    TimgData reader;
    // Reading the TIFF succeeds; it is writing its metadata into a JPEG that must be refused, with
    // a message and before the target is touched.
    ASSERT_TRUE(reader.ProcessFile(tif.string()));
    const auto image = JpegImage::FromPixels(8, 8, 1, std::vector<std::uint8_t>(64, 0));
    std::string error;
    EXPECT_FALSE(reader.WriteEXIFJpeg(image, out.string(), true, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(out), "previous content");
    // A target in a missing folder fails without raising.
    TimgData jpeg;
    WriteFileText(dir / "a.jpg", fixture::MakeJpeg({{0xE1, ExifBlock(false, 3)}}));
    ASSERT_TRUE(jpeg.ProcessFile((dir / "a.jpg").string()));
    EXPECT_FALSE(jpeg.WriteEXIFJpeg(image, (dir / "no" / "such" / "b.jpg").string(), true));
}

TEST(LightExifReinsertion, FailedRewriteKeepsTheOriginal) {
    // A small file-size limit stands in for a full disk, and works for root too.
    TempDir dir;
    const auto photo = dir / "photo.jpg";
    // The larger picture makes the source exceed 4096 bytes, well above the 1024-byte limit set
    // below, so a full rewrite can't fit.
    const std::string source = fixture::MakeJpeg(FullSegments(false, 3), 256, 192);
    ASSERT_GT(source.size(), 4096u);
    WriteFileText(photo, source);
    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile(photo.string()));
    const auto image = JpegImage::FromPixels(32, 24, 3, std::vector<std::uint8_t>(32 * 24 * 3, 1));

    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Once ignored, the
    // write fails with an error instead, so this has to come before the limit is lowered.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering just the soft limit lets the process raise it again afterwards without special
    // rights.
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string unchangedError, resizedError;
    // Results are stored and checked after the limit is restored, so that the test's own output
    // isn't cut off by it.
    const bool unchanged = reader.WriteEXIFJpeg(photo.string(), &unchangedError);
    const bool resized = reader.WriteEXIFJpeg(image, photo.string(), true, &resizedError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(unchanged);
    EXPECT_FALSE(unchangedError.empty());
    EXPECT_FALSE(resized);
    EXPECT_FALSE(resizedError.empty());
    EXPECT_EQ(ReadAll(photo), source);
    // One entry means the photo alone: a failed write must not leave a temporary file behind.
    EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 1u);
}

TEST(LightExifReinsertion, WriteWithOriginalName) {
    TempDir dir;
    const auto orig = dir / "orig.jpg";
    const auto plain = dir / "plain.jpg";
    const auto out = dir / "out.jpg";
    WriteFileText(orig, fixture::MakeJpeg({{0xE1, ExifBlock(false, 3)}}));
    WriteFileText(plain, fixture::MakeJpeg({}));
    const auto image = JpegImage::FromPixels(8, 8, 1, std::vector<std::uint8_t>(64, 0));
    TimgData reader;
    // This reader has not processed anything yet; the metadata comes from the named original. The
    // stated width is then adjusted to the new image, from 64 to 8.
    ASSERT_TRUE(reader.WriteEXIFJpeg(image, out.string(), true, orig.string()));
    TimgData check;
    ASSERT_TRUE(check.ProcessFile(out.string()));
    EXPECT_EQ(check.ExifObj->Width, 8);
    // Without metadata in the original the image is written plainly.
    ASSERT_TRUE(reader.WriteEXIFJpeg(image, out.string(), true, plain.string()));
    // `check` still holds the EXIF of the previous read, so this also shows that a new read
    // discards it.
    EXPECT_FALSE(check.ProcessFile(out.string()));
    EXPECT_FALSE(check.HasEXIF());
    EXPECT_EQ(JpegImage::FromFile(out).Width(), 8);
}

TEST(LightIptc, WriteAndReadBack) {
    TIptcInfo iptc(nullptr);
    EXPECT_EQ(iptc.AddOrAppend("Keywords", "alpha,beta"), 0);
    // Tag names and keywords are compared without regard to case and blanks are trimmed: "Beta" is
    // already there as "beta", so " gamma" is the one keyword added.
    EXPECT_EQ(iptc.AddOrAppend("keywords", "Beta, gamma"), 0);
    EXPECT_EQ(iptc.GetTag("Keywords", "-"), "alpha,beta,gamma");
    // AddTag returns the position of the tag, 1 after Keywords at 0, or -1 for an unknown name.
    EXPECT_EQ(iptc.AddTag("City", "Lyon"), 1);
    EXPECT_EQ(iptc.AddTag("NoSuchDataset", "x"), -1);
    const std::string buffer = iptc.IPTCArrayToBuffer();
    // The zero byte is written \000 because an octal escape takes up to three digits, which keeps
    // the 8 of "8BIM" out of it. The prefix is 14 + 4 + 2 = 20 bytes.
    EXPECT_EQ(buffer.rfind(std::string("Photoshop 3.0\0008BIM\x04\x04", 20), 0), 0u);
    TIptcInfo back(nullptr);
    back.ParseIPTCArray(buffer);
    // Repeated keywords are gathered in one tag, so the count is 2, while the raw listing below
    // has a line for each of the four datasets.
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetTag("Keywords", ""), "alpha,beta,gamma");
    EXPECT_EQ(back.GetTag("City", ""), "Lyon");
    const auto lines = TIptcInfo::ParseIPTCStrings(buffer);
    EXPECT_EQ(lines, (std::vector<std::string>{"Keywords = alpha", "Keywords = beta",
                                               "Keywords = gamma", "City = Lyon"}));
    back.RemoveTag("keywords");
    EXPECT_EQ(back.GetCount(), 1);
    // Items containing a comma or a quote must come back whole, so joining has to mark them in a
    // way that splitting undoes.
    EXPECT_EQ(SplitCommaText(CommaText({"a b", "c,d", "e\"f", "g"})),
              (std::vector<std::string>{"a b", "c,d", "e\"f", "g"}));
}

TEST(LightIptc, ExiftoolReadsTheDatasets) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    TempDir dir;
    const auto file = dir / "iptc.jpg";
    WriteFileText(file, fixture::MakeJpeg({{0xED, IptcPayload()}}));
    EXPECT_EQ(Exiftool({"-s3", "-sep", "|", "-IPTC:Keywords", "-IPTC:City", file.string()}),
              "alpha|beta\nLyon\n");
    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile(file.string()));
    // FillInIptc has to run before IptcObj is used, as it fills that object from the segment that
    // was read.
    ASSERT_TRUE(reader.FillInIptc());
    EXPECT_EQ(reader.IptcObj->GetTag("City", ""), "Lyon");
    std::vector<std::string> lines;
    ASSERT_TRUE(reader.ReadIPTCStrings(file.string(), lines));
    EXPECT_EQ(lines.size(), 3u);
}

} // namespace
} // namespace lightexif

namespace lightexif {
namespace {

TEST(LightIptc, DatesAndFiles) {
    using namespace std::chrono;
    TIptcInfo iptc(nullptr);
    iptc.AddTag("DateCreated", "20190714");
    iptc.AddTag("TimeCreated", "160322+0200");
    // The zone "+0200" is not applied: the result is the clock time as written, 16:03:22.
    EXPECT_EQ(iptc.GetDateTime(), sys_days(2019y / 7 / 14) + 16h + 3min + 22s);
    // The name is a prefix, completed with "Date" and "Time" to give the two tags.
    iptc.SetDateTimeExt("Digitize", sys_days(2001y / 2 / 3) + 4h + 5min + 6s);
    EXPECT_EQ(iptc.GetTag("DigitizeDate", ""), "20010203");
    EXPECT_EQ(iptc.GetTag("DigitizeTime", "").substr(0, 6), "040506");
    // Six digits of time plus a sign and four digits of zone make 11 characters. Just the length
    // is checked, so the test doesn't depend on a particular zone.
    EXPECT_EQ(iptc.GetTag("DigitizeTime", "").size(), 11u);
    iptc.AddTag("TimeCreated", "99");
    // An unusable time leaves the whole result empty, even though the date is still valid.
    EXPECT_FALSE(iptc.GetDateTime());

    TempDir dir;
    TimgData reader;
    // This object refers to the reader but is separate from reader.IptcObj, which is why `back`,
    // made the same way, may read a file below.
    TIptcInfo model(&reader);
    model.AddOrAppend("Keywords", "un,deux");
    const auto image = JpegImage::FromPixels(8, 8, 1, std::vector<std::uint8_t>(64, 0));
    ASSERT_TRUE(model.WriteFile((dir / "k.jpg").string(), image));
    TIptcInfo back(&reader);
    ASSERT_TRUE(back.ReadFile((dir / "k.jpg").string()));
    EXPECT_EQ(back.GetTag("Keywords", ""), "un,deux");
    // The reader's own object is not asked to read a file (it would be replaced).
    ASSERT_TRUE(reader.IptcObj);
    EXPECT_FALSE(reader.IptcObj->ReadFile((dir / "k.jpg").string()));
    const auto copy = back.Clone();
    EXPECT_EQ(copy->GetCount(), back.GetCount());
}

} // namespace
} // namespace lightexif
