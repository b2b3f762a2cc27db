// Maker notes of the corpus JPEGs: the kind chosen for each file, and every entry of the
// maker-note directory (ID, type, count and data bytes) against exiftool's own reading of
// the raw entries (-v3), for each make the library parses.
#include "metadata/exif_data.h"
#include "tests/support/exiftool_session.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

namespace orvex {
namespace {

using vistarel::test::RunCommand;

class MakerNoteCorpus : public ::testing::Test {
protected:
    void SetUp() override { InitializeMetadataLibrary(); }
};

// One entry of the maker-note directory as exiftool dumps it.
struct OracleEntry {
    uint16_t id = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t size = 0;
    std::vector<uint8_t> bytes; // as far as the dump goes (long values are cut short)
};

uint16_t TypeNumber(const std::string &name) {
    static const std::map<std::string, uint16_t> kTypes = {
        {"int8u", 1},  {"string", 2},  {"int16u", 3}, {"int32u", 4}, {"rational64u", 5},
        {"int8s", 6},  {"undef", 7},   {"int16s", 8}, {"int32s", 9}, {"rational64s", 10},
        {"float", 11}, {"double", 12}, {"ifd", 13}};
    auto it = kTypes.find(name);
    return it == kTypes.end() ? 0 : it->second;
}

// The entries of the maker-note directory in exiftool's verbose dump: the lines one level
// inside the MakerNote entry of the Exif sub-directory.
std::vector<OracleEntry> OracleEntries(const std::filesystem::path &file) {
    const auto result = vistarel::test::Exiftool({"-v3", "-U", file.string()});
    std::istringstream lines(result.out);
    std::vector<OracleEntry> entries;
    static const std::regex kStart(R"(^  \| \| \+ \[MakerNotes directory with \d+ entries\])");
    static const std::regex kTag(
        R"(^  \| \| \|     - Tag 0x([0-9a-f]{4}) \((\d+) bytes, (\w+)(?:\[(\d+)\])?)");
    static const std::regex kHex(R"(^  \| \| \|         [0-9a-f]+: ((?:[0-9a-f]{2} )+))");
    static const std::regex kEnd(R"(^  \| \| [^|])");
    bool inside = false;
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (!inside) {
            inside = std::regex_search(line, kStart);
            continue;
        }
        if (std::regex_search(line, kEnd))
            break;
        if (std::regex_search(line, m, kTag)) {
            OracleEntry e;
            e.id = uint16_t(std::stoul(m[1].str(), nullptr, 16));
            e.size = uint32_t(std::stoul(m[2].str()));
            e.type = TypeNumber(m[3].str());
            e.count = m[4].matched ? uint32_t(std::stoul(m[4].str())) : 0;
            entries.push_back(e);
        } else if (!entries.empty() && std::regex_search(line, m, kHex)) {
            std::istringstream hex(m[1].str());
            std::string byte;
            while (hex >> byte)
                entries.back().bytes.push_back(uint8_t(std::stoul(byte, nullptr, 16)));
        }
    }
    return entries;
}

// A tag's data as the file stores it (the library keeps numbers in machine order).
std::vector<uint8_t> StoredBytes(const TExifTag &tag, TEndianness order) {
    const auto data = tag.DataBytes();
    std::vector<uint8_t> bytes(data.begin(), data.end());
    size_t unit = TiffElementSize(tag.DataType());
    if (tag.DataType() == tdLongWordFraction || tag.DataType() == tdLongIntFraction)
        unit = 4;
    if (order == TEndianness::BigEndian && unit > 1 && tag.DataType() != tdAscii)
        for (size_t i = 0; i + unit <= bytes.size(); i += unit)
            std::reverse(bytes.begin() + std::ptrdiff_t(i),
                         bytes.begin() + std::ptrdiff_t(i + unit));
    return bytes;
}

struct KindCase {
    const char *file;
    const char *kind;
    // exiftool guesses another offset base for a note an editor moved without recording it
    // (its "Adjusted MakerNotes base" warning), or reads a damaged note its own way: the
    // entries are not compared.
    bool baseGuessed = false;
};

// One file per make and header form, and files whose maker note no kind claims.
const KindCase kKinds[] = {
    {"metadata/Apple.jpg", "TAppleMakerNote"},
    {"photos/jpg/hdr/iphone_hdr_YES.jpg", "TAppleMakerNote"},
    {"metadata/Canon.jpg", "TCanonMakerNote"},
    {"metadata/Canon1DmkIII.jpg", "TCanonMakerNote"},
    {"photos/jpg/Canon_PowerShot_S40.jpg", "TCanonMakerNote"},
    {"metadata/Casio.jpg", "TCasioMakerNote"},
    {"metadata/Casio2.jpg", "TCasio2MakerNote"},
    {"metadata/Panasonic.jpg", "TPanasonicMakerNote"},
    {"photos/jpg/Panasonic_DMC-FZ30.jpg", "TPanasonicMakerNote"},
    {"metadata/Pentax.jpg", "TPentaxMakerNote"},
    {"photos/jpg/exif-org/nikon-e950.jpg", "TNikonType1MakerNote"},
    {"metadata/Nikon.jpg", "TNikonType2MakerNote"},
    {"metadata/NikonD70.jpg", "TNikonType3MakerNote"},
    {"metadata/NikonD2Hs.jpg", "TNikonType3MakerNote"},
    {"photos/jpg/Nikon_COOLPIX_P1.jpg", "TNikonType3MakerNote"},
    {"photos/jpg/gps/DSCN0010.jpg", "TNikonType3MakerNote"},
    {"metadata/Sony.jpg", "TSonyMakerNote"},
    // Files kept in the corpus for the damage they carry.
    {"photos/jpg/tests/36-memory_error.jpg", "TCasio2MakerNote"},
    {"photos/jpg/tests/87_OSError.jpg", "TNikonType3MakerNote"},
    {"photos/jpg/tests/11-tests.jpg", "TCanonMakerNote", true},   // base adjusted by -54
    {"photos/jpg/hdr/canon_hdr_NO.jpg", "TCanonMakerNote", true}, // base adjusted by -128
    // An unknown maker's note whose one long entry points past its end (764): exiftool's
    // guess of the base reads it 72 bytes earlier.
    {"photos/jpg/tests/45-gps_ifd.jpg", "THeaderlessMakerNote", true},
    {"photos/jpg/corrupted.jpg", "TUnrecognizedMakerNote"},
    // Headerless notes of makes without a kind of their own: read as an IFD when one is there.
    {"metadata/Minolta.jpg", "THeaderlessMakerNote"},
    // The make is "KONICA MINOLTA " with a blank: not the exact make of TKonicaMinoltaMakerNote.
    {"photos/jpg/Konica_Minolta_DiMAGE_Z3.jpg", "THeaderlessMakerNote"},
    {"metadata/FLIR.jpg", "THeaderlessMakerNote"},
    // A text or a header of another make: no directory at the first byte.
    {"metadata/FujiFilm.jpg", "TUnrecognizedMakerNote"},
    {"metadata/JVC2.jpg", "TUnrecognizedMakerNote"},
    {"metadata/Olympus.jpg", "TUnrecognizedMakerNote"},
    // No maker note at all.
    {"metadata/GPS.jpg", "TUnrecognizedMakerNote"},
};

TEST_F(MakerNoteCorpus, EachFileGetsItsKind) {
    VISTAREL_REQUIRE_CORPUS(corpus, "metadata");
    for (const auto &c : kKinds) {
        SCOPED_TRACE(c.file);
        TExifData exif;
        ASSERT_TRUE(exif.LoadFromGraphic(corpus_root.value() / c.file));
        (void)exif.MakerNote();
        EXPECT_STREQ(exif.MakerNoteType()->Name, c.kind);
    }
}

// Entries whose data lies outside the maker note's own bytes, which exiftool reads from the
// rest of the Exif block: the maker note is parsed from its bytes alone (the block that a
// save keeps whole), so such an entry stays, without data, with a tag-header load error.
struct OutsideEntry {
    const char *file;
    uint16_t id;
};
const OutsideEntry kOutside[] = {
    // The "dummy" preview image at Exif offset 1412, past the note's end at 1252.
    {"metadata/Casio2.jpg", 0x2000},
    // NEFBitDepth's 8 bytes run 4 bytes past the note's end.
    {"photos/jpg/gps/DSCN0010.jpg", 0x0e22},
    // Three entries point past the note's end (at 34160); exiftool warns "Possibly incorrect
    // maker notes offsets" and reads them elsewhere in the block.
    {"photos/jpg/Konica_Minolta_DiMAGE_Z3.jpg", 0x0020},
    {"photos/jpg/Konica_Minolta_DiMAGE_Z3.jpg", 0x0104},
    {"photos/jpg/Konica_Minolta_DiMAGE_Z3.jpg", 0x0108},
};

bool IsOutside(const char *file, uint16_t id) {
    return std::any_of(std::begin(kOutside), std::end(kOutside), [&](const OutsideEntry &o) {
        return std::string_view(o.file) == file && o.id == id;
    });
}

// Every entry exiftool lists in the maker-note directory is read with the same ID, type,
// count and bytes, and nothing else is read, for every file of the table that we parse.
TEST_F(MakerNoteCorpus, EntriesEqualExiftool) {
    VISTAREL_REQUIRE_CORPUS(corpus, "metadata");
    VISTAREL_REQUIRE_TOOL("exiftool");
    for (const auto &c : kKinds) {
        SCOPED_TRACE(c.file);
        const auto path = corpus_root.value() / c.file;
        TExifData exif;
        ASSERT_TRUE(exif.LoadFromGraphic(path));
        const TExifMakerNote &note = exif.MakerNote();
        if (c.baseGuessed || note.Type().Name == std::string("TUnrecognizedMakerNote"))
            continue;
        const auto expected = OracleEntries(path);
        ASSERT_FALSE(expected.empty());
        const TExifSection &tags = note.Tags();
        const bool outside = std::any_of(std::begin(kOutside), std::end(kOutside),
                                         [&](const auto &o) { return o.file == c.file; });
        EXPECT_EQ(tags.LoadErrors(), outside ? leBadTagHeader : 0);
        ASSERT_EQ(size_t(tags.Count()), expected.size());
        // The section keeps its tags sorted by ID; exiftool lists them as stored.
        auto sorted = expected;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.id < b.id; });
        for (size_t i = 0; i < sorted.size(); ++i) {
            const OracleEntry &e = sorted[i];
            const TExifTag &tag = *tags.Tag(int(i));
            SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << e.id);
            ASSERT_EQ(tag.ID(), e.id);
            if (IsOutside(c.file, e.id)) {
                EXPECT_EQ(tag.ElementCount(), 0);
                continue;
            }
            EXPECT_EQ(tag.DataType(), e.type);
            EXPECT_EQ(uint32_t(tag.ElementCount()), e.count);
            const auto ours = StoredBytes(tag, note.Endianness());
            EXPECT_EQ(ours.size(), e.size);
            EXPECT_TRUE(e.bytes.size() <= ours.size() &&
                        std::equal(e.bytes.begin(), e.bytes.end(), ours.begin()));
        }
    }
}

} // namespace
} // namespace orvex
