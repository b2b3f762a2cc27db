// Maker notes that refer past their declared length, as older cameras write them: values of
// their entries (Olympus), their last entries (Canon), values where a save's directories go
// (Canon), a preview (Sigma), a preview that is also the thumbnail, with its first byte written
// 0 (Minolta), a preview in the segment after the Exif one (Konica Minolta), a note whose offsets
// count from the Exif header laid where a save's IFD0 goes (Sony), a PreviewIFD offset past the
// note (Nikon), a value past the block (Canon). Built here with cjpeg and Python; every edit
// through vistarel-probe (resave, set-gps, set-date, and the crop tool with and without resizing)
// must leave the maker note as exiftool and exiv2 read it (every value, the preview included)
// without a new warning.
#include "tests/metadata/shapes_python.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using vistarel::test::RunCommand;

// Python run with the fixtures folder as its argument; kShapesPython comes first because the
// functions here call its helpers. Offsets counted from the Exif header depend on where the note
// lands, so camera_jpeg builds the block around a placeholder of the same length, finds it, then
// writes the note for that position. note_of must therefore return the same length for any
// position. Last, the MakerNote count is lowered to `declared`. For Olympus that is 8 + 2 + 12 * 4
// + 4 = 62, exactly where the values start, so they all lie past the declared end. The Nikon
// offset is 95 in an 84-byte inner TIFF, hence 11 past.
const std::string kNoteFixtures = std::string(orvex::test::kShapesPython) + R"PY(
# Maker notes that refer past their declared length, as older cameras write them.
def note_ifd(t, header, entries, origin):
    """The header, one directory, then its values; a value's offset is origin plus its place in
    the note (origin: the note's place in the block for offsets counted from the Exif header,
    0 for offsets counted inside the note)."""
    table_end = len(header) + 2 + 12 * len(entries) + 4
    body, values = bytearray(header + t.p("H", len(entries))), bytearray()
    for i, typ, count, value in entries:
        body += t.p("HHI", i, typ, count)
        if len(value) <= 4:
            body += value + b"\0" * (4 - len(value))
        else:
            body += t.p("I", origin + table_end + len(values))
            values += value + b"\0" * (len(value) & 1)
    return bytes(body + t.p("I", 0) + values)

def camera_jpeg(name, t, make, model, note_of, declared, order=("0", "e", "g", "1"), size=(32, 24),
                extra0=()):
    """note_of(pos) gives the note's bytes once its place in the block is known; the MakerNote
    entry declares only the first `declared` of them. IFD1 holds a JPEG thumbnail."""
    length = len(note_of(0))
    placeholder = bytes((i * 7 + 3) & 0xFF | 0x80 for i in range(length))
    dirs, ptr = standard(t, extra_e=[t.undef(37500, placeholder)])
    dirs["0"] = sort([e for e in dirs["0"] if e[0] not in (271, 272)] +
                     [t.asc(271, make), t.asc(272, model)] + list(extra0))
    dirs["e"] = sort([e for e in dirs["e"] if e[0] not in (40962, 40963)] +
                     [t.short(40962, size[0]), t.short(40963, size[1])])
    thumb = jpeg(8, 6, 90)
    dirs["1"] = ifd1(t)
    dirs["1"][-1] = t.long(514, len(thumb))
    block, offs, at = t.build(dirs, list(order), ["0", "1"], ptr, blobs=[thumb])
    block = bytearray(patch_long(t, block, offs["1"], 513, at[0]))
    pos = bytes(block).find(placeholder)
    block[pos:pos + length] = note_of(pos)
    e = offs["e"]
    for k in range(struct.unpack(t.e + "H", block[e:e + 2])[0]):
        p = e + 2 + 12 * k
        if struct.unpack(t.e + "H", block[p:p + 2])[0] == 37500:
            block[p + 4:p + 8] = t.p("I", declared)
    write(name, exif_jpeg(bytes(block), size=size))

# Olympus (E-10, E-20, C720UZ): the values of the entries past the note's length, offsets
# counted from the Exif header.
t = Tiff()
oly = lambda pos: note_ifd(t, b"OLYMP\0\1\0", [
    (0x0200, 4, 3, t.p("III", 0, 1, 0)), (0x0207, 2, 6, b"D4842\0"),
    (0x0209, 7, 32, b"OLYMPUS DIGITAL CAMERA".ljust(32, b"\0")), (0x0f00, 7, 16, bytes(range(16)))],
    pos)
