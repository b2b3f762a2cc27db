// IPTC datasets in JPEG, PSD and TIFF files, judged by exiftool and exiv2: what they write we
// read, what we write they read, the corpus reads as exiftool reads it, and a save that fails
// leaves the file as it was.
#include "metadata/adobe_blocks.h"
#include "metadata/date_time.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/iptc_data.h"
#include "metadata/jpeg_segments.h"
#include "tests/support/exiftool_session.h"
#include "tests/support/test_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vistarel::test::ReadFileBytes;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// Every dataset of records 1 and 2 exiftool reads, as "record:dataset" and value lines (list
// items one a line, in order); dates and times without their separators, numbers as written.
// Given "json", it reads exiftool's answer for one file rather than running exiftool.
const char *const kIPTCOracle = R"PY(
import json, subprocess, sys
RECORD1 = {"EnvelopeRecordVersion", "Destination", "FileFormat", "FileFormatVersion",
           "ServiceIdentifier", "EnvelopeNumber", "ProductID", "EnvelopePriority", "DateSent",
           "TimeSent", "CodedCharacterSet", "UniqueObjectName", "ARMIdentifier", "ARMVersion"}
OPTIONS = ["-j", "-a", "-G1", "-D", "-n", "-q", "-q", "-IPTC:all"]
DATES = {(1, 70), (1, 80), (2, 30), (2, 35), (2, 37), (2, 38), (2, 55), (2, 60), (2, 62), (2, 63)}
if sys.argv[1:] == ["json"]:
    out = sys.stdin.buffer.read()
else:
    files = sys.stdin.read().split("\0")[:-1]
    out = subprocess.run(["exiftool", *OPTIONS, "-@", "-"], input="\n".join(files).encode(),
                         capture_output=True).stdout
for d in json.loads(out or b"[]", object_pairs_hook=lambda p: p, parse_float=str, parse_int=str):
    d = list(d)
    print("FILE\t" + dict(d)["SourceFile"])
    for k, v in d:
        if not k.startswith("IPTC:"):
            continue
        name = k[5:]
        record = 1 if name in RECORD1 else 2
        key = (record, int(v[0][1]) if isinstance(v, list) else int(v["id"]))
        val = dict(v)["val"] if isinstance(v, list) else v["val"]
        for item in (val if isinstance(val, list) else [val]):
            item = str(item)
            if key in DATES:
                item = item.replace(":", "")
            print("%d:%d\t%s" % (key[0], key[1], item.replace("\n", "\\n")))
)PY";

using Datasets = std::vector<std::pair<std::string, std::string>>;

