// vistarel-probe exif and the Exif data object against exiftool on every JPEG, TIFF and PSD of
// the corpus: date, camera, orientation, size, GPS and the thumbnail's bytes.
#include "metadata/exif_data.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace orvex {
namespace {

using vistarel::test::RunCommand;

// Runs exiftool and the probe over the files named on standard input; prints one line per file
// and key: path, key, ours, theirs (JSON texts of the values, "null" when missing), with hex
// for the path. The thumbnail is given as hex of exiftool's bytes.
const char *const kOracle = R"PY(
import base64, json, subprocess, sys
probe = sys.argv[1]
files = sys.stdin.read().split("\0")[:-1]
tags = ["-ExifIFD:DateTimeOriginal", "-IFD0:ModifyDate", "-IFD0:Make", "-IFD0:Model",
        "-IFD0:Orientation", "-ExifIFD:ExifImageWidth", "-ExifIFD:ExifImageHeight",
        "-Composite:GPSLatitude", "-Composite:GPSLongitude", "-GPS:GPSLatitude",
        "-GPS:GPSLongitude", "-IFD1:ThumbnailImage",
        "-XMP:all"]
ex = subprocess.run(["exiftool", "-j", "-n", "-b", "-m", "-G1", "-q", "-q"] + tags + ["-@", "-"],
                    input="\n".join(files).encode(), capture_output=True).stdout
theirs = {d["SourceFile"]: d for d in json.loads(ex or b"[]")}
ours = {}
for chunk in range(0, len(files), 200):
    out = subprocess.run([probe, "exif"] + files[chunk:chunk + 200], capture_output=True).stdout
    for line in out.decode().splitlines():
        d = json.loads(line)
        ours[d["file"]] = d
keys = {"DateTimeOriginal": "ExifIFD:DateTimeOriginal", "DateTime": "IFD0:ModifyDate",
        "Make": "IFD0:Make", "Model": "IFD0:Model", "Orientation": "IFD0:Orientation",
        "ExifImageWidth": "ExifIFD:ExifImageWidth", "ExifImageHeight": "ExifIFD:ExifImageHeight",
        "GPSLatitude": "Composite:GPSLatitude", "GPSLongitude": "Composite:GPSLongitude"}
for f in files:
    o, t = ours.get(f, {"error": "no line"}), theirs.get(f, {})
    p = f.encode().hex()
    thumb = t.get("IFD1:ThumbnailImage")
    if isinstance(thumb, str):
        thumb = base64.b64decode(thumb[7:]) if thumb.startswith("base64:") else thumb.encode()
    else:
        thumb = b""
    print(p, "Thumbnail", "null", json.dumps(thumb.hex()), sep="\t")
    if "error" in o:
        print(p, "error", json.dumps(o["error"]), "null", sep="\t")
        continue
    for k, tk in keys.items():
        v = t.get(tk)
        if v is None and k.startswith("GPS"):
            v = t.get("GPS:" + k)
        if isinstance(v, str):
            v = v.rstrip(" ")
        # exiftool shows a coordinate of 0/0 elements as an empty text: missing, as our null.
        if k.startswith("GPS") and v == "":
            v = None
        # A size tag of several numbers: the property reads the first.
        if k.startswith("ExifImage") and isinstance(v, str) and v.split(" ")[0].isdigit():
            v = int(v.split(" ")[0])
        print(p, k, json.dumps(o.get(k)), json.dumps(v), sep="\t")
    print(p, "ThumbnailBytes", json.dumps(o.get("ThumbnailBytes")), json.dumps(len(thumb)), sep="\t")
    print(p, "HasXMP", json.dumps(o.get("HasXMP")), json.dumps(any(k.startswith("XMP") for k in t)), sep="\t")
)PY";

std::string Unhex(const std::string &hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::filesystem::path ProbePath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
}

bool IsCandidate(const std::filesystem::path &file) {
    std::string ext = file.extension().string();
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::set<std::string> kKinds = {".jpg", ".jpeg", ".tif", ".tiff", ".psd"};
    return kKinds.count(ext) > 0;
}