camera_jpeg("olympus_values_past_length.jpg", t, "OLYMPUS OPTICAL CO.,LTD", "E-10", oly,
            8 + 2 + 12 * 4 + 4)

# Canon (S300, S330): the note's last entries and all its values past its length.
t = Tiff()
canon = lambda pos: note_ifd(t, b"", [
    (0x0006, 2, 32, b"IMG:PowerShot S330 JPEG".ljust(32, b"\0")),
    (0x0007, 2, 24, b"Firmware Version 1.00".ljust(24, b"\0")), (0x0008, 4, 1, t.p("I", 1000001)),
    (0x0009, 2, 32, b"Photographe".ljust(32, b"\0")), (0x000c, 4, 1, t.p("I", 1234567))], pos)
camera_jpeg("canon_entries_past_length.jpg", t, "Canon", "Canon PowerShot S330", canon, 2 + 12 * 3)

# Sigma (DP1): the preview the note gives lies past its length.
t = Tiff()
preview = jpeg(24, 16, 60)
def sigma(pos):
    header = b"SIGMA\0\0\0\0\1"
    body = bytearray(note_ifd(t, header, [(0x0002, 2, 9, b"01234567\0"), (0x001a, 4, 1, t.p("I", 0)),
                                          (0x001b, 4, 1, t.p("I", len(preview)))], pos))
    start = len(header) + 2 + 12 + 8
    body[start:start + 4] = t.p("I", pos + len(body))
    return bytes(body) + preview
camera_jpeg("sigma_preview_past_length.jpg", t, "SIGMA", "SIGMA DP1", sigma,
            len(sigma(0)) - len(preview))

# Sony: offsets counted from the Exif header, the note laid where a GPS save's IFD0 goes.
t = Tiff()
sony = lambda pos: note_ifd(t, b"SONY DSC \0\0\0", [
    (0x0102, 4, 1, t.p("I", 2)), (0x0104, 10, 1, t.p("ii", -1, 3)),
    (0xb020, 2, 16, b"Standard".ljust(16, b"\0")), (0xb041, 3, 1, t.p("H", 1))], pos)
camera_jpeg("sony_note_before_ifd0.jpg", t, "SONY", "DSC-RX100", sony, len(sony(0)),
            order=("e", "0", "g", "1"), extra0=[t.asc(270, "Une longue description. " * 12)])

# Cameras of that time wrote no GPS directory: a GPS save adds one.
def without_gps(dirs, ptr):
    del dirs["g"]
    dirs["0"] = [e for e in dirs["0"] if e[0] != 34853]
    return dirs, {k: v for k, v in ptr.items() if v != "g"}

# Canon (S300, S330): the note laid first, right after the header, its values past its declared
# length where a save's directories would go.
t = Tiff()
def note_first_jpeg(name, t, make, model, note, declared):
    dirs, ptr = without_gps(*standard(t, extra_e=[t.long(37500, 8)]))
    dirs["0"] = sort([e for e in dirs["0"] if e[0] not in (271, 272)] + [t.asc(271, make), t.asc(272, model)])
    block, offs, _ = t.build(dirs, ["0", "e"], ["0"], ptr, pre=note)
    e = offs["e"]
    block = bytearray(block)
    for k in range(struct.unpack(t.e + "H", block[e:e + 2])[0]):
        p = e + 2 + 12 * k
        if struct.unpack(t.e + "H", block[p:p + 2])[0] == 37500:
            block[p + 2:p + 12] = t.p("HII", 7, declared, 8)
    write(name, exif_jpeg(bytes(block)))
canon_first = note_ifd(t, b"", [
    (0x0002, 3, 4, t.p("HHHH", 0, 541, 0, 0)),
    (0x0006, 2, 32, b"IMG:PowerShot S300 JPEG".ljust(32, b"\0")),
    (0x0007, 2, 24, b"Firmware Version 1.00".ljust(24, b"\0")), (0x0008, 4, 1, t.p("I", 1000001)),
    (0x0009, 2, 32, b"Photographe".ljust(32, b"\0"))], 8)
note_first_jpeg("canon_values_where_directories_go.jpg", t, "Canon", "Canon PowerShot S300",
                canon_first, 2 + 12 * 5 + 4 + 8)

