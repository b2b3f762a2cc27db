// Files read through a buffer rather than whole: the byte source's bounds (reads straddling
// its buffer, large reads straight into place, a file shortened while it is read), and every
// reader that decodes its data in one pass giving from a file larger than its buffer the
// picture netpbm gives, the same picture from memory read through buffers of any size, and
// no picture but the readers' error from a file cut inside a row.
#include "readers/byte_source.h"
#include "readers/gif/gif_graphic.h"
#include "readers/graphic_errors.h"
#include "readers/pcx/pcx_graphic.h"
#include "readers/ppm/ppm_graphic.h"
#include "readers/sgi/sgi_graphic.h"
#include "readers/targa/targa_graphic.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>

namespace vistarel::readers {
namespace {

using Bytes = std::vector<uint8_t>;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

Bytes Counting(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

TEST(ByteSource, InPlaceAndBufferedReadsGiveTheSameBytesWithinBounds) {
    const Bytes data = Counting(5000);
    TempDir dir;
    const auto file = dir / "data.bin";
    vistarel::test::WriteFileBytes(file, data);
    for (size_t chunk : {size_t(0), size_t(1), size_t(3), size_t(64), size_t(4999)}) {
        SCOPED_TRACE(chunk);
        for (bool fromFile : {false, true}) {
            if (chunk == 0 && fromFile)
                continue;
            std::unique_ptr<ByteSource> made;
            if (fromFile)
                made = std::make_unique<ByteSource>(file.string(), chunk);
            else if (chunk == 0)
                made = std::make_unique<ByteSource>(std::span<const uint8_t>(data));
            else
                made = std::make_unique<ByteSource>(std::span<const uint8_t>(data), chunk);
            ByteSource &s = *made;
            ASSERT_EQ(s.Size(), data.size());
            // Small reads across the buffer's ends, then a window, a large copy and a skip.
            for (size_t i = 0; i < 100; ++i) {
                const auto b = s.ReadBytes(i % 5 + 1);
                ASSERT_TRUE(std::equal(b.begin(), b.end(),
                                       data.begin() + long(s.Position()) - long(b.size())));
            }
            const uint64_t at = s.Position();
            const auto w = s.Window(40);
            ASSERT_GE(w.size(), 40u);
            EXPECT_TRUE(std::equal(w.begin(), w.begin() + 40, data.begin() + long(at)));
            EXPECT_EQ(s.Position(), at);
            Bytes copy(3000);
            s.Read(copy);
            EXPECT_TRUE(std::equal(copy.begin(), copy.end(), data.begin() + long(at)));
            s.Skip(17);
            EXPECT_EQ(s.ReadU8(), data[at + 3017]);
            std::vector<uint8_t> scratch;
            const auto part = s.ReadAt(10, 20, scratch);
            EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin() + 10));
            EXPECT_EQ(s.Position(), at + 3018);
            // Nothing past the end, and a failed read moves nothing.
            s.Seek(4990);
            EXPECT_THROW(s.ReadBytes(11), EInvalidGraphic);
            EXPECT_THROW(s.Read(copy), EInvalidGraphic);
            EXPECT_THROW(s.ReadAt(4990, 11, scratch), EInvalidGraphic);
            EXPECT_THROW(s.Seek(5001), EInvalidGraphic);
            EXPECT_EQ(s.Position(), 4990u);
            EXPECT_EQ(s.Window(100).size(), 10u);
            EXPECT_EQ(s.ReadBytes(10).back(), data.back());
            EXPECT_TRUE(s.AtEnd());
            EXPECT_TRUE(s.Window(1).empty());
            EXPECT_EQ(s.WholeData().size(), data.size());
        }
    }
}

TEST(ByteSource, AFileShortenedWhileItIsReadIsTruncatedData) {
    TempDir dir;
    const auto file = dir / "shrinking.bin";
    vistarel::test::WriteFileBytes(file, Counting(300000));
    ByteSource s(file.string());
    s.ReadBytes(10);
    std::filesystem::resize_file(file, 100000);
    s.Seek(200000);
    EXPECT_THROW(s.ReadBytes(10), EInvalidGraphic);
    Bytes large(90000);
    s.Seek(50000);
    EXPECT_THROW(s.Read(large), EInvalidGraphic);
    EXPECT_THROW(ByteSource((dir / "missing.bin").string()), EOSError);
}

using Factory = std::function<std::unique_ptr<TImageReaderGraphic>()>;
template <typename Reader> Factory Make() {
    return [] { return std::make_unique<Reader>(); };
}

// Rows of the picture beyond its pixels are zero.
bool PaddingIsZero(const Bitmap &picture) {
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const auto row = picture.Row(y);
        if (std::any_of(row.begin() + long(picture.RowBytes()), row.end(),
                        [](uint8_t b) { return b != 0; }))
            return false;
    }
    return true;
}

