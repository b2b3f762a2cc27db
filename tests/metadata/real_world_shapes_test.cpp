// Files shaped as real cameras, phones and editors write them, that earlier readers read short
// and earlier saves lost data from: pointers of every integer type, a 32-bit Orientation,
// directories out of order, one damaged entry, maker-note data past the note (a Nikon preview,
// a value running past its end), XMP with blank values and a toolkit name, a TIFF whose
// directories follow 1 MB of image data, Exif segments that are no Exif block, a JPEG without
// Exif. Built here with cjpeg, Python and
// hand-made bytes; what vistarel-probe reads is checked against exiftool, and every edit
// (resave, set-gps, clear-gps, set-date) against exiftool (every tag, embedded images
// included, and its validation) and exiv2, or must be refused with the file untouched.
#include "tests/metadata/shapes_python.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using vistarel::test::RunCommand;

// Argument: the folder to fill.
const std::string kMakeFixtures = std::string(orvex::test::kShapesPython) + R"PY(
# Pointers stored as SLONG, SSHORT, SHORT and IFD; both pointers SLONG in a big-endian block.
for typ, label in ((9, "slong"), (8, "sshort"), (3, "short"), (13, "ifd")):
    t = Tiff()
    dirs, ptr = standard(t, gps_type=typ)
    write(f"gps_pointer_{label}.jpg", exif_jpeg(t.build(dirs, ["0", "e", "g"], ["0"], ptr)[0]))
t = Tiff(True)
dirs, ptr = standard(t, gps_type=9, exif_type=9)
write("pointers_slong_be.jpg", exif_jpeg(t.build(dirs, ["0", "e", "g"], ["0"], ptr)[0]))

# Orientation stored as SLONG, SSHORT and LONG, in both byte orders.
for label, make, value in (("slong", "slong", 6), ("sshort", "sshort", 8), ("long", "long", 3)):
    for big in (False, True):
        t = Tiff(big)
        dirs, ptr = standard(t)
        dirs["0"] = sort([e for e in dirs["0"] if e[0] != 274] + [getattr(t, make)(274, value)])
        name = f"orientation_{label}_{'be' if big else 'le'}.jpg"
        write(name, exif_jpeg(t.build(dirs, ["0", "e", "g"], ["0"], ptr)[0]))

# Directories whose entries are not in ascending order (as some phones write them).
t = Tiff()
dirs, ptr = standard(t)
for k in ("0", "e", "g"):
    dirs[k] = list(reversed(dirs[k]))
write("unsorted.jpg", exif_jpeg(t.build(dirs, ["0", "e", "g"], ["0"], ptr)[0]))

# One damaged entry in the middle of a directory: a bad type, a count past the block, an
# offset outside the file; in the Exif directory and in IFD0.
for where in ("exif", "ifd0"):
    for label in ("badtype", "countpast", "offsetout"):
        t = Tiff()
        tag = 37510 if where == "exif" else 305
        bad = {"badtype": t.raw(tag, 99, 4, 0x41424344), "countpast": t.raw(tag, 7, 0x7FFFFFF0, 40),
               "offsetout": t.raw(tag, 7, 100, 0x00FFFF00)}[label]
        dirs, ptr = standard(t, extra0=[bad] if where == "ifd0" else [],
                             extra_e=[bad] if where == "exif" else [])
        write(f"damaged_{where}_{label}.jpg", exif_jpeg(t.build(dirs, ["0", "e", "g"], ["0"], ptr)[0]))

