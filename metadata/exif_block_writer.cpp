#include "metadata/exif_block_writer.h"

#include "metadata/byte_order.h"
#include "metadata/exceptions.h"
#include "metadata/exif_data.h"
#include "metadata/maker_note_reach.h"
#include "metadata/tiff_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace orvex {

namespace {

constexpr TTiffTagID ttCompression = 259;
constexpr TTiffTagID ttOffsetSchema = 59933;

// One entry of a directory to write: a tag of the object, or an entry made for the output
// (a pointer, a thumbnail tag, the offset schema) whose one value lies in the entry itself.
struct Entry {
    TTiffTagID ID = 0;
    const TExifTag *Tag = nullptr;
    uint16_t Type = tdLongWord;
    uint32_t Value = 0;
    uint32_t DataOffset = 0;

    uint32_t DataSize() const { return Tag ? Tag->DataSize() : 0; }
};

struct Directory {
    std::vector<Entry> Entries;
    bool Written = false;
    int64_t Offset = 0;
    int64_t DirSize = 0;
    int64_t DataSize = 0;

    Entry *Find(TTiffTagID id) {
        for (auto &entry : Entries)
            if (entry.ID == id)
                return &entry;
        return nullptr;
    }
};

enum DirIndex { dGeneral, dDetails, dInterop, dGPS, dThumbnail, dCount };

// Data is kept on even offsets, as TIFF readers expect; the fill bytes are zeros.
int64_t Even(int64_t n) {
    return (n + 1) & ~int64_t(1);
}

void Collect(const TExifSection &section, std::vector<Entry> &out,
             std::initializer_list<TTiffTagID> skipped, const TExifBlockWriteOptions &options,
             const std::vector<TTiffTagID> *omitted = nullptr) {
    for (int i = 0; i < section.Count(); ++i) {
        const TExifTag *tag = section.Tag(i);
        const TTiffTagID id = tag->ID();
        if (std::find(skipped.begin(), skipped.end(), id) != skipped.end())
            continue;
        if (omitted && std::find(omitted->begin(), omitted->end(), id) != omitted->end())
            continue;
        if (options.RemovePaddingTags && tag->IsPadding())
            continue;
        out.push_back(Entry{id, tag});
    }
}

void AddMade(std::vector<Entry> &entries, TTiffTagID id, uint16_t type, uint32_t value = 0) {
    entries.push_back(Entry{id, nullptr, type, value});
}

struct Plan {
    std::array<Directory, dCount> Dirs;
    int64_t Total = 0;
    int64_t NoteShift = 0; // added to the source positions of the note and what travels with it
    const TExifTag *Note = nullptr;
    bool Fits = false;
};

// Where the maker note goes: back to the place its offsets expect (undoing a move an earlier
// writer recorded in OffsetSchema), or where it stands, each with everything it may refer to
// kept at its offset; moved with its pieces, only when its offsets count from itself; or moved
// alone, when the block it came from is not at hand to say what it refers to.
enum class NoteMode { PinHome, PinInPlace, Move, MoveAlone };

// The maker note loaded from a file: the offset at which its own offsets are right, and the
// parts of the source block it may refer to.
struct NoteInfo {
    const TExifTag *Tag = nullptr;
    int64_t Loaded = 0; // where it stood in the source block
    int64_t Home = 0;   // where its offsets expect it
    bool HadSchema = false;
    // Its offsets count from the Exif block's header (or nobody knows): a move alone is
    // recorded in OffsetSchema. Notes whose offsets count from themselves move freely.
    bool Absolute = true;
    bool FromSource = false;             // the source block holds the note: its reach is known
    std::span<const uint8_t> Block;      // the source block
    std::vector<uint8_t> Extended;       // the source block and what follows it, when given
    TMakerNoteReach Reach;               // in the source block
    std::vector<TBlockRange> Held;       // what stays around a pinned note (the note included)
    std::vector<TBlockRange> Travelling; // what moves with a moved note (the note included)

    // What the held and travelling ranges are read from.
    std::span<const uint8_t> Source() const {
        return Extended.empty() ? Block : std::span<const uint8_t>(Extended);
    }

