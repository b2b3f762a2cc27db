// Hand-made damaged files through every parser: each ends in one of the library's exceptions
// or in a documented partial result, never in a crash, a hang or a huge allocation (this
// suite also runs under AddressSanitizer and UndefinedBehaviorSanitizer).
#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/jpeg_rewrite.h"
#include "metadata/jpeg_segments.h"
#include "metadata/tiff_parser.h"
#include "tests/metadata/byte_builders.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::AppendDirectory;
using test::Bytes;
using test::ByteWriter;
using test::MakeJpeg;
using test::TiffHeader;

enum class Outcome { Exception, Partial };

struct DamagedCase {
    const char *name;
    Bytes bytes;
    Outcome jpeg, tiff;
};

Outcome RunJpeg(const Bytes &bytes) {
    try {
        auto stream = std::make_shared<TMemoryStream>(bytes);
        TJPEGHeaderParser parser(stream, AllJPEGMarkers());
        while (parser.MoveNext()) {
            auto segment = parser.Current();
            if (auto e = segment->GetEnumerator())
                while (e->MoveNext()) {
                }
        }
        TMemoryStream input(bytes), output;
        RewriteJPEGApp1Segments(input, output, nullptr, nullptr);
        return Outcome::Partial;
    } catch (const EMetadataError &) {
        return Outcome::Exception;
    }
}

Outcome RunTiff(const Bytes &bytes) {
    try {
        auto parser = ParseTiff(std::make_shared<TMemoryStream>(bytes));
        for (const auto &dir : parser->Directories()) {
            for (const auto &info : dir->TagInfo())
                parser->ParseSubDirectory(dir, info);
            for (const auto &tag : dir->Tags())
                EXPECT_LE(tag->DataBytes().size(), bytes.size());
        }
        return Outcome::Partial;
    } catch (const EMetadataError &) {
        return Outcome::Exception;
    }
}

std::vector<DamagedCase> Cases() {
    std::vector<DamagedCase> cases;
    auto segment = [](Bytes tail) {
        Bytes b = {0xFF, 0xD8};
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    cases.push_back({"segment length 0", segment({0xFF, 0xE1, 0, 0, 1, 2, 3}), Outcome::Exception,
                     Outcome::Exception});
    cases.push_back({"segment length 1", segment({0xFF, 0xE1, 0, 1, 1, 2, 3}), Outcome::Exception,
                     Outcome::Exception});
    cases.push_back({"segment past the end", segment({0xFF, 0xE1, 0xFF, 0xF0, 1, 2, 3}),
                     Outcome::Exception, Outcome::Exception});
    cases.push_back(
        {"FF to the end", segment(Bytes(1000, 0xFF)), Outcome::Exception, Outcome::Exception});
    Bytes junk = MakeJpeg({{0xE0, Bytes(10, 1)}});
    junk.insert(junk.begin() + 2, {0x00, 0x11, 0x22});
    cases.push_back({"junk between segments", junk, Outcome::Partial, Outcome::Exception});
    cases.push_back({"no end of image", MakeJpeg({}, false), Outcome::Partial, Outcome::Exception});
    Bytes app13 = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o',  'p', ' ', '3', '.', '0', 0, '8',
                   'B', 'I', 'M', 4,   4,   0,   0,   0x80, 0,   0,   0,   1,   2,   3, 4};
    cases.push_back({"resource size negative", MakeJpeg({{0xED, app13}}), Outcome::Partial,
                     Outcome::Exception});

    ByteWriter wide = TiffHeader(false);
    wide.u16(0xFFFF);
    wide.fill(40, 0x03);
    cases.push_back({"IFD count 0xFFFF", wide.bytes, Outcome::Exception, Outcome::Partial});
    for (bool big : {false, true}) {
        ByteWriter wrap = TiffHeader(big);
        AppendDirectory(
            wrap, {{0x8769, 4, 1, 8}, {0x0111, 4, 0x40000001u, 8}, {0x0102, 3, 0xFFFFFFFFu, 8}}, 0);
        cases.push_back(
            {"count times size wraps", wrap.bytes, Outcome::Exception, Outcome::Partial});
        ByteWriter past = TiffHeader(big);
        AppendDirectory(past, {{0x010F, 2, 100, 0xFFFFFF00u}, {0x8769, 4, 1, 0x7FFFFFFF}},
                        0x7FFFFFF0);
        cases.push_back({"offsets past the end", past.bytes, Outcome::Exception, Outcome::Partial});
        ByteWriter loop = TiffHeader(big);
        AppendDirectory(loop, {{0x8769, 4, 1, 26}}, 26);
        AppendDirectory(loop, {{0x8769, 4, 1, 8}, {0xA005, 4, 1, 26}}, 8);
        cases.push_back(
            {"chain and sub-directory loops", loop.bytes, Outcome::Exception, Outcome::Partial});
    }
    cases.push_back(
        {"header only", TiffHeader(false, 8).bytes, Outcome::Exception, Outcome::Partial});
    cases.push_back(
        {"truncated header", Bytes{'I', 'I', 42}, Outcome::Exception, Outcome::Exception});
    return cases;
}

TEST(DamagedFiles, JpegAndTiffTable) {
    for (const auto &c : Cases()) {
        EXPECT_EQ(RunJpeg(c.bytes), c.jpeg) << c.name;
        EXPECT_EQ(RunTiff(c.bytes), c.tiff) << c.name;
    }
}

TEST(DamagedFiles, PsdTable) {
    struct Case {
        const char *name;
        uint32_t palette, resources;
        Bytes tail;
        bool throws;
    } cases[] = {
        {"palette 0x7FFFFFFF", 0x7FFFFFFF, 0, {}, true},
        {"palette negative", 0xFFFFFFFF, 0, {}, true},
        {"resources 0x7FFFFFFF", 0, 0x7FFFFFFF, {0, 0, 0, 0}, true},
        {"resource size negative",
         0,
         16,
         {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 0, 0, 0, 0},
         false},
    };
    for (const auto &c : cases) {
        ByteWriter w(true);
        w.text("8BPS").u16(1).fill(6).u16(3).u32(1).u32(1).u16(8).u16(3).u32(c.palette);
        if (c.palette < 0x1000)
            w.fill(c.palette).u32(c.resources);
        w.raw(c.tail);
        TPSDInfo info;
        try {
            auto parser = ParsePSDHeader(std::make_shared<TMemoryStream>(w.bytes), info);
            int blocks = 0;
            while (parser->MoveNext()) {
                EXPECT_FALSE(parser->Current()->LoadedCleanly()) << c.name;
                ++blocks;
            }
            EXPECT_EQ(blocks, 1) << c.name;
            EXPECT_FALSE(c.throws) << c.name;
        } catch (const EMetadataError &) {
            EXPECT_TRUE(c.throws) << c.name;
        }
        EXPECT_LT(info.Header.PaletteData.capacity(), 0x1000u) << c.name;
    }
}

} // namespace
} // namespace orvex