# A Nikon maker note with its own TIFF header whose PreviewIFD points at a JPEG preview lying
# after the note's declared length, inside the Exif block; a JPEG thumbnail in IFD1.
preview, thumb = jpeg(16, 12, 40), jpeg(8, 8, 90)
n = Tiff()  # the note's own structure, offsets from its TIFF header
note_ifd_entries = 4
ifd_at = 8
pv_at = ifd_at + 2 + 12 * note_ifd_entries + 4 + 8  # after the quality text
note_tiff = bytearray(b"II*\0" + struct.pack("<I", ifd_at))
note_tiff += struct.pack("<H", note_ifd_entries)
note_tiff += struct.pack("<HHI4s", 0x0001, 7, 4, b"0210")
note_tiff += struct.pack("<HHII", 0x0002, 3, 2, 0x00C80000)
note_tiff += struct.pack("<HHII", 0x0004, 2, 8, ifd_at + 2 + 12 * note_ifd_entries + 4)
note_tiff += struct.pack("<HHII", 0x0011, 4, 1, pv_at)
note_tiff += struct.pack("<I", 0) + b"FINE   \0"
pv_entries = [(0x0103, 3, 1, 6), (0x0201, 4, 1, 0), (0x0202, 4, 1, len(preview))]
preview_at = pv_at + 2 + 12 * len(pv_entries) + 4 + 64  # past the note's end (which is pv_at + ... )
note_tiff += struct.pack("<H", len(pv_entries))
for i, typ, c, v in pv_entries:
    note_tiff += struct.pack("<HHII", i, typ, c, preview_at if i == 0x0201 else v)
note_tiff += struct.pack("<I", 0)
note = b"Nikon\0\2\x10\0\0" + bytes(note_tiff)
t = Tiff()
dirs, ptr = standard(t, extra_e=[t.undef(37500, note)])
dirs["0"] = sort([e for e in dirs["0"] if e[0] not in (271, 272)] + [t.asc(271, "NIKON CORPORATION"), t.asc(272, "NIKON D2Hs")])
dirs["1"] = ifd1(t)
dirs["1"][-1] = t.long(514, len(thumb))
# The preview after a gap past the note's end; its offset, counted from the note's own TIFF
# header, patched into the PreviewIFD once the layout is known.
block, offs, at = t.build(dirs, ["0", "e", "g", "1"], ["0", "1"], ptr, blobs=[b"\0" * 64, preview, thumb])
note_pos = block.find(note)
assert at[1] > note_pos + len(note)
block = bytearray(block)
entry = note_pos + 10 + pv_at + 2 + 12 * 1
assert struct.unpack("<H", block[entry:entry + 2])[0] == 0x0201
block[entry + 8:entry + 12] = struct.pack("<I", at[1] - (note_pos + 10))
block = patch_long(t, bytes(block), offs["1"], 513, at[2])
write("nikon_preview_outside.jpg", exif_jpeg(block))

# A Pentax maker note (offsets counted from the Exif header) whose ISO text runs past the note's
# declared length and whose preview (start and length entries) lies after the note.
t = Tiff(True)
pentax_ifd = 3
body_len = 6 + 2 + 12 * pentax_ifd + 4 + 8
dirs, ptr = standard(t)
dirs["0"] = sort([e for e in dirs["0"] if e[0] != 271] + [t.asc(271, "PENTAX Corporation")])
placeholder = b"AOC\0MM" + b"\0" * (body_len - 6)
dirs["e"] = sort(dirs["e"] + [t.undef(37500, placeholder)])
# The Exif directory last, so that what follows the note is the text's tail, then the preview.
block, offs, at = t.build(dirs, ["0", "g", "e"], ["0"], ptr, blobs=[b"st end\0\0", preview])
note_pos = block.find(placeholder)
assert at[0] == note_pos + body_len
text_at = note_pos + body_len - 8  # the note's last 8 bytes, then 8 bytes after it
body = bytearray(b"AOC\0MM" + struct.pack(">H", pentax_ifd))
body += struct.pack(">HHII", 0x0003, 4, 1, len(preview))
body += struct.pack(">HHII", 0x0004, 4, 1, at[1])
body += struct.pack(">HHII", 0x0200, 2, 16, text_at)
body += struct.pack(">I", 0)
body += b"Value pa"
block = bytearray(block)
block[note_pos:note_pos + body_len] = body
write("pentax_past_end.jpg", exif_jpeg(bytes(block)))