    static int64_t First(const std::vector<TBlockRange> &ranges) {
        int64_t first = ranges.front().Start;
        for (const auto &range : ranges)
            first = std::min(first, range.Start);
        return first;
    }
    static int64_t End(const std::vector<TBlockRange> &ranges) {
        int64_t end = 0;
        for (const auto &range : ranges)
            end = std::max(end, range.Start + int64_t(range.Size));
        return end;
    }
};

NoteInfo FindLoadedMakerNote(const TCustomExifData &data, std::span<const uint8_t> source,
                             std::span<const uint8_t> following) {
    NoteInfo info;
    const TExifSection &details = data.Sections(esDetails);
    const TExifTag *note = details.Find(ttMakerNote);
    if (!note || note->DataSize() <= 4 || note->OriginalDataOffset() <= 0)
        return info;
    info.Tag = note;
    info.Loaded = info.Home = note->OriginalDataOffset();
    const TExifTag *schema = details.Find(ttOffsetSchema);
    if (schema && schema->DataType() == tdLongInt && schema->ElementCount() == 1 &&
        schema->DataSize() == 4) {
        int32_t shift;
        std::memcpy(&shift, schema->DataPointer(), 4);
        info.Home -= shift;
        info.HadSchema = true;
    }
    info.Block = source;
    if (!source.empty() && !following.empty()) {
        info.Extended.assign(source.begin(), source.end());
        info.Extended.insert(info.Extended.end(), following.begin(), following.end());
    }
    if (!source.empty()) {
        TUserMemoryStream block(source), extended(info.Source());
        info.Reach = FindMakerNoteReach(data, block, 0, int64_t(source.size()), &extended);
    }
    info.FromSource = info.Reach.Found();
    if (info.FromSource) {
        info.Held = info.Reach.Held();
        info.Travelling = info.Reach.Travelling();
    } else {
        info.Held = info.Travelling = {{info.Loaded, note->DataSize()}};
    }
    if (data.MakerNoteType() != &TUnrecognizedMakerNote) {
        const TExifMakerNote &parser = data.MakerNote();
        if (&parser.Type() != &TUnrecognizedMakerNote &&
            parser.DataOffsetsType() != doFromExifStart)
            info.Absolute = false;
    }
    if (!info.Absolute)
        info.Home = info.Loaded; // a recorded move means nothing to offsets counted in the note
    return info;
}

// Places directory extents after a cursor, around the places a pinned maker note holds.
int64_t PlaceAround(int64_t cursor, int64_t extent, const std::vector<TBlockRange> &held) {
    int64_t offset = Even(cursor);
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto &range : held)
            if (offset < range.Start + int64_t(range.Size) && offset + extent > range.Start) {
                offset = Even(range.Start + int64_t(range.Size));
                moved = true;
            }
    }
    return offset;
}

