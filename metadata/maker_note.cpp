#include "metadata/maker_note.h"

#include "metadata/content_digest.h"
#include "metadata/exif_data.h"
#include "metadata/maker_note_types.h"
#include "metadata/stream.h"
#include "metadata/tiff_parser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

namespace orvex {

bool FormatIsOK(const TExifMakerNoteClass &type, const TExifTag &makerNoteTag,
                const TCustomExifData &owner) {
    int headerSize = 0;
    return type.CheckHeader && makerNoteTag.DataType() == tdUndefined &&
           makerNoteTag.ElementCount() > 1 && type.CheckHeader(makerNoteTag, owner, headerSize);
}

TExifMakerNote::TExifMakerNote(const TExifMakerNoteClass &type, TCustomExifData &owner)
    : FType(&type), FTags(owner.OwnedSection(esMakerNote)) {
    if (&type == &TUnrecognizedMakerNote)
        return;
    const TExifTag *tag = owner.OwnedSection(esDetails)->Find(ttMakerNote);
    int headerSize = 0;
    if (!tag || !type.CheckHeader || !type.CheckHeader(*tag, owner, headerSize))
        throw EInvalidMakerNoteFormat();
    FEndianness = owner.Endianness();
    if (type.GetDirectoryInfo)
        type.GetDirectoryInfo(*tag, owner, FDataOffsetsType, FEndianness);
    FHeaderSize = headerSize;
    FKindEndianness = FEndianness;
    int64_t offsetBase = 0;
    switch (FDataOffsetsType) {
    case doFromExifStart:
        // Offsets counted from the Exif block's header land inside the tag's data.
        offsetBase = -tag->OriginalDataOffset();
        break;
    case doFromMakerNoteStart:
        offsetBase = 0;
        break;
    case doFromIFDStart:
        offsetBase = headerSize;
        break;
    case doCustomFormat:
        FTags->Clear();
        return;
    }
    // The embedded TIFF header before the IFD; offsets counted inside the note do not
    // change when a writer moves it.
    int64_t extraOffset = FDataOffsetsType == doFromIFDStart ? -8 : 0;
    if (FDataOffsetsType == doFromExifStart) {
        // How far an earlier writer moved the maker note from where its offsets point.
        const TLongIntTagValue schema = owner.OffsetSchema();
        extraOffset = schema.MissingOrInvalid() ? 0 : schema.Value();
    }
    FOffsetOrigin = tag->OriginalDataOffset() + offsetBase + extraOffset;
    Parse(*tag, headerSize, offsetBase, extraOffset);
}

void TExifMakerNote::Parse(const TExifTag &tag, int headerSize, int64_t offsetBase,
                           int64_t extraOffset) {
    const auto bytes = tag.DataBytes();
    auto parseIn = [&](TEndianness order) {
        auto stream = std::make_shared<TUserMemoryStream>(bytes);
        auto directory =
            ParseTiffDirectory(stream, order, offsetBase, headerSize - offsetBase, extraOffset);
        FTags->Load(*directory, false);
        return directory->LoadErrors();
    };
    TMetadataLoadErrors errors = parseIn(FEndianness);
    if (FTags->Count() == 0 || (errors != 0 && !(errors & leBadOffset) && FTags->Count() < 3)) {
        // A directory read in the wrong byte order gives no entry or a few broken ones.
        FEndianness = FEndianness == TEndianness::BigEndian ? TEndianness::SmallEndian
                                                            : TEndianness::BigEndian;
        if (parseIn(FEndianness) != 0)
            FTags->Clear();
    }
    if (FTags->Count() == 0)
        FTags->SetLoadErrors(leBadOffset);
}

namespace {

// Previews are compared by content, and may be large.
std::vector<uint8_t> PreviewDigest(Stream &stream, int64_t from, int64_t count) {
    stream.SetPosition(from);
    TContentDigest digest;
    digest.Add(stream, count);
    return digest.Finish();
}

// Walks the maker-note directories of a structure, noting every piece their entries refer to
// and, when asked, every value they give. Directories and the values of entries are read in
// the block alone (as other programs read a maker note); the previews its start and length
// entries give, in the whole structure (a JPEG's file after its segment too).
class TNoteWalker {
public:
    TNoteWalker(Stream &structure, int64_t base, int64_t blockSize, TEndianness endianness,
                int64_t origin, bool nikonPreview, std::vector<TBlockRange> &ranges,
                TMakerNoteValues *values)
        : FBlock(structure), FBase(base), FSize(structure.Size() - base),
          FBlockSize(std::min(blockSize, FSize)), FEndianness(endianness), FOrigin(origin),
          FNikonPreview(nikonPreview), FRanges(ranges), FValues(values) {}

