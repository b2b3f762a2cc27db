// Saving the Exif data object into TIFF files: the structure written anew keeps every page,
// every reduced-size image of a SubIFDs chain, every IFD0 tag the object does not own, the XMP
// packet and the image data (tiffcmp, tiffinfo and exiftool as oracles); files whose offsets
// cannot all be carried over are refused, untouched.
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/tiff_parser.h"
#include "metadata/tiff_rewriter.h"
#include "tests/metadata/exif_builder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orvex {
namespace {

using test::Bytes;
using test::ExifBuilder;
using test::ExifTag;

// A 2 × 2 grey TIFF with one strip, its offset and byte count as SHORT, and the IFD0 tags a
// camera or a scanner writes; extra tags may be added.
Bytes GreyTiff(bool big, std::vector<ExifTag> extra = {}, uint16_t byteCount = 4) {
    // The strip's offset is stored in the very structure whose length decides it, so the structure
    // is built by a function of that offset. A single SHORT fits in the directory entry itself, so
    // two builds with different offsets have the same length.
    auto build = [&](uint16_t stripOffset) {
        ExifBuilder b(big);
        b.ifd0 = {b.Short(256, {2}),
                  b.Short(257, {2}),
                  b.Short(258, {8}),
                  b.Short(259, {1}),
                  b.Short(262, {1}),
                  ExifBuilder::Ascii(271, "Maker"),
                  ExifBuilder::Ascii(272, "Model X"),
                  b.Short(273, {stripOffset}),
                  b.Short(274, {6}),
                  b.Short(277, {1}),
                  b.Short(278, {2}),
                  b.Short(279, {byteCount}),
                  b.Rational(282, {{300, 1}}),
                  b.Rational(283, {{300, 1}}),
                  b.Short(296, {2}),
                  ExifBuilder::Ascii(306, "2020:01:02 03:04:05"),
                  ExifBuilder::Ascii(315, "Artist"),
                  ExifBuilder::Ascii(33432, "Copyright")};
        // The extra tags go after the fixed ones whatever their number, so a 330 follows 33432 in
        // this list, and a tag named above would be listed twice.
        b.ifd0.insert(b.ifd0.end(), extra.begin(), extra.end());
        b.exif = {ExifBuilder::Ascii(36867, "2020:01:02 03:04:05")};
        return b.Build();
    };
    // The inner build, with offset 0, serves to measure the structure; the outer one writes that
    // length into tag 273. With a structure of 400 bytes, for instance, the strip is said to start
    // at 400, which is where the pixels appended next land. The cast to 16 bits holds as long as
    // the structure stays below 65536 bytes.
    Bytes file = build(uint16_t(build(0).size()));
    // Two rows of two 8-bit pixels: 10, 80 and 160, 240. These four bytes match the default
    // byteCount and end the file, so a test can look for them at the end of a rewritten file.
    for (uint8_t v : {10, 80, 160, 240})
        file.push_back(v);
    return file;
}

// The parameter is the byte order handed to GreyTiff: true for big-endian, false for
// little-endian.
class TiffSaving : public testing::TestWithParam<bool> {};

// An edited copy is compared with its source by outside tools, then parsed again by our own parser
// to see how the strip tags are stored, which a comparison of pixels would not show.
TEST_P(TiffSaving, EditKeepsIFD0TagsPixelsAndConvertsShortStripTagsToLong) {
    VISTAREL_REQUIRE_TOOL("tiffcmp");
    VISTAREL_REQUIRE_TOOL("exiftool");
    vistarel::test::TempDir dir;
    const auto source = dir.path() / "source.tif", edited = dir.path() / "edited.tif";
    vistarel::test::WriteFileBytes(source, GreyTiff(GetParam()));
    // The edit is made on a copy, so the source remains as the reference for tiffcmp.
    std::filesystem::copy_file(source, edited);
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(edited));
    // The source has no GPS tags, so saving must add some and the structure grows. Exiftool's
    // decimals follow from these values: 48 + 51/60 + 24.5/3600 = 48.8568055…, and 2 + 21/60 +
    // 7.25/3600 = 2.3520138….
    data.GPSLatitude().Assign(48u, 51u, 24.5, TGPSLatitudeRef::ltNorth);
    data.GPSLongitude().Assign(2u, 21u, 7.25, TGPSLongitudeRef::lnEast);
    // "Model Y" is as long as "Model X", so this change tests the replacement of a value and not a
    // change of size.
    data.SetCameraModel("Model Y");
    data.SaveToGraphic(edited);