# XMP with whitespace-only values, attributes, qualifiers, an Alt without x-default and a toolkit
# name; its DateTimeOriginal carries a zone. A second file has OffsetTimeOriginal in Exif.
XMP = """<?xpacket begin='\ufeff' id='W5M0MpCehiHzreSzNTczkc9d'?>
<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Image::ExifTool 12.57'>
<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'>
  <exif:DateTimeOriginal>2019-07-14T16:03:22+02:00</exif:DateTimeOriginal>
  <exif:GPSLatitude>48,51.4N</exif:GPSLatitude>
  <exif:GPSLongitude>2,21.05E</exif:GPSLongitude>
 </rdf:Description>
 <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>
  <dc:title><rdf:Alt><rdf:li xml:lang='x-default'>   </rdf:li><rdf:li xml:lang='fr'>Titre</rdf:li></rdf:Alt></dc:title>
  <dc:subject><rdf:Bag><rdf:li> </rdf:li><rdf:li>mot</rdf:li></rdf:Bag></dc:subject>
  <dc:description><rdf:Alt><rdf:li>sans langue</rdf:li></rdf:Alt></dc:description>
 </rdf:Description>
 <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Label='  ' xmp:Rating='3'>
  <xmp:Nickname xml:lang='fr'>nom</xmp:Nickname>
  <xmp:BaseURL rdf:resource='http://example.com/'/>
 </rdf:Description>
 <rdf:Description rdf:about='' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>
  <photoshop:Instructions>\t</photoshop:Instructions>
 </rdf:Description>
</rdf:RDF>
</x:xmpmeta>
<?xpacket end='w'?>""".encode()
xmp_app1 = b"http://ns.adobe.com/xap/1.0/\0" + XMP
for label, zone in (("xmp_zone", None), ("offset_time", "-05:00")):
    t = Tiff()
    dirs, ptr = standard(t, extra_e=[t.asc(36881, zone)] if zone else [])
    write(f"{label}.jpg", exif_jpeg(t.build(dirs, ["0", "e", "g"], ["0"], ptr)[0], xmp_app1))

# TIFFs whose directories lie after 1 MB of image data; the GPS pointer is SLONG; the model
# is longer than 50 bytes with accented letters.
for big in (False, True):
    t = Tiff(big)
    w, h = 1024, 1024
    image = bytes((x * 7 + y) & 0xFF for y in range(h) for x in range(w))
    model = "Grand modèle à accents é" * 3
    d0 = [t.long(256, w), t.long(257, h), t.short(258, 8), t.short(259, 1), t.short(262, 1),
          t.asc(271, "Maker"), t.asc(272, model), t.long(273, 8), t.short(274, 6), t.short(277, 1),
          t.long(278, h), t.long(279, w * h), t.rat(282, (300, 1)), t.rat(283, (300, 1)),
          t.short(296, 2), t.asc(306, "2020:01:02 03:04:05"), (34665, 4, 1, None), (34853, 9, 1, None)]
    ex = [t.rat(33434, (1, 100)), t.undef(36864, b"0231"), t.asc(36867, "2019:07:14 16:03:22"),
          t.undef(40960, b"0100"), t.short(40961, 1), t.long(40962, w), t.long(40963, h)]
    tiff = t.build({"0": d0, "e": ex, "g": gps(t)}, ["0", "e", "g"], ["0"],
                   {("0", 34665): "e", ("0", 34853): "g"}, pre=image)[0]
    write(f"late_directories_{'be' if big else 'le'}.tif", tiff)

# Exif segments that are no Exif block, as editors wrote them: a wrong magic number in the TIFF
# header (a Photoshop JPEG), "Exif", a zero byte and a blank, two bytes before "Exif". exiftool
# reads their tags leniently; the library cannot, says so, and refuses every save.
t = Tiff(True)
thumb = jpeg(16, 12, 5)
d0 = [t.short(274, 6), t.rat(282, (300, 1)), t.rat(283, (300, 1)), t.short(296, 2),
      t.asc(305, "Adobe Photoshop CS2 Windows"), t.asc(306, "2006:05:04 10:11:12")]
