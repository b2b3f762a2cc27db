// vistarel-probe resave, set-gps, clear-gps and set-date on copies of every corpus JPEG, checked
// against exiftool (every tag, the validation warnings), exiv2 (no new error) and djpeg (the
// same pixels). The few differences allowed are listed in the script with their reason.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using vistarel::test::RunCommand;

// Arguments: the probe and a work folder; standard input: the files, one a line. Prints a
// JSON line of counts, then one line per problem.
const char *const kRoundTrip = R"PY(
import json, os, shutil, subprocess, sys, hashlib, concurrent.futures as cf
probe, work = sys.argv[1], sys.argv[2]
files = [l for l in sys.stdin.read().split("\n") if l]
OPS = {"resave": [], "set-gps": ["-33.8567844", "151.2152967"], "clear-gps": [],
       "set-date": ["2021:06:15 10:20:30"]}
# Offsets move with a fresh layout; the file's own facts change with any rewrite.
IGNORED = {"SourceFile", "System:FileName", "System:Directory", "System:FileSize",
           "System:FileModifyDate", "System:FileAccessDate", "System:FileInodeChangeDate",
           "System:FilePermissions", "IFD0:ExifOffset", "IFD0:GPSInfo", "ExifIFD:InteropOffset",
           "IFD1:ThumbnailOffset", "IFD1:StripOffsets", "ExifTool:Warning", "ExifTool:ExifToolVersion",
           # removed on save as the padding of an editor
           "IFD0:Padding", "ExifIFD:Padding",
           # recorded when the maker note had to move
           "ExifIFD:OffsetSchema"}
FRAME_SIZE = {"ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"}
GPS_TAGS = {"GPS:GPSLatitude", "GPS:GPSLongitude", "GPS:GPSLatitudeRef", "GPS:GPSLongitudeRef",
            "GPS:GPSVersionID", "XMP-exif:GPSLatitude", "XMP-exif:GPSLongitude",
            "Composite:GPSLatitude", "Composite:GPSLongitude", "Composite:GPSPosition",
            "Composite:GPSLatitudeRef", "Composite:GPSLongitudeRef"}
DATE_TAGS = {"ExifIFD:SubSecTimeOriginal", "ExifIFD:DateTimeOriginal", "XMP-exif:DateTimeOriginal",
             "Composite:SubSecDateTimeOriginal", "Composite:DateTimeOriginal"}

# The tags the Exif standard requires in a directory that a save creates (exiftool writes them
# too): allowed where the directory was not there before.
REQUIRED = {"IFD0": {"XResolution", "YResolution", "ResolutionUnit", "YCbCrPositioning"},
            "ExifIFD": {"ExifVersion", "ComponentsConfiguration", "FlashpixVersion", "ColorSpace",
                        "ExifImageWidth", "ExifImageHeight"},
            "GPS": {"GPSVersionID"}}
KNOWN_WARNINGS = [
        ("ExifTool.jpg", "IPTCDigest is not current"),
        # an AFCP trailer holds absolute file offsets; exiftool mends them as it reads
        ("AFCP.jpg", "[minor] Adjusted AFCP offsets")]

def exiftool(paths, *args):
    out = subprocess.run(["exiftool", "-j", *args, *paths], capture_output=True).stdout
    return {os.path.basename(os.path.dirname(d["SourceFile"])) + "/" + os.path.basename(d["SourceFile"]): d
            for d in json.loads(out or b"[]")}

def warnings(paths):
    # Text output: several warnings of one file share one name, which JSON would fold.
    out = subprocess.run(["exiftool", "-validate", "-warning", "-a", "-G1", "-s", *paths],
                         capture_output=True, text=True, errors="replace").stdout
    result, current = {}, paths[0] if len(paths) == 1 else None
    for line in out.splitlines():
        if line.startswith("======== "):
            p = line[9:]
            current = os.path.basename(os.path.dirname(p)) + "/" + os.path.basename(p)
        elif current and "Warning" in line.split(":")[0]:
            result.setdefault(current, set()).add(line.split(":", 1)[1].strip())
    return result

def pixels(path):
    r = subprocess.run(["djpeg", "-pnm", path], capture_output=True)
    return hashlib.sha256(r.stdout).hexdigest() if r.returncode == 0 else "error"

def exiv2_errors(path):
    r = subprocess.run(["exiv2", "-pa", path], capture_output=True, text=True, errors="replace")
    return {l.replace(path, "F") for l in r.stderr.splitlines() if "rror" in l}