    // tiffcmp compares the decoded images, so the strip may lie elsewhere in the edited file
    // without counting as a difference.
    EXPECT_EQ(vistarel::test::RunCommand({"tiffcmp", source.string(), edited.string()}).exitCode,
              0);
    // With -s3 exiftool prints bare values, one per line, and with -n it leaves numbers
    // unconverted, such as 6 for the orientation. A lost tag would drop its line, so one string
    // comparison covers every tag asked for.
    const auto tags = vistarel::test::RunCommand(
        {"exiftool", "-s3", "-n", "-Make", "-Model", "-Orientation", "-XResolution",
         "-ResolutionUnit", "-ModifyDate", "-Artist", "-Copyright", "-DateTimeOriginal",
         "-GPSLatitude", "-GPSLongitude", edited.string()});
    EXPECT_EQ(tags.out, "Maker\nModel Y\n6\n300\n2\n2020:01:02 03:04:05\nArtist\nCopyright\n"
                        "2020:01:02 03:04:05\n48.8568055555556\n2.35201388888889\n");
    // The strip tags are LONG now, whatever offset the strip got.
    TFileStream stream(edited, TFileStream::Mode::Read);
    auto parser = ParseTiff(BorrowStream(stream));
    const auto ifd0 = parser->Directories().front();
    // Both tags were SHORT in the source. A LONG leaves room for an offset beyond 65535, which a
    // grown structure may need.
    EXPECT_EQ(ifd0->FindTagInfo(273)->DataType, tdLongWord);
    EXPECT_EQ(ifd0->FindTagInfo(279)->DataType, tdLongWord);
    // The search is for the word "Error" alone, so plain warnings in the validation do not fail
    // the test.
    const auto validate =
        vistarel::test::RunCommand({"exiftool", "-validate", "-warning", "-s3", edited.string()});
    EXPECT_EQ(validate.out.find("Error"), std::string::npos) << validate.out;
}

// The suffix is the mark that opens a TIFF of that byte order, II for little-endian and MM for
// big-endian, so a failing run shows its order in its name.
INSTANTIATE_TEST_SUITE_P(ByteOrders, TiffSaving, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "MM" : "II"; });

// One way to make GreyTiff's file impossible to carry over: tags added to it, or a byte count for
// its strip that is not the real one. The name appears in the failure messages.
struct RefusedCase {
    const char *name;
    std::vector<ExifTag> extra;
    // Goes into tag 279. The strip holds 4 bytes, so 4 keeps it valid and leaves the extra tags as
    // the sole obstacle.
    uint16_t byteCount;
};

// Each case must load normally and be refused at saving, and the refusal must leave no trace in
// the file or its folder.
TEST(TiffSavingRefused, OffsetsThatCannotBeCarriedOverLeaveTheFile) {
    // This builder serves to encode LONG values for the cases; no file is built from it.
    ExifBuilder b;
    // Each extra entry gives the tag, its type (4 is LONG), the count and the value bytes. A strip
    // of 60000 bytes runs past the end of a small file; 288 and 289 list free space by offset and
    // size; both values of 330 are 8, the offset of IFD0 itself; 324 gives a tile's offset with no
    // tag 325 to tell its size.
    const RefusedCase cases[] = {
        {"strip_past_the_end", {}, 60000},
        {"free_space_list", {{288, 4, 1, b.Longs({8})}, {289, 4, 1, b.Longs({4})}}, 4},
        {"sub_images_back_to_ifd0", {{330, 4, 2, b.Longs({8, 8})}}, 4},
        {"tiles_without_counts", {{324, 4, 1, b.Longs({8})}}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vistarel::test::TempDir dir;
        const auto file = dir.path() / "a.tif";
        const Bytes bytes = GreyTiff(false, c.extra, c.byteCount);
        vistarel::test::WriteFileBytes(file, bytes);
        TExifData data;
        // Loading has to succeed here: the file can be read, and it is the rewriting that is
        // refused.
        ASSERT_TRUE(data.LoadFromGraphic(file));
        data.SetCameraModel("Other");
        EXPECT_THROW(data.SaveToGraphic(file), EExifSaveRefused);
        // Comparing every byte shows that the exception came before anything was written into the
        // file.
        EXPECT_EQ(vistarel::test::ReadFileBytes(file), bytes);
        // The one entry is a.tif itself, so no temporary file stays behind in the folder after the
        // refusal.
        EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 1u);
    }
}