Plan MakePlan(const TCustomExifData &data, const TExifBlockWriteOptions &options,
              const NoteInfo &note, NoteMode mode, std::span<const uint8_t> thumbnail) {
    Plan plan;
    auto &dirs = plan.Dirs;
    const bool pin = mode == NoteMode::PinHome || mode == NoteMode::PinInPlace;
    // The offset schema is made anew when the note goes home, or moves alone by an offset
    // counted from the block; otherwise the one stored stays as it is.
    const bool madeSchema =
        note.Tag && note.Absolute &&
        ((mode == NoteMode::PinHome && note.HadSchema) || mode == NoteMode::MoveAlone);
    Collect(data.Sections(esInterop), dirs[dInterop].Entries, {}, options);
    Collect(data.Sections(esGPS), dirs[dGPS].Entries, {}, options);
    if (madeSchema)
        Collect(data.Sections(esDetails), dirs[dDetails].Entries, {ttInteropOffset, ttOffsetSchema},
                options);
    else
        Collect(data.Sections(esDetails), dirs[dDetails].Entries, {ttInteropOffset}, options);
    if (madeSchema)
        AddMade(dirs[dDetails].Entries, ttOffsetSchema, tdLongInt, 0); // value set below
    if (!dirs[dInterop].Entries.empty())
        AddMade(dirs[dDetails].Entries, ttInteropOffset, tdLongWord);
    const TExifSection &ifd1 = data.Sections(esThumbnail);
    if (!thumbnail.empty()) {
        // The file's own compression tag stays; a thumbnail without an IFD1 gets the JPEG one.
        Collect(ifd1, dirs[dThumbnail].Entries, {ttThumbnailOffset, ttThumbnailSize}, options);
        if (ifd1.Count() == 0)
            AddMade(dirs[dThumbnail].Entries, ttCompression, tdWord, 6);
        AddMade(dirs[dThumbnail].Entries, ttThumbnailOffset, tdLongWord);
        AddMade(dirs[dThumbnail].Entries, ttThumbnailSize, tdLongWord, uint32_t(thumbnail.size()));
    } else if (ifd1.GetLongWordValue(ttThumbnailSize, 0, 1) == 0) {
        // An empty thumbnail: its zero length points nowhere and is kept as it stands.
        Collect(ifd1, dirs[dThumbnail].Entries, {}, options);
    } else {
        // Without a thumbnail IFD1 keeps its other tags: resolution and the like are data too.
        Collect(ifd1, dirs[dThumbnail].Entries, {ttThumbnailOffset, ttThumbnailSize}, options);
    }
    Collect(data.Sections(esGeneral), dirs[dGeneral].Entries, {ttExifOffset, ttGPSOffset}, options,
            &options.OmittedGeneralTags);
    if (!dirs[dDetails].Entries.empty())
        AddMade(dirs[dGeneral].Entries, ttExifOffset, tdLongWord);
    if (!dirs[dGPS].Entries.empty())
        AddMade(dirs[dGeneral].Entries, ttGPSOffset, tdLongWord);

    // Strip data is carried only for IFD1's one-strip thumbnail; any other strip or tile
    // offset would point at bytes the block no longer holds.
    const std::span<const uint8_t> strip = data.ThumbnailStrip();
    for (int i = 0; i < dCount; ++i) {
        for (auto &entry : dirs[size_t(i)].Entries) {
            if (entry.ID != ttStripOffsets && entry.ID != ttTileOffsets)
                continue;
            const TExifTag *counts = data.Sections(TExifSectionKind(i + 1)).Find(279);
            if (i != dThumbnail || entry.ID != ttStripOffsets || strip.empty() || !counts ||
                entry.Tag->ElementCount() != 1 || counts->ElementCount() != 1 ||
                counts->ReadLongWord(0, 0) != strip.size())
                throw EExifSaveRefused("Image strips in the Exif block cannot be carried over",
                                       "Les bandes d'image du bloc Exif ne peuvent pas être "
                                       "recopiées");
            entry = Entry{ttStripOffsets, nullptr, tdLongWord};
        }
    }

    for (int i = 0; i < dCount; ++i) {
        auto &dir = dirs[size_t(i)];
        dir.Written = i == dGeneral || !dir.Entries.empty();
        if (!dir.Written)
            continue;
        if (dir.Entries.size() > 0xFFFF)
            throw EMetadataTooLarge("Too many tags in one Exif directory");
        std::stable_sort(dir.Entries.begin(), dir.Entries.end(),
                         [](const Entry &a, const Entry &b) { return a.ID < b.ID; });
        dir.DirSize = 2 + 12 * int64_t(dir.Entries.size()) + 4;
        for (const auto &entry : dir.Entries)
            if (entry.DataSize() > 4 && !(note.Tag && entry.Tag == note.Tag))
                dir.DataSize += Even(entry.DataSize());
        if (i == dThumbnail)
            dir.DataSize += Even(int64_t(thumbnail.size())) +
                            (dir.Find(ttStripOffsets) ? Even(int64_t(strip.size())) : 0);
    }

    plan.Note = note.Tag;
    // A pinned note and what it may refer to stay where the note's offsets expect them; they
    // must lie inside the block, past the header.
    std::vector<TBlockRange> held;
    if (note.Tag && pin) {
        plan.NoteShift = mode == NoteMode::PinHome ? note.Home - note.Loaded : 0;
        for (const auto &range : note.Held)
            held.push_back({range.Start + plan.NoteShift, range.Size});
        if (NoteInfo::First(held) < 8 || NoteInfo::End(held) > options.MaxBlockSize)
            return plan;
    }

    int64_t cursor = 8;
    for (auto &dir : dirs) {
        if (!dir.Written)
            continue;
        const int64_t extent = dir.DirSize + dir.DataSize;
        const int64_t offset = PlaceAround(cursor, extent, held);
        dir.Offset = offset;
        cursor = offset + extent;
        int64_t data = offset + dir.DirSize;
        for (auto &entry : dir.Entries) {
            if (entry.DataSize() <= 4 || (note.Tag && entry.Tag == note.Tag))
                continue;
            entry.DataOffset = uint32_t(data);
            data += Even(entry.DataSize());
        }
        if (&dir == &dirs[dThumbnail] && !thumbnail.empty()) {
            dir.Find(ttThumbnailOffset)->Value = uint32_t(data);
            data += Even(int64_t(thumbnail.size()));
        }
        if (Entry *stripEntry = &dir == &dirs[dThumbnail] ? dir.Find(ttStripOffsets) : nullptr)
            stripEntry->Value = uint32_t(data);
    }
    if (note.Tag && !pin) {
        // Moved: the note and what travels with it, as they lay, after everything else.
        const auto &moved = mode == NoteMode::Move ? note.Travelling : note.Held;
        plan.NoteShift = Even(cursor) - NoteInfo::First(moved);
        cursor = Even(cursor) + (NoteInfo::End(moved) - NoteInfo::First(moved));
    }
    plan.Total = cursor;
    for (const auto &range : held)
        plan.Total = std::max(plan.Total, range.Start + int64_t(range.Size));
    if (plan.Total > options.MaxBlockSize)
        return plan;
    if (note.Tag)
        dirs[dDetails].Find(ttMakerNote)->DataOffset = uint32_t(note.Loaded + plan.NoteShift);

    if (Entry *p = dirs[dGeneral].Find(ttExifOffset))
        p->Value = uint32_t(dirs[dDetails].Offset);
    if (Entry *p = dirs[dGeneral].Find(ttGPSOffset))
        p->Value = uint32_t(dirs[dGPS].Offset);
    if (Entry *p = dirs[dDetails].Find(ttInteropOffset))
        p->Value = uint32_t(dirs[dInterop].Offset);
    if (madeSchema) {
        if (Entry *schema = dirs[dDetails].Find(ttOffsetSchema); schema && !schema->Tag) {
            int64_t shift = 0;
            if (!pin) {
                const Entry *moved = dirs[dDetails].Find(ttMakerNote);
                shift = int64_t(moved->DataOffset) - note.Home;
            }
            if (shift < std::numeric_limits<int32_t>::min() ||
                shift > std::numeric_limits<int32_t>::max())
                shift = 0; // a move this far cannot be told; the note's offsets are lost anyway
            schema->Value = uint32_t(int32_t(shift));
        }
    }
    plan.Fits = true;
    return plan;
}