d1 = ifd1(t)
d1[-1] = t.long(514, len(thumb))
block, offs, at = t.build({"0": d0, "1": d1}, ["0", "1"], ["0", "1"], {}, blobs=[thumb])
block = patch_long(t, block, offs["1"], 513, at[0])
for label, data in (("magic", b"Exif\0\0" + block[:2] + b"\0\x2b" + block[4:]),
                    ("blank_for_zero", b"Exif\0 " + block), ("bytes_first", b"\0\0Exif\0\0" + block)):
    write(f"unreadable_exif_{label}.jpg", with_app1(jpeg(24, 16), data))

# A JPEG without Exif (only JFIF): the save makes every directory.
write("no_exif.jpg", jpeg(24, 16, 5))
)PY";

// Arguments: the probe and the folder of fixtures; prints one line per problem.
const char *const kCheck = R"PY(
import json, os, shutil, subprocess, sys
probe, folder = sys.argv[1], sys.argv[2]
OPS = {"resave": [], "set-gps": ["-33.8567844", "151.2152967"], "clear-gps": [],
       "set-date": ["2021:06:15 10:20:30"]}
# Edits of a block whose damaged entry cannot be written back as it stands are refused.
REFUSED = {f"damaged_{w}_{k}.jpg": ("set-gps", "clear-gps", "set-date")
           for w in ("exif", "ifd0") for k in ("countpast", "offsetout")}
# A new Exif block would hide one that cannot be read: every save is refused.
UNREADABLE = [f"unreadable_exif_{k}.jpg" for k in ("magic", "blank_for_zero", "bytes_first")]
REFUSED.update({name: tuple(OPS) for name in UNREADABLE})
# Positions in the file: a structure written anew moves them.
OFFSETS = {"IFD0:ExifOffset", "IFD0:GPSInfo", "ExifIFD:InteropOffset", "IFD1:ThumbnailOffset",
           "IFD0:StripOffsets", "IFD1:StripOffsets", "PreviewIFD:PreviewImageStart",
           "Pentax:PreviewImageStart", "ExifIFD:OffsetSchema"}
REQUIRED = {"IFD0": {"XResolution", "YResolution", "ResolutionUnit", "YCbCrPositioning"},
            "ExifIFD": {"ExifVersion", "ComponentsConfiguration", "FlashpixVersion", "ColorSpace",
                        "ExifImageWidth", "ExifImageHeight"},
            "GPS": {"GPSVersionID"}}
GPS = {"GPS:GPSLatitude", "GPS:GPSLongitude", "GPS:GPSLatitudeRef", "GPS:GPSLongitudeRef",
       "XMP-exif:GPSLatitude", "XMP-exif:GPSLongitude", "Composite:GPSLatitude",
       "Composite:GPSLongitude", "Composite:GPSPosition", "Composite:GPSLatitudeRef",
       "Composite:GPSLongitudeRef"}
DATE = {"ExifIFD:DateTimeOriginal", "XMP-exif:DateTimeOriginal", "Composite:SubSecDateTimeOriginal"}
problems = []

def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, errors="replace")

def exiftool(paths, *options):
    out = run("exiftool", "-j", *options, *paths).stdout
    return {os.path.basename(d["SourceFile"]): d for d in json.loads(out or "[]")}

def warnings(paths):
    result, current = {}, None
    for line in run("exiftool", "-validate", "-warning", "-a", "-s", *paths).stdout.splitlines():
        if line.startswith("======== "):
            current = os.path.basename(line[9:])
        elif line.startswith("Warning"):
            result.setdefault(current or os.path.basename(paths[0]), set()).add(line.split(":", 1)[1].strip())
    return result

def exiv2_errors(path):
    return {l.replace(path, "F") for l in run("exiv2", "-pa", path).stderr.splitlines()}

def utf8_cut(text, limit):
    return text.encode()[:limit].decode(errors="ignore")