// Bytes saved as they are.
class RawBlock : public IStreamPersistEx {
public:
    // The bytes are taken by value and moved in, so a block can be made from a temporary and owns
    // what it later writes.
    explicit RawBlock(Bytes bytes) : FBytes(std::move(bytes)) {}
    // The interface asks for this method, but the block gets its content from the constructor, so
    // the stream is left unread.
    void LoadFromStream(Stream &) override {}
    void SaveToStream(Stream &stream) const override { stream.Write(FBytes); }
    bool Empty() const override { return FBytes.empty(); }

private:
    Bytes FBytes;
};

// The source already carries a tag 700, so the rewriter has to put the callback's data in place of
// the old entry rather than beside it.
TEST(TiffRewriting, OneTagCallbackReplacesEveryCopyOfItsTag) {
    const Bytes old = test::ToBytes("old packet bytes");
    // The old and new packets are both 16 bytes long, so a size could not tell them apart; the
    // checks below compare the bytes.
    const Bytes source = GreyTiff(false, {{700, 1, uint32_t(old.size()), old}});
    const RawBlock packet(test::ToBytes("<x:xmpmeta new/>"));
    TSimpleTiffRewriteCallbackImpl callback(packet, ttXMP);
    TUserMemoryStream input(source);
    TMemoryStream output;
    RewriteTiff(input, output, &callback);
    // The parser reads from the TIFF header, so the stream goes back to its start after the
    // writing.
    output.SetPosition(0);
    auto parser = ParseTiff(BorrowStream(output));
    const auto ifd0 = parser->Directories().front();
    const auto tag = ifd0->FindTag(ttXMP);
    // An assertion and not an expectation, because the lines below dereference the tag.
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->DataType(), tdByte);
    EXPECT_EQ(Bytes(tag->DataBytes().begin(), tag->DataBytes().end()),
              test::ToBytes("<x:xmpmeta new/>"));
    // FindTag gives back a single tag and would not reveal a second one with the same number, so
    // the directory's entries are counted as well.
    EXPECT_EQ(std::count_if(ifd0->TagInfo().begin(), ifd0->TagInfo().end(),
                            [](const TTiffTagInfo &info) { return info.ID == ttXMP; }),
              1);
    // The strip followed the new layout.
    EXPECT_EQ(Bytes(output.Bytes().end() - 4, output.Bytes().end()), Bytes({10, 80, 160, 240}));
}