void SortByKey(Datasets &d) {
    std::stable_sort(d.begin(), d.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

std::map<fs::path, Datasets> OracleDatasets(const std::string &oracleOut) {
    std::map<fs::path, Datasets> values;
    std::istringstream lines(oracleOut);
    std::string line;
    Datasets *current = nullptr;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        if (line.substr(0, tab) == "FILE")
            current = &values[fs::path(line.substr(tab + 1))];
        else if (current)
            current->emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    for (auto &[file, d] : values)
        SortByKey(d);
    return values;
}

std::map<fs::path, Datasets> ExiftoolIPTC(const std::vector<fs::path> &files) {
    std::string input;
    for (const auto &f : files)
        input += f.string() + '\0';
    return OracleDatasets(RunCommand({"python3", "-c", kIPTCOracle}, input).out);
}

// One file: exiftool's answer comes from the open session, with the options the oracle uses.
Datasets ExiftoolIPTC(const fs::path &file) {
    const auto json = vistarel::test::Exiftool(
        {"-j", "-a", "-G1", "-D", "-n", "-q", "-q", "-IPTC:all", file.string()});
    return OracleDatasets(RunCommand({"python3", "-c", kIPTCOracle, "json"}, json.out).out)[file];
}

// Our datasets in the oracle's form.
Datasets OurIPTC(TIPTCData &iptc) {
    Datasets d;
    for (TIPTCSectionID record : {1, 2})
        for (const auto &tag : iptc.Sections(record)) {
            std::string value;
            if (tag->IsBinary() && tag->DataSize() == 2)
                value = std::to_string(tag->Data()[0] << 8 | tag->Data()[1]);
            else
                value = tag->AsString();
            std::string escaped;
            for (char c : value)
                escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
            d.emplace_back(std::to_string(record) + ":" + std::to_string(tag->ID()), escaped);
        }
    SortByKey(d);
    return d;
}

// A small image; "mm.tif" names a big-endian TIFF.
void MakeImage(const fs::path &path) {
    std::vector<std::string> args = {"convert", "-size", "24x16", "gradient:red-blue"};
    if (path.filename().string().ends_with("mm.tif"))
        args.insert(args.end(), {"-define", "tiff:endian=msb"});
    args.push_back(path.string());
    ASSERT_EQ(RunCommand(args).exitCode, 0);
}

void Exiftool(const fs::path &path, std::vector<std::string> args) {
    args.insert(args.begin(), {"-q", "-overwrite_original"});
    args.push_back(path.string());
    const auto result = vistarel::test::Exiftool(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

// exiftool's warnings about the file's structure, without their count. A Photoshop digest of
// the IPTC is left as it was: once the datasets change it rightly tells readers that the XMP
// copy was not updated with them, and exiftool says so.
std::vector<std::string> Warnings(const fs::path &path) {
    const auto out =
        vistarel::test::Exiftool({"-validate", "-warning", "-a", "-s3", path.string()}).out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line != "OK" && line.find(" Warning") == std::string::npos &&
            !line.starts_with("IPTCDigest is not current"))
            lines.push_back(line);
    return lines;
}

// exiftool's Photoshop resources but the IPTC ones.
std::string Photoshop(const fs::path &path) {
    return vistarel::test::Exiftool({"-a", "-G1", "-s", "-Photoshop:all", path.string()}).out;
}

std::string Pixels(const fs::path &path) {
    return RunCommand({"convert", path.string(), "-depth", "8", "rgb:-"}).out;
}

// exiv2 -pi lines as key, size and value.
std::vector<std::array<std::string, 3>> Exiv2IPTC(const fs::path &file) {
    const auto result = RunCommand({"exiv2", "-pi", file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::array<std::string, 3>> lines;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, type, size, value;
        fields >> key >> type >> size;
        std::getline(fields >> std::ws, value);
        lines.push_back({key, size, value});
    }
    return lines;
}

bool Has(const std::vector<std::array<std::string, 3>> &lines,
         const std::array<std::string, 3> &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const char *const kFormats[] = {"jpg", "tif", "psd"};

TEST(IPTCGraphic, WrittenByExiftoolReadByUs) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    for (const char *ext : kFormats)
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(ext) + (utf8 ? " utf8" : " latin"));
            const fs::path file = dir / (std::string("e") + (utf8 ? "u." : "l.") + ext);
            MakeImage(file);
            std::vector<std::string> args = {"-IPTC:Keywords=un",
                                             "-IPTC:Keywords=été",
                                             "-IPTC:Keywords=trois",
                                             "-IPTC:ObjectName=Le nom",
                                             "-IPTC:By-line=Moi",
                                             "-IPTC:By-lineTitle=Photographe",
                                             "-IPTC:DateCreated=2024:03:15",
                                             "-IPTC:TimeCreated=12:30:45+02:00",
                                             "-IPTC:Urgency=2",
                                             "-IPTC:Caption-Abstract=Deux\nlignes",
                                             "-IPTC:City=Zürich"};
            if (utf8) {
                args.push_back("-IPTC:CodedCharacterSet=UTF8");
                args.push_back("-IPTC:Country-PrimaryLocationName=日本");
            }
            Exiftool(file, args);
            TIPTCData iptc;
            ASSERT_TRUE(iptc.LoadFromGraphic(file));
            EXPECT_EQ(OurIPTC(iptc), ExiftoolIPTC(file));
            EXPECT_EQ(iptc.Keywords(), (std::vector<std::string>{"un", "été", "trois"}));
            EXPECT_EQ(iptc.City(), "Zürich");
            EXPECT_EQ(iptc.Urgency(), ipVeryHigh);
            EXPECT_EQ(iptc.UTF8Encoded(), utf8);
            if (utf8) {
                EXPECT_EQ(iptc.CountryName(), "日本");
            }
            EXPECT_EQ(iptc.BylineDetails(), (std::vector<TIPTCPair>{{"Moi", "Photographe"}}));
            if (std::string(ext) == "tif") {
                // The Exif data object of a TIFF hands its IFD0 datasets to its embedded IPTC.
                TExifData exif;
                ASSERT_TRUE(exif.LoadFromGraphic(file));
                EXPECT_EQ(exif.EmbeddedIPTC().ObjectName(), "Le nom");
            }
        }
}

TEST(IPTCGraphic, WrittenByUsReadByExiftoolAndExiv2) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("exiv2");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    for (const char *ext : {"jpg", "tif", "mm.tif", "psd"}) {
        SCOPED_TRACE(ext);
        const fs::path file = dir / (std::string("w.") + ext);
        MakeImage(file);
        // A resource of its own that must survive (JPEG and PSD), and IPTC to replace.
        Exiftool(file, {"-IPTC:Keywords=old", "-IPTC:Headline=Ancien",
                        "-Photoshop:URL=https://example.org/x"});
        const std::string pixels = Pixels(file);
        const auto warnings = Warnings(file);
        TIPTCData iptc;
        iptc.SetUTF8Encoded(false);
        iptc.SetObjectName("Nom");
        iptc.SetKeywords({"un", "deux", "ça"});
        iptc.SetCity("東京"); // outside Windows-1252: the datasets go over to UTF-8
        iptc.SetDateTimeCreated(*TryEncodeDateTime({2024, 3, 1, 1, 30, 0}), true, 2, 0);
        iptc.SetUrgency(ipNormal);
        iptc.SetRecordVersion(4);
        iptc.SaveToGraphic(file);

        TIPTCData back;
        ASSERT_TRUE(back.LoadFromGraphic(file));
        const Datasets theirs = ExiftoolIPTC(file);
        EXPECT_EQ(OurIPTC(back), theirs);
        EXPECT_NE(std::find(theirs.begin(), theirs.end(),
                            std::pair<std::string, std::string>{"2:90", "東京"}),
                  theirs.end());
        EXPECT_NE(std::find(theirs.begin(), theirs.end(),
                            std::pair<std::string, std::string>{"2:25", "ça"}),
                  theirs.end());
        const auto exiv2 = Exiv2IPTC(file);
        EXPECT_TRUE(Has(exiv2, {"Iptc.Application2.City", "6", "東京"}));
        EXPECT_TRUE(Has(exiv2, {"Iptc.Application2.Keywords", "3", "ça"}));
        EXPECT_TRUE(Has(exiv2, {"Iptc.Application2.TimeCreated", "11", "01:30:00+02:00"}));
        EXPECT_TRUE(Has(exiv2, {"Iptc.Application2.DateCreated", "8", "2024-03-01"}));
        EXPECT_TRUE(Has(exiv2, {"Iptc.Envelope.CharacterSet", "3", "\x1B%G"}));
        EXPECT_FALSE(Has(exiv2, {"Iptc.Application2.Headline", "6", "Ancien"}));
        EXPECT_EQ(Pixels(file), pixels);
        EXPECT_EQ(Warnings(file), warnings);
        if (file.extension() == ".tif") {
            // The Exif data object reads the new tag as its embedded IPTC.
            TExifData exif;
            ASSERT_TRUE(exif.LoadFromGraphic(file));
            EXPECT_EQ(exif.EmbeddedIPTC().City(), "東京");
        }
        if (file.extension() != ".tif") {
            EXPECT_EQ(vistarel::test::Exiftool({"-s3", "-Photoshop:URL", file.string()}).out,
                      "https://example.org/x\n");
        }

        // Emptied: no IPTC left for either tool, the other resource still there.
        back.Clear();
        back.SaveToGraphic(file);
        EXPECT_TRUE(ExiftoolIPTC(file).empty());
        // Removed, not just unreferenced.
        const auto bytes = ReadFileBytes(file);
        const std::string city = "東京";
        const Bytes removed(city.begin(), city.end());
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), removed.begin(), removed.end()),
                  bytes.end());
        EXPECT_EQ(RunCommand({"exiv2", "-pi", file.string()}).out, "");
        EXPECT_EQ(Pixels(file), pixels);
        if (file.extension() != ".tif") {
            EXPECT_EQ(vistarel::test::Exiftool({"-s3", "-Photoshop:URL", file.string()}).out,
                      "https://example.org/x\n");
        }
    }
}