os.makedirs(work, exist_ok=True)
src = {}
for i, f in enumerate(files):
    d = os.path.join(work, "orig")
    os.makedirs(d, exist_ok=True)
    name = f"{i:04d}{os.path.splitext(f)[1].lower()}"
    shutil.copyfile(f, os.path.join(d, name))
    src[name] = f
problems, counts = [], {}
orig_paths = [os.path.join(work, "orig", n) for n in src]
orig = exiftool(orig_paths, "-a", "-G1", "-n", "-b")
orig_val = warnings(orig_paths)
with cf.ThreadPoolExecutor(4) as pool:
    orig_px = dict(zip(src, pool.map(pixels, orig_paths)))
    orig_x2 = dict(zip(src, pool.map(exiv2_errors, orig_paths)))
for op, args in OPS.items():
    d = os.path.join(work, op)
    os.makedirs(d, exist_ok=True)
    ok = []
    def run(name):
        p = os.path.join(d, name)
        shutil.copyfile(os.path.join(work, "orig", name), p)
        before = open(p, "rb").read()
        r = subprocess.run([probe, op, p, *args], capture_output=True, text=True, errors="replace")
        return name, p, r, before
    with cf.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(run, src))
    for name, p, r, before in results:
        if r.returncode != 0:
            counts[op + " refused"] = counts.get(op + " refused", 0) + 1
            if open(p, "rb").read() != before:
                problems.append(f"{op} {src[name]}: failed and changed the file")
            if not r.stderr.strip():
                problems.append(f"{op} {src[name]}: failed without a message")
            print(f"refused {op} {src[name]}: {r.stderr.strip()}", file=sys.stderr)
        else:
            ok.append(name)
    counts[op + " saved"] = len(ok)
    paths = [os.path.join(d, n) for n in ok]
    new = exiftool(paths, "-a", "-G1", "-n", "-b")
    val = warnings(paths) if paths else {}
    with cf.ThreadPoolExecutor(4) as pool:
        px = dict(zip(ok, pool.map(pixels, paths)))
        x2 = dict(zip(ok, pool.map(exiv2_errors, paths)))
    for n in ok:
        key = f"{op}/{n}"
        a, b = orig.get("orig/" + n, {}), new.get(key, {})
        allowed = set(IGNORED) | FRAME_SIZE | {"XMP-exif:ExifImageWidth", "XMP-exif:ExifImageHeight"}
        size_changed = any(a.get(k) != b.get(k) for k in FRAME_SIZE)
        new_exif = "File:ExifByteOrder" not in a
        if new_exif:
            allowed.add("File:ExifByteOrder")
        for group, tags in REQUIRED.items():
            if not any(k.startswith(group + ":") for k in a):
                allowed |= {group + ":" + t for t in tags}
        if op in ("set-gps", "clear-gps"):
            allowed |= GPS_TAGS
        if op == "clear-gps":  # the whole GPS directory and the XMP copies of its tags go
            allowed |= {k for k in set(a) | set(b) if k.startswith(("GPS:", "XMP-exif:GPS", "Composite:GPS"))}
        if op == "set-date":
            allowed |= DATE_TAGS
        for k in sorted(set(a) | set(b)):
            if k in allowed or k.startswith("ExifTool:") or k.endswith(":PreviewImageStart") or k.endswith(":MPImageStart"):
                continue
            if size_changed and k.startswith("Composite:"):
                continue  # computed from the image size
            if k.startswith("XMP") and "".join(str(a.get(k)).split()) == "".join(str(b.get(k)).split()):
                continue  # the packet written again: white space between struct fields
            if a.get(k) != b.get(k):
                problems.append(f"{op} {src[n]}: {k}: {str(a.get(k))[:80]} -> {str(b.get(k))[:80]}")
        for k in FRAME_SIZE:
            if k in b and a.get(k) != b.get(k):
                fk = "File:ImageWidth" if k.endswith("Width") else "File:ImageHeight"
                if b.get(k) != a.get(fk):
                    problems.append(f"{op} {src[n]}: {k} {a.get(k)} -> {b.get(k)}, frame {a.get(fk)}")
        wa = orig_val.get("orig/" + n, set())
        for w in val.get(key, set()) - wa:
            if any(src[n].endswith("/" + k) and w.startswith(t) for k, t in KNOWN_WARNINGS):
                continue
            problems.append(f"{op} {src[n]}: new validate warning: {w}")
        if px.get(n) != orig_px[n]:
            problems.append(f"{op} {src[n]}: pixels differ")
        for e in x2.get(n, set()) - orig_x2[n]:
            problems.append(f"{op} {src[n]}: new exiv2 error: {e}")
        if op == "set-gps":
            for k, want in (("GPS:GPSLatitude", 33.8567844), ("GPS:GPSLongitude", 151.2152967)):
                if abs(float(b.get(k, 0)) - want) > 1e-7:
                    problems.append(f"{op} {src[n]}: {k} = {b.get(k)}")
            if b.get("GPS:GPSLatitudeRef") != "S" or b.get("GPS:GPSLongitudeRef") != "E":
                problems.append(f"{op} {src[n]}: references {b.get('GPS:GPSLatitudeRef')} {b.get('GPS:GPSLongitudeRef')}")
            for k in ("XMP-exif:GPSLatitude", "XMP-exif:GPSLongitude"):
                if k in b and abs(float(b[k]) - float(b["GPS:" + k.split(":")[1]]) * (-1 if k.endswith("Latitude") else 1)) > 1e-7:
                    problems.append(f"{op} {src[n]}: {k} = {b[k]}")
        if op == "clear-gps":
            for k in b:
                if k.startswith(("GPS:", "XMP-exif:GPS")):
                    problems.append(f"{op} {src[n]}: {k} still there")
        if op == "set-date":
            if b.get("ExifIFD:DateTimeOriginal") != "2021:06:15 10:20:30":
                problems.append(f"{op} {src[n]}: DateTimeOriginal = {b.get('ExifIFD:DateTimeOriginal')}")
            if "XMP-exif:DateTimeOriginal" in b and not str(b["XMP-exif:DateTimeOriginal"]).startswith("2021:06:15 10:20:30"):
                problems.append(f"{op} {src[n]}: XMP DateTimeOriginal = {b['XMP-exif:DateTimeOriginal']}")
