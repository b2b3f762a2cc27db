/*
 * Defines the known kinds of maker note as constant descriptors, each pairing a name with a header
 * test and, where needed, a function that sets byte order and offset convention. The tests work in
 * two ways: some compare the first bytes of the tag, others look only at the camera make and
 * accept whatever the tag holds. Because one note can pass both, the order of the list at the end
 * matters. A directory function changes only what its kind fixes and leaves the rest as the caller
 * set it.
 */
#include "metadata/maker_note_types.h"

#include "metadata/exif_data.h"

#include <array>
#include <cstring>
#include <string_view>

namespace orvex {

namespace {

// The tag holds more than `size` bytes and starts with them.
bool StartsWith(const TExifTag &tag, std::string_view header, int64_t moreThan) {
    // The size tests come before memcmp, so a short tag is refused without reading past its end.
    // Headers with zero bytes are passed with an explicit length, since a plain literal would end
    // at the first zero.
    const auto bytes = tag.DataBytes();
    return tag.ElementCount() > moreThan && int64_t(bytes.size()) > moreThan &&
           bytes.size() >= header.size() &&
           std::memcmp(bytes.data(), header.data(), header.size()) == 0;
}

bool AlwaysHeaderless(const TExifTag &, const TCustomExifData &, int &headerSize) {
    // Accepts every tag, so in a list of kinds it would hide those tested after it.
    // StandardMakerNoteTypes does not include it.
    headerSize = 0;
    return true;
}

bool AppleHeader(const TExifTag &tag, const TCustomExifData &, int &headerSize) {
    // The size is set even when the test then fails; it has meaning only when the result is true.
    // The 14 bytes include the "MM" mark, so the directory starts right after it.
    headerSize = 14;
    return StartsWith(tag, std::string_view("Apple iOS\0\0\1MM", 14), 14);
}

// Apple counts the offsets of its entries from the first byte of the maker note, as
// exiftool and exiv2 read them; its header names the byte order.
void AppleDirectory(const TExifTag &, const TCustomExifData &, TExifDataOffsetsType &offsets,
                    TEndianness &endianness) {
    offsets = doFromMakerNoteStart;
    endianness = TEndianness::BigEndian;
}

bool CanonHeader(const TExifTag &, const TCustomExifData &owner, int &headerSize) {
    headerSize = 0;
    // An exact match of the make alone; the tag's bytes are not looked at.
    return owner.CameraMake() == "Canon";
}

void LittleEndianDirectory(const TExifTag &, const TCustomExifData &, TExifDataOffsetsType &,
                           TEndianness &endianness) {
    endianness = TEndianness::SmallEndian;
}

bool CasioHeader(const TExifTag &, const TCustomExifData &owner, int &headerSize) {
    headerSize = 0;
    return owner.CameraMake() == "CASIO";
}

bool Casio2Header(const TExifTag &tag, const TCustomExifData &, int &headerSize) {
    headerSize = 6;
    return StartsWith(tag, std::string_view("QVC\0\0\0", 6), 6);
}

bool KonicaMinoltaHeader(const TExifTag &, const TCustomExifData &owner, int &headerSize) {
    headerSize = 0;
    return owner.CameraMake() == "KONICA MINOLTA";
}

bool PanasonicHeader(const TExifTag &tag, const TCustomExifData &, int &headerSize) {
    headerSize = 12;
    return StartsWith(tag, std::string_view("Panasonic\0\0\0", 12), 12);
}

// The byte-order mark after "AOC\0", when there is one.
bool PentaxOrderMark(const TExifTag &tag, TEndianness &endianness) {
    const auto bytes = tag.DataBytes();
    // The mark is in bytes 4 and 5, so six bytes are needed. On false the caller's byte order is
    // left as it was.
    if (bytes.size() < 6)
        return false;
    if (bytes[4] == 'M' && bytes[5] == 'M')
        endianness = TEndianness::BigEndian;
    else if (bytes[4] == 'I' && bytes[5] == 'I')
        endianness = TEndianness::SmallEndian;
    else
        return false;
    return true;
}

// "AOC\0" is followed by "MM" or "II" before the entry count in the cameras' files
// (exiftool reads them so); a header without the mark keeps its 4 bytes.
bool PentaxHeader(const TExifTag &tag, const TCustomExifData &, int &headerSize) {
    if (!StartsWith(tag, std::string_view("AOC\0", 4), 4))
        return false;
    TEndianness order;
    // "AOC\0MM" gives 6 and "AOC\0" followed directly by the entry count gives 4. The order found
    // here is thrown away; PentaxDirectory reads the mark again.
    headerSize = PentaxOrderMark(tag, order) ? 6 : 4;
    return true;
}

void PentaxDirectory(const TExifTag &tag, const TCustomExifData &, TExifDataOffsetsType &,
                     TEndianness &endianness) {
    // The result can be ignored: without a mark, the order passed in stays in force.
    PentaxOrderMark(tag, endianness);
}

bool NikonType1Header(const TExifTag &tag, const TCustomExifData &, int &headerSize) {
    headerSize = 8;
    return StartsWith(tag, std::string_view("Nikon\0\1\0", 8), 8);
}

bool NikonType2Header(const TExifTag &, const TCustomExifData &owner, int &headerSize) {
    headerSize = 0;
    // A prefix test, so "NIKON" and "NIKON CORPORATION" both pass. Notes that carry a Nikon header
    // pass too, which is why the kinds with a header must be tested earlier.
    return owner.CameraMake().starts_with("NIKON");
}

bool NikonType3Header(const TExifTag &tag, const TCustomExifData &, int &headerSize) {
    // Ten bytes of maker header and an 8-byte TIFF header make 18. Only the first 7 are compared,
    // but the tag must hold at least 19.
    headerSize = 18;
    return StartsWith(tag, std::string_view("Nikon\0\2", 7), 18);
}

void NikonType3Directory(const TExifTag &tag, const TCustomExifData &,
                         TExifDataOffsetsType &offsets, TEndianness &endianness) {
    const auto bytes = tag.DataBytes();
    // The note's own TIFF header starts at byte 10, which is 18 - 8, the origin that
    // doFromIFDStart stands for. Its first two bytes give the order, and anything but "MM" is read
    // as little-endian.
    endianness = bytes.size() > 11 && bytes[10] == 'M' && bytes[11] == 'M'
                     ? TEndianness::BigEndian
                     : TEndianness::SmallEndian;
    offsets = doFromIFDStart;
}

bool SonyHeader(const TExifTag &tag, const TCustomExifData &, int &headerSize) {
    headerSize = 12;
    // Eight characters are compared but 12 bytes are skipped, so the last four may hold anything.
    return StartsWith(tag, "SONY DSC", 12);
}

void SonyDirectory(const TExifTag &, const TCustomExifData &owner, TExifDataOffsetsType &,
                   TEndianness &endianness) {
    // The order depends on the camera model, not on the note or the Exif block. The offset
    // convention is left unchanged.
    endianness =
        owner.CameraModel() == "DSLR-A100" ? TEndianness::BigEndian : TEndianness::SmallEndian;
}

} // namespace

const TExifMakerNoteClass TUnrecognizedMakerNote{"TUnrecognizedMakerNote", nullptr, nullptr};
const TExifMakerNoteClass THeaderlessMakerNote{"THeaderlessMakerNote", AlwaysHeaderless, nullptr};
const TExifMakerNoteClass TAppleMakerNote{"TAppleMakerNote", AppleHeader, AppleDirectory};
const TExifMakerNoteClass TCanonMakerNote{"TCanonMakerNote", CanonHeader, LittleEndianDirectory};
const TExifMakerNoteClass TCasioMakerNote{"TCasioMakerNote", CasioHeader, nullptr};
const TExifMakerNoteClass TCasio2MakerNote{"TCasio2MakerNote", Casio2Header, nullptr};
const TExifMakerNoteClass TKonicaMinoltaMakerNote{"TKonicaMinoltaMakerNote", KonicaMinoltaHeader,
                                                  nullptr};
const TExifMakerNoteClass TPanasonicMakerNote{"TPanasonicMakerNote", PanasonicHeader,
                                              LittleEndianDirectory};
const TExifMakerNoteClass TPentaxMakerNote{"TPentaxMakerNote", PentaxHeader, PentaxDirectory};
const TExifMakerNoteClass TNikonType1MakerNote{"TNikonType1MakerNote", NikonType1Header, nullptr};
const TExifMakerNoteClass TNikonType2MakerNote{"TNikonType2MakerNote", NikonType2Header, nullptr};
const TExifMakerNoteClass TNikonType3MakerNote{"TNikonType3MakerNote", NikonType3Header,
                                               NikonType3Directory};
const TExifMakerNoteClass TSonyMakerNote{"TSonyMakerNote", SonyHeader, SonyDirectory};

std::span<const TExifMakerNoteClass *const> StandardMakerNoteTypes() {
    // A load tests from the last to the first, so kinds recognised by their header bytes stand
    // after those recognised by make alone. A "NIKON" note with a type 3 header thus meets
    // TNikonType3MakerNote before TNikonType2MakerNote, which would accept it with a header size
    // of 0. The array is static because the returned span only points to it.
    static constexpr std::array<const TExifMakerNoteClass *, 11> kTypes = {
        &TCasioMakerNote,      &TKonicaMinoltaMakerNote, &TNikonType2MakerNote,
        &TCanonMakerNote,      &TPentaxMakerNote,        &TSonyMakerNote,
        &TNikonType1MakerNote, &TNikonType3MakerNote,    &TPanasonicMakerNote,
        &TCasio2MakerNote,     &TAppleMakerNote};
    return kTypes;
}

} // namespace orvex