// Datasets over 32767 bytes, and resources over one segment's size in a JPEG.
TEST(IPTCGraphic, ExtendedDatasetsReadByTheOracles) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("exiv2");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    for (const char *ext : kFormats)
        for (size_t size : {40000u, 70000u}) {
            SCOPED_TRACE(std::string(ext) + " " + std::to_string(size));
            const fs::path file = dir / (std::to_string(size) + "." + ext);
            MakeImage(file);
            const std::string caption(size, 'c');
            TIPTCData iptc;
            iptc.SetCaptionOrAbstract(caption);
            iptc.SetObjectName("after");
            iptc.SaveToGraphic(file);
            const auto out =
                vistarel::test::Exiftool({"-b", "-IPTC:Caption-Abstract", file.string()}).out;
            EXPECT_EQ(out, caption);
            EXPECT_EQ(vistarel::test::Exiftool({"-s3", "-IPTC:ObjectName", file.string()}).out,
                      "after\n");
            EXPECT_TRUE(
                Has(Exiv2IPTC(file), {"Iptc.Application2.Caption", std::to_string(size), caption}));
            TIPTCData back;
            ASSERT_TRUE(back.LoadFromGraphic(file));
            EXPECT_EQ(back.CaptionOrAbstract(), caption);
        }
}