# Canon: an entry whose value lies past the end of the block (other programs read none): a save
# whose block grows over that offset would give it a value; one that does not grow keeps it
# unread.
t = Tiff()
canon_dangling = bytearray(note_ifd(t, b"", [
    (0x0002, 3, 4, t.p("HHHH", 0, 541, 0, 0)),
    (0x0009, 2, 32, b"Photographe".ljust(32, b"\0"))], 8))
canon_dangling[2 + 8:2 + 12] = t.p("I", 520)
note_first_jpeg("refused_canon_value_past_the_block.jpg", t, "Canon", "Canon PowerShot S330",
                bytes(canon_dangling), len(canon_dangling))

# Minolta (DiMAGE S404, make "Minolta Co., Ltd."): a headerless note whose preview (its first
# byte written 0, as these cameras write it) is also the thumbnail IFD1 gives, or lies alone
# after the note.
def minolta_jpeg(name, shared):
    t = Tiff(True)
    prev = bytearray(jpeg(48, 36, 33))
    prev[0] = 0
    prev = bytes(prev)
    entries = [(0x0000, 7, 4, b"MLT0"), (0x0003, 7, 16, bytes(range(16))),
               (0x0088, 4, 1, t.p("I", 0)), (0x0089, 4, 1, t.p("I", len(prev)))]
    placeholder = bytes(len(note_ifd(t, b"", entries, 0)))
    dirs, ptr = without_gps(*standard(t, extra_e=[t.undef(37500, placeholder)]))
    dirs["0"] = sort([e for e in dirs["0"] if e[0] not in (271, 272)] +
                     [t.asc(271, "Minolta Co., Ltd."), t.asc(272, "DiMAGE S404")])
    thumb = prev if shared else jpeg(8, 6, 90)
    dirs["1"] = ifd1(t)
    dirs["1"][-1] = t.long(514, len(thumb))
    blobs = [prev] if shared else [prev, thumb]
    block, offs, at = t.build(dirs, ["0", "e", "1"], ["0", "1"], ptr, blobs=blobs)
    block = bytearray(patch_long(t, block, offs["1"], 513, at[-1]))
    pos = bytes(block).find(placeholder, offs["e"])
    note = bytearray(note_ifd(t, b"", entries, pos))
    note[2 + 12 * 2 + 8:2 + 12 * 2 + 12] = t.p("I", at[0])
    block[pos:pos + len(note)] = note
    write(name, exif_jpeg(bytes(block)))
minolta_jpeg("minolta_preview_is_the_thumbnail.jpg", True)
minolta_jpeg("minolta_preview_past_note.jpg", False)

# Konica Minolta: the preview its note gives lies past the Exif segment, in the next segment of
# the file (exiftool reads it from there).
t = Tiff(True)
prev = jpeg(48, 36, 34)
entries = [(0x0000, 7, 4, b"MLT0"), (0x0003, 7, 16, bytes(range(16))),
           (0x0088, 4, 1, t.p("I", 0)), (0x0089, 4, 1, t.p("I", len(prev)))]
note = note_ifd(t, b"", entries, 0)
dirs, ptr = without_gps(*standard(t, extra_e=[t.undef(37500, note)]))
dirs["0"] = sort([e for e in dirs["0"] if e[0] not in (271, 272)] +
                 [t.asc(271, "KONICA MINOLTA"), t.asc(272, "DiMAGE A2")])
block, offs, at = t.build(dirs, ["0", "e"], ["0"], ptr)
pos = block.find(note)
note = bytearray(note_ifd(t, b"", entries, pos))
# Past the block: the next segment's marker and length, then its 8-byte name.
note[2 + 12 * 2 + 8:2 + 12 * 2 + 12] = t.p("I", len(block) + 4 + 8)
block = bytearray(block)
block[pos:pos + len(note)] = note
write("konica_preview_in_the_next_segment.jpg",
      exif_jpeg(bytes(block)).replace(b"\xff\xdb", segment(0xE2, b"PREVIEW\0" + prev) + b"\xff\xdb", 1))

