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

#include <fmt/format.h>

#include <optional>
#include <string>

namespace orvex {
namespace {

using test::AppendDirectory;
using test::Bytes;
using test::ByteWriter;
using test::MakeJpeg;
using test::TiffHeader;

// What survives a damaged file, as text: nullopt when the library threw its exception.
using Survivors = std::optional<std::string>;

std::string SegmentList(const Bytes &bytes) {
    std::string out;
    auto stream = std::make_shared<TMemoryStream>(bytes);
    TJPEGHeaderParser parser(stream, AllJPEGMarkers());
    while (parser.MoveNext()) {
        auto segment = parser.Current();
        out += fmt::format("{}{:02X}", out.empty() ? "" : " ", int(segment->MarkerNum()));
        if (auto e = segment->MarkerNum() == jmApp13 ? segment->GetEnumerator() : nullptr) {
            out += "[";
            while (e->MoveNext())
                out += fmt::format("{:04X}{}", e->Current()->TypeID(),
                                   e->Current()->LoadedCleanly() ? "" : " damaged");
            out += "]";
        }
    }
    return out;
}

// The segments walked, then those of the rewritten file.
Survivors RunJpeg(const Bytes &bytes) {
    try {
        std::string out = SegmentList(bytes);
        TMemoryStream input(bytes), output;
        RewriteJPEGApp1Segments(input, output, nullptr, nullptr);
        return out + " | " + SegmentList(output.Bytes());
    } catch (const EMetadataError &) {
        return std::nullopt;
    }
}

// Every directory reached by following every pointer: "ID:tags" (the chain as IFDn), then
// the parser's load errors.
void Describe(TTiffParser &parser, const std::shared_ptr<TFoundTiffDirectory> &dir,
              const std::string &name, std::string &out) {
    out += fmt::format("{}{}:{}", out.empty() ? "" : " ", name, dir->TagCount());
    for (const auto &tag : dir->Tags())
        EXPECT_LE(tag->DataBytes().size(), dir->Parser().GetStream().Size());
    for (const auto &info : dir->TagInfo())
        if (auto sub = parser.ParseSubDirectory(dir, info))
            Describe(parser, sub, fmt::format("{:04X}", info.ID), out);
}

Survivors RunTiff(const Bytes &bytes) {
    try {
        auto parser = ParseTiff(std::make_shared<TMemoryStream>(bytes));
        std::string out;
        int index = 0;
        for (const auto &dir : parser->Directories())
            Describe(*parser, dir, fmt::format("IFD{}", index++), out);
        return out + fmt::format(" errors {}", int(parser->LoadErrors()));
    } catch (const EMetadataError &) {
        return std::nullopt;
    }
}

struct DamagedCase {
    const char *name;
    Bytes bytes;
    Survivors jpeg, tiff;
};

constexpr std::nullopt_t kThrows = std::nullopt;

std::vector<DamagedCase> Cases() {
    std::vector<DamagedCase> cases;
    auto segment = [](Bytes tail) {
        Bytes b = {0xFF, 0xD8};
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    cases.push_back({"segment length 0", segment({0xFF, 0xE1, 0, 0, 1, 2, 3}), kThrows, kThrows});
    cases.push_back({"segment length 1", segment({0xFF, 0xE1, 0, 1, 1, 2, 3}), kThrows, kThrows});
    cases.push_back(
        {"segment past the end", segment({0xFF, 0xE1, 0xFF, 0xF0, 1, 2, 3}), kThrows, kThrows});
    cases.push_back({"FF to the end", segment(Bytes(1000, 0xFF)), kThrows, kThrows});
    Bytes junk = MakeJpeg({{0xE0, Bytes(10, 1)}});
    junk.insert(junk.begin() + 2, {0x00, 0x11, 0x22});
    // The walk skips the junk (the rewrite copies it along as it is).
    cases.push_back({"junk between segments", junk, "E0 DA D9 | E0 DA D9", kThrows});
    cases.push_back({"no end of image", MakeJpeg({}, false), "DA | DA", kThrows});
    Bytes app13 = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o',  'p', ' ', '3', '.', '0', 0, '8',
                   'B', 'I', 'M', 4,   4,   0,   0,   0x80, 0,   0,   0,   1,   2,   3, 4};
    cases.push_back({"resource size negative", MakeJpeg({{0xED, app13}}),
                     "ED[0404 damaged] DA D9 | ED[0404 damaged] DA D9", kThrows});

    ByteWriter wide = TiffHeader(false);
    wide.u16(0xFFFF);
    wide.fill(40, 0x03);
    // The count is cut to the 3 entries that fit; the first is of an unknown type, so nothing
    // of the table can be trusted.
    cases.push_back({"IFD count 0xFFFF", wide.bytes, kThrows, "IFD0:0 errors 6"});
    for (bool big : {false, true}) {
        ByteWriter wrap = TiffHeader(big);
        AppendDirectory(
            wrap, {{0x8769, 4, 1, 8}, {0x0111, 4, 0x40000001u, 8}, {0x0102, 3, 0xFFFFFFFFu, 8}}, 0);
        // The Exif pointer to IFD0 itself is refused (leBadOffset); the wrapping LONG is marked
        // bad (leBadTagHeader); the negative count right after it cuts the table
        // (leBadTagCount), keeping the two entries before it.
        cases.push_back({"count times size wraps", wrap.bytes, kThrows, "IFD0:2 errors 7"});
        ByteWriter past = TiffHeader(big);
        AppendDirectory(past, {{0x010F, 2, 100, 0xFFFFFF00u}, {0x8769, 4, 1, 0x7FFFFFFF}},
                        0x7FFFFFF0);
        // The text's data is outside the stream (leBadTagHeader); the Exif pointer and the next
        // offset past the end are not followed.
        cases.push_back({"offsets past the end", past.bytes, kThrows, "IFD0:2 errors 4"});
        ByteWriter loop = TiffHeader(big);
        AppendDirectory(loop, {{0x8769, 4, 1, 26}}, 26);
        AppendDirectory(loop, {{0x8769, 4, 1, 8}, {0xA005, 4, 1, 26}}, 8);
        // The chain back to IFD0 and the three pointers to directories already loaded are all
        // refused (leBadOffset); both directories keep their entries.
        cases.push_back(
            {"chain and sub-directory loops", loop.bytes, kThrows, "IFD0:1 IFD1:2 errors 1"});
    }
    cases.push_back({"header only", TiffHeader(false, 8).bytes, kThrows, "IFD0:0 errors 1"});
    cases.push_back({"truncated header", Bytes{'I', 'I', 42}, kThrows, kThrows});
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
