// The library against independent tools on the real-world corpus: JPEG segment lists against
// exiv2 -pS, TIFF directory entries (Exif blocks and TIFF files, both byte orders) against
// exiftool -v2, the APP1 rewrite against the original bytes and djpeg's pixels, and every
// corpus file through every parser without anything but the library's exceptions.
#include "metadata/adobe_blocks.h"
#include "metadata/exceptions.h"
#include "metadata/jpeg_rewrite.h"
#include "metadata/jpeg_segments.h"
#include "metadata/tiff_parser.h"
#include "tests/metadata/byte_builders.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <iostream>
#include <map>
#include <sstream>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using vistarel::test::FilesWithExtensions;
using vistarel::test::ReadFileBytes;
using vistarel::test::RunCommand;

std::vector<fs::path> CorpusFiles(const fs::path &root, const std::vector<std::string> &folders,
                                  const std::vector<std::string> &extensions) {
    std::vector<fs::path> files;
    for (const auto &folder : folders) {
        if (!fs::exists(root / folder))
            continue;
        for (auto &f : FilesWithExtensions(root / folder, extensions))
            files.push_back(f);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(uint8_t(s.back())))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(uint8_t(s[i])))
        ++i;
    return s.substr(i);
}

std::vector<std::string> SplitBars(const std::string &line) {
    std::vector<std::string> parts;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '|'))
        parts.push_back(Trim(part));
    return parts;
}

// --- segments

std::string OurSegments(const std::vector<uint8_t> &bytes) {
    std::string out = "0 0xffd8\n";
    try {
        auto stream = std::make_shared<TUserMemoryStream>(bytes);
        TJPEGHeaderParser parser(stream, AllJPEGMarkers());
        while (parser.MoveNext()) {
            const auto &s = parser.Current();
            out += fmt::format("{} 0x{:04x}", s->Offset(), 0xFF00 | s->MarkerNum());
            // exiv2 prints no length for the start of scan.
            if (JPEGMarkerHasLength(s->MarkerNum()) && s->MarkerNum() != jmStartOfScan)
                out += fmt::format(" {}", s->DataBytes().size() + 2);
            out += "\n";
            if (s->MarkerNum() == jmStartOfScan)
                break;
        }
    } catch (const EMetadataError &e) {
        out += std::string("error\n");
    }
    return out;
}