# Nikon (D300): a note with its own TIFF header whose PreviewIFD offset points 11 bytes past its
# length, at no directory (the camera wrote it so); a picture large enough to crop.
t = Tiff(True)
n = Tiff(True)
nikon = lambda pos: b"Nikon\0\2\x10\0\0" + note_ifd(n, b"MM\0*" + n.p("I", 8), [
    (0x0001, 7, 4, b"0210"), (0x0004, 2, 8, b"NORMAL \0"), (0x0005, 2, 13, b"AUTO        \0"),
    (0x0011, 4, 1, n.p("I", 8 + 2 + 12 * 4 + 4 + 8 + 14 + 11))], 0)
camera_jpeg("nikon_preview_ifd_past_length.jpg", t, "NIKON CORPORATION", "NIKON D300", nikon,
            len(nikon(0)), size=(64, 48))
)PY";

// Arguments: the probe, the folder of fixtures, a work folder, then the edits, each its name
// and the probe's arguments separated by tabs ("{}" stands for the file, "{out}" for a fresh
// output folder); prints one line per problem.
const char *const kNoteCheck = R"PY(
import json, os, shutil, subprocess, sys
probe, folder, work = sys.argv[1:4]
edits = [e.split("\t") for e in sys.argv[4:]]

def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, errors="replace")

def notes(path):
    out = run("exiftool", "-j", "-a", "-G1", "-n", "-b", "-u", "-MakerNotes:all", path).stdout
    found = json.loads(out or "[{}]")[0]
    found.pop("SourceFile", None)
    return found

def warnings(path):
    out = run("exiftool", "-a", "-warning", path).stdout
    return {line.split(":", 1)[1].strip() for line in out.splitlines()}

# exiv2's reading of the maker note: the lines of its own groups (not the standard directories,
# nor "MakerNote", where it tells where the note lies).
STANDARD = {"Image", "Photo", "GPSInfo", "Iop", "Thumbnail", "MakerNote"}
def exiv2_notes(path):
    out = run("exiv2", "-q", "-pv", path).stdout.splitlines()
    return [l for l in out if len(l.split()) > 1 and l.split()[1] not in STANDARD]

for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    want, warned, want2 = notes(path), warnings(path), exiv2_notes(path)
    if not want:
        print(f"{name}: exiftool reads no maker note")
    for label, *args in edits:
        here = os.path.join(work, f"{label}-{os.path.splitext(name)[0]}")
        os.makedirs(here)
        copy = os.path.join(here, name)
        shutil.copyfile(path, copy)
        out = os.path.join(here, "out")
        os.makedirs(out)
        argv = [a.replace("{}", copy).replace("{out}", out) for a in args]
        r = run(probe, *argv)
        if r.returncode:
            print(f"{label} {name}: refused: {r.stderr.strip()} {r.stdout.strip()}")
            continue
        results = [os.path.join(out, f) for f in os.listdir(out)] or [copy]
        for result in results:
            got = notes(result)
            for key in sorted(set(want) | set(got)):
                if want.get(key) != got.get(key):
                    print(f"{label} {name}: {key}: {str(want.get(key))[:50]} -> {str(got.get(key))[:50]}")
            for w in warnings(result) - warned:
                print(f"{label} {name}: new exiftool warning: {w}")
            got2 = exiv2_notes(result)
            for line in sorted(set(want2) ^ set(got2)):
                print(f"{label} {name}: exiv2 {'lost' if line in want2 else 'new'}: {line[:90]}")
)PY";

// Finds the probe beside the running test binary, through the /proc link to it, so the working
// directory does not matter. If the link can't be read, the error_code overload gives an empty
// path instead of throwing, and the result is the bare name "vistarel-probe", relative to the
// working directory.
std::filesystem::path NoteProbePath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
}

// One probe command to try on each file of a folder. It travels to kNoteCheck as a single
// tab-separated argument, so neither the label nor an argument may contain a tab.
struct NoteEdit {
    // Starts the problem lines and names the work subfolder, as in
    // "resave-konica_preview_in_the_next_segment". The script creates that folder and stops if it
    // exists, so labels must differ within one call.
    std::string label;
    // What the probe receives, its command first. With "{out}" the files found in the output
    // folder are checked; if that folder stays empty, the edited copy itself is.
    std::vector<std::string> arguments;
};

