// A small Python library for the tests that build Exif blocks and JPEGs shaped as real files:
// TIFF structures laid out in a given order (class Tiff), JPEGs made with cjpeg, APP1 segments,
// and the usual IFD0, Exif, GPS and IFD1 entries. `out` is the folder given as first argument.
#pragma once

namespace orvex::test {

// Tiff.build works in two passes. The first assigns offsets: 8 header bytes plus pre, then each
// directory as 2 + 12n + 4 bytes followed by its values longer than 4 bytes, padded to even
// length, and the blobs last. The second writes the bytes and must count sizes the same way, or
// stored offsets go wrong. With one entry "Maker\0", the directory is at 8, its text at 26 and the
// next directory at 32. A pointer's type must be in PACK. Blob offsets come out of build, so
// with_thumbnail writes tag 513 as 0 and patches it afterwards.
inline constexpr const char *kShapesPython = R"PY(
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

)PY";

} // namespace orvex::test