TEST(Corpus, JpegSegmentsEqualExiv2) {
    VISTAREL_REQUIRE_TOOL("exiv2");
    VISTAREL_REQUIRE_CORPUS(root, "photos");
    auto files = CorpusFiles(*root_root, {"photos", "metadata"}, {".jpg", ".jpeg"});
    ASSERT_FALSE(files.empty());
    std::vector<std::string> argv = {"exiv2", "-pS"};
    for (const auto &f : files)
        argv.push_back(f.string());
    auto result = RunCommand(argv);
    std::map<std::string, std::string> expected;
    std::string current;
    std::stringstream ss(result.out);
    std::string line;
    while (std::getline(ss, line)) {
        const std::string header = "STRUCTURE OF JPEG FILE: ";
        if (line.rfind(header, 0) == 0) {
            current = line.substr(header.size());
            continue;
        }
        auto parts = SplitBars(line);
        if (current.empty() || parts.size() < 2 || parts[1].rfind("0x", 0) != 0)
            continue;
        std::string entry = parts[0] + " " + parts[1].substr(0, 6);
        if (parts.size() > 2 && !parts[2].empty())
            entry += " " + parts[2];
        expected[current] += entry + "\n";
    }
    int compared = 0;
    for (const auto &f : files) {
        auto it = expected.find(f.string());
        if (it == expected.end())
            continue; // exiv2 could not read it
        auto ours = OurSegments(ReadFileBytes(f));
        if (ours.find("error") != std::string::npos && ours.rfind(it->second, 0) == 0)
            continue; // exiv2 lists as far as it got; we stop at the same place with an error
        EXPECT_EQ(ours, it->second) << f;
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

// --- directories

struct OracleEntry {
    uint16_t tag;
    std::string type;
    int64_t count;
    std::string value;
};
using DirectoryMap = std::map<std::string, std::map<int, OracleEntry>>;

const char *ExiftoolTypeName(uint16_t type) {
    static const char *kNames[] = {
        "",      "int8u",  "string", "int16u",      "int32u", "rational64u", "int8s",
        "undef", "int16s", "int32s", "rational64s", "float",  "double",      "ifd"};
    return type < 14 ? kNames[type] : "?";
}

std::map<std::string, DirectoryMap> ParseExiftool(const std::string &text) {
    std::map<std::string, DirectoryMap> files;
    std::string file;
    std::vector<std::pair<std::string, bool>> stack; // name, first occurrence in the file
    std::map<std::string, int> seen;
    int pendingIndex = -1;
    std::string pendingValue;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) {
        if (line.rfind("======== ", 0) == 0) {
            file = line.substr(9);
            stack.clear();
            seen.clear();
            continue;
        }
        size_t i = 0, bars = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '|')) {
            if (line[i] == '|')
                ++bars;
            ++i;
        }
        std::string rest = line.substr(i);
        if (rest.rfind("+ [", 0) == 0) {
            std::string name = rest.substr(3, rest.find(' ', 3) - 3);
            stack.resize(std::min(stack.size(), bars));
            stack.emplace_back(name, seen[name]++ == 0);
            continue;
        }
        if (bars == 0 || bars > stack.size() || !stack[bars - 1].second)
            continue;
        const std::string &dir = stack[bars - 1].first;
        if (!rest.empty() && std::isdigit(uint8_t(rest[0])) &&
            rest.find(')') != std::string::npos) {
            pendingIndex = std::stoi(rest);
            auto eq = rest.find(" = ");
            pendingValue = eq == std::string::npos ? "" : rest.substr(eq + 3);
            continue;
        }
        if (rest.rfind("- Tag 0x", 0) == 0 && pendingIndex >= 0) {
            OracleEntry e;
            e.tag = uint16_t(std::stoul(rest.substr(8, 4), nullptr, 16));
            auto comma = rest.find(", ");
            auto bracket = rest.find('[', comma);
            auto close = rest.find(']', bracket);
            if (comma == std::string::npos || bracket == std::string::npos)
                continue;
            e.type = rest.substr(comma + 2, bracket - comma - 2);
            e.count = std::stoll(rest.substr(bracket + 1, close - bracket - 1));
            e.value = pendingValue;
            files[file][dir][pendingIndex] = e;
            pendingIndex = -1;
        }
    }
    return files;
}

struct OurDirectories {
    std::map<std::string, std::shared_ptr<TFoundTiffDirectory>> dirs;
    TEndianness order = TEndianness::SmallEndian;
};

OurDirectories ParseOurs(const std::vector<uint8_t> &bytes, bool jpeg) {
    OurDirectories result;
    // A copy: the directories outlive the caller's bytes.
    std::shared_ptr<Stream> stream = std::make_shared<TMemoryStream>(bytes);
    std::vector<uint8_t> exif;
    if (jpeg) {
        try {
            TJPEGHeaderParser parser(stream, JPEGMarkers({jmApp1}));
            while (parser.MoveNext()) {
                if (parser.Current()->IsExifBlock(true)) {
                    auto data = parser.Current()->DataBytes();
                    size_t skip = (data.size() > 6 && data[0] == 'E') ? 6 : 0;
                    exif.assign(data.begin() + std::ptrdiff_t(skip), data.end());
                    break;
                }
            }
        } catch (const EMetadataError &) {
        }
        if (exif.empty())
            return result;
        stream = std::make_shared<TMemoryStream>(exif);
    }
    try {
        auto parser = ParseTiff(stream);
        result.order = parser->Endianness();
        auto chain = parser->Directories();
        for (size_t i = 0; i < chain.size(); ++i)
            result.dirs[fmt::format("IFD{}", i)] = chain[i];
        if (chain.empty())
            return result;
        std::shared_ptr<TFoundTiffDirectory> exifDir, gps, interop;
        if (parser->ParseSubDirectory(chain[0], ttExifOffset, exifDir)) {
            result.dirs["ExifIFD"] = exifDir;
            if (parser->ParseSubDirectory(exifDir, ttInteropOffset, interop))
                result.dirs["InteropIFD"] = interop;
        }
        if (parser->ParseSubDirectory(chain[0], ttGPSOffset, gps))
            result.dirs["GPS"] = gps;
    } catch (const EMetadataError &) {
    }
    return result;
}

