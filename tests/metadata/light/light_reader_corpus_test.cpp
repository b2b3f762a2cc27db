// The light reader against exiftool on every corpus file, in one exiftool run.
#include "metadata/light/img_data.h"
#include "metadata/light/value_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace lightexif {
namespace {

using vistarel::test::RunCommand;

// Runs exiftool once over the files named on standard input and prints, per file, the path
// and the hex of: ExifImageWidth, ExifImageHeight, Model, DateTimeOriginal (else ModifyDate),
// ThumbnailImage; "-" for a missing value.
const char *const kOracle = R"PY(
import base64, json, subprocess, sys
files = sys.stdin.read().split("\0")[:-1]
out = subprocess.run(["exiftool", "-j", "-n", "-b", "-q", "-q", "-charset", "exif=latin",
                      "-EXIF:ExifImageWidth", "-EXIF:ExifImageHeight", "-EXIF:Model",
                      "-EXIF:DateTimeOriginal", "-EXIF:ModifyDate", "-EXIF:ThumbnailImage",
                      "-@", "-"], input="\n".join(files).encode(), capture_output=True).stdout
def enc(v):
    if v is None:
        return "-"
    if isinstance(v, str) and v.startswith("base64:"):
        return base64.b64decode(v[7:]).hex()
    return str(v).encode("latin-1", "replace").hex()
for d in json.loads(out or b"[]"):
    date = d.get("DateTimeOriginal", d.get("ModifyDate"))
    print("\t".join([d["SourceFile"].encode().hex(), enc(d.get("ExifImageWidth")),
                     enc(d.get("ExifImageHeight")), enc(d.get("Model")), enc(date),
                     enc(d.get("ThumbnailImage"))]))
)PY";