// A maker note may hold offsets counted from the start of the TIFF data, and these go wrong if the
// note moves. Here IFD0 outgrows its old place, and the note must still be found at the same
// offset with the same bytes.
TEST(TiffRewriting, MakerNoteKeepsItsOffsetWhenIFD0Grows) {
    // Filled with 0 to 199, so no two bytes are alike and a shift by even one position shows in
    // the comparison.
    Bytes note(200);
    for (size_t i = 0; i < note.size(); ++i)
        note[i] = uint8_t(i);
    vistarel::test::TempDir dir;
    const auto file = dir.path() / "a.tif";
    // The note goes into the Exif sub-directory through a second build.
    auto build = [&](uint16_t strip) {
        // The same scheme as in GreyTiff: the structure as a function of the strip's offset, built
        // once to be measured and once with the right value.
        ExifBuilder e;
        e.ifd0 = {e.Short(256, {2}),     e.Short(257, {2}), e.Short(258, {8}),
                  e.Short(259, {1}),     e.Short(262, {1}), ExifBuilder::Ascii(271, "Maker"),
                  e.Short(273, {strip}), e.Short(277, {1}), e.Short(278, {2}),
                  e.Short(279, {4})};
        e.exif = {ExifBuilder::Undefined(37500, note)};
        return e.Build();
    };
    // The structure's length becomes the strip's offset, and the four bytes of tag 279 are
    // appended there.
    Bytes bytes = build(uint16_t(build(0).size()));
    for (uint8_t v : {1, 2, 3, 4})
        bytes.push_back(v);
    vistarel::test::WriteFileBytes(file, bytes);
    TExifData data;
    ASSERT_TRUE(data.LoadFromGraphic(file));
    // Taken before the edit, since this is the place the note must keep.
    const int64_t home = data.Sections(esDetails).Find(37500)->OriginalDataOffset();
    // 3000 characters are far more than the space the small structure has to spare, so the data
    // around the note has to be laid out anew.
    data.SetImageDescription(std::string(3000, 'd'));
    data.SaveToGraphic(file);
    // A second object reads the saved file, so the checks see what was written and not what the
    // first object still holds.
    TExifData again;
    ASSERT_TRUE(again.LoadFromGraphic(file));
    const TExifTag *saved = again.Sections(esDetails).Find(37500);
    ASSERT_NE(saved, nullptr);
    // The offset and the bytes are checked separately: a note could keep its content at another
    // place, or its place could hold other data.
    EXPECT_EQ(saved->OriginalDataOffset(), home);
    EXPECT_EQ(Bytes(saved->DataPointer(), saved->DataPointer() + saved->DataSize()), note);
    EXPECT_EQ(again.CameraMake(), "Maker");
    EXPECT_EQ(again.ImageDescription(), std::string(3000, 'd'));
    // The source has no tag 59933, and saving must not add one to the Exif section.
    EXPECT_EQ(again.Sections(esDetails).Find(59933), nullptr);
}

TEST(TiffRewriting, PointerBackToIFD0IsRefusedNotDropped) {
    // Dropping the pointer would change what the file holds without being asked.
    ExifBuilder b;
    // A single LONG fits in the entry itself, unlike the pair of values in the refused cases
    // above, so this covers a pointer stored inline. Its value, 8, is where IFD0 starts, and
    // following it would lead back to the directory that holds it.
    const Bytes source = GreyTiff(false, {{ttSubIFDs, 4, 1, b.Longs({8})}});
    TUserMemoryStream input(source);
    TMemoryStream output;
    // No callback is given, so the refusal comes from the rewriter's own reading of the structure.
    EXPECT_THROW(RewriteTiff(input, output, nullptr), EExifSaveRefused);
}

// Photoshop's TIFFs: one SubIFDs offset and reduced-size images chained after it, or several
// offsets whose chains share an image; XMP in tag 700 without its packet wrapper, after an XML
// declaration or bare. Argument: the folder to fill.
const char *const kSubImageFixtures = R"PY(
import os, struct, sys
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
XMP = """<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Adobe XMP Core 5.3'>
<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'
   xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>
  <xmp:CreatorTool>Adobe Photoshop CS6</xmp:CreatorTool>
  <xmp:Rating>3</xmp:Rating>
  <photoshop:ColorMode>1</photoshop:ColorMode>
  <dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Titre</rdf:li></rdf:Alt></dc:title>
  <dc:subject><rdf:Bag><rdf:li>un</rdf:li><rdf:li>deux</rdf:li></rdf:Bag></dc:subject>
 </rdf:Description>
</rdf:RDF>
</x:xmpmeta>"""