    void Walk(int64_t at, int depth, const std::string &path) {
        if (depth > 4 || at < 0 || at + 2 > FBlockSize ||
            std::find(FVisited.begin(), FVisited.end(), at) != FVisited.end())
            return;
        FVisited.push_back(at);
        const int64_t count = std::min<int64_t>(Word(at), (FBlockSize - at - 2) / 12);
        // The note's own table too: cameras count it short of its last entries.
        Add(at, 2 + 12 * count + (at + 2 + 12 * count + 4 <= FBlockSize ? 4 : 0));
        std::vector<uint8_t> table(size_t(12 * count));
        Read(at + 2, table.data(), table.size());
        std::vector<Item> items;
        std::map<uint16_t, int> seen;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t *p = table.data() + 12 * i;
            Item item{LoadWord(p, FEndianness),
                      LoadWord(p + 2, FEndianness),
                      LoadLongWord(p + 4, FEndianness),
                      LoadLongWord(p + 8, FEndianness),
                      {}};
            std::memcpy(item.field, p + 8, 4);
            const uint64_t bytes = uint64_t(item.count) * TiffElementSize(item.type);
            if (bytes > 4 && bytes <= UINT32_MAX)
                Add(FOrigin + item.value, int64_t(bytes));
            Note(path, item, bytes, seen[item.id]++);
            items.push_back(item);
        }
        for (const Item &item : items) {
            // Pointers to further directories: any entry of type IFD, and Nikon's PreviewIFD
            // and NikonScanIFD, stored as LONG.
            const bool nikonPointer = item.id == 0x0011 || item.id == 0x0e10;
            const bool pointer =
                item.count == 1 && (item.type == tdSubDirectory ||
                                    (FNikonPreview && nikonPointer && item.type == tdLongWord));
            if (pointer)
                Walk(FOrigin + item.value, depth + 1, path + "/" + std::to_string(item.id));
        }
        // Previews stored elsewhere, given by a start and a length entry: those the makers are
        // known to write whatever the bytes hold, any other pair only when it designates a
        // JPEG (a pair of numbers that happens to match is no preview). Some cameras write
        // their preview's first byte wrong: a JPEG's second to fourth bytes make it one too.
        struct Preview {
            uint16_t Start, Length;
            bool Known;
        };
        const bool top = depth == 0;
        const Preview previews[] = {{0x0201, 0x0202, !top},
                                    {0x0004, 0x0003, top && FPreviewAt0004},
                                    {0x0088, 0x0089, top && FPreviewAt0088},
                                    {0x0101, 0x0102, false}};
        for (const Preview &preview : previews) {
            const Item *start = Find(items, preview.Start), *length = Find(items, preview.Length);
            if (!start || !length)
                continue;
            const int64_t from = FOrigin + Number(*start);
            const int64_t bytes = Number(*length);
            uint8_t head[4] = {};
            if (bytes <= 0 || from < 8 || from + bytes > FSize)
                continue;
            const bool jpeg = bytes >= 4 && Read(from, head, 4) &&
                              ((head[0] == 0xFF && head[1] == 0xD8) ||
                               (head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xDB));
            if (!preview.Known && !jpeg)
                continue;
            AddPiece(from, bytes);
            if (FValues)
                (*FValues)[{path + "/preview", preview.Start, 0}] =
                    TTiffFact{TTiffFactKind::ImagePiece, 0, uint32_t(bytes),
                              PreviewDigest(FBlock, FBase + from, bytes)};
        }
    }