void WriteMadeEntry(Stream &stream, const Entry &entry, TEndianness endianness) {
    WriteWord(stream, entry.ID, endianness);
    WriteWord(stream, entry.Type, endianness);
    WriteLongWord(stream, 1, endianness);
    if (entry.Type == tdWord) {
        WriteWord(stream, uint16_t(entry.Value), endianness);
        WriteWord(stream, 0, endianness);
    } else {
        WriteLongWord(stream, entry.Value, endianness);
    }
}

// The thumbnail's bytes, redrawn smaller when they would not fit.
std::vector<uint8_t> ThumbnailToWrite(const TCustomExifData &data) {
    if (!data.HasThumbnail())
        return {};
    std::vector<uint8_t> bytes = data.Thumbnail().Bytes();
    if (int64_t(bytes.size()) > kMaxExifThumbnailSize) {
        TExifThumbnail copy;
        copy.SetBytes(bytes);
        if (auto pixels = copy.Decode()) {
            const auto [width, height] = FitThumbnailSize(pixels->Width, pixels->Height, 160, 120);
            if (width > 0 && height > 0) {
                copy.Encode(StretchImage(*pixels, width, height), 90);
                bytes = copy.Bytes();
            }
        }
        if (int64_t(bytes.size()) > kMaxExifThumbnailSize)
            throw EMetadataTooLarge("Exif thumbnail too large");
    }
    return bytes;
}

} // namespace

