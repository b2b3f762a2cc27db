/*
 * Checks how vendor-specific maker notes are decoded, from the choice of a tag table by camera
 * make to the texts that end up in the tag list. Most notes are put together byte by byte, placed
 * in a small JPEG by `PhotoWithMakerNote` and read through `ProcessFile`; `Find` then picks the
 * decoded rows out of `FITagArray`. The last test compares real sample photos with the values
 * exiftool prints for them. A recurring check is that a bad or unknown note harms neither the rest
 * of the EXIF data nor the result of the call.
 */
#include "metadata/light/img_data.h"
#include "metadata/light/maker_notes.h"
#include "metadata/light/value_text.h"
#include "tests/metadata/light/exif_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lightexif {
namespace {

using fixture::TiffWriter;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// Rows with another `TID` are passed over, so an ordinary EXIF tag of the same name cannot stand
// in for a maker-note row. The result is null when nothing matches, and it points into `info`, so
// it must not be kept across another `ProcessFile` call on the same reader.
const TTagEntry *Find(const TImageInfo &info, const std::string &name) {
    for (const TTagEntry &e : info.FITagArray)
        if (e.TID == 1 && e.Name == name)
            return &e;
    return nullptr;
}

// A JPEG whose EXIF directory holds a maker note (its bytes given) and, after it, the size.
std::string PhotoWithMakerNote(bool mm, const std::string &make, const std::string &note) {
    TiffWriter t(mm);
    // The width is placed behind the note on purpose: tests that read 320 afterwards know that the
    // directory walk continued past the maker note.
    const auto exifAt = t.AddIfd({t.Undefined(37500, note), t.Short(40962, 320)});
    t.SetFirstIfd(t.AddIfd({t.Ascii(271, make), t.Pointer(34665, exifAt)}));
    return fixture::MakeJpeg({{0xE1, fixture::ExifPayload(t.Bytes())}});
}

TEST(LightMakerNotes, TablesHaveTheirRows) {
    // Pins the number of rows in each table, so a row lost or doubled in an edit shows up here
    // even if no sample photo uses it. Adding a row means changing the count as well.
    struct Case {
        const char *name;
        std::size_t rows;
    } cases[] = {{"Nikon1Table", 11}, {"Nikon2Table", 28}, {"OlympusTable", 33},
                 {"Casio1Table", 26}, {"Casio2Table", 45}, {"FujiTable", 18},
                 {"CanonTable", 16},  {"EpsonTable", 12},  {"SanyoTable", 6},
                 {"MinoltaTable", 2}};
    for (const Case &c : cases)
        EXPECT_EQ(MakerTable(c.name).size(), c.rows) << c.name;
    EXPECT_TRUE(MakerTable("Other").empty());
}

TEST(LightMakerNotes, UnknownMakerGetsNoTable) {
    TempDir dir;
    // "XMINOLTA" holds the prefix later than its first five characters.
    for (const char *make : {"Acme", "XMINOLTA"}) {
        // The note's content is irrelevant: with no table for the make it is not decoded, and the
        // photo still reads as a success.
        WriteFileText(dir / "a.jpg", PhotoWithMakerNote(false, make, std::string(40, '\1')));
        TimgData reader;
        ASSERT_TRUE(reader.ProcessFile((dir / "a.jpg").string()));
        EXPECT_FALSE(reader.ExifObj->msAvailable) << make;
        EXPECT_TRUE(reader.ExifObj->msTraceStr.empty());
        EXPECT_EQ(reader.ExifObj->Width, 320);
    }
}

TEST(LightMakerNotes, FujiNoteIsLittleEndianAndRelativeToItself) {
    TempDir dir;
    // "FUJIFILM", the offset 12 of the directory, then the directory (little-endian even in an
    // MM block): Version (undefined, 4 bytes), Sharpness 3, Quality text stored after it.
    std::string note = std::string("FUJIFILM", 8) + std::string("\x0C\x00\x00\x00", 4);
    // Writes the low byte first regardless of the block's byte order. `TiffWriter` is not used for
    // this note because its numbers must be little-endian while the surrounding block is MM.
    auto u16 = [](std::uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    note += u16(3);
    note += u16(0) + u16(7) + u32(4) + "0130";
    // The offset counts from the start of the note: 12 bytes of head, 2 for the count, 3 entries
    // of 12 and 4 for the next-directory field, so the text lies at 54. It has 8 bytes, too many
    // for the value field.
    note += u16(4096) + u16(2) + u32(8) + u32(12 + 2 + 3 * 12 + 4);
    note += u16(4097) + u16(3) + u32(1) + u16(3) + u16(0);
    note += u32(0) + std::string("NORMAL \0", 8);
    WriteFileText(dir / "f.jpg", PhotoWithMakerNote(true, "FUJIFILM", note));
    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile((dir / "f.jpg").string()));
    ASSERT_TRUE(reader.ExifObj->msAvailable);
    ASSERT_NE(Find(*reader.ExifObj, "Sharpness"), nullptr);
    EXPECT_EQ(Find(*reader.ExifObj, "Sharpness")->Data, "Normal");
    ASSERT_NE(Find(*reader.ExifObj, "Quality"), nullptr);
    // Texts are shown in quotes. The trailing space belongs to the value and stays, while the
    // closing zero byte is dropped.
    EXPECT_EQ(Find(*reader.ExifObj, "Quality")->Data, "\"NORMAL \"");
    // The first row (tag 0) is reported but does not enter the list.
    EXPECT_NE(reader.ExifObj->msTraceStr.find("Version = \"0130\""), std::string::npos);
    EXPECT_EQ(Find(*reader.ExifObj, "Version"), nullptr);
    EXPECT_TRUE(reader.ExifObj->MotorolaOrder); // the block's order is restored

    // A count running past the note and the block gives an empty value, not a cut one.
    note.replace(12 + 2 + 12 + 4, 4, u32(0x00FFFFFF));
    WriteFileText(dir / "f.jpg", PhotoWithMakerNote(true, "FUJIFILM", note));
    ASSERT_TRUE(reader.ProcessFile((dir / "f.jpg").string()));
    ASSERT_NE(Find(*reader.ExifObj, "Quality"), nullptr);
    EXPECT_EQ(Find(*reader.ExifObj, "Quality")->Data, "\"\"");
    ASSERT_NE(Find(*reader.ExifObj, "Sharpness"), nullptr); // the next entry still reads
}

TEST(LightMakerNotes, DamagedNoteStopsOnlyTheDecode) {
    TempDir dir;
    // Canon-style directory whose second entry has format 13.
    TiffWriter t(false);
    // This note has no head of its own and begins directly with the entry count. The first entry
    // keeps its 4-byte text inside the value field. Format 13 is accepted in the main directories
    // but ends the decoding here, so the row before it must survive.
    std::string note = t.U16(2) + t.U16(6) + t.U16(2) + t.U32(4) + std::string("abc\0", 4) +
                       t.U16(7) + t.U16(13) + t.U32(1) + t.U32(0) + t.U32(0);
    WriteFileText(dir / "c.jpg", PhotoWithMakerNote(false, "Canon", note));
    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile((dir / "c.jpg").string()));
    EXPECT_EQ(reader.ErrStr, "<none>");
    EXPECT_TRUE(reader.ExifObj->msAvailable);
    ASSERT_NE(Find(*reader.ExifObj, "ImageType"), nullptr);
    EXPECT_EQ(Find(*reader.ExifObj, "ImageType")->Data, "\"abc\"");
    EXPECT_EQ(reader.ExifObj->Width, 320); // the walk went on after the maker note
    // A maker-note entry has no place in the segment to write through.
    const std::string segment = reader.sections[reader.ExifSegment].data;
    EXPECT_FALSE(reader.ExifObj->WriteThruString("ImageType", "xyz"));
    EXPECT_EQ(reader.sections[reader.ExifSegment].data, segment);
}