// The corpus files the Exif data object reads.
std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path &photos,
                                               const std::filesystem::path &metadata) {
    std::vector<std::filesystem::path> files;
    for (const auto &root : {photos, metadata})
        for (const auto &e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file() && IsCandidate(e.path()))
                files.push_back(e.path());
    return files;
}

struct OracleLine {
    std::string path, key, ours, theirs;
};

// The oracle's lines for the files, run with the given probe.
std::vector<OracleLine> RunOracle(const std::vector<std::filesystem::path> &files,
                                  const std::string &probe) {
    std::string input;
    for (const auto &f : files)
        input += f.string() + '\0';
    const auto run = RunCommand({"python3", "-c", kOracle, probe}, input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<OracleLine> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        OracleLine l;
        std::getline(fields, l.path, '\t');
        std::getline(fields, l.key, '\t');
        std::getline(fields, l.ours, '\t');
        std::getline(fields, l.theirs, '\t');
        l.path = Unhex(l.path);
        lines.push_back(std::move(l));
    }
    return lines;
}

// Intended differences, by file name and key, with their reason.
const std::map<std::pair<std::string, std::string>, const char *> kIntended = {
    {{"WWL_(Polaroid)_ION230.jpg", "Model"},
     "a zero byte inside the text: the probe prints the text as read, exiftool stops at it"},
};

TEST(ExifDataCorpus, ProbeAgreesWithExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_CORPUS(photos, "photos");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    const auto probe = ProbePath();
    if (!std::filesystem::exists(probe))
        GTEST_SKIP() << "vistarel-probe not built";
    const auto files = CorpusFiles(photos, metadata);
    ASSERT_GT(files.size(), 100u);
    const auto oracle = RunOracle(files, probe.string());

    int gps = 0, dates = 0;
    for (const auto &[path, key, ours, theirs] : oracle) {
        const std::string name = std::filesystem::path(path).filename().string();
        SCOPED_TRACE(path + " " + key);
        EXPECT_NE(key, "error") << ours;
        if (key == "Thumbnail")
            continue; // compared in process below
        if (kIntended.count({name, key}))
            continue;
        if (key.rfind("GPS", 0) == 0 && ours != "null" && theirs != "null") {
            ++gps;
            EXPECT_NEAR(std::stod(ours), std::stod(theirs), 1e-7);
            continue;
        }
        if (key == "DateTimeOriginal" && theirs != "null")
            ++dates;
        EXPECT_EQ(ours, theirs);
    }
    EXPECT_EQ(oracle.size(), files.size() * 12);
    EXPECT_GT(gps, 10);
    EXPECT_GT(dates, 80);
}

// The thumbnail's bytes, read in process (this also runs under the sanitizers, where the
// probe is not built).
TEST(ExifDataCorpus, ThumbnailBytesEqualExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("python3");
    VISTAREL_REQUIRE_CORPUS(photos, "photos");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    const auto files = CorpusFiles(photos, metadata);
    // "/bin/true" as the probe: only exiftool's lines are used here.
    std::map<std::string, std::string> thumbnails;
    for (const auto &line : RunOracle(files, "/bin/true"))
        if (line.key == "Thumbnail")
            thumbnails[line.path] = Unhex(line.theirs.substr(1, line.theirs.size() - 2));
    ASSERT_EQ(thumbnails.size(), files.size());
    // The thumbnail's bytes, in process.
    int compared = 0;
    for (const auto &file : files) {
        SCOPED_TRACE(file.string());
        TExifData data;
        try {
            data.LoadFromGraphic(file);
        } catch (const EMetadataError &) {
            continue; // reported above through the probe's error
        }
        const auto &bytes = data.Thumbnail().Bytes();
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), thumbnails[file.string()]);
        compared += !bytes.empty();
    }
    EXPECT_GT(compared, 40);
}

} // namespace
} // namespace orvex
