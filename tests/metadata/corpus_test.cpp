// The library against independent tools on the real-world corpus: JPEG segment lists against
// exiv2 -pS, TIFF directory entries (Exif blocks and TIFF files, both byte orders) and their
// integer, rational and text values against exiftool -v2, the entries marked invalid against
// its warnings, the APP1 rewrite against the original bytes and djpeg's pixels, and every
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

#include <cstring>
#include <iostream>
#include <map>
#include <optional>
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
    bool readAs;       // exiftool read it in another format than the stored one
    bool subDirectory; // exiftool followed it instead of printing its value
};
struct OracleDirectory {
    std::map<int, OracleEntry> entries;
    std::map<int, std::string> badEntries; // index: exiftool's warning about that entry
    std::map<int, std::string> badTags;    // tag ID: the same, given by ID
    int excessiveCounts = 0;               // entries ignored for their count (no index given)
};
using DirectoryMap = std::map<std::string, OracleDirectory>;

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
    bool pendingSubDirectory = false;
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
        if (rest.rfind("Warning = ", 0) == 0) {
            // "Bad format (N) for IFD0 entry 5", "Error reading value for IFD0 entry 5",
            // "Invalid size (N) for IFD0 tag 0x0212 YCbCrSubSampling",
            // "Ignoring IFD0 Exif_0x0000 with excessive count".
            const std::string message = rest.substr(10);
            const std::string marker = " for " + dir + " entry ",
                              tagMarker = " for " + dir + " tag 0x";
            auto at = message.find(marker);
            auto tagAt = message.find(tagMarker);
            if (at != std::string::npos)
                files[file][dir].badEntries[std::stoi(message.substr(at + marker.size()))] =
                    message;
            else if (tagAt != std::string::npos)
                files[file][dir]
                    .badTags[std::stoi(message.substr(tagAt + tagMarker.size(), 4), nullptr, 16)] =
                    message;
            else if (message.rfind("Ignoring " + dir + " ", 0) == 0 &&
                     message.find("with excessive count") != std::string::npos)
                ++files[file][dir].excessiveCounts;
            continue;
        }
        if (!rest.empty() && std::isdigit(uint8_t(rest[0])) &&
            rest.find(')') != std::string::npos) {
            pendingIndex = std::stoi(rest);
            auto eq = rest.find(" = ");
            pendingValue = eq == std::string::npos ? "" : rest.substr(eq + 3);
            pendingSubDirectory = rest.find("(SubDirectory) -->") != std::string::npos;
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
            e.readAs = rest.find(" read as ") != std::string::npos;
            e.subDirectory = pendingSubDirectory;
            files[file][dir].entries[pendingIndex] = e;
            pendingIndex = -1;
        }
    }
    return files;
}