TEST(LightMakerNotes, CorpusAgreesWithExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_CORPUS(dir, "metadata");
    const std::vector<std::string> files = {(dir / "Canon.jpg").string(),
                                            (dir / "FujiFilm.jpg").string(),
                                            (dir / "NikonD70.jpg").string()};
    for (const auto &f : files)
        if (!std::filesystem::exists(f))
            GTEST_SKIP() << "missing " << f;
    // -T prints one tab-separated row per file, with the columns in the order of the tags below:
    // firmware, owner, drive mode, sharpness, lens. -n gives raw numbers instead of labels, so the
    // tests can turn them into text with the reader's own lists.
    std::vector<std::string> argv = {"exiftool",
                                     "-T",
                                     "-n",
                                     "-q",
                                     "-q",
                                     "-Canon:CanonFirmwareVersion",
                                     "-Canon:OwnerName",
                                     "-Canon:ContinuousDrive",
                                     "-FujiFilm:Sharpness",
                                     "-Nikon:Lens"};
    argv.insert(argv.end(), files.begin(), files.end());
    const auto run = RunCommand(argv);
    ASSERT_EQ(run.exitCode, 0);
    std::istringstream lines(run.out);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');)
            fields.push_back(f);
        rows.push_back(fields);
    }
    // The rows come in the order of `files`, and the indices used below rely on all three being
    // present.
    ASSERT_EQ(rows.size(), 3u);

    TimgData reader;
    ASSERT_TRUE(reader.ProcessFile(files[0]));
    // Refers to the object held by `reader`, so it is used only until the next `ProcessFile` call.
    const TImageInfo &canon = *reader.ExifObj;
    EXPECT_TRUE(canon.msAvailable);
    ASSERT_NE(Find(canon, "FirmwareVersion"), nullptr);
    EXPECT_EQ(Find(canon, "FirmwareVersion")->Data, "\"" + rows[0][0] + "\"");
    EXPECT_EQ(Find(canon, "OwnerName")->Data, "\"" + rows[0][1] + "\"");
    ASSERT_NE(Find(canon, "Drive Mode"), nullptr);
    // exiftool's raw code is passed through the same kind of list as the tables use: a code of 1
    // becomes "Continuous". A wrong code or a wrong label in the reader would both show.
    EXPECT_EQ(Find(canon, "Drive Mode")->Data, DecodeTagCode("0:Single,1:Continuous", rows[0][2]));
    EXPECT_EQ(Find(canon, "Drive Mode")->TType, 2);
    EXPECT_NE(canon.msTraceStr.find("\r\nDrive Mode = "), std::string::npos);

    ASSERT_TRUE(reader.ProcessFile(files[1]));
    ASSERT_NE(Find(*reader.ExifObj, "Sharpness"), nullptr);
    // Five codes share three labels, so 1 and 2 both read as "Soft" and 4 and 5 as "Hard".
    EXPECT_EQ(Find(*reader.ExifObj, "Sharpness")->Data,
              DecodeTagCode("1:Soft,2:Soft,3:Normal,4:Hard,5:Hard", rows[1][3]));

    ASSERT_TRUE(reader.ProcessFile(files[2]));
    ASSERT_NE(Find(*reader.ExifObj, "LensInformation"), nullptr);
    // The lens column holds four numbers separated by spaces: shortest and longest focal length,
    // then the largest aperture at each. For 18, 70, 3.5 and 4.5 the expected text is
    // "18.0-70.0(mm)  F3.5-F4.5", with two spaces before the first F.
    double lens[4];
    std::istringstream in(rows[2][4]);
    for (double &v : lens)
        in >> v;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%0.1f-%0.1f(mm)  F%0.1f-F%0.1f", lens[0], lens[1],
                  lens[2], lens[3]);
    EXPECT_EQ(Find(*reader.ExifObj, "LensInformation")->Data, expected);
}

} // namespace
} // namespace lightexif
