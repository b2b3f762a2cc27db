// Maker notes: the camera maker's private directory held in the MakerNote tag (37500) of the
// Exif sub-directory. A kind of maker note is a constant descriptor (its name, the test of
// its header, its byte order and offset convention); the parser reads the maker-note
// directory out of the tag's bytes into the owner's maker-note section. The parser only
// reads: the tag's bytes are never changed. A damaged maker note never raises: it ends in
// the tags that could be read, or in an empty section whose load errors say leBadOffset.
// No Qt here.
#pragma once

#include "metadata/byte_order.h"
#include "metadata/exceptions.h"
#include "metadata/stream.h"
#include "metadata/tiff_facts.h"
#include "metadata/tiff_fractions.h"

#include <map>
#include <span>
#include <string>
#include <vector>

namespace orvex {

class TCustomExifData;
class TExifSection;
class TExifTag;

enum TExifDataOffsetsType {
    doFromExifStart,      // offsets count from the Exif block's TIFF header
    doFromMakerNoteStart, // from the first byte of the maker-note data
    doFromIFDStart,       // from a TIFF header of the maker note's own, 8 bytes before its IFD
    doCustomFormat,       // not a directory: not parsed
};

class EInvalidMakerNoteFormat : public EInvalidTiffData {
public:
    EInvalidMakerNoteFormat() : EInvalidTiffData("Invalid MakerNote format") {}
};

// A kind of maker note. Its name is also the section name of "MakerNotes.ini".
struct TExifMakerNoteClass {
    const char *Name;
    // Whether the MakerNote tag's data carries this kind's header, and how many bytes the
    // header takes. Null for the two placeholders: the fallback and "no maker note".
    bool (*CheckHeader)(const TExifTag &makerNoteTag, const TCustomExifData &owner,
                        int &headerSize);
    // May change the byte order and the offset convention (both start as the Exif block's
    // order and doFromExifStart). Null: no change.
    void (*GetDirectoryInfo)(const TExifTag &makerNoteTag, const TCustomExifData &owner,
                             TExifDataOffsetsType &offsetsType, TEndianness &endianness);
};

// The tag is UNDEFINED with more than one element and carries the kind's header.
bool FormatIsOK(const TExifMakerNoteClass &type, const TExifTag &makerNoteTag,
                const TCustomExifData &owner);

// The parser of one object's maker note, over the owner's maker-note section (not owned).
class TExifMakerNote {
public:
    // Parses at once (nothing for TUnrecognizedMakerNote). EInvalidMakerNoteFormat when the
    // owner has no MakerNote tag or the tag does not carry the kind's header.
    TExifMakerNote(const TExifMakerNoteClass &type, TCustomExifData &owner);
    TExifMakerNote(const TExifMakerNote &) = delete;
    TExifMakerNote &operator=(const TExifMakerNote &) = delete;

    const TExifMakerNoteClass &Type() const { return *FType; }
    TExifDataOffsetsType DataOffsetsType() const { return FDataOffsetsType; }
    TEndianness Endianness() const { return FEndianness; }
    // The byte order the kind gives, before the parse tried the other one.
    TEndianness KindEndianness() const { return FKindEndianness; }
    TExifSection &Tags() const { return *FTags; }
    // Bytes of the kind's header before the maker-note directory.
    int HeaderSize() const { return FHeaderSize; }
    // Where, counted from the Exif block's TIFF header, the note's offset 0 stands (the note
    // read where it was loaded); its directory is at the tag's offset + HeaderSize.
    int64_t OffsetOrigin() const { return FOffsetOrigin; }

private:
    void Parse(const TExifTag &tag, int headerSize, int64_t offsetBase, int64_t extraOffset);

    const TExifMakerNoteClass *FType;
    TExifDataOffsetsType FDataOffsetsType = doFromExifStart;
    TEndianness FEndianness = TEndianness::SmallEndian;
    TEndianness FKindEndianness = TEndianness::SmallEndian;
    TExifSection *FTags;
    int FHeaderSize = 0;
    int64_t FOffsetOrigin = 0;
};

// A piece of an Exif block (a TIFF structure), counted from its header (the stream's position
// base).
struct TBlockRange {
    int64_t Start = 0;
    uint32_t Size = 0;
    bool operator==(const TBlockRange &) const = default;
};

// Every piece of the structure the owner's maker note refers to, in the order met: the note's
// own bytes first, then the values of its entries, the directories its pointer entries lead to
// and their entries' values (each lying whole in the block: its first `blockSize` bytes, all of
// the stream when negative), and the JPEG previews their start and length entries give (lying
// whole in the stream, which may go on past the block: a JPEG's file after its segment). Only
// the note's bytes when the note is not a directory this library reads, or when the block does
// not hold the note's bytes where the owner loaded them.
std::vector<TBlockRange> MakerNoteRanges(const TCustomExifData &owner, Stream &block,
                                         int64_t base = 0, int64_t blockSize = -1);

// Every value the owner's maker note gives, as other programs read it, for a save to compare
// what it wrote with what it read: each entry of the note's directory and of the directories
// its pointers lead to, by path ("MakerNote", "MakerNote/8224"...), ID and occurrence, with its
// type, count and bytes (from the entry, or from the block at the offset it gives, past the
// note's declared length too; unreadable when outside the block), and each preview its start
// and length entries give, by content ("MakerNote/preview", the start entry's ID). Empty when
// MakerNoteRanges walks nothing.
using TMakerNoteValues = std::map<TTiffFactKey, TTiffFact>;
TMakerNoteValues MakerNoteValues(const TCustomExifData &owner, Stream &structure, int64_t base = 0,
                                 int64_t blockSize = -1);

// The named entries of a Nikon maker note with its own TIFF header (TNikonType3MakerNote),
// read from a maker-note section: a text is the tag's text (empty when absent), a fraction
// element 0 of the tag as a RATIONAL (missing when absent).
class TNikonType3MakerNoteProperties {
public:
    explicit TNikonType3MakerNoteProperties(const TExifSection &tags) : FTags(tags) {}

    std::string ColorMode() const { return Text(3); }
    std::string Quality() const { return Text(4); }
    std::string WhiteBalance() const { return Text(5); }
    std::string Sharpening() const { return Text(6); }
    std::string FocusMode() const { return Text(7); }
    std::string FlashSetting() const { return Text(8); }
    std::string AutoFlashMode() const { return Text(9); }
    TTiffLongWordFraction MiscRatio() const { return Fraction(10); }
    std::string ISOSelection() const { return Text(15); }
    TTiffLongWordFraction AutoExposureBracketComp() const { return Fraction(25); }
    std::string SerialNumber() const { return Text(29); }
    std::string ImageAdjustment() const { return Text(128); }
    std::string ToneComp() const { return Text(129); }
    std::string AuxiliaryLens() const { return Text(130); }
    TTiffLongWordFraction DigitalZoom() const { return Fraction(134); }
    std::string SceneMode() const { return Text(143); }
    std::string LightSource() const { return Text(144); }
    std::string Saturation() const { return Text(148); }
    std::string NoiseReduction() const { return Text(149); }
    std::string SceneAssist() const { return Text(156); }
    std::string CameraSerialNumber() const { return Text(160); }
    std::string DigitalVarProgram() const { return Text(171); }
    std::string ImageStabilization() const { return Text(172); }
    std::string AFResponse() const { return Text(173); }
    std::string CaptureVersion() const { return Text(3593); }

private:
    std::string Text(uint16_t id) const;
    TTiffLongWordFraction Fraction(uint16_t id) const;

    const TExifSection &FTags;
};

} // namespace orvex