// An entry's values as exiftool -v2 prints them: integers in decimal separated by spaces,
// rationals as their quotients to 10 significant digits ("undef" for 0/0, "inf" for n/0)
// followed by the fractions in parentheses, texts up to the first NUL with other control and
// non-ASCII bytes as dots. Nothing for the types not compared.
std::optional<std::string> OurValueText(const TTiffParser &parser, const TTiffTagInfo &info) {
    std::vector<uint8_t> data(info.DataSize());
    parser.LoadTagData(info, data.data());
    std::string out, fractions;
    auto element = [&](size_t i, auto type) {
        decltype(type) v;
        std::memcpy(&v, &data[i * sizeof v], sizeof v);
        return v;
    };
    const size_t n = size_t(info.ElementCount);
    for (size_t i = 0; i < n; ++i) {
        if (i && info.DataType != tdAscii)
            out += ' ';
        switch (info.DataType) {
        case tdAscii:
            if (data[i] == 0)
                return out;
            out += data[i] < 0x20 || data[i] >= 0x7F ? '.' : char(data[i]);
            break;
        case tdByte:
            out += fmt::format("{}", element(i, uint8_t()));
            break;
        case tdShortInt:
            out += fmt::format("{}", element(i, int8_t()));
            break;
        case tdWord:
            out += fmt::format("{}", element(i, uint16_t()));
            break;
        case tdSmallInt:
            out += fmt::format("{}", element(i, int16_t()));
            break;
        case tdLongWord:
            out += fmt::format("{}", element(i, uint32_t()));
            break;
        case tdLongInt:
            out += fmt::format("{}", element(i, int32_t()));
            break;
        case tdLongWordFraction:
        case tdLongIntFraction: {
            const bool sign = info.DataType == tdLongIntFraction;
            // Each branch on its own: a conditional would convert the signed values.
            double n = element(2 * i, uint32_t()), d = element(2 * i + 1, uint32_t());
            if (sign) {
                n = element(2 * i, int32_t());
                d = element(2 * i + 1, int32_t());
            }
            out += d != 0 ? fmt::format("{:.10g}", n / d) : n != 0 ? "inf" : "undef";
            fractions += fmt::format("{}{}/{}", i ? " " : "", n, d);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    if (!fractions.empty())
        out += " (" + fractions + ")";
    return out;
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

// Compares our text of an entry's values with exiftool's; a value exiftool cut ("[snip]")
// is compared as far as it goes.
bool ValuesAgree(const std::string &ours, std::string expected) {
    const std::string snip = "[snip]";
    if (expected.size() >= snip.size() &&
        expected.compare(expected.size() - snip.size(), snip.size(), snip) == 0) {
        expected.resize(expected.size() - snip.size());
        return ours.compare(0, expected.size(), expected) == 0;
    }
    return ours == expected;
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
    int compared = 0, invalid = 0, typeZero = 0, cutByUs = 0;
    std::map<std::string, int> values; // by kind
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
            const OracleDirectory &oracleDir = expected->second;
            const auto &infos = dir->TagInfo();
            const std::string where = fmt::format("{} {}", file.string(), name);
            // Every entry exiftool read, we read the same.
            for (const auto &[index, e] : oracleDir.entries) {
                ASSERT_LT(size_t(index), infos.size()) << where << " " << index;
                const auto &info = infos[size_t(index)];
                if (!info.IsWellFormed())
                    continue; // compared with exiftool's warnings below
                EXPECT_EQ(info.ID, e.tag) << where << " " << index;
                EXPECT_EQ(ExiftoolTypeName(info.DataType), e.type) << where << " " << index;
                EXPECT_EQ(info.ElementCount, e.count) << where << " " << index;
                ++compared;
                ++orders[ours.order];
                // Exceptions: entries exiftool reads in another format (its tag table
                // overrides the stored one), and pointers it follows without printing their
                // value (the directories they point to are compared themselves).
                if (e.readAs || e.subDirectory)
                    continue;
                auto text = OurValueText(dir->Parser(), info);
                if (!text)
                    continue;
                const std::string kind =
                    info.DataType == tdAscii ? "text"
                    : info.DataType == tdLongWordFraction || info.DataType == tdLongIntFraction
                        ? "rational"
                    : info.ElementCount == 1 ? "integer"
                                             : "integer array";
                EXPECT_TRUE(ValuesAgree(*text, e.value))
                    << where << " " << index << " tag " << info.ID << " ours [" << *text
                    << "] exiftool [" << e.value << "]";
                ++values[kind];
            }
            // And every well-formed entry we read, exiftool read too.
            for (size_t i = 0; i < infos.size(); ++i) {
                if (infos[i].IsWellFormed() && infos[i].ElementCount > 0) {
                    EXPECT_TRUE(oracleDir.entries.count(int(i))) << where << " " << i;
                }
            }
            // The entries we mark invalid are those exiftool warns about: by index (an
            // unknown format, a value it cannot read), by tag ID (a size beyond 32 bits), or,
            // for a count too large to read, by the number of such warnings. Exception: an
            // entry of type 0 exiftool skips silently, taking it for zero padding.
            int excessive = oracleDir.excessiveCounts;
            for (size_t i = 0; i < infos.size(); ++i) {
                if (infos[i].IsWellFormed())
                    continue;
                ++invalid;
                if (oracleDir.badEntries.count(int(i)) || oracleDir.badTags.count(infos[i].ID))
                    continue;
                if (infos[i].DataType == 0) {
                    ++typeZero;
                    continue;
                }
                if (infos[i].ElementCount < 0 && excessive > 0) {
                    --excessive;
                    continue;
                }
                ADD_FAILURE() << where << " entry " << i << " invalid here, not for exiftool";
            }
            auto invalidHere = [&](size_t index) {
                return index < infos.size() && !infos[index].IsWellFormed();
            };
            // What exiftool warns about beyond the end of our table: two bad entries in a row
            // ended it there.
            const TMetadataLoadErrors loadErrors = dir->LoadErrors();
            auto beyondOurCut = [&](const std::string &message) {
                EXPECT_TRUE(loadErrors & leBadTagCount) << where << " " << message;
                ++cutByUs;
            };
            for (const auto &[index, message] : oracleDir.badEntries) {
                if (size_t(index) < infos.size()) {
                    EXPECT_TRUE(invalidHere(size_t(index))) << where << " " << message;
                } else {
                    beyondOurCut(message);
                }
            }
            for (const auto &[id, message] : oracleDir.badTags) {
                bool found = false;
                for (size_t i = 0; i < infos.size(); ++i)
                    found = found || (infos[i].ID == id && invalidHere(i));
                if (!found)
                    beyondOurCut(message);
            }
            for (; excessive > 0; --excessive)
                beyondOurCut("count warning");
        }
    };
    for (const auto &f : jpegs)
        check(f, true);
    for (const auto &f : tiffs)
        check(f, false);
    std::cout << "compared " << compared << " entries; values:";
    for (const auto &[kind, n] : values)
        std::cout << " " << kind << " " << n;
    std::cout << "; invalid " << invalid << " (type 0: " << typeZero
              << "); exiftool's warnings beyond our cut " << cutByUs << "\n";
    EXPECT_GT(compared, 3000);
    EXPECT_GT(values["integer"], 1000);
    EXPECT_GT(values["integer array"], 50);
    EXPECT_GT(values["rational"], 500);
    EXPECT_GT(values["text"], 300);
    EXPECT_GT(invalid, 10);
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

// A block that saves the bytes it was given.
class GivenBytes : public IStreamPersistEx {
public:
    explicit GivenBytes(std::span<const uint8_t> bytes) : FBytes(bytes.begin(), bytes.end()) {}
    void LoadFromStream(Stream &) override {}
    void SaveToStream(Stream &stream) const override { stream.Write(FBytes); }
    bool Empty() const override { return FBytes.empty(); }

private:
    std::vector<uint8_t> FBytes;
};

// Every segment keeps its place: kept blocks, or blocks given anew with the same bytes, give
// the file back byte for byte (readers such as exiftool look for a SPIFF header or an Exif
// block where the file had them).
TEST(Corpus, RewriteKeepsEverySegmentWhereItStood) {
    VISTAREL_REQUIRE_CORPUS(root, "photos");
    auto files = CorpusFiles(*root_root, {"photos", "metadata"}, {".jpg", ".jpeg"});
    int rewritten = 0, replaced = 0;
    for (const auto &f : files) {
        auto original = ReadFileBytes(f);
        TUserMemoryStream input(original);
        TMemoryStream output;
        try {
            RewriteJPEGApp1Segments(input, output, nullptr, nullptr);
        } catch (const EMetadataError &) {
            continue; // damaged: the walk stops with an error, nothing is written
        }
        EXPECT_TRUE(output.Bytes() == original) << f;
        ++rewritten;

        std::vector<uint8_t> exif, xmp;
        {
            auto stream = std::make_shared<TUserMemoryStream>(original);
            TJPEGHeaderParser parser(stream, JPEGMarkers({jmApp1}));
            while (parser.MoveNext()) {
                const auto data = parser.Current()->DataBytes();
                if (exif.empty() && parser.Current()->IsExifBlock() && data.size() > 6 &&
                    std::memcmp(data.data(), "Exif\0\0", 6) == 0)
                    exif.assign(data.begin() + 6, data.end());
                else if (xmp.empty() && parser.Current()->IsXMPBlock())
                    xmp.assign(data.begin() + std::ptrdiff_t(XMPSignature().size()), data.end());
            }
        }
        if (exif.empty() || xmp.empty())
            continue;
        GivenBytes newExif(exif), newXMP(xmp);
        TUserMemoryStream again(original);
        TMemoryStream spliced;
        RewriteJPEGApp1Segments(again, spliced, &newExif, &newXMP);
        EXPECT_TRUE(spliced.Bytes() == original) << f;
        ++replaced;
    }
    EXPECT_GT(rewritten, 100);
    EXPECT_GT(replaced, 5);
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