def tiff(sizes, heads, chains, xmp):
    """A grey image of sizes[0], then reduced images of the other sizes. heads: the SubIFDs
    entry's values (indices into sizes); chains: the next image of each (index or None)."""
    e = "<"
    body = bytearray(b"II*\0" + b"\0\0\0\0")
    strips = []
    for w, h in sizes:
        strips.append((len(body), w * h))
        body += bytes((x * 11 + y * 5 + w) & 0xFF for y in range(h) for x in range(w))
        if len(body) & 1:
            body += b"\0"
    xmp_at = len(body)
    body += xmp + (b"\0" if len(xmp) & 1 else b"")
    dir_at = []
    def entries(i, heads_at):
        w, h = sizes[i]
        ents = [(254, 4, 1, 0 if i == 0 else 1), (256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 8),
                (259, 3, 1, 1), (262, 3, 1, 1), (273, 4, 1, strips[i][0]), (277, 3, 1, 1),
                (278, 4, 1, h), (279, 4, 1, strips[i][1])]
        if i == 0:
            ents += [(305, 2, 20, None)]
            if heads:
                ents += [(330, 4, len(heads), heads_at)]
            if xmp:
                ents += [(700, 1, len(xmp), xmp_at)]
        return ents
    # Directories in reverse so that every next offset is known; IFD0 last.
    offsets = {}
    software = b"Adobe Photoshop CS6\0"
    for i in reversed(range(len(sizes))):
        heads_at = 0
        extra = bytearray()
        if i == 0:
            sw_at = len(body)
            extra += software
            if len(heads) > 1:
                heads_at = len(body) + len(extra)
                extra += b"".join(struct.pack(e + "I", offsets[k]) for k in heads)
            elif heads:
                heads_at = offsets[heads[0]]
        body += extra
        ents = entries(i, heads_at)
        at = len(body)
        offsets[i] = at
        d = struct.pack(e + "H", len(ents))
        for tag, typ, count, value in ents:
            if tag == 305:
                value = sw_at
            d += struct.pack(e + "HHI", tag, typ, count)
            d += struct.pack(e + "H", value) + b"\0\0" if typ == 3 else struct.pack(e + "I", value)
        nxt = chains[i] if i < len(chains) and chains[i] is not None else None
        d += struct.pack(e + "I", offsets[nxt] if nxt is not None else 0)
        body += d
    body[4:8] = struct.pack(e + "I", offsets[0])
    return bytes(body)

sizes = [(64, 48), (32, 24), (16, 12), (8, 6), (4, 3), (2, 2)]
decl = b"<?xml version='1.0' encoding='UTF-8'?>\n" + XMP.encode()
# Photoshop's shape: one SubIFDs offset, the reduced images chained after it; XMP without its
# packet wrapper, after an XML declaration.
with open(os.path.join(out, "subifd_chain.tif"), "wb") as f:
    f.write(tiff(sizes, [1], [None, 2, 3, 4, 5, None], decl))
# Several offsets, two chains sharing their last image; XMP bare, without a declaration.
with open(os.path.join(out, "subifd_array.tif"), "wb") as f:
    f.write(tiff(sizes[:5], [1, 2, 4], [None, 3, 3, 4, None], XMP.encode()))
)PY";

// Arguments: the probe, the folder of TIFFs, a work folder; prints one line per problem.
const char *const kSubImageCheck = R"PY(
import json, os, re, shutil, subprocess, sys
probe, folder, work = sys.argv[1:4]
OPS = {"resave": [], "set-gps": ["48.8583701", "2.2944813"]}
def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, errors="replace")
def pages(path):
    # Every directory libtiff reaches, SubIFD chains included, with its decoded strips; the
    # offsets are where things lie, not what they hold, and a GPS directory is what set-gps adds.
    lines, gps = [], False
    for line in run("tiffinfo", "-d", path).stdout.splitlines():
        if line.startswith(("---", "===")):
            gps = line.startswith("--- GPS directory")
        if not gps and line.strip() and not re.search(r"[oO]ffset", line):
            lines.append(line.rstrip())
    return lines
def xmp(path):
    d = json.loads(run("exiftool", "-j", "-XMP:all", path).stdout)[0]
    d.pop("SourceFile")
    return d