TEST(Corpus, DirectoryEntriesEqualExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_CORPUS(root, "photos");
    auto jpegs = CorpusFiles(*root_root, {"photos", "metadata"}, {".jpg", ".jpeg"});
    auto tiffs = CorpusFiles(*root_root, {"photos", "metadata", "formats"}, {".tif", ".tiff"});
    std::vector<std::string> argv = {"exiftool", "-v2"};
    for (const auto &f : jpegs)
        argv.push_back(f.string());
    for (const auto &f : tiffs)
        argv.push_back(f.string());
    auto oracle = ParseExiftool(RunCommand(argv).out);
    int compared = 0, values = 0;
    std::map<TEndianness, int> orders;
    auto check = [&](const fs::path &file, bool jpeg) {
        auto it = oracle.find(file.string());
        if (it == oracle.end())
            return;
        auto ours = ParseOurs(ReadFileBytes(file), jpeg);
        for (const auto &[name, dir] : ours.dirs) {
            auto expected = it->second.find(name);
            if (expected == it->second.end())
                continue;
            const auto &infos = dir->TagInfo();
            // Every entry exiftool read, we read the same.
            for (const auto &[index, e] : expected->second) {
                ASSERT_LT(size_t(index), infos.size()) << file << " " << name << " " << index;
                const auto &info = infos[size_t(index)];
                if (info.ElementCount < 0)
                    continue; // data outside the structure: refused here, read there
                EXPECT_EQ(info.ID, e.tag) << file << " " << name << " " << index;
                EXPECT_EQ(ExiftoolTypeName(info.DataType), e.type)
                    << file << " " << name << " " << index;
                EXPECT_EQ(info.ElementCount, e.count) << file << " " << name << " " << index;
                ++compared;
                ++orders[ours.order];
                if ((info.DataType == tdWord || info.DataType == tdLongWord) &&
                    info.ElementCount == 1 && !e.value.empty() &&
                    std::isdigit(uint8_t(e.value[0]))) {
                    auto v = dir->Parser().ReadLongWordValues(info);
                    EXPECT_EQ(fmt::format("{}", v.at(0)), e.value.substr(0, e.value.find(' ')))
                        << file << " " << name << " " << index;
                    ++values;
                }
            }
            // And every well-formed entry we read, exiftool read too.
            for (size_t i = 0; i < infos.size(); ++i) {
                if (infos[i].IsWellFormed() && infos[i].ElementCount > 0) {
                    EXPECT_TRUE(expected->second.count(int(i))) << file << " " << name << " " << i;
                }
            }
        }
    };
    for (const auto &f : jpegs)
        check(f, true);
    for (const auto &f : tiffs)
        check(f, false);
    std::cout << "compared " << compared << " entries, " << values << " values\n";
    EXPECT_GT(compared, 3000);
    EXPECT_GT(values, 1000);
    EXPECT_GT(orders[TEndianness::SmallEndian], 500);
    EXPECT_GT(orders[TEndianness::BigEndian], 500);
}

// --- thumbnails

using CapturedThumbnail = test::PersistBytes;