void WriteExifBlock(const TCustomExifData &data, Stream &stream,
                    const TExifBlockWriteOptions &options) {
    const std::vector<uint8_t> thumbnail = ThumbnailToWrite(data);
    const std::span<const uint8_t> source =
        options.SourceBlock.empty() ? data.SourceBlock() : options.SourceBlock;
    const NoteInfo note = FindLoadedMakerNote(
        data, source,
        options.SourceBlock.empty() ? std::span<const uint8_t>() : options.SourceFollowing);
    Plan plan;
    NoteMode mode = NoteMode::Move;
    if (note.Tag) {
        // Home first when an earlier writer recorded a move, else where the note stands; a
        // move only when neither place can be kept.
        std::vector<NoteMode> modes;
        if (note.Home != note.Loaded)
            modes.push_back(NoteMode::PinHome);
        modes.push_back(NoteMode::PinInPlace);
        if (!note.FromSource)
            modes.push_back(NoteMode::MoveAlone);
        else if (note.Reach.Movable)
            modes.push_back(NoteMode::Move);
        for (NoteMode candidate : modes) {
            plan = MakePlan(data, options, note, candidate, thumbnail);
            mode = candidate;
            if (plan.Fits)
                break;
        }
        // A block too large whatever becomes of the note is just too large.
        if (!plan.Fits && note.FromSource && !note.Reach.Movable &&
            MakePlan(data, options, note, NoteMode::Move, thumbnail).Fits)
            throw EExifSaveRefused(
                "The maker note cannot stay where its offsets expect it, and moving it would "
                "break them",
                "Des données de la note du fabricant seraient perdues ou déplacées : la note "
                "ne peut ni rester à sa place ni être déplacée sans être abîmée");
    } else {
        plan = MakePlan(data, options, note, NoteMode::Move, thumbnail);
    }
    if (!plan.Fits)
        throw EMetadataTooLarge("Exif block too large for a JPEG segment");

    const TEndianness endianness = data.Endianness();
    TMemoryStream block;
    // Every byte not written below stays zero.
    block.SetSize(std::max(plan.Total, std::min(options.MinimumSize, options.MaxBlockSize)));
    const auto &dirs = plan.Dirs;
    WriteTiffHeader(block, endianness, uint32_t(dirs[dGeneral].Offset));
    for (int i = 0; i < dCount; ++i) {
        const auto &dir = dirs[size_t(i)];
        if (!dir.Written)
            continue;
        block.SetPosition(dir.Offset);
        WriteWord(block, uint16_t(dir.Entries.size()), endianness);
        for (const auto &entry : dir.Entries) {
            if (!entry.Tag)
                WriteMadeEntry(block, entry, endianness);
            else
                entry.Tag->WriteEntry(block, endianness, entry.DataOffset);
        }
        const bool ifd1 = i == dGeneral && dirs[dThumbnail].Written;
        WriteLongWord(block, ifd1 ? uint32_t(dirs[dThumbnail].Offset) : 0, endianness);
        for (const auto &entry : dir.Entries) {
            if (entry.DataSize() <= 4 || (plan.Note && entry.Tag == plan.Note))
                continue;
            block.SetPosition(entry.DataOffset);
            entry.Tag->WriteData(block, endianness);
        }
    }
    if (plan.Note) {
        // What the note may refer to, as the source holds it (a move takes the whole span,
        // with what lay between), then the note's own bytes.
        if (note.FromSource && mode == NoteMode::Move) {
            const int64_t first = NoteInfo::First(note.Travelling);
            const int64_t end = NoteInfo::End(note.Travelling);
            block.SetPosition(first + plan.NoteShift);
            block.Write(note.Source().data() + first, size_t(end - first));
        } else if (note.FromSource) {
            for (const auto &range : note.Held) {
                block.SetPosition(range.Start + plan.NoteShift);
                block.Write(note.Source().data() + range.Start, range.Size);
            }
        }
        block.SetPosition(note.Loaded + plan.NoteShift);
        plan.Note->WriteData(block, endianness);
    }
    auto &ifd1 = const_cast<Directory &>(dirs[dThumbnail]);
    if (!thumbnail.empty()) {
        block.SetPosition(ifd1.Find(ttThumbnailOffset)->Value);
        block.Write(thumbnail.data(), thumbnail.size());
    }
    if (const Entry *stripEntry = ifd1.Find(ttStripOffsets)) {
        block.SetPosition(stripEntry->Value);
        block.Write(data.ThumbnailStrip().data(), data.ThumbnailStrip().size());
    }
    stream.Write(block.Memory(), size_t(block.Size()));
}

} // namespace orvex