// Runs the edits on the files of the folder and turns each reported difference into a test
// failure. One Python process does the work: it reads the notes of the original with exiftool and
// exiv2, applies an edit to a fresh copy, then reads the result the same way. Edits do not build
// on one another and the originals stay as they are. A refused edit counts as a problem too, so
// callers must leave out edits that are meant to be refused, and must leave in the folder the
// files they want checked.
void ExpectNotesKept(const std::filesystem::path &folder, const std::vector<NoteEdit> &edits) {
    const auto probe = NoteProbePath();
    vistarel::test::TempDir work;
    // With "python3 -c", sys.argv[0] is "-c", so the script takes the probe, the folder and the
    // work folder from positions 1 to 3 and treats the rest as edits. The order here must match
    // that.
    std::vector<std::string> argv = {
        "python3", "-c", kNoteCheck, probe.string(), folder.string(), work.path().string()};
    for (const NoteEdit &edit : edits) {
        std::string joined = edit.label;
        // Gives for example "set-gps", "set-gps", "{}", "48.8583701", "2.2944813" joined by tabs:
        // the label, then the command, which happens to have the same name.
        for (const auto &argument : edit.arguments)
            joined += "\t" + argument;
        argv.push_back(joined);
    }
    const auto run = RunCommand(argv);
    // A nonzero code means the script itself broke, for instance on output it could not parse.
    // Differences and refusals are printed and leave the code at 0, so this check alone does not
    // show that the notes were kept. The assertion returns from this helper, not from the test
    // that called it.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream out(run.out);
    // No output is a pass. The failure is not fatal, so one run lists the problems of every file
    // and edit.
    for (std::string line; std::getline(out, line);)
        ADD_FAILURE() << line;
}