std::string Unhex(const std::string &hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

struct Oracle {
    bool present[5] = {};
    std::string value[5];
};

// Both stop a text at its first zero byte; exiftool drops trailing blanks, which the reader
// keeps; the reader cuts to 50 characters and shows control bytes as ".".
bool SameText(const std::string &ours, const std::string &theirs) {
    const std::string expected = PrintableText(theirs);
    if (ours == expected)
        return true;
    if (theirs.size() >= 50)
        return false;
    return ours.size() > expected.size() && ours.compare(0, expected.size(), expected) == 0 &&
           ours.find_first_not_of(' ', expected.size()) == std::string::npos;
}

// exiftool's ThumbnailImage is a JPEG thumbnail only; HasThumbnail also counts an uncompressed
// thumbnail in strips (as exiv2 lists it). The files where the two differ, neither of which
// gives a JPEG thumbnail buffer:
const std::set<std::string> kThumbnailExceptions = {
    "kodak-dc210.jpg", // uncompressed (RGB strip) thumbnail
    "sony-d700.jpg",   // uncompressed (RGB strip) thumbnail
};

int FirstNumber(const std::string &text) {
    long long v = 0;
    std::istringstream in(text);
    in >> v;
    return in ? int(v) : -1;
}

TEST(LightReaderCorpus, AgreesWithExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_CORPUS(photos, "photos");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    std::vector<std::filesystem::path> files;
    for (const auto &root : {photos, metadata})
        for (const auto &e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file())
                files.push_back(e.path());
    ASSERT_GT(files.size(), 100u);

    std::string input;
    for (const auto &f : files)
        input += f.string() + '\0';
    const auto run = RunCommand({"python3", "-c", kOracle}, input);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, Oracle> oracle;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string path, field;
        std::getline(fields, path, '\t');
        Oracle o;
        for (int i = 0; i < 5 && std::getline(fields, field, '\t'); ++i) {
            o.present[i] = field != "-";
            o.value[i] = o.present[i] ? Unhex(field) : std::string();
        }
        oracle[Unhex(path)] = o;
    }
    ASSERT_EQ(oracle.size(), files.size());

    TimgData reader;
    int compared = 0, thumbnails = 0;
    std::size_t exceptions = 0;
    for (const auto &file : files) {
        SCOPED_TRACE(file.string());
        reader.reset();
        const bool ok = reader.ProcessFile(file.string());
        const Oracle &o = oracle[file.string()];
        std::string ext = file.extension().string();
        for (char &c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const bool readable = ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".tif" ||
                              ext == ".tiff" || ext == ".nef";
        if (!readable) {
            // Other files are not read, whatever they hold.
            EXPECT_FALSE(ok);
            EXPECT_EQ(reader.ErrStr, "Not an EXIF file");
            EXPECT_FALSE(reader.HasEXIF());
            continue;
        }
        if (!reader.ExifObj) {
            EXPECT_FALSE(o.present[0] || o.present[2] || o.present[3]);
            continue;
        }
        ++compared;
        const TImageInfo &info = *reader.ExifObj;
        // Several values: the first one is the size.
        EXPECT_EQ(info.Width, o.present[0] ? FirstNumber(o.value[0]) : 0);
        EXPECT_EQ(info.Height, o.present[1] ? FirstNumber(o.value[1]) : 0);
        EXPECT_TRUE(SameText(info.CameraModel, o.value[2]))
            << "[" << info.CameraModel << "] [" << o.value[2] << "]";
        EXPECT_TRUE(SameText(info.DateTime, o.value[3]))
            << "[" << info.DateTime << "] [" << o.value[3] << "]";
        // A thumbnail found by one side only is a mismatch, but for the files listed.
        if (reader.HasThumbnail() && o.present[4]) {
            ++thumbnails;
            EXPECT_EQ(reader.ExtractThumbnailBuffer(), o.value[4]);
        } else if (reader.HasThumbnail() != o.present[4]) {
            const bool listed = kThumbnailExceptions.count(file.filename().string()) > 0;
            exceptions += listed;
            EXPECT_TRUE(listed && reader.ExtractThumbnailBuffer().empty())
                << "thumbnail found by " << (o.present[4] ? "exiftool" : "the reader") << " only";
        }
    }
    EXPECT_GT(compared, 60);
    EXPECT_GT(thumbnails, 10);
    EXPECT_EQ(exceptions, kThumbnailExceptions.size());
}

// Runs `vistarel-probe light` (argv[1]) and exiftool over the files named on standard input
// and prints, per file, the hex of: the path, then the probe's file, Width, Height,
// CameraModel, DateTime, then exiftool's ExifImageWidth, ExifImageHeight, Model and
// DateTimeOriginal (else ModifyDate: exiftool's name for the DateTime tag); "-" for a value
// exiftool does not report. Only the EXIF group is asked: that is all the reader reads.
const char *const kProbeOracle = R"PY(
import json, subprocess, sys
files = sys.stdin.read().split("\0")[:-1]
probe = subprocess.run([sys.argv[1], "light"] + files, capture_output=True, check=True).stdout
ours = [json.loads(line) for line in probe.decode("utf-8").splitlines()]
out = subprocess.run(["exiftool", "-j", "-n", "-q", "-q", "-EXIF:ExifImageWidth",
                      "-EXIF:ExifImageHeight", "-EXIF:Model", "-EXIF:DateTimeOriginal",
                      "-EXIF:ModifyDate", "-@", "-"], input="\n".join(files).encode(),
                     capture_output=True).stdout
theirs = {d["SourceFile"]: d for d in json.loads(out or b"[]")}
def enc(v):
    return "-" if v is None else str(v).encode("utf-8").hex()
for name, o in zip(files, ours):
    t = theirs.get(name, {})
    date = t.get("DateTimeOriginal", t.get("ModifyDate"))
    print("\t".join([enc(name), enc(o["file"]), enc(o["Width"]), enc(o["Height"]),
                     enc(o["CameraModel"]), enc(o["DateTime"]), enc(t.get("ExifImageWidth")),
                     enc(t.get("ExifImageHeight")), enc(t.get("Model")), enc(date)]))
print(enc(len(ours)))
)PY";