names = sorted(os.listdir(folder))
paths = [os.path.join(folder, n) for n in names]
values = exiftool(paths, "-n")
for name, path in zip(names, paths):
    want = values[name]
    got = json.loads(run(probe, "exif", path).stdout)
    if name in UNREADABLE:
        # A load error, and nothing of the block taken for the photo's own.
        if got.get("LoadErrors") != ["Exif: unreadable block (invalid TIFF header)"] or any(
                got.get(k) is not None for k in ("Orientation", "DateTime", "Make")):
            problems.append(f"exif {name}: {got}")
        if "Orientation" not in want:
            problems.append(f"exif {name}: exiftool reads no Orientation: the fixture is wrong")
        continue
    # What the probe reads equals what exiftool reads.
    pairs = [("DateTimeOriginal", "DateTimeOriginal"), ("DateTime", "ModifyDate"), ("Make", "Make"),
             ("Model", "Model"), ("Orientation", "Orientation"),
             ("ExifImageWidth", "ExifImageWidth"), ("ExifImageHeight", "ExifImageHeight")]
    for ours, theirs in pairs:
        if got.get(ours) != want.get(theirs):
            problems.append(f"exif {name}: {ours} {got.get(ours)!r} where exiftool reads {want.get(theirs)!r}")
    for ours in ("GPSLatitude", "GPSLongitude"):
        if (got.get(ours) is None) != (want.get(ours) is None) or (
                got.get(ours) is not None and abs(got[ours] - want[ours]) > 1e-9):
            problems.append(f"exif {name}: {ours} {got.get(ours)!r} where exiftool reads {want.get(ours)!r}")
    if got.get("ThumbnailBytes") != want.get("ThumbnailLength", 0):
        problems.append(f"exif {name}: ThumbnailBytes {got.get('ThumbnailBytes')} where exiftool reads {want.get('ThumbnailLength')}")
    if got.get("LoadErrors") and not name.startswith("damaged_"):
        problems.append(f"exif {name}: load errors {got['LoadErrors']}")
    light = json.loads(run(probe, "light", path).stdout)
    expect = {"Width": want.get("ExifImageWidth", 0), "Height": want.get("ExifImageHeight", 0),
              "CameraModel": utf8_cut(want.get("Model", ""), 50),
              "DateTime": want.get("DateTimeOriginal", want.get("ModifyDate", "")),
              "ErrStr": "Not an EXIF file" if name == "no_exif.jpg" else "<none>"}
    for k, v in expect.items():
        if light.get(k) != v:
            problems.append(f"light {name}: {k} {light.get(k)!r} where {v!r} was expected")

# Each edit changes what it was asked to change and nothing else, or is refused with the file
# untouched.
before = exiftool(paths, "-a", "-G1", "-n", "-b")
before_warnings = warnings(paths)
edited = []
for op, args in OPS.items():
    for name, path in zip(names, paths):
        copy = os.path.join(folder, "..", f"{op}-{name}")
        shutil.copyfile(path, copy)
        original = open(copy, "rb").read()
        r = run(probe, op, copy, *args)
        refused = op in REFUSED.get(name, ())
        if r.returncode:
            if not refused:
                problems.append(f"{op} {name}: refused: {r.stderr.strip()}")
            if open(copy, "rb").read() != original:
                problems.append(f"{op} {name}: refused and changed the file")
            if not r.stderr.strip():
                problems.append(f"{op} {name}: refused without a message")
        elif refused:
            problems.append(f"{op} {name}: saved where it must be refused")
        else:
            edited.append((op, name, copy))