    // Pentax and Casio's second kind give their preview in entries 4 and 3, Minolta in 0x88
    // and 0x89.
    bool FPreviewAt0004 = false;
    bool FPreviewAt0088 = false;

private:
    struct Item {
        uint16_t id, type;
        uint32_t count, value;
        uint8_t field[4]; // the value field as stored
    };
    static const Item *Find(const std::vector<Item> &items, uint16_t id) {
        for (const auto &item : items)
            if (item.id == id && item.count == 1 &&
                (item.type == tdWord || item.type == tdLongWord))
                return &item;
        return nullptr;
    }
    // A SHORT sits in the first two bytes of the value field.
    uint32_t Number(const Item &item) const {
        return item.type == tdWord ? LoadWord(item.field, FEndianness) : item.value;
    }
    bool Read(int64_t at, void *buffer, size_t count) {
        FBlock.SetPosition(FBase + at);
        return TryReadBuffer(FBlock, buffer, count);
    }
    uint16_t Word(int64_t at) {
        uint8_t bytes[2] = {};
        Read(at, bytes, 2);
        return LoadWord(bytes, FEndianness);
    }
    // A piece the entries refer to, in the block.
    void Add(int64_t from, int64_t bytes) {
        if (from >= 0 && bytes > 0 && from + bytes <= FBlockSize && bytes <= UINT32_MAX)
            FRanges.push_back({from, uint32_t(bytes)});
    }
    // A preview, in the whole structure.
    void AddPiece(int64_t from, int64_t bytes) {
        if (bytes <= UINT32_MAX)
            FRanges.push_back({from, uint32_t(bytes)});
    }
    // The value of an entry: its type, count and bytes in file order, taken from the entry or
    // from the block; a value outside the block is noted as unreadable.
    void Note(const std::string &path, const Item &item, uint64_t bytes, int occurrence) {
        if (!FValues)
            return;
        TTiffFact fact{TTiffFactKind::Value, item.type, item.count, {}};
        if (TiffElementSize(item.type) == 0) {
            fact.Kind = TTiffFactKind::Unknown;
            fact.Value.assign(item.field, item.field + 4);
        } else if (bytes <= 4) {
            fact.Value.assign(item.field, item.field + bytes);
        } else if (const int64_t from = FOrigin + int64_t(item.value);
                   bytes <= UINT32_MAX && from >= 0 && from + int64_t(bytes) <= FBlockSize) {
            fact.Value.resize(size_t(bytes));
            Read(from, fact.Value.data(), fact.Value.size());
        } else {
            fact.Kind = TTiffFactKind::Unreadable;
        }
        (*FValues)[{path, item.id, occurrence}] = std::move(fact);
    }