TEST(Corpus, ExifThumbnailsAgreeWithExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_CORPUS(root, "photos");
    auto files = CorpusFiles(*root_root, {"photos", "metadata"}, {".jpg", ".jpeg"});
    std::vector<std::string> argv = {"exiftool", "-T", "-FilePath", "-ThumbnailOffset",
                                     "-ThumbnailLength"};
    for (const auto &f : files)
        argv.push_back(f.string());
    std::map<std::string, std::pair<int64_t, int64_t>> expected;
    std::stringstream ss(RunCommand(argv).out);
    std::string line;
    while (std::getline(ss, line)) {
        auto parts = std::vector<std::string>();
        std::stringstream ls(line);
        std::string part;
        while (std::getline(ls, part, '\t'))
            parts.push_back(part);
        if (parts.size() == 3 && parts[1] != "-" && parts[2] != "-")
            expected[fs::absolute(parts[0]).string()] = {std::stoll(parts[1]),
                                                         std::stoll(parts[2])};
    }
    int checked = 0;
    for (const auto &f : files) {
        auto bytes = ReadFileBytes(f);
        auto it = expected.find(fs::absolute(f).string());
        // Our thumbnail: IFD1 of the first Exif APP1, measured up to its end-of-image marker.
        CapturedThumbnail thumbnail;
        int64_t exifStart = -1;
        try {
            auto stream = std::make_shared<TMemoryStream>(bytes);
            TJPEGHeaderParser parser(stream, JPEGMarkers({jmApp1}));
            while (parser.MoveNext()) {
                if (!parser.Current()->IsExifBlock(true))
                    continue;
                exifStart = parser.Current()->DataOffset() + 6;
                auto tiffStream = std::make_shared<TMemoryStream>(bytes);
                tiffStream->SetPosition(exifStart);
                auto dirs = ParseTiff(tiffStream)->Directories();
                if (dirs.size() > 1)
                    dirs[1]->TryLoadExifThumbnail(thumbnail);
                break;
            }
        } catch (const EMetadataError &) {
        }
        if (it == expected.end() || thumbnail.bytes.empty())
            continue;
        const auto [offset, length] = it->second;
        // Ours ends at the thumbnail's end-of-image marker, within the length the tag gives.
        ASSERT_LE(int64_t(thumbnail.bytes.size()), length) << f;
        ASSERT_LE(offset + int64_t(thumbnail.bytes.size()), int64_t(bytes.size())) << f;
        EXPECT_TRUE(
            std::equal(thumbnail.bytes.begin(), thumbnail.bytes.end(), bytes.begin() + offset))
            << f;
        EXPECT_GE(int64_t(thumbnail.bytes.size()), length - 16) << f;
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// --- rewrite

// The rewrite as byte ranges: the APP0 segments, the first Exif APP1 and the first XMP APP1
// move to the front in that order; every other byte stays in its order.
std::vector<uint8_t> ExpectedRewrite(const std::vector<uint8_t> &bytes) {
    auto stream = std::make_shared<TUserMemoryStream>(bytes);
    TJPEGHeaderParser parser(stream, AllJPEGMarkers());
    std::vector<std::shared_ptr<TFoundJPEGSegment>> app0, moved;
    std::shared_ptr<TFoundJPEGSegment> exif, xmp;
    while (parser.MoveNext()) {
        auto s = parser.Current();
        if (s->MarkerNum() == jmStartOfScan)
            break;
        if (s->MarkerNum() == jmApp0)
            app0.push_back(s);
        else if (!exif && s->MarkerNum() == jmApp1 && s->IsExifBlock())
            exif = s;
        else if (!xmp && s->MarkerNum() == jmApp1 && s->IsXMPBlock())
            xmp = s;
        else
            continue;
        moved.push_back(s);
    }
    std::vector<uint8_t> out = {0xFF, 0xD8};
    auto append = [&](int64_t from, int64_t to) {
        out.insert(out.end(), bytes.begin() + from, bytes.begin() + to);
    };
    for (const auto &s : app0)
        append(s->Offset(), s->Offset() + s->TotalSize());
    for (const auto &s : {exif, xmp})
        if (s)
            append(s->Offset(), s->Offset() + s->TotalSize());
    std::sort(moved.begin(), moved.end(),
              [](auto &a, auto &b) { return a->Offset() < b->Offset(); });
    int64_t pos = 2;
    for (const auto &s : moved) {
        append(pos, s->Offset());
        pos = s->Offset() + s->TotalSize();
    }
    append(pos, int64_t(bytes.size()));
    return out;
}

int64_t FirstOtherSegment(const std::vector<uint8_t> &bytes) {
    auto stream = std::make_shared<TUserMemoryStream>(bytes);
    TJPEGHeaderParser parser(stream, AllJPEGMarkers());
    while (parser.MoveNext())
        if (parser.Current()->MarkerNum() != jmApp0 && parser.Current()->MarkerNum() != jmApp1)
            return parser.Current()->Offset();
    return -1;
}

TEST(Corpus, RewriteWithBothBlocksKeptLeavesTheRestIdentical) {
    VISTAREL_REQUIRE_CORPUS(root, "photos");
    auto files = CorpusFiles(*root_root, {"photos", "metadata"}, {".jpg", ".jpeg"});
    vistarel::test::TempDir dir;
    const bool djpeg = vistarel::test::ToolAvailable("djpeg");
    int rewritten = 0, decoded = 0, untouchedTails = 0;
    for (const auto &f : files) {
        auto original = ReadFileBytes(f);
        TUserMemoryStream input(original);
        TMemoryStream output;
        try {
            RewriteJPEGApp1Segments(input, output, nullptr, nullptr);
        } catch (const EMetadataError &) {
            continue; // damaged: the walk stops with an error, nothing is written
        }
        const auto &out = output.Bytes();
        EXPECT_TRUE(out == ExpectedRewrite(original)) << f;
        // Where no APP0 follows another kind of segment, every byte from the first segment
        // other than APP0 and APP1 to the end is untouched.
        int64_t a = FirstOtherSegment(original), b = FirstOtherSegment(out);
        ASSERT_GE(a, 0) << f;
        ASSERT_GE(b, 0) << f;
        if (original.size() - size_t(a) == out.size() - size_t(b)) {
            EXPECT_TRUE(std::equal(original.begin() + a, original.end(), out.begin() + b)) << f;
            ++untouchedTails;
        }
        // Rewriting the rewritten file changes nothing more.
        TUserMemoryStream again(out);
        TMemoryStream second;
        RewriteJPEGApp1Segments(again, second, nullptr, nullptr);
        EXPECT_EQ(second.Bytes(), out) << f;
        ++rewritten;
        if (djpeg && decoded < 12 && original.size() < 3000000) {
            auto p1 = dir / "a.jpg", p2 = dir / "b.jpg";
            vistarel::test::WriteFileBytes(p1, original);
            vistarel::test::WriteFileBytes(p2, std::vector<unsigned char>(out.begin(), out.end()));
            auto r1 = RunCommand({"djpeg", "-pnm", p1.string()});
            auto r2 = RunCommand({"djpeg", "-pnm", p2.string()});
            if (r1.exitCode == 0) {
                EXPECT_EQ(r2.exitCode, 0) << f;
                EXPECT_TRUE(r1.out == r2.out) << f;
                ++decoded;
            }
        }
    }
    EXPECT_GT(rewritten, 100);
    EXPECT_GT(untouchedTails, 90);
    if (djpeg) {
        EXPECT_GE(decoded, 10);
    }
}

// --- robustness

TEST(Corpus, EveryFileThroughEveryParser) {
    VISTAREL_REQUIRE_CORPUS(root, "photos");
    std::vector<fs::path> files;
    for (auto &entry : fs::recursive_directory_iterator(*root_root))
        if (entry.is_regular_file() && entry.file_size() < 8 * 1024 * 1024)
            files.push_back(entry.path());
    int parsed = 0;
    for (const auto &f : files) {
        auto bytes = ReadFileBytes(f);
        auto stream = std::make_shared<TUserMemoryStream>(bytes);
        try {
            TJPEGHeaderParser parser(stream, AllJPEGMarkers());
            while (parser.MoveNext())
                if (parser.Current()->IsAdobeApp13())
                    EnumerateAdobeBlocks(parser.Current()->DataBytes());
            ++parsed;
        } catch (const EMetadataError &) {
        }
        stream->SetPosition(0);
        try {
            TPSDInfo info;
            auto parser = ParsePSDHeader(stream, info);
            while (parser->MoveNext()) {
            }
            ++parsed;
        } catch (const EMetadataError &) {
        }
        stream->SetPosition(0);
        try {
            auto parser = ParseTiff(stream);
            for (const auto &dir : parser->Directories()) {
                for (const auto &info : dir->TagInfo())
                    parser->ParseSubDirectory(dir, info);
                for (const auto &tag : dir->Tags())
                    (void)tag->DataBytes();
            }
            ++parsed;
        } catch (const EMetadataError &) {
        }
    }
    EXPECT_GT(parsed, 200);
}

} // namespace
} // namespace orvex