// Builds the fixture photos anew for each test. GoogleTest makes a new object per test, so a test
// may delete the files it does not want checked without affecting the others.
class MakerNoteSaves : public testing::Test {
protected:
    // The tools and the probe are looked for before anything is built. A skip or a fatal failure
    // here keeps the test body from running, so the bodies can rely on a full set of fixtures.
    void SetUp() override {
        for (const char *tool : {"exiftool", "exiv2", "cjpeg", "jpegtran", "python3"})
            VISTAREL_REQUIRE_TOOL(tool);
        if (!std::filesystem::exists(NoteProbePath()))
            GTEST_SKIP() << "vistarel-probe not built";
        const auto made = RunCommand({"python3", "-c", kNoteFixtures, fixtures.string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // Five files come from camera_jpeg, two from note_first_jpeg, two from minolta_jpeg and
        // one from the Konica Minolta block: 5 + 2 + 2 + 1 = 10. Adding a fixture to kNoteFixtures
        // means raising this number, and deciding in the tests below which edits the new file goes
        // through, since they pick files by name.
        ASSERT_EQ(vistarel::test::EntryCount(fixtures), 10u);
    }
    // Must stay declared before `fixtures`, whose initializer calls dir.path(); members are
    // initialized in order of declaration.
    vistarel::test::TempDir dir;
    std::filesystem::path fixtures = dir.path() / "fixtures";
};

// Edits that write into the file they are given. The tests pick some by index (0 resave, 1
// set-gps, 2 set-date), so a new edit belongs at the end. Whatever is added also runs on the eight
// photos of EditsKeepWhatTheNoteRefersToPastItsLength, which takes the whole list.
const std::vector<NoteEdit> kNoteEdits = {{"resave", {"resave", "{}"}},
                                          {"set-gps", {"set-gps", "{}", "48.8583701", "2.2944813"}},
                                          {"set-date", {"set-date", "{}", "2021:06:15 10:20:30"}}};
// Names "{out}" as destination, so the check reads the files written there and not the copy the
// crop started from.
const NoteEdit kNoteCrop = {"crop", {"crop", "--ratio", "1:1", "--dest", "{out}", "{}"}};
// Differs from kNoteCrop by the resize alone, which makes the tool encode a new picture and carry
// the Exif block over to it. The label differs as well, because both edits run in the same call
// and need separate work folders.
const NoteEdit kNoteCropResize = {
    "crop-resize", {"crop", "--ratio", "1:1", "--resize", "100", "--dest", "{out}", "{}"}};

// Eight of the ten photos go through the three edits, 24 results in all. The Nikon one is left to
// the crop test. The one with a value past the block has its own test, since its GPS save is
// expected to be refused and the check would report that as a problem.
TEST_F(MakerNoteSaves, EditsKeepWhatTheNoteRefersToPastItsLength) {
    // remove() returns false for a missing file and does not throw: if a fixture is renamed in the
    // script but not here, it stays in the folder and gets checked with the others.
    std::filesystem::remove(fixtures / "nikon_preview_ifd_past_length.jpg");
    std::filesystem::remove(fixtures / "refused_canon_value_past_the_block.jpg");
    ExpectNotesKept(fixtures, kNoteEdits);
}

// A value no program reads in the file (its offset past the block) stays unread: a plain save
// keeps the block's size, a GPS save whose block would grow over the offset is refused and the
// file left byte-identical.
TEST_F(MakerNoteSaves, AValueUnreadInTheFileIsNeverGivenOne) {
    // The note starts at offset 8 of the block, and its entry 0x0002 has 8 bytes of data whose
    // offset was overwritten with 520, beyond the end of the block. A block grown past 520 would
    // put unrelated bytes under that entry.
    const auto photo = fixtures / "refused_canon_value_past_the_block.jpg";
    const auto before = vistarel::test::ReadFileBytes(photo);
    // Run directly on the fixture and not through ExpectNotesKept, which works on copies and
    // counts a refusal as a problem.
    const auto gps = RunCommand(
        {NoteProbePath().string(), "set-gps", photo.string(), "48.8583701", "2.2944813"});
    EXPECT_NE(gps.exitCode, 0) << gps.out;
    // The refusal is printed in French on standard output and names the entry at risk. Looking for
    // this text tells the expected refusal from any other failure of the probe, so a change of the
    // message has to be made here too.
    EXPECT_NE(gps.out.find("La valeur 0x0002 de la note du fabricant"), std::string::npos)
        << gps.out;
    // Comes before the check below, which takes this same file as its reference: had the refused
    // save altered it, the comparison would start from the altered note.
    EXPECT_EQ(vistarel::test::ReadFileBytes(photo), before);
    // The iterator builds its paths from the same `fixtures` prefix as `photo`, so comparing whole
    // paths is enough to spare that file.
    for (const auto &e : std::filesystem::directory_iterator(fixtures))
        if (e.path() != photo)
            std::filesystem::remove(e.path());
    // Resave and set-date, without the GPS edit refused above. Both must succeed, and exiftool and
    // exiv2 must read the note as before, with no value appearing for entry 0x0002.
    ExpectNotesKept(fixtures, {kNoteEdits[0], kNoteEdits[2]});
}

// The crop tool writes through the same save as the edits: a lossless crop (the file's own
// Exif block rewritten) and a crop re-encoded at a smaller size (the block carried over from
// the photo into a new file) both keep the note.
TEST_F(MakerNoteSaves, CropKeepsTheMakerNote) {
    // Keeps the Nikon photo alone. Its script call asks for 64x48 instead of the 32x24 default of
    // camera_jpeg, which leaves a square crop something to work with.
    for (const auto &e : std::filesystem::directory_iterator(fixtures))
        if (e.path().filename() != "nikon_preview_ifd_past_length.jpg")
            std::filesystem::remove(e.path());
    ExpectNotesKept(fixtures, {kNoteCrop, kNoteCropResize});
}

// The same on the corpus's Nikon D300 photo, whose PreviewIFD offset points past its note.
TEST_F(MakerNoteSaves, CropKeepsTheMakerNoteOfTheCorpusD300) {
    VISTAREL_REQUIRE_CORPUS(photos, "photos");
    const auto d300 = photos / "jpg" / "tests" / "32-lens_data.jpeg";
    if (!std::filesystem::exists(d300))
        GTEST_SKIP() << "no D300 photo in the corpus";
    // The check goes through every file of the folder it gets, so the photo is copied to a folder
    // of its own; the corpus folder would bring its other files in, and the corpus itself stays
    // untouched.
    vistarel::test::TempDir one;
    std::filesystem::copy_file(d300, one.path() / d300.filename());
    // copy_file carries the file's permissions over, so a read-only corpus gives a read-only copy.
    // The write bit is added and the other bits are kept.
    std::filesystem::permissions(one.path() / d300.filename(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    // Both crops, plus the GPS save (index 1), each on its own copy. The built Nikon fixture goes
    // through the crops but not through a GPS save, so this is where that save meets a PreviewIFD
    // offset past the note.
    ExpectNotesKept(one.path(), {kNoteCrop, kNoteCropResize, kNoteEdits[1]});
}

} // namespace