for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    want_pages, want_xmp = pages(path), xmp(path)
    if len(want_xmp) < 5 and name.startswith("subifd_"):
        print(f"{name}: exiftool reads {len(want_xmp)} XMP values")
    for op, args in OPS.items():
        copy = os.path.join(work, f"{op}-{name}")
        shutil.copyfile(path, copy)
        r = run(probe, op, copy, *args)
        if r.returncode:
            print(f"{op} {name}: refused: {r.stderr.strip()}")
            continue
        got = pages(copy)
        if got != want_pages:
            print(f"{op} {name}: {len(want_pages)} lines of tiffinfo before, {len(got)} after")
        got_xmp = xmp(copy)
        for k in sorted(set(want_xmp) | set(got_xmp)):
            if want_xmp.get(k) != got_xmp.get(k) and not k.startswith("GPS"):
                print(f"{op} {name}: XMP {k}: {want_xmp.get(k)} -> {got_xmp.get(k)}")
)PY";

// Runs the check over the TIFFs of a folder.
void ExpectSubImagesAndXMPKept(const std::filesystem::path &folder) {
    // The error code keeps read_symlink from throwing; on failure it gives an empty path, and the
    // probe is then looked for in the current folder.
    std::error_code ec;
    // The probe is expected beside the running test program, whose path the link gives, so the
    // folder the tests are started from does not matter.
    const auto probe =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
    // The skip returns from this helper and not from its caller, so a test should do nothing after
    // calling it.
    if (!std::filesystem::exists(probe))
        GTEST_SKIP() << "vistarel-probe not built";
    vistarel::test::TempDir work;
    // The script changes copies made in the work folder, so the files in the given folder stay as
    // its reference.
    const auto run = vistarel::test::RunCommand(
        {"python3", "-c", kSubImageCheck, probe.string(), folder.string(), work.path().string()});
    // The script reports differences by printing them, so a non-zero exit code means that the
    // script itself broke down.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream out(run.out);
    // Each printed line becomes a failure of its own, so one run shows every difference found; no
    // output means that the files passed.
    for (std::string line; std::getline(out, line);)
        ADD_FAILURE() << line;
}

TEST(TiffSaving, SubIFDChainsAndXMPWithoutWrapperAreKept) {
    // Python makes the fixtures and runs the check, and the check calls the other two.
    for (const char *tool : {"exiftool", "tiffinfo", "python3"})
        VISTAREL_REQUIRE_TOOL(tool);
    vistarel::test::TempDir dir;
    const auto fixtures = dir.path() / "fixtures";
    // The script creates the fixtures folder itself, from the path it gets as its first argument.
    const auto made =
        vistarel::test::RunCommand({"python3", "-c", kSubImageFixtures, fixtures.string()});
    // Without this stop, a failed script could leave the folder missing or half filled and the
    // check would report something misleading.
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ExpectSubImagesAndXMPKept(fixtures);
}

// The same on the corpus's TIFFs with SubIFD arrays (tifffile's, sharing a directory) and
// Photoshop's XMP.
TEST(TiffSaving, CorpusSubIFDsAndXMPAreKept) {
    for (const char *tool : {"exiftool", "tiffinfo", "python3"})
        VISTAREL_REQUIRE_TOOL(tool);
    VISTAREL_REQUIRE_CORPUS(formats, "formats");
    vistarel::test::TempDir dir;
    for (const char *name :
         {"child_ifd.tiff", "child_ifd_jpeg.tiff", "lab.tif", "tiff_adobe_deflate.tif"}) {
        // A corpus without one of these files still has the others checked.
        if (!std::filesystem::exists(formats / name))
            continue;
        std::filesystem::copy_file(formats / name, dir.path() / name);
        // A copied file takes on the permissions of its source, so a read-only corpus file gives a
        // read-only copy. The owner's right to write is added to those it has.
        std::filesystem::permissions(dir.path() / name, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
    ExpectSubImagesAndXMPKept(dir.path());
}

} // namespace
} // namespace orvex