print(json.dumps(counts))
for p in problems:
    print(p)
)PY";

// The same for every TIFF and PSD of the corpus: resave and set-gps, then tiffcmp (TIFF) and
// exiftool (one run for the originals, one for the copies, embedded images by their bytes);
// prints one line per problem, then the counts.
const char *const kContainers = R"PY(
import concurrent.futures as cf, json, os, shutil, subprocess, sys
probe, work = sys.argv[1], sys.argv[2]
files = [l for l in sys.stdin.read().split("\n") if l]
os.makedirs(work, exist_ok=True)
OPS = (("resave", []), ("set-gps", ["-33.8567844", "151.2152967"]))
# Tags that hold positions in the file: a structure written anew moves them.
def is_offset(k):
    return k.split(":")[-1].endswith(("Offset", "Offsets", "Start")) or k in (
        "SourceFile", "IFD0:GPSInfo") or k.startswith(("System:", "ExifTool:"))
counts = {}
def exif(paths):
    # exiftool once for many files, each read as it would be alone.
    out = subprocess.run(["exiftool", "-j", "-a", "-G1", "-n", "-b", "-@", "-"],
                         input="\n".join(paths).encode(), capture_output=True).stdout
    return {d["SourceFile"]: d for d in json.loads(out or b"[]")}
def save(job):
    i, f = job
    out, counts, saved = [], {}, []
    tiff = f.lower().endswith((".tif", ".tiff"))
    for op, args in OPS:
        c = os.path.join(work, f"{i:04d}-{op}{os.path.splitext(f)[1]}")
        shutil.copyfile(f, c)
        before = open(c, "rb").read()
        r = subprocess.run([probe, op, c, *args], capture_output=True, text=True, errors="replace")
        if r.returncode:
            counts[op + " refused"] = counts.get(op + " refused", 0) + 1
            if open(c, "rb").read() != before:
                out.append(f"{op} {f}: failed and changed the file")
            if not r.stderr.strip():
                out.append(f"{op} {f}: failed without a message")
            continue
        counts[op + " saved"] = counts.get(op + " saved", 0) + 1
        if tiff:
            same = subprocess.run(["tiffcmp", f, f], capture_output=True, text=True, errors="replace")
            t = subprocess.run(["tiffcmp", f, c], capture_output=True, text=True, errors="replace")
            if (t.returncode, t.stdout) != (same.returncode, same.stdout):
                out.append(f"{op} {f}: tiffcmp: {(t.stdout + t.stderr)[:200]!r}")
        saved.append((op, f, c))
    return out, counts, saved
