/*
 * Runs DoSaveToGraphic over its three kinds of target: a stream, a file path and a persistent
 * graphic. A chooser looks at the input and returns either a writer or an empty function, and the
 * writer then copies from the input to a separate output that takes the place of the original. The
 * one chooser shared by most tests shortens a JPEG and lengthens a TIFF by one byte, so both
 * directions of a size change are seen. The failure cases check that the target keeps its old
 * bytes when no writer is found or when the writer throws.
 */
#include "metadata/exceptions.h"
#include "metadata/jpeg_rewrite.h"
#include "metadata/jpeg_segments.h"
#include "metadata/save_to_graphic.h"
#include "metadata/tiff_parser.h"
#include "tests/metadata/byte_builders.h"
#include "tests/support/test_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::Bytes;
using test::MakeJpeg;

// Passing this block to RewriteJPEGApp1Segments gives it an Exif block with nothing to store, and
// the expected result is a JPEG with no Exif segment at all, not one with an empty segment.
class EmptyBlock : public IStreamPersistEx {
public:
    void LoadFromStream(Stream &) override {}
    void SaveToStream(Stream &) const override {}
    bool Empty() const override { return true; }
};

// The chooser of a metadata object that removes the Exif segment of JPEG files, and for TIFF
// files appends a marker byte so that the rewrite shows.
TMetadataWriterChooser Chooser() {
    return [](Stream &input) -> TMetadataWriter {
        if (HasJPEGHeader(input))
            return [](Stream &in, Stream &out) {
                EmptyBlock empty;
                RewriteJPEGApp1Segments(in, out, &empty, nullptr);
            };
        TEndianness e;
        if (TryReadTiffHeader(input, e, false))
            return [](Stream &in, Stream &out) {
                // CopyRest starts at the current position, so the input has to stand at the start
                // again although the chooser has already read its header; the large stream test
                // would otherwise miss the first bytes.
                out.CopyRest(in);
                out.Write("!", 1);
            };
        // An empty function is the sign for "no format recognised", which DoSaveToGraphic turns
        // into EUnsupportedGraphicFormat.
        return {};
    };
}

// The segment holds the six byte Exif prefix, an eight byte little-endian TIFF header pointing to
// offset 8, and a directory count of zero there: 16 bytes in all.
Bytes ExifJpeg() {
    return MakeJpeg({{0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}}});
}

TEST(SaveToGraphic, StreamIsRewrittenAndCut) {
    TMemoryStream s(ExifJpeg());
    DoSaveToGraphic(s, Chooser());
    // The result is shorter than the input, so a stream that was overwritten but not cut would
    // still end with old bytes and fail this comparison.
    EXPECT_EQ(s.Bytes(), MakeJpeg({}));
}

TEST(SaveToGraphic, UnsupportedFormatLeavesTheStream) {
    Bytes other = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
    TMemoryStream s(other);
    s.SetPosition(4);
    EXPECT_THROW(DoSaveToGraphic(s, Chooser()), EUnsupportedGraphicFormat);
    EXPECT_EQ(s.Bytes(), other);
}

TEST(SaveToGraphic, LargeStreamGoesThroughATemporaryFile) {
    Bytes tiff = test::TiffHeader(false).bytes;
    // The filler 0x5A differs from the marker '!' (0x21), so the last byte shows that the writer
    // ran, while the size and the prefix show that nothing was lost on the way.
    tiff.resize(20 * 1024 * 1024, 0x5A);
    TMemoryStream s(tiff);
    DoSaveToGraphic(s, Chooser());
    ASSERT_EQ(s.Size(), int64_t(tiff.size()) + 1);
    EXPECT_EQ(s.Bytes().back(), '!');
    EXPECT_TRUE(std::equal(tiff.begin(), tiff.end(), s.Bytes().begin()));
}

TEST(SaveToGraphic, FileIsReplacedAtomicallyKeepingItsMode) {
    vistarel::test::TempDir dir;
    auto path = dir / "photo.jpg";
    auto original = ExifJpeg();
    vistarel::test::WriteFileBytes(path,
                                   std::vector<unsigned char>(original.begin(), original.end()));
    ::chmod(path.c_str(), 0640);
    DoSaveToGraphic(path, Chooser());
    auto after = vistarel::test::ReadFileBytes(path);
    EXPECT_EQ(Bytes(after.begin(), after.end()), MakeJpeg({}));
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type bits of st_mode and keeps the permissions. A replacement file
    // created with default permissions would lose the 0640 set above.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A writer that fails leaves the file as it was, and no temporary file behind.
    auto failing = [](Stream &) -> TMetadataWriter {
        return [](Stream &, Stream &out) {
            // Some output is written before the throw, so the test covers a half-written result
            // and not just a writer that never started.
            out.Write("partial", 7);
            throw EInvalidTiffData();
        };
    };
    EXPECT_THROW(DoSaveToGraphic(path, failing), EInvalidTiffData);
    EXPECT_EQ(vistarel::test::ReadFileBytes(path), after);
    // The single entry is photo.jpg itself; a leftover temporary file in the same folder would
    // make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SaveToGraphic, PersistentGraphicIsReloaded) {
    test::PersistBytes graphic(ExifJpeg());
    DoSaveToGraphic(graphic, Chooser());
    EXPECT_EQ(graphic.bytes, MakeJpeg({}));
}

} // namespace
} // namespace orvex