// A JPEG without Photoshop segment gets its new one after APP0 and APP1.
TEST(IPTCGraphic, NewJPEGSegmentAfterApp0AndApp1) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const fs::path file = dir / "s.jpg";
    MakeImage(file);
    Exiftool(file, {"-Exif:Artist=Moi"});
    TIPTCData iptc;
    iptc.SetKeywords({"k"});
    iptc.SaveToGraphic(file);
    auto stream = std::make_shared<TFileStream>(file, TFileStream::Mode::Read);
    TJPEGHeaderParser parser(stream, AllJPEGMarkers());
    std::vector<int> markers;
    while (parser.MoveNext() && markers.size() < 4)
        markers.push_back(parser.Current()->MarkerNum());
    EXPECT_EQ(markers, (std::vector<int>{jmApp0, jmApp1, jmApp13, 0xDB}));
    EXPECT_EQ(vistarel::test::Exiftool({"-s3", "-Artist", "-Keywords", file.string()}).out,
              "Moi\nk\n");
}

// The photos of the corpus that carry IPTC read as exiftool reads them, and a save that
// changes nothing keeps them so.
TEST(IPTCGraphic, CorpusReadsAsExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_CORPUS(corpus, "metadata");
    std::vector<fs::path> candidates =
        vistarel::test::FilesWithExtensions(corpus, {".jpg", ".jpeg", ".tif", ".tiff", ".psd"});
    if (fs::exists(corpus.parent_path() / "photos")) {
        auto photos = vistarel::test::FilesWithExtensions(corpus.parent_path() / "photos",
                                                          {".jpg", ".jpeg", ".tif", ".psd"});
        candidates.insert(candidates.end(), photos.begin(), photos.end());
    }
    const auto theirs = ExiftoolIPTC(candidates);
    TempDir dir;
    int compared = 0, refused = 0;
    for (const auto &file : candidates) {
        const auto found = theirs.find(file);
        if (found == theirs.end() || found->second.empty())
            continue;
        SCOPED_TRACE(file.string());
        ++compared;
        TIPTCData iptc;
        try {
            ASSERT_TRUE(iptc.LoadFromGraphic(file));
        } catch (const EMetadataError &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(OurIPTC(iptc), found->second);
        // Saved back unchanged on a copy: the same datasets for exiftool.
        const fs::path copy = dir / ("c" + std::to_string(compared) + file.extension().string());
        fs::copy_file(file, copy);
        // The corpus is read-only, and so its copy, which a save would refuse.
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
        try {
            iptc.SaveToGraphic(copy);
        } catch (const EDamagedAdobeBlock &) {
            ++refused; // refused: the file is kept as it was
            EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(file));
            continue;
        }
        EXPECT_EQ(ExiftoolIPTC(copy), found->second);
        // One keyword more: exiftool sees just that, the other Photoshop resources, the pixels
        // and the structure's warnings as they were.
        auto keywords = iptc.Keywords();
        keywords.push_back("vistarel");
        iptc.SetKeywords(keywords);
        iptc.SaveToGraphic(copy);
        Datasets expected = found->second;
        const auto after = std::find_if(expected.begin(), expected.end(),
                                        [](const auto &d) { return d.first > "2:25"; });
        expected.insert(after, {"2:25", "vistarel"});
        EXPECT_EQ(ExiftoolIPTC(copy), expected);
        EXPECT_EQ(Photoshop(copy), Photoshop(file));
        EXPECT_EQ(Warnings(copy), Warnings(file));
        EXPECT_EQ(Pixels(copy), Pixels(file));
    }
    RecordProperty("compared", compared);
    RecordProperty("refused", refused);
    EXPECT_GT(compared, 5);
    EXPECT_LT(refused, compared / 4) << "of " << compared;
}