def compare(op, f, a, b):
    out = []
    allowed = set()
    if op == "set-gps":
        allowed = {"GPS:GPSLatitude", "GPS:GPSLongitude", "GPS:GPSLatitudeRef",
                   "GPS:GPSLongitudeRef", "GPS:GPSVersionID", "Composite:GPSLatitude",
                   "Composite:GPSLongitude", "Composite:GPSPosition", "XMP-exif:GPSLatitude",
                   "XMP-exif:GPSLongitude", "Composite:GPSLatitudeRef", "Composite:GPSLongitudeRef",
                   "File:ExifByteOrder"}
        for k, want in (("GPS:GPSLatitude", 33.8567844), ("GPS:GPSLongitude", 151.2152967)):
            if abs(float(b.get(k, 0)) - want) > 1e-7:
                out.append(f"{op} {f}: {k} = {b.get(k)}")
    for k in sorted(set(a) | set(b)):
        if is_offset(k) or k in allowed:
            continue
        if op == "set-gps" and "File:ExifByteOrder" not in a and k.startswith("Photoshop:"):
            continue  # a PSD given its first Exif resource
        if "File:ExifByteOrder" not in a and k.split(":")[0] == "IFD0" and k.split(":")[1] in (
                "XResolution", "YResolution", "ResolutionUnit", "YCbCrPositioning"):
            continue  # the tags a new IFD0 carries, as exiftool writes them
        if a.get(k) != b.get(k):
            out.append(f"{op} {f}: {k}: {str(a.get(k))[:60]} -> {str(b.get(k))[:60]}")
    return out

with cf.ThreadPoolExecutor(4) as pool:
    results = list(pool.map(save, enumerate(files)))
saved = [s for _, _, ss in results for s in ss]
originals = exif(sorted({f for _, f, _ in saved}))
copies = exif([c for _, _, c in saved])
for out, c, ss in results:
    for line in out:
        print(line)
    for op, f, copy in ss:
        for line in compare(op, f, originals.get(f, {}), copies.get(copy, {})):
            print(line)
    for k, v in c.items():
        counts[k] = counts.get(k, 0) + v
print("COUNTS " + json.dumps(counts))
)PY";

// Takes the path of the running test binary and puts the probe's name in place of the last part,
// so the probe is looked for beside the tests whatever the working directory is. With a binary at
// /b/tests the result is /b/vistarel-probe. The link under /proc ties this to Linux.
std::filesystem::path ProbePath() {
    std::error_code ec;
    // The error_code overload returns an empty path on failure instead of throwing. The result is
    // then the relative path "vistarel-probe", so the callers must still test that it exists.
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
}

// The Python script does the comparing and the C++ side only turns its output into test results:
// the exit code says whether the script ran through, the first output line holds the counts, and
// each later line is a failure. A refused save is not a failure by itself. It becomes one when the
// file's bytes changed or the probe gave no message.
TEST(ExifSaveCorpus, EditsChangeOnlyWhatTheyEdit) {
    VISTAREL_REQUIRE_CORPUS(photos, "photos");
    VISTAREL_REQUIRE_CORPUS(metadata, "metadata");
    // The script starts these programs without checking that they exist. A missing one would raise
    // FileNotFoundError in Python and show up below as a non-zero exit code, which would look like
    // a broken script. A program newly called from kRoundTrip needs its own line here.
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("exiv2");
    VISTAREL_REQUIRE_TOOL("djpeg");
    const auto probe = ProbePath();
    // Skipping returns from the test body at once, so nothing is copied and no script is started.
    // This has to come before the run, since the script starts the probe for each file and would
    // stop with an exception if it were absent.
    if (!std::filesystem::exists(probe))
        GTEST_SKIP() << "vistarel-probe not built";
    const auto files = vistarel::test::FilesWithExtensions(photos, {".jpg", ".jpeg"});
    // The two folders may hold files of the same name. That does no harm, because the script names
    // its copies by their position in the joined list: the first is 0000.jpg, the next 0001.jpg,
    // and problem lines are printed with the original path.
    auto more = vistarel::test::FilesWithExtensions(metadata, {".jpg", ".jpeg"});
    // One path a line, each ended by a line break. The script splits on the breaks and drops empty
    // items, so "a.jpg\nb.jpg\n" gives two files and not a third, empty one. The format relies on
    // paths that hold no line break themselves.
    std::string input;
    // The order, photos first and then metadata, decides the numbers the copies get in the work
    // folder. Adding a folder at the end of this list leaves the earlier numbers as they are.
    for (const auto &list : {files, more})
        for (const auto &f : list)
            input += f.string() + "\n";
    // An empty list must stop the test here. The script stores its "saved" count for an operation
    // even when it is 0, so the check of the counts further down would be met by a run that
    // compared nothing.
    ASSERT_FALSE(input.empty());
    // Must live until the script has ended, as every copy is made below it. The corpus files are
    // only read: the script copies them to an "orig" folder and again to one folder per operation,
    // and the probe is given the latter copies.
    vistarel::test::TempDir work;
    // With -c, Python sets sys.argv[0] to "-c", so the probe is argv[1] and the work folder
    // argv[2], in this order. The script creates the folder "w" itself. For set-gps it passes
    // -33.8567844 and expects the Exif latitude as 33.8567844 with the reference S, within 1e-7
    // degrees (about a centimetre), while an XMP copy of the latitude must carry the minus sign.
    const auto run = RunCommand(
        {"python3", "-c", kRoundTrip, probe.string(), (work.path() / "w").string()}, input);
    // Problems found in the files do not change the exit code. A non-zero code means that the
    // script itself broke off, for example on output that is not JSON, and then its output cannot
    // be read as a result. The error text shown also holds a line for each refused save up to that
    // point.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream out(run.out);
    std::string counts;
    // The counts have to be taken off first, since the loop below reports whatever is left as a
    // problem. The script prints them only after its last comparison, so a line here also means
    // that it got through every operation.
    std::getline(out, counts);
    // Looks for the quoted key anywhere in the line, because a refusal puts another key before it:
    // with 2 of 40 files refused the line starts {"resave refused": 2, "resave saved": 38. The
    // check does not end the test, so the problem lines are still reported.
    EXPECT_NE(counts.find("\"resave saved\""), std::string::npos) << counts;
    // ADD_FAILURE lets the loop go on, so one run lists every problem line. After a run without
    // problems nothing is left to read and the body is not entered. A tag value with a line break
    // in it can spread one problem over several failures.
    for (std::string line; std::getline(out, line);)
        ADD_FAILURE() << line;
}