TEST(BufferedReading, EveryOnePassReaderGivesNetpbmsPictureFromAnyBuffer) {
    VISTAREL_REQUIRE_TOOL("convert");
    for (const char *tool : {"tgatoppm", "sgitopnm", "pcxtoppm", "giftopnm", "pamtopnm"})
        VISTAREL_REQUIRE_TOOL(tool);
    TempDir dir;
    // Noise for literal packets, a flat rectangle for runs, and an odd width for padding.
    const auto source = dir / "source.ppm";
    ASSERT_EQ(
        RunCommand({"convert", "-seed", "3", "-size", "701x401", "plasma:fractal", "-fill", "navy",
                    "-draw", "rectangle 40,30 400,120", "-depth", "8", source.string()})
            .exitCode,
        0);
    struct Case {
        const char *name;
        std::vector<std::string> options; // ImageMagick's, before the output
        const char *oracle;               // the netpbm tool that reads the file
        Factory reader;
    } cases[] = {
        {"rle.tga", {"-compress", "RLE"}, "tgatoppm", Make<TTargaGraphic>()},
        {"topdown.tga",
         {"-compress", "None", "-orient", "TopLeft"},
         "tgatoppm",
         Make<TTargaGraphic>()},
        {"rle.sgi", {"-compress", "RLE"}, "sgitopnm", Make<TSGIGraphic>()},
        {"verbatim.sgi", {"-compress", "None"}, "sgitopnm", Make<TSGIGraphic>()},
        {"rgb.pcx", {}, "pcxtoppm", Make<TPCXGraphic>()},
        {"palette.pcx",
         {"+dither", "-colors", "200", "-type", "Palette"},
         "pcxtoppm",
         Make<TPCXGraphic>()},
        {"straight.gif", {"+dither", "-colors", "256"}, "giftopnm", Make<TGIFGraphic>()},
        {"interlaced.gif",
         {"+dither", "-colors", "64", "-interlace", "GIF"},
         "giftopnm",
         Make<TGIFGraphic>()},
        {"rgb.ppm", {}, "pamtopnm", Make<TPPMGraphic>()},
        {"grey.pgm", {"-colorspace", "Gray"}, "pamtopnm", Make<TPPMGraphic>()},
        {"plain.ppm", {"-compress", "None"}, "pamtopnm", Make<TPPMGraphic>()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        std::vector<std::string> make = {"convert", source.string()};
        make.insert(make.end(), c.options.begin(), c.options.end());
        make.push_back(file.string());
        ASSERT_EQ(RunCommand(make).exitCode, 0);
        const Bytes bytes = vistarel::test::ReadFileBytes(file);
        ASSERT_GT(bytes.size(), ByteSource::kDefaultChunk); // several buffers' worth

        auto fromFile = c.reader();
        fromFile->LoadFromFile(file.string());
        const Bitmap &picture = fromFile->Picture();
        EXPECT_EQ(
            test::MaxDifference(test::ToRgba(picture), test::NetpbmRgba({c.oracle, file.string()})),
            0);
        EXPECT_TRUE(PaddingIsZero(picture));
        for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(4093)}) {
            SCOPED_TRACE(chunk);
            ByteSource buffered(bytes, chunk);
            auto fromBuffer = c.reader();
            fromBuffer->LoadFromSource(buffered, 0);
            EXPECT_TRUE(std::ranges::equal(fromBuffer->Picture().Pixels(), picture.Pixels()));
            EXPECT_EQ(fromBuffer->Picture().Palette(), picture.Palette());
        }

        // Cut inside a row of its pixels: the readers' error, and no picture.
        const auto cut = dir / (std::string("cut_") + c.name);
        vistarel::test::WriteFileBytes(
            cut, Bytes(bytes.begin(), bytes.begin() + 2 * long(bytes.size()) / 3));
        auto fromCut = c.reader();
        EXPECT_THROW(fromCut->LoadFromFile(cut.string()), EInvalidGraphic);
        EXPECT_TRUE(fromCut->Picture().Empty());
    }
}

// Run-length packets may go on into the next row: the rows come out of one stream, whatever
// buffer the packets are read through.
TEST(BufferedReading, PacketsGoingOnIntoTheNextRowAreOneStream) {
    // PCX, 8 bits, 3 pixels a row in lines of 4 bytes: a run of 7, a byte, a run of 4.
    Bytes pcx(128, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[8] = 2;  // XMax
    pcx[10] = 2; // YMax
    pcx[65] = 1;
    pcx[66] = 4;
    pcx.insert(pcx.end(), {0xC7, 5, 9, 0xC4, 6});
    // Targa, 8-bit grey, top row first: a run crossing a row, then raw pixels crossing one.
    Bytes tga = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 4, 0, 8, 0x20};
    tga.insert(tga.end(), {0x83, 7, 0x03, 1, 2, 3, 4, 0x82, 5, 0x00, 6});
    struct Case {
        const char *name;
        const Bytes &bytes;
        Factory reader;
        std::vector<Bytes> rows;
    } cases[] = {
        {"pcx", pcx, Make<TPCXGraphic>(), {{5, 5, 5}, {5, 5, 5}, {6, 6, 6}}},
        {"tga", tga, Make<TTargaGraphic>(), {{7, 7, 7}, {7, 1, 2}, {3, 4, 5}, {5, 5, 6}}},
    };
    for (const Case &c : cases) {
        for (size_t chunk : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(64)}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(chunk));
            auto reader = c.reader();
            if (chunk == 0) {
                reader->LoadFromMemory(c.bytes, 0);
            } else {
                ByteSource source(c.bytes, chunk);
                reader->LoadFromSource(source, 0);
            }
            const Bitmap &picture = reader->Picture();
            ASSERT_EQ(size_t(picture.Height()), c.rows.size());
            for (size_t y = 0; y < c.rows.size(); ++y) {
                const uint8_t *row = picture.ScanLine(int32_t(y));
                EXPECT_EQ(Bytes(row, row + 3), c.rows[y]) << y;
            }
        }
    }
}

} // namespace
} // namespace vistarel::readers