// vistarel-probe light against exiftool on every corpus file. The differences the reader
// intends: files whose extension is not one of the six it reads give no facts; texts keep
// the bytes exiftool drops (after a zero byte, trailing blanks), cut to 50 characters with
// control bytes shown as "." (SameText); of several size values the first one counts.
TEST(LightReaderCorpus, ProbeAgreesWithExiftool) {
    // The probe is built beside the test executable (bin/ of the build folder).
    std::error_code ec;
    const std::filesystem::path probe =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
    if (ec || !std::filesystem::exists(probe))
        GTEST_SKIP() << "vistarel-probe not built";
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_CORPUS(photos, "photos");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    std::string input;
    std::size_t files = 0;
    for (const auto &root : {photos, metadata})
        for (const auto &e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file()) {
                input += e.path().string() + '\0';
                ++files;
            }
    const auto run = RunCommand({"python3", "-c", kProbeOracle, probe.string()}, input);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::size_t compared = 0, withFacts = 0;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field == "-" ? std::string("\x01") : Unhex(field));
        if (f.size() == 1) { // the number of lines the probe printed
            EXPECT_EQ(f[0], std::to_string(files));
            continue;
        }
        ASSERT_EQ(f.size(), 10u) << line;
        ++compared;
        const std::string &file = f[0];
        SCOPED_TRACE(file);
        EXPECT_EQ(f[1], file);
        const auto missing = [](const std::string &v) { return v == "\x01"; };
        const auto text = [&](const std::string &v) { return missing(v) ? std::string() : v; };
        std::string ext = std::filesystem::path(file).extension().string();
        for (char &c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".jpg" && ext != ".jpeg" && ext != ".jpe" && ext != ".tif" && ext != ".tiff" &&
            ext != ".nef") {
            EXPECT_EQ(f[2] + f[3] + f[4] + f[5], "00") << "a file that is not read has no facts";
            continue;
        }
        withFacts += f[2] != "0" || !f[4].empty() || !f[5].empty();
        EXPECT_EQ(f[2], std::to_string(missing(f[6]) ? 0 : FirstNumber(f[6])));
        EXPECT_EQ(f[3], std::to_string(missing(f[7]) ? 0 : FirstNumber(f[7])));
        EXPECT_TRUE(SameText(f[4], text(f[8]))) << "[" << f[4] << "] [" << text(f[8]) << "]";
        EXPECT_TRUE(SameText(f[5], text(f[9]))) << "[" << f[5] << "] [" << text(f[9]) << "]";
    }
    EXPECT_EQ(compared, files);
    EXPECT_GT(withFacts, 80u);
}

// Everything a file's read leaves behind that other state could disturb: the facts, the
// traces of the directory walk and of the maker-note decoder, the tag list.
std::string FactsOf(TimgData &reader, const std::filesystem::path &file) {
    reader.reset();
    std::string facts = reader.ProcessFile(file.string()) ? "ok|" : "failed|";
    facts += reader.ErrStr + "|" + std::to_string(reader.HasEXIF()) +
             std::to_string(reader.HasThumbnail());
    if (const TImageInfo *info = reader.ExifObj.get()) {
        facts += "|" + std::to_string(info->Width) + "x" + std::to_string(info->Height) + "|" +
                 info->CameraModel + "|" + info->DateTime + "|" + info->TraceStr + "|" +
                 info->msTraceStr;
        for (const TTagEntry &e : info->FITagArray)
            facts += "|" + e.Name + "=" + e.Data;
    }
    return facts;
}