copies = [c for _, _, c in edited]
after_all = exiftool(copies, "-a", "-G1", "-n", "-b")
after_warnings = warnings(copies)
for op, name, copy in edited:
    b, after = before[name], after_all[os.path.basename(copy)]
    allowed = set(OFFSETS)
    if op in ("set-gps", "clear-gps"):
        allowed |= GPS
    if op == "clear-gps":  # the whole GPS directory and the XMP copies of its tags go
        allowed |= {k for k in set(b) | set(after) if k.startswith(("GPS:", "XMP-exif:GPS", "Composite:GPS"))}
    if op == "set-date":
        allowed |= DATE
    if "File:ExifByteOrder" not in b:
        allowed.add("File:ExifByteOrder")
    for group, tags in REQUIRED.items():
        if not any(k.startswith(group + ":") for k in b):
            allowed |= {group + ":" + t for t in tags}
    for k in sorted(set(b) | set(after)):
        if k in allowed or k.startswith("System:") or k in ("SourceFile", "ExifTool:ExifToolVersion"):
            continue
        if b.get(k) != after.get(k):
            problems.append(f"{op} {name}: {k}: {str(b.get(k))[:60]} -> {str(after.get(k))[:60]}")
    for k in ("ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"):
        if k in after and after[k] != b.get(k) and after[k] != after.get("File:Image" + k.split("Image")[-1]):
            problems.append(f"{op} {name}: {k} {after[k]} is not the frame's")
    for w in after_warnings.get(os.path.basename(copy), set()) - before_warnings.get(name, set()):
        problems.append(f"{op} {name}: new exiftool warning: {w}")
    for e in exiv2_errors(copy) - exiv2_errors(os.path.join(folder, name)):
        problems.append(f"{op} {name}: new exiv2 message: {e}")
    if op == "set-gps" and (abs(after.get("Composite:GPSLatitude", 0) + 33.8567844) > 1e-6 or
                            abs(after.get("Composite:GPSLongitude", 0) - 151.2152967) > 1e-6):
        problems.append(f"{op} {name}: position not written")
    if op == "clear-gps" and any(k.startswith(("GPS:", "XMP-exif:GPS")) for k in after):
        problems.append(f"{op} {name}: GPS tags still there")
    # A save writes every directory's entries in ascending order.
    if any("out of order" in w for w in after_warnings.get(os.path.basename(copy), set())):
        problems.append(f"{op} {name}: entries out of order")
    if op == "set-date":
        if after.get("ExifIFD:DateTimeOriginal") != "2021:06:15 10:20:30":
            problems.append(f"{op} {name}: DateTimeOriginal {after.get('ExifIFD:DateTimeOriginal')}")
        zone = {"xmp_zone.jpg": "+02:00", "offset_time.jpg": "-05:00"}.get(name)
        xmp = after.get("XMP-exif:DateTimeOriginal")
        if zone and xmp != "2021:06:15 10:20:30.000" + zone:
            problems.append(f"{op} {name}: XMP DateTimeOriginal {xmp} (zone {zone} wanted)")
for p in problems:
    print(p)
)PY";

// The probe is looked for beside the running test program, not in the working directory, so the
// test can be started from anywhere. On Linux /proc/self/exe is a link to the running program: for
// /build/bin/tests the result is /build/bin/vistarel-probe. The two programs therefore have to be
// built into the same folder.
std::filesystem::path ProbePath() {
    // Selects the overload of read_symlink that reports failure through the code instead of
    // throwing. The code itself is not looked at: on failure the link reads as an empty path, its
    // parent is empty too, and the result is the bare name "vistarel-probe", which the caller's
    // existence test then looks up in the working directory.
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
}