// Unlike the JPEG script, this one prints the problems first and the counts last, so the counts
// line is known by its prefix and not by its place. For a TIFF, tiffcmp first compares the
// original with itself, and the copy must then give the same exit code and output. A file that
// tiffcmp complains about even against itself is therefore not reported as changed by the save.
TEST(ExifSaveCorpus, TiffAndPsdSavesKeepPagesPixelsAndTags) {
    VISTAREL_REQUIRE_CORPUS(corpus, ".");
    VISTAREL_REQUIRE_TOOL("exiftool");
    // Used for names ending in .tif or .tiff only. A PSD is judged by the exiftool comparison
    // alone, which includes embedded images by their bytes.
    VISTAREL_REQUIRE_TOOL("tiffcmp");
    const auto probe = ProbePath();
    if (!std::filesystem::exists(probe))
        GTEST_SKIP() << "vistarel-probe not built";
    std::string input;
    // The extension chooses the checks in the script, so a new one added here gets the exiftool
    // comparison but not tiffcmp. Copies carry the position and the operation, such as
    // 0007-resave.psd, which keeps files of equal name and the two operations apart.
    for (const auto &f : vistarel::test::FilesWithExtensions(corpus, {".tif", ".tiff", ".psd"}))
        input += f.string() + "\n";
    // A run without files would also fail at the last check, since no count would be stored.
    // Stopping here names the real cause, an empty corpus, before Python is started.
    ASSERT_FALSE(input.empty());
    vistarel::test::TempDir work;
    const auto run = RunCommand(
        {"python3", "-c", kContainers, probe.string(), (work.path() / "w").string()}, input);
    // As in the JPEG test, problems in the files leave the code at 0, and another value means that
    // the script broke off. Its output may then lack the counts or some of the problems.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream out(run.out);
    // Stays false when the counts line does not arrive. Without this flag, a script that ended
    // early with no output would pass, as the loop would find no line to report.
    bool counted = false;
    for (std::string line; std::getline(out, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. Problem lines start with the operation, "resave" or "set-gps", and are
        // not mistaken for the counts. This script stores a count only once something is counted:
        // if all 5 files refuse the resave, the line holds "resave refused": 5 and no "resave
        // saved" key, and the flag stays false.
        if (line.rfind("COUNTS ", 0) == 0)
            counted = line.find("\"resave saved\"") != std::string::npos;
        else
            ADD_FAILURE() << line;
    }
    // Requires at least one successful resave, so a probe that refuses each file with a proper
    // message does not pass. The whole output is shown because the counts line, if there is one,
    // tells how many saves were refused.
    EXPECT_TRUE(counted) << run.out;
}

} // namespace
