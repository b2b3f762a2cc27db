// Files shaped as real cameras, phones and editors write them, that earlier readers read short
// and earlier saves lost data from: pointers of every integer type, a 32-bit Orientation,
// directories out of order, one damaged entry, maker-note data past the note (a Nikon preview,
// a value running past its end), XMP with blank values and a toolkit name, a TIFF whose
// directories follow 1 MB of image data, a JPEG without Exif. Built here with cjpeg, Python and
// hand-made bytes; what vistarel-probe reads is checked against exiftool, and every edit
// (resave, set-gps, clear-gps, set-date) against exiftool (every tag, embedded images
// included, and its validation) and exiv2, or must be refused with the file untouched.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using vistarel::test::RunCommand;

// Argument: the folder to fill.
const char *const kMakeFixtures = R"PY(
import os, struct, subprocess, sys
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8, 13: 4}
PACK = {1: "B", 3: "H", 4: "I", 8: "h", 9: "i", 13: "I"}

def jpeg(w, h, seed=0):
    ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes((x * 13 + y * 7 + c * 50 + seed) & 0xFF
                                                for y in range(h) for x in range(w) for c in range(3))
    return subprocess.run(["cjpeg", "-quality", "85"], input=ppm, capture_output=True, check=True).stdout

class Tiff:
    """Directories laid out one after another (data after each), in the order given. An entry is
    (id, type, count, bytes) -- bytes None for a pointer patched to a directory -- or raw 12
    bytes. Blobs are byte strings placed after the directories (their offsets known once laid)."""
    def __init__(self, big=False):
        self.e = ">" if big else "<"
        self.big = big
    def p(self, fmt, *v):
        return struct.pack(self.e + fmt, *v)
    def asc(self, i, s):
        b = s.encode() + b"\0"
        return (i, 2, len(b), b)
    def short(self, i, *v): return (i, 3, len(v), self.p("H" * len(v), *v))
    def long(self, i, *v): return (i, 4, len(v), self.p("I" * len(v), *v))
    def slong(self, i, *v): return (i, 9, len(v), self.p("i" * len(v), *v))
    def sshort(self, i, *v): return (i, 8, len(v), self.p("h" * len(v), *v))
    def rat(self, i, *v): return (i, 5, len(v), b"".join(self.p("II", a, b) for a, b in v))
    def undef(self, i, b): return (i, 7, len(b), b)
    def raw(self, i, typ, count, value): return ("raw", self.p("HHII", i, typ, count, value))
    def build(self, dirs, order, chain, pointers, pre=b"", blobs=()):
        offs, pos = {}, 8 + len(pre)
        for name in order:
            offs[name] = pos
            pos += 2 + 12 * len(dirs[name]) + 4
            for ent in dirs[name]:
                if ent[0] != "raw" and ent[3] is not None and len(ent[3]) > 4:
                    pos += len(ent[3]) + (len(ent[3]) & 1)
        blob_at = []
        for b in blobs:
            blob_at.append(pos)
            pos += len(b) + (len(b) & 1)
        body = bytearray()
        for name in order:
            ents = dirs[name]
            d = bytearray(self.p("H", len(ents)))
            data_at = offs[name] + 2 + 12 * len(ents) + 4
            area = bytearray()
            for ent in ents:
                if ent[0] == "raw":
                    d += ent[1]
                    continue
                i, typ, count, value = ent
                if (name, i) in pointers:
                    value = self.p(PACK[typ], offs[pointers[(name, i)]])
                d += self.p("HHI", i, typ, count)
                if len(value) <= 4:
                    d += value + b"\0" * (4 - len(value))
                else:
                    d += self.p("I", data_at + len(area))
                    area += value + b"\0" * (len(value) & 1)
            nxt = chain[chain.index(name) + 1] if name in chain and chain.index(name) + 1 < len(chain) else None
            d += self.p("I", offs[nxt] if nxt else 0)
            body += d + area
        for b in blobs:
            body += b + b"\0" * (len(b) & 1)
        head = (b"MM" if self.big else b"II") + self.p("H", 42) + self.p("I", offs[chain[0]])
        return head + pre + bytes(body), offs, blob_at

def segment(marker, data):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data

