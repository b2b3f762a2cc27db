#include "metadata/maker_note.h"

#include "metadata/exif_data.h"
#include "metadata/maker_note_types.h"
#include "metadata/stream.h"
#include "metadata/tiff_parser.h"

#include <algorithm>
#include <cstring>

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

// Walks the maker-note directories in a block, noting every piece their entries refer to.
class TRangeWalker {
public:
    TRangeWalker(Stream &block, int64_t base, TEndianness endianness, int64_t origin,
                 bool nikonPreview, std::vector<TBlockRange> &ranges)
        : FBlock(block), FBase(base), FSize(block.Size() - base), FEndianness(endianness),
          FOrigin(origin), FNikonPreview(nikonPreview), FRanges(ranges) {}

    void Walk(int64_t at, int depth) {
        if (depth > 4 || at < 0 || at + 2 > FSize ||
            std::find(FVisited.begin(), FVisited.end(), at) != FVisited.end())
            return;
        FVisited.push_back(at);
        const int64_t count = std::min<int64_t>(Word(at), (FSize - at - 2) / 12);
        // The note's own table too: cameras count it short of its last entries.
        Add(at, 2 + 12 * count + (at + 2 + 12 * count + 4 <= FSize ? 4 : 0));
        std::vector<uint8_t> table(size_t(12 * count));
        Read(at + 2, table.data(), table.size());
        std::vector<Item> items;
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
                Walk(FOrigin + item.value, depth + 1);
        }
        // Previews stored elsewhere in the block, given by a start and a length entry: those
        // the makers are known to write whatever the bytes hold, any other pair only when it
        // designates a JPEG (a pair of numbers that happens to match is no preview).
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
            uint8_t soi[2] = {};
            if (bytes > 0 && from >= 8 && from + bytes <= FSize &&
                (preview.Known || (Read(from, soi, 2) && soi[0] == 0xFF && soi[1] == 0xD8)))
                Add(from, bytes);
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
    void Add(int64_t from, int64_t bytes) {
        if (from >= 0 && bytes > 0 && from + bytes <= FSize && bytes <= UINT32_MAX)
            FRanges.push_back({from, uint32_t(bytes)});
    }

    Stream &FBlock;
    int64_t FBase;
    int64_t FSize;
    TEndianness FEndianness;
    int64_t FOrigin;
    bool FNikonPreview;
    std::vector<TBlockRange> &FRanges;
    std::vector<int64_t> FVisited;
};

} // namespace

std::vector<TBlockRange> MakerNoteRanges(const TCustomExifData &owner, Stream &block,
                                         int64_t base) {
    std::vector<TBlockRange> ranges;
    const TExifTag *tag = owner.Sections(esDetails).Find(ttMakerNote);
    if (!tag || tag->DataSize() == 0)
        return ranges;
    const int64_t at = tag->OriginalDataOffset();
    const int64_t size = tag->DataSize();
    std::vector<uint8_t> stored(static_cast<size_t>(size));
    block.SetPosition(base + std::max<int64_t>(at, 0));
    if (at < 8 || at + size > block.Size() - base ||
        !TryReadBuffer(block, stored.data(), stored.size()) ||
        std::memcmp(stored.data(), tag->DataPointer(), stored.size()) != 0)
        return ranges;
    ranges.push_back({at, uint32_t(size)});
    if (owner.MakerNoteType() == &TUnrecognizedMakerNote)
        return ranges;
    const TExifMakerNote &note = owner.MakerNote();
    if (&note.Type() == &TUnrecognizedMakerNote || note.DataOffsetsType() == doCustomFormat ||
        note.Tags().Count() == 0)
        return ranges;
    const TExifMakerNoteClass *type = &note.Type();
    const bool nikon = type == &TNikonType3MakerNote || type == &TNikonType2MakerNote;
    TRangeWalker walker(block, base, note.Endianness(), note.OffsetOrigin(), nikon, ranges);
    walker.FPreviewAt0004 = type == &TPentaxMakerNote || type == &TCasio2MakerNote;
    walker.FPreviewAt0088 = type == &TKonicaMinoltaMakerNote;
    walker.Walk(at + note.HeaderSize(), 0);
    return ranges;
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
