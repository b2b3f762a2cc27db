// The EPS reader: the TIFF previews of EPS files written by GraphicsMagick, against
// tiff2rgba's decoding of the same preview bytes; headers that lie about the preview.
#include "readers/graphic_errors.h"
#include "readers/tiff/tiff_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistarel::readers {
namespace {

using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// Takes an EPS file apart by its binary header and compares the reader's picture with an
// independent decoding of the embedded TIFF. U32 assembles little-endian fields. The first test
// uses it to find the preview, copies those bytes to a TIFF of their own and gives that to
// tiff2rgba, while TEPSGraphic loads the whole EPS. The second test needs no tools: it edits one
// small buffer in steps and checks recognition and loading separately.
uint32_t U32(const std::vector<unsigned char> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

TEST(EpsReader, PreviewsOfGraphicsMagickEqualTiff2Rgba) {
    VISTAREL_REQUIRE_TOOL("gm");
    VISTAREL_REQUIRE_TOOL("tiff2rgba");
    TempDir dir;
    for (const std::vector<std::string> &args : {std::vector<std::string>{"rose:"},
                                                 {"rose:", "-colorspace", "gray"},
                                                 {"-size", "33x17", "gradient:red-blue"}}) {
        std::vector<std::string> make{"gm", "convert"};
        make.insert(make.end(), args.begin(), args.end());
        make.push_back("EPT:" + (dir / "a.eps").string());
        ASSERT_EQ(RunCommand(make).exitCode, 0);
        const auto bytes = vistarel::test::ReadFileBytes(dir / "a.eps");
        // U32 does no bounds check, and the read at 24 touches bytes 24 to 27, so the size must be
        // established first.
        ASSERT_GT(bytes.size(), 30u);
        const uint32_t offset = U32(bytes, 20), length = U32(bytes, 24);
        // Widened to 64 bits because the 32-bit sum could wrap: 0xFFFFFFFF + 2 would give 1 and
        // pass. The iterator range below relies on this check.
        ASSERT_LE(uint64_t(offset) + length, bytes.size());
        vistarel::test::WriteFileBytes(
            dir / "preview.tif",
            std::vector<unsigned char>(bytes.begin() + offset, bytes.begin() + offset + length));

        ASSERT_TRUE(TEPSGraphic::CanLoad(std::span(bytes.data(), bytes.size())));
        TEPSGraphic eps;
        eps.LoadFromFile((dir / "a.eps").string());
        const test::Rgba expected = test::Tiff2Rgba(dir / "preview.tif", dir.path());
        ASSERT_FALSE(expected.empty());
        // Premultiplied to match the form of tiff2rgba's output; a difference of one step allows
        // for rounding.
        EXPECT_LE(test::MaxDifference(test::Premultiplied(test::ToRgba(eps.Picture())), expected),
                  1);
        // The properties are those of the preview.
        TEPSGraphic properties;
        ASSERT_TRUE(properties.ReadImageProperties((dir / "a.eps").string(), 0));
        EXPECT_EQ(properties.ImageProperties().Width, eps.Picture().Width());
    }
}

TEST(EpsReader, HeadersThatLie) {
    // Too short for its header, no magic, a preview past the end of the file.
    std::vector<uint8_t> eps = {0xC5, 0xD0, 0xD3, 0xC6};
    TEPSGraphic g;
    EXPECT_FALSE(TEPSGraphic::CanLoad(eps));
    EXPECT_THROW(g.LoadFromMemory(eps, 0), EInvalidGraphic);
    // The four magic bytes survive the resize. Offset 30 plus length 200 ends at 230 in a 40-byte
    // buffer, so CanLoad accepts the header and only loading finds the fault.
    eps.resize(40, 0);
    eps[20] = 30;
    eps[24] = 200;
    EXPECT_TRUE(TEPSGraphic::CanLoad(eps));
    EXPECT_THROW(g.LoadFromMemory(eps, 0), EInvalidGraphic);
    eps[0] = 'I';
    EXPECT_FALSE(TEPSGraphic::CanLoad(eps));
    EXPECT_THROW(g.LoadFromMemory(eps, 0), EInvalidGraphic);
    // Reading properties reports a missing magic by returning false, where loading throws.
    EXPECT_FALSE(g.ReadImageProperties(eps, 0));
}

} // namespace
} // namespace vistarel::readers