def with_app1(base, *payloads):
    # after the JFIF APP0 of cjpeg's output
    assert base[:4] == b"\xff\xd8\xff\xe0"
    app0_end = 4 + struct.unpack(">H", base[4:6])[0]
    return base[:app0_end] + b"".join(segment(0xE1, p) for p in payloads) + base[app0_end:]

def exif_jpeg(block, *more, size=(24, 16)):
    return with_app1(jpeg(*size), b"Exif\0\0" + block, *more)

def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

def ifd0(t, model="Model X"):
    return [t.asc(271, "Maker"), t.asc(272, model), t.short(274, 1), t.rat(282, (72, 1)),
            t.rat(283, (72, 1)), t.short(296, 2), t.asc(306, "2020:01:02 03:04:05"), t.short(531, 1)]

def exif(t, w=24, h=16):
    return [t.rat(33434, (1, 100)), t.rat(33437, (28, 10)), t.short(34855, 200),
            t.undef(36864, b"0231"), t.asc(36867, "2019:07:14 16:03:22"),
            t.asc(36868, "2019:07:14 16:03:22"), t.undef(37121, b"\1\2\3\0"), t.rat(37386, (50, 1)),
            t.undef(40960, b"0100"), t.short(40961, 1), t.short(40962, w), t.short(40963, h)]

def gps(t):
    return [(0, 1, 4, b"\2\3\0\0"), t.asc(1, "N"), t.rat(2, (48, 1), (51, 1), (2400, 100)), t.asc(3, "E"),
            t.rat(4, (2, 1), (21, 1), (300, 100)), (5, 1, 1, b"\0"), t.rat(6, (3512, 100)),
            t.rat(7, (10, 1), (20, 1), (30, 1)), t.asc(18, "WGS-84"), t.asc(29, "2019:07:14")]

def ifd1(t):
    return [t.short(259, 6), t.rat(282, (72, 1)), t.rat(283, (72, 1)), t.short(296, 2),
            t.long(513, 0), t.long(514, 0)]

def sort(entries):
    return sorted(entries, key=lambda e: e[0] if e[0] != "raw" else struct.unpack("<H", e[1][:2])[0])

def standard(t, gps_type=4, exif_type=4, extra0=(), extra_e=()):
    d0 = sort(ifd0(t) + [(34665, exif_type, 1, None), (34853, gps_type, 1, None)] + list(extra0))
    return {"0": d0, "e": sort(exif(t) + list(extra_e)), "g": gps(t)}, {("0", 34665): "e", ("0", 34853): "g"}

def with_thumbnail(t, dirs, pointers, thumb, big=False):
    # IFD1 with a JPEG thumbnail placed as a blob; 513 patched after layout
    dirs["1"] = ifd1(t)
    dirs["1"][-1] = t.long(514, len(thumb))
    order = ["0", "e", "g", "1"]
    block, offs, at = t.build(dirs, order, ["0", "1"], pointers, blobs=[thumb])
    return patch_long(t, block, offs["1"], 513, at[0])

def patch_long(t, block, dir_at, tag, value):
    block = bytearray(block)
    n = struct.unpack(t.e + "H", block[dir_at:dir_at + 2])[0]
    for k in range(n):
        p = dir_at + 2 + 12 * k
        if struct.unpack(t.e + "H", block[p:p + 2])[0] == tag:
            block[p + 8:p + 12] = t.p("I", value)
    return bytes(block)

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
    # What the probe reads equals what exiftool reads.
    got = json.loads(run(probe, "exif", path).stdout)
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

std::filesystem::path ProbePath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
}

TEST(RealWorldShapes, ReadAsExiftoolReadsThemAndEditedWithoutLoss) {
    for (const char *tool : {"exiftool", "exiv2", "cjpeg", "python3"})
        VISTAREL_REQUIRE_TOOL(tool);
    const auto probe = ProbePath();
    if (!std::filesystem::exists(probe))
        GTEST_SKIP() << "vistarel-probe not built";
    vistarel::test::TempDir work;
    const auto fixtures = work.path() / "fixtures";
    const auto made = RunCommand({"python3", "-c", kMakeFixtures, fixtures.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_GE(vistarel::test::EntryCount(fixtures), 20u);
    const auto run = RunCommand({"python3", "-c", kCheck, probe.string(), fixtures.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);)
        ADD_FAILURE() << line;
}

} // namespace