    Stream &FBlock;
    int64_t FBase;
    int64_t FSize;
    int64_t FBlockSize;
    TEndianness FEndianness;
    int64_t FOrigin;
    bool FNikonPreview;
    std::vector<TBlockRange> &FRanges;
    TMakerNoteValues *FValues;
    std::vector<int64_t> FVisited;
};

// At least one entry, all in the bytes given, each of a type TIFF knows.
bool LooksLikeDirectory(Stream &structure, int64_t at, int64_t room, TEndianness order) {
    uint8_t word[2];
    structure.SetPosition(at);
    if (room < 2 || !TryReadBuffer(structure, word, 2))
        return false;
    const int64_t count = LoadWord(word, order);
    if (count == 0 || 2 + 12 * count > room)
        return false;
    std::vector<uint8_t> table(size_t(12 * count));
    if (!TryReadBuffer(structure, table.data(), table.size()))
        return false;
    for (int64_t i = 0; i < count; ++i)
        if (TiffElementSize(LoadWord(table.data() + 12 * i + 2, order)) == 0)
            return false;
    return true;
}

// The note's bytes where the owner loaded them, then, for a note this library reads, what its
// directories refer to (and their values, when asked).
std::vector<TBlockRange> WalkMakerNote(const TCustomExifData &owner, Stream &structure,
                                       int64_t base, int64_t blockSize, TMakerNoteValues *values) {
    std::vector<TBlockRange> ranges;
    const TExifTag *tag = owner.Sections(esDetails).Find(ttMakerNote);
    if (!tag || tag->DataSize() == 0)
        return ranges;
    const int64_t at = tag->OriginalDataOffset();
    const int64_t size = tag->DataSize();
    if (blockSize < 0)
        blockSize = structure.Size() - base;
    std::vector<uint8_t> stored(static_cast<size_t>(size));
    structure.SetPosition(base + std::max<int64_t>(at, 0));
    if (at < 8 || at + size > blockSize ||
        !TryReadBuffer(structure, stored.data(), stored.size()) ||
        std::memcmp(stored.data(), tag->DataPointer(), stored.size()) != 0)
        return ranges;
    ranges.push_back({at, uint32_t(size)});
    if (owner.MakerNoteType() == &TUnrecognizedMakerNote)
        return ranges;
    const TExifMakerNote &note = owner.MakerNote();
    if (&note.Type() == &TUnrecognizedMakerNote || note.DataOffsetsType() == doCustomFormat)
        return ranges;
    // The parse reads the note's declared bytes alone: a note whose entries mostly point past
    // them parses to nothing, while its directory, read in the block, is whole.
    TEndianness order = note.Endianness();
    if (note.Tags().Count() == 0) {
        order = note.KindEndianness();
        if (!LooksLikeDirectory(structure, base + at + note.HeaderSize(),
                                blockSize - at - note.HeaderSize(), order))
            return ranges;
    }
    const TExifMakerNoteClass *type = &note.Type();
    const bool nikon = type == &TNikonType3MakerNote || type == &TNikonType2MakerNote;
    TNoteWalker walker(structure, base, blockSize, order, note.OffsetOrigin(), nikon, ranges,
                       values);
    walker.FPreviewAt0004 = type == &TPentaxMakerNote || type == &TCasio2MakerNote;
    // Minolta's older cameras ("Minolta Co., Ltd.") fall to the headerless kind.
    std::string make = owner.CameraMake();
    std::transform(make.begin(), make.end(), make.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    walker.FPreviewAt0088 = type == &TKonicaMinoltaMakerNote || make.rfind("MINOLTA", 0) == 0 ||
                            make.rfind("KONICA MINOLTA", 0) == 0;
    walker.Walk(at + note.HeaderSize(), 0, "MakerNote");
    return ranges;
}

} // namespace

std::vector<TBlockRange> MakerNoteRanges(const TCustomExifData &owner, Stream &block, int64_t base,
                                         int64_t blockSize) {
    return WalkMakerNote(owner, block, base, blockSize, nullptr);
}

TMakerNoteValues MakerNoteValues(const TCustomExifData &owner, Stream &structure, int64_t base,
                                 int64_t blockSize) {
    TMakerNoteValues values;
    WalkMakerNote(owner, structure, base, blockSize, &values);
    return values;
}

std::string TNikonType3MakerNoteProperties::Text(uint16_t id) const {
    const TExifTag *tag = FTags.Find(id);
    return tag ? tag->AsString() : std::string();
}

TTiffLongWordFraction TNikonType3MakerNoteProperties::Fraction(uint16_t id) const {
    const TExifTag *tag = FTags.Find(id);
    if (!tag || tag->DataType() != tdLongWordFraction || tag->ElementCount() < 1)
        return {};
    return FTags.GetFractionValue(id, 0);
}

} // namespace orvex