// Two readers on two threads at once give what one reader gives alone: no state is shared.
TEST(LightReaderCorpus, TwoThreadsGiveTheFactsOfOne) {
    VISTAREL_REQUIRE_CORPUS(photos, "photos");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    const auto files =
        vistarel::test::FilesWithExtensions(photos, {".jpg", ".jpeg", ".tif", ".tiff"});
    auto more = vistarel::test::FilesWithExtensions(metadata, {".jpg", ".jpeg", ".tif", ".nef"});
    std::vector<std::filesystem::path> all(files.begin(), files.end());
    all.insert(all.end(), more.begin(), more.end());
    ASSERT_GT(all.size(), 100u);

    std::vector<std::string> alone(all.size());
    TimgData reader;
    for (std::size_t i = 0; i < all.size(); ++i)
        alone[i] = FactsOf(reader, all[i]);

    // The two threads walk the list in opposite directions, so they read different files.
    std::vector<std::string> forward(all.size()), backward(all.size());
    std::thread first([&] {
        TimgData r;
        for (int round = 0; round < 20; ++round)
            for (std::size_t i = 0; i < all.size(); ++i)
                forward[i] = FactsOf(r, all[i]);
    });
    std::thread second([&] {
        TimgData r;
        for (int round = 0; round < 20; ++round)
            for (std::size_t i = all.size(); i-- > 0;)
                backward[i] = FactsOf(r, all[i]);
    });
    first.join();
    second.join();
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(forward[i], alone[i]) << all[i];
        EXPECT_EQ(backward[i], alone[i]) << all[i];
    }
}

// What exiftool reads of each file, one text per file in the order given. The size tags
// (and the composite tags computed from them) are left out: a rebuild sets them to the
// image's own size.
std::vector<std::string> ExiftoolView(const std::vector<std::filesystem::path> &files) {
    std::vector<std::string> argv = {"exiftool",     "-j",
                                     "-a",           "-G1",
                                     "--System:all", "--ExifTool:all",
                                     "-x",           "ExifImageWidth",
                                     "-x",           "ExifImageHeight",
                                     "-x",           "Composite:all"};
    for (const auto &f : files)
        argv.push_back(f.string());
    const auto run = RunCommand(argv);
    std::vector<std::string> views;
    const std::string &out = run.out;
    for (std::size_t start = out.find("\n  \"SourceFile\""); start != std::string::npos;) {
        const std::size_t end = out.find("\n  \"SourceFile\"", start + 1);
        views.push_back(out.substr(start, end == std::string::npos ? end : end - start));
        start = end;
    }
    return views;
}

// Rebuilding every corpus JPEG in place keeps what exiftool reads and the compressed image.
TEST(LightReaderCorpus, InPlaceRebuildKeepsTheMetadata) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_CORPUS(photos, "photos");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    vistarel::test::TempDir dir;
    std::vector<std::filesystem::path> originals, copies;
    for (const auto &root : {photos, metadata})
        for (const auto &f : vistarel::test::FilesWithExtensions(root, {".jpg", ".jpeg"})) {
            originals.push_back(f);
            copies.push_back(dir / (std::to_string(copies.size()) + ".jpg"));
            std::filesystem::copy_file(f, copies.back());
        }
    ASSERT_GT(copies.size(), 100u);
    const std::vector<std::string> before = ExiftoolView(copies);
    ASSERT_EQ(before.size(), copies.size());

    TimgData reader;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        reader.ProcessFile(copies[i].string());
        std::string error;
        EXPECT_TRUE(reader.WriteEXIFJpeg(copies[i].string(), &error)) << originals[i] << error;
    }
    const std::vector<std::string> after = ExiftoolView(copies);
    ASSERT_EQ(after.size(), copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(after[i], before[i]) << originals[i];
        // The scan is copied, never re-encoded.
        const std::string was = vistarel::test::ReadFileText(originals[i]);
        const std::string is = vistarel::test::ReadFileText(copies[i]);
        const auto scan = [](const std::string &jpeg) {
            std::size_t at = 2;
            while (at + 4 <= jpeg.size() && jpeg[at] == '\xFF' && jpeg[at + 1] != '\xDA')
                at += jpeg[at + 1] == '\xFF' ? 1
                                             : 2 + (std::size_t(std::uint8_t(jpeg[at + 2])) << 8 |
                                                    std::uint8_t(jpeg[at + 3]));
            return jpeg.substr(std::min(at, jpeg.size()));
        };
        EXPECT_EQ(scan(is), scan(was)) << originals[i];
    }
}

} // namespace
} // namespace lightexif