// Damaged datasets inside real containers: what can be read is read, nothing past the data.
TEST(IPTCGraphic, DamagedDatasetsInFiles) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    for (const char *ext : kFormats) {
        SCOPED_TRACE(ext);
        const fs::path file = dir / (std::string("d.") + ext);
        MakeImage(file);
        Exiftool(file, {"-IPTC:ObjectName=Nom", "-IPTC:Keywords=abcdef"});
        const auto good = ReadFileBytes(file);
        const Bytes keyword = {0x1C, 0x02, 0x19, 0x00, 0x06};
        const auto at = std::search(good.begin(), good.end(), keyword.begin(), keyword.end());
        ASSERT_NE(at, good.end());
        const size_t lengthAt = size_t(at - good.begin()) + 3;
        // The keyword's length past everything, then in the extended form past everything.
        for (const Bytes &length : {Bytes{0x7F, 0xFF}, Bytes{0x80, 0x04}}) {
            auto bytes = good;
            std::copy(length.begin(), length.end(), bytes.begin() + ptrdiff_t(lengthAt));
            TUserMemoryStream stream(bytes);
            TIPTCData iptc;
            ASSERT_TRUE(iptc.LoadFromGraphic(stream));
            EXPECT_EQ(iptc.ObjectName(), "Nom");
            ASSERT_EQ(iptc.Keywords().size(), 1u);
            EXPECT_LT(iptc.Keywords()[0].size(), bytes.size());
            EXPECT_FALSE(iptc.LoadErrors().empty());
        }
    }
    // A TIFF whose IPTC tag points past the end of the file reads as having none.
    const fs::path tiff = dir / "d.tif";
    auto bytes = ReadFileBytes(tiff);
    TIPTCData iptc;
    TUserMemoryStream stream(bytes);
    ASSERT_TRUE(iptc.LoadFromGraphic(stream));
    const uint8_t tag[4] = {0xBB, 0x83, 0x04, 0x00}; // little-endian 33723, LONG
    const auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    ASSERT_NE(at, bytes.end());
    std::fill(at + 8, at + 12, 0xF0);
    TUserMemoryStream damaged(bytes);
    ASSERT_TRUE(iptc.LoadFromGraphic(damaged));
    EXPECT_TRUE(iptc.Empty());
}

// A save that fails, by an error of the file or of the disk, leaves the file byte-identical.
TEST(IPTCGraphic, FailedSaveLeavesTheFileUnchanged) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    const fs::path file = dir / "f.jpg";
    ASSERT_EQ(
        RunCommand({"convert", "-size", "600x600", "plasma:", "-quality", "95", file.string()})
            .exitCode,
        0);
    Exiftool(file, {"-IPTC:Keywords=before"});
    const auto before = ReadFileBytes(file);
    TIPTCData iptc;
    iptc.SetKeywords({"after"});

    // The disk fills up half-way through the new file.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = rlim_t(before.size() / 2);
        struct rlimit small = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            iptc.SaveToGraphic(file);
        } catch (const std::exception &) {
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 1u);

    // A damaged Photoshop resource: saving would lose what follows it, so nothing is saved.
    auto damaged = before;
    const std::string marker = "8BIM";
    auto at = std::search(damaged.begin(), damaged.end(), marker.begin(), marker.end());
    ASSERT_NE(at, damaged.end());
    // The block's data length, after signature, ID and an empty name (2 bytes).
    const size_t lengthAt = size_t(at - damaged.begin()) + 8;
    for (size_t i = 0; i < 4; ++i)
        damaged[lengthAt + i] = 0x7F;
    vistarel::test::WriteFileBytes(file, damaged);
    EXPECT_THROW(iptc.SaveToGraphic(file), EMetadataError);
    EXPECT_EQ(ReadFileBytes(file), damaged);

    // Not an image at all.
    vistarel::test::WriteFileText(file, "plain text");
    EXPECT_THROW(iptc.SaveToGraphic(file), EUnsupportedGraphicFormat);
    EXPECT_EQ(vistarel::test::ReadFileText(file), "plain text");
}

} // namespace
} // namespace orvex