// Runs in two steps, each a Python script. The first fills a folder with fixtures; the second runs
// the probe on them, compares its answers with exiftool's, then edits copies and compares those
// with the originals. The scripts hold the cases and the expectations, and this body only passes
// paths and turns the output into test failures. A new shape is added to the first script; if some
// edit of it must be refused, its file name also goes into REFUSED in the second, or the refusal
// is reported as a problem.
TEST(RealWorldShapes, ReadAsExiftoolReadsThemAndEditedWithoutLoss) {
    // Asked for before anything is built, since the steps below cannot do without them: python3
    // runs both scripts, cjpeg makes the pictures, and the check calls exiftool and exiv2.
    // exiftool supplies the expected values, so without it there would be nothing to compare with.
    // exiv2 serves as a second reader of the saved files, and only messages it did not already
    // give for the original count.
    for (const char *tool : {"exiftool", "exiv2", "cjpeg", "python3"})
        VISTAREL_REQUIRE_TOOL(tool);
    const auto probe = ProbePath();
    // A build without the probe skips the test instead of failing it. GTEST_SKIP returns from the
    // test body, so it has to stand here in the body itself, and before the fixtures are built,
    // which include two TIFFs of 1 MB each.
    if (!std::filesystem::exists(probe))
        GTEST_SKIP() << "vistarel-probe not built";
    // Holds the fixtures and also the edited copies, which the check writes one level above the
    // folder it is given. It must therefore be a folder of the test's own, and stay in scope until
    // the check has ended.
    vistarel::test::TempDir work;
    // A subfolder, so that originals and copies stay apart: the check takes everything it lists
    // here for a fixture and needs the originals unchanged to the end, for the comparison with
    // exiv2's messages. Copies carry the edit in their name, as in set-gps-unsorted.jpg, because
    // exiftool's results are looked up by file name without folder, and four copies of one fixture
    // would otherwise overwrite each other's results.
    const auto fixtures = work.path() / "fixtures";
    // With -c the script's text is itself an argument, and the folder after it becomes
    // sys.argv[1]. No shell should come between, as the text is full of quotes, dollar-free or
    // not, and line breaks. Linux limits a single argument to 128 KiB on the usual 4 KiB pages,
    // which bounds how long the joined script may grow.
    const auto made = RunCommand({"python3", "-c", kMakeFixtures, fixtures.string()});
    // The script also stops on its own asserts, which guard layouts worked out by hand. In the
    // Pentax file the note is 6 + 2 + 3 * 12 + 4 + 8 = 56 bytes long and its text of 16 bytes
    // starts at byte 48, so "Value pa" lies inside and "st end" with two zeros must follow
    // directly after the note. If the builder placed that tail elsewhere, the file would no longer
    // show a value running past the note's end. The error output then carries Python's traceback.
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Guards against a check that passes because it had little to look at: its loops run over
    // whatever the folder holds. The shapes written by the script's body come to 28: 5 for
    // pointers, 6 for Orientation, 1 unsorted, 6 damaged, 2 with maker notes, 2 for time zones, 2
    // TIFFs, 3 unreadable and 1 without Exif. The bound is a minimum, so adding a shape needs no
    // change here, but removing many does.
    ASSERT_GE(vistarel::test::EntryCount(fixtures), 20u);
    // The order matters: the script takes the probe as argv[1] and the folder as argv[2]. It first
    // compares what the probe reads with exiftool. The light reader's model is expected cut to 50
    // bytes, not characters: the TIFFs' model repeats a text of 24 characters and 27 bytes three
    // times, 81 bytes in all, so the cut falls 23 bytes into the second repeat, after "accent".
    // Had it fallen inside an accented letter, the expected text would drop that letter whole.
    const auto run = RunCommand({"python3", "-c", kCheck, probe.string(), fixtures.string()});
    // Problems found do not change the exit code: the script prints them and still ends with 0.
    // Another code means the script itself broke off, for instance because the probe's output was
    // no JSON, and then the list of problems is missing. It must be tested before the output is
    // read, or an empty output after a traceback would pass for success.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One line is one problem, and no line at all is success. A line starts with the step and the
    // fixture, as in "set-gps no_exif.jpg: position not written", which tells what to rerun by
    // hand. The four edits on 28 files make 112 runs, of which 24 must be refused: three edits on
    // each of 4 damaged files, and all four on the 3 unreadable ones. A refusal must leave the
    // file byte for byte as it was and give a message; a save in its place is a problem too.
    std::istringstream out(run.out);
    // Not fatal, so one run shows every problem. For saved copies a line means a tag changed
    // outside the allowed set: offsets, the tags the edit is for, and mandatory tags of a
    // directory that was not there before. Warnings count only when new, except "out of order",
    // which is reported even for unsorted.jpg, since a save must sort. After set-date the XMP date
    // must keep its zone: xmp_zone.jpg has to read 2021:06:15 10:20:30.000+02:00, and
    // offset_time.jpg, if it has an XMP date, must end in -05:00.
    for (std::string line; std::getline(out, line);)
        ADD_FAILURE() << line;
}

} // namespace
