/*
 * Writes a new copy of a TIFF structure in which a callback may add, replace or drop tags.
 * RewriteTiff builds a tree of TTiffDirectoryRewriter objects whose constructors collect the tags
 * to write; TTiffRewriteLayout then reserves an offset for every table, data block and image
 * piece, and finally writes them. Layout must be finished before writing, because entries hold
 * offsets of things placed later. Copied tags read their data from the source during writing, so
 * the input must stay unchanged until then. Content that cannot be carried over raises
 * EExifSaveRefused during collection or layout, before output is written.
 */
#include "metadata/tiff_rewriter.h"

#include "metadata/byte_order.h"
#include "metadata/exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orvex {

namespace {

constexpr TTiffTagID ttOffsetSchema = 59933;
constexpr TTiffTagID ttFreeOffsets = 288;
constexpr TTiffTagID ttGlobalParameters = 400;

// Data on even offsets, as TIFF requires; fill bytes are zeros.
int64_t Even(int64_t n) {
    // Rounds up to the next even number: 7 becomes 8, and 8 stays 8.
    return (n + 1) & ~int64_t(1);
}

// Goes by ID whatever the type or count, unlike the parser's own test. A pointer that the parser
// does not accept thus leads to a refusal in TakeFoundTags instead of being copied as plain data
// with an outdated offset.
bool IsPointerTag(const TTiffTagInfo &info) {
    switch (info.ID) {
    case ttExifOffset:
    case ttGPSOffset:
    case ttInteropOffset:
    case ttSubIFDs:
    case ttGlobalParameters:
        return true;
    default:
        return info.DataType == tdSubDirectory;
    }
}

} // namespace

// --- items

class TTagToWrite {
public:
    TTagToWrite(TTiffTagID id, uint16_t dataType, uint32_t count, int64_t oldOffset)
        : ID(id), DataType(dataType), ElementCount(count), OldDataOffset(oldOffset) {}
    virtual ~TTagToWrite() = default;
    // Decides where the data goes: up to four bytes stay in the entry, anything larger gets its
    // own block. Place and Write both use it, so type and count must not change between them.
    uint64_t DataSize() const { return uint64_t(ElementCount) * TiffElementSize(DataType); }
    // The data in the output's byte order, padded to 4 bytes when shorter.
    virtual void WriteData(Stream &output, TEndianness endianness) const = 0;
    // The directories this entry points to, written with it.
    virtual std::vector<TTiffDirectoryRewriter *> Children() const { return {}; }

    TTiffTagID ID;
    uint16_t DataType;
    uint32_t ElementCount;
    // Where the data stood in the source, or 0 for tags made here; FindMakerNote uses it to work
    // out the note's place.
    int64_t OldDataOffset;
    // Set by Place for data of more than four bytes; for smaller data it stays 0 and is not used.
    uint32_t NewDataOffset = 0;
};

// Data held in native order: a tag of another directory, an added tag, a made one.
class TExternalTiffTagToWrite : public TTagToWrite {
public:
    TExternalTiffTagToWrite(TTiffTagID id, uint16_t dataType, std::vector<uint8_t> data,
                            int64_t oldOffset)
        : TTagToWrite(id, dataType, 0, oldOffset), Data(std::move(data)) {
        const uint32_t size = TiffElementSize(dataType);
        // Checked before the division below, which needs a nonzero element size.
        if (size == 0)
            throw EExifSaveRefused("Tag " + std::to_string(id) + " has a type of unknown size",
                                   "La balise " + std::to_string(id) +
                                       " a un type de taille inconnue");
        // The count follows from the length of the data, rounded down to whole elements: 12 bytes
        // of a 4-byte type give 3.
        ElementCount = uint32_t(Data.size() / size);
    }
    void WriteData(Stream &output, TEndianness endianness) const override {
        WriteTiffTagData(DataType, ElementCount, Data.data(), endianness, output);
    }
    std::vector<uint8_t> Data;
};

enum class TImageTagKind { itNormal, itImageOffsets, itImageByteCounts };

// A tag copied from a found source directory.
class TInternaTiffTagToWrite : public TTagToWrite {
public:
    // Reads nothing yet. The descriptor is copied, while the parser and the image list are
    // referred to and must outlive this object; the owning directory rewriter keeps both.
    TInternaTiffTagToWrite(const TTiffTagInfo &info, const TTiffParser &parser,
                           const TTiffDirectoryRewriter &parent,
                           const std::vector<TImageItem> &images)
        : TTagToWrite(info.ID, info.DataType, uint32_t(info.ElementCount), info.DataOffset),
          Info(info), Parser(parser), Images(images) {
        (void)parent;
    }
    void WriteData(Stream &output, TEndianness endianness) const override {
        if (Kind == TImageTagKind::itNormal) {
            std::vector<uint8_t> data(Info.DataSize());
            // The data is fetched from the source here, during writing, so large tags are not all
            // held in memory at once.
            if (!data.empty())
                Parser.LoadTagData(Info, data.data());
            WriteTiffTagData(DataType, ElementCount, data.data(), endianness, output);
            return;
        }
        // Image offsets and byte counts are always written as LONG.
        std::vector<uint8_t> data;
        data.reserve(Images.size() * 4);
        for (const auto &image : Images) {
            const uint32_t value =
                Kind == TImageTagKind::itImageOffsets ? image.NewOffset : uint32_t(image.ByteCount);
            uint8_t bytes[4];
            // The values are gathered in native order, as WriteTiffTagData expects, and swapped
            // there if the output needs it. Their number equals ElementCount, which SetUpImageData
            // has checked.
            std::memcpy(bytes, &value, 4);
            data.insert(data.end(), bytes, bytes + 4);
        }
        WriteTiffTagData(tdLongWord, ElementCount, data.data(), endianness, output);
    }

    // Keeps the source's type and count, even after SetUpImageData has changed DataType for the
    // output.
    TTiffTagInfo Info;
    const TTiffParser &Parser;
    // A reference, because the list is still empty when the tag is created: SetUpImageData fills
    // it, and Place sets the new offsets.
    const std::vector<TImageItem> &Images;
    TImageTagKind Kind = TImageTagKind::itNormal;
};

class TTiffSubDirToWrite : public TTagToWrite {
public:
    // The tag is written as one LONG, four bytes, so the offset sits in the entry itself, whatever
    // integer type the source used.
    TTiffSubDirToWrite(TTiffTagID id, std::unique_ptr<TTiffDirectoryRewriter> directory)
        : TTagToWrite(id, tdLongWord, 1, 0), FDirectory(std::move(directory)) {}
    void WriteData(Stream &output, TEndianness endianness) const override {
        // The child's offset is known by now, because Place has gone through the whole tree before
        // the first Write.
        WriteLongWord(output, FDirectory->FNewIFDOffset, endianness);
    }
    std::vector<TTiffDirectoryRewriter *> Children() const override { return {FDirectory.get()}; }

private:
    std::unique_ptr<TTiffDirectoryRewriter> FDirectory;
};

// A SubIFDs entry: one offset per chain of directories (reduced-size images, each chain
// linked by next-directory offsets), a directory that two chains share written once.
class TTiffSubDirChainsToWrite : public TTagToWrite {
public:
    // Heads are indices into the directories and must all be valid, since WriteData does not test
    // them; TakeFoundTags ensures this by refusing incomplete chains. One head fits in the entry,
    // while two or more take a data block of their own.
    TTiffSubDirChainsToWrite(const TTiffTagInfo &info,
                             std::vector<std::unique_ptr<TTiffDirectoryRewriter>> directories,
                             std::vector<int> heads)
        : TTagToWrite(info.ID, info.DataType == tdSubDirectory ? tdSubDirectory : tdLongWord,
                      uint32_t(heads.size()), info.DataOffset),
          FDirectories(std::move(directories)), FHeads(std::move(heads)) {}
    void WriteData(Stream &output, TEndianness endianness) const override {
        for (int head : FHeads)
            WriteLongWord(output, FDirectories[size_t(head)]->FNewIFDOffset, endianness);
    }
    // Lists each directory once, even if several chains use it, so it is placed and written a
    // single time.
    std::vector<TTiffDirectoryRewriter *> Children() const override {
        std::vector<TTiffDirectoryRewriter *> children;
        for (const auto &directory : FDirectories)
            children.push_back(directory.get());
        return children;
    }

private:
    std::vector<std::unique_ptr<TTiffDirectoryRewriter>> FDirectories;
    std::vector<int> FHeads;
};

// --- tag data

void WriteTiffTagData(uint16_t dataType, uint32_t count, const uint8_t *data,
                      TEndianness endianness, Stream &output) {
    // Takes data in native order and reverses the same units as TTiffParser::LoadTagData, so a tag
    // read there and written here keeps its values.
    const uint32_t elementSize = TiffElementSize(dataType);
    const uint64_t size = uint64_t(count) * elementSize;
    if (size > 0) {
        if (endianness == TEndianness::SmallEndian || elementSize == 1) {
            output.Write(data, size_t(size));
        } else {
            // Swapped in a copy, because the caller's data is read-only.
            std::vector<uint8_t> swapped(data, data + size);
            const uint32_t unit = dataType == tdDouble ? 8 : elementSize == 2 ? 2 : 4;
            for (uint64_t i = 0; i + unit <= size; i += unit)
                std::reverse(swapped.begin() + int64_t(i), swapped.begin() + int64_t(i + unit));
            output.Write(swapped.data(), swapped.size());
        }
    }
    static constexpr uint8_t kZeros[4] = {};
    // Padding makes a short value fill the entry's four-byte field: one SHORT is written as 2
    // bytes and 2 zeros. Data of four bytes or more gets no padding.
    if (size < 4)
        output.Write(kZeros, size_t(4 - size));
}

// --- one directory

TTiffDirectoryRewriter::TTiffDirectoryRewriter(std::shared_ptr<TFoundTiffDirectory> found,
                                               const ITiffDirectory *other,
                                               ITiffRewriteCallback *callback)
    : FFound(std::move(found)), FOther(other) {
    // The callback goes first, so that its tags take precedence: source tags with the same ID are
    // skipped afterwards. Setting FDoneInitialization then closes the list to further AddTag
    // calls.
    if (callback)
        callback->AddTagsToWrite(*this);
    FDoneInitialization = true;
    // A directory whose source is not rewritten takes no source tags; whoever created it then
    // leaves it out or refuses the save.
    if (!FRewriteSource)
        return;
    if (FFound)
        TakeFoundTags(callback);
    else if (FOther)
        TakeOtherTags(callback);
}

TTiffDirectoryRewriter::~TTiffDirectoryRewriter() = default;

const ITiffDirectory *TTiffDirectoryRewriter::Source() const {
    return FFound ? static_cast<const ITiffDirectory *>(FFound.get()) : FOther;
}

bool TTiffDirectoryRewriter::IsFirstDirectory() const {
    // A sub-directory carries a tag ID as its index, so the parent is checked as well.
    return FFound && !FFound->Parent() && FFound->Index() == 0;
}

bool TTiffDirectoryRewriter::HasItem(TTiffTagID id) const {
    return std::any_of(FTagsToWrite.begin(), FTagsToWrite.end(),
                       [id](const auto &item) { return item->ID == id; });
}

// Keeps the list in ascending ID order, as TIFF requires. The search runs from the end, so sorted
// input is appended without a long scan; inserting 282 into 256, 274, 305 passes 305 and stops at
// 274. Because the list is sorted, a duplicate is met before the place is found.
void TTiffDirectoryRewriter::Insert(std::unique_ptr<TTagToWrite> item) {
    auto at = FTagsToWrite.end();
    while (at != FTagsToWrite.begin()) {
        const auto &before = *(at - 1);
        if (before->ID == item->ID)
            throw ETagAlreadyExists(item->ID);
        if (before->ID < item->ID)
            break;
        --at;
    }
    FTagsToWrite.insert(at, std::move(item));
}

void TTiffDirectoryRewriter::AddTag(std::shared_ptr<ITiffTag> tag) {
    if (FDoneInitialization)
        throw EInvalidOperation("Tags can only be added during AddTagsToWrite");
    // The bytes are copied, so the tag object need not live until writing.
    const auto bytes = tag->DataBytes();
    Insert(std::make_unique<TExternalTiffTagToWrite>(
        tag->ID(), tag->DataType(), std::vector<uint8_t>(bytes.begin(), bytes.end()),
        tag->OriginalDataOffset()));
}

void TTiffDirectoryRewriter::AddTag(TTiffTagID id, const IStreamPersistEx *source,
                                    uint16_t dataType) {
    if (FDoneInitialization)
        throw EInvalidOperation("Tags can only be added during AddTagsToWrite");
    TMemoryStream data;
    // Without a source the tag is still added, with no data and a count of 0.
    if (source)
        source->SaveToStream(data);
    Insert(std::make_unique<TExternalTiffTagToWrite>(id, dataType, data.TakeBytes(), 0));
}

void TTiffDirectoryRewriter::AddSubDirectory(TTiffTagID id, const ITiffDirectory &directory,
                                             ITiffRewriteCallback *callback) {
    if (FDoneInitialization)
        throw EInvalidOperation("Tags can only be added during AddTagsToWrite");
    // The child runs the callback in its own constructor and takes its tags from the given
    // directory. If the callback declines that source, no entry is inserted.
    auto child = std::make_unique<TTiffDirectoryRewriter>(nullptr, &directory, callback);
    if (child->RewriteSource())
        Insert(std::make_unique<TTiffSubDirToWrite>(id, std::move(child)));
}

void TTiffDirectoryRewriter::TakeFoundTags(ITiffRewriteCallback *callback) {
    TTiffParser &parser = FFound->Parser();
    for (const TTiffTagInfo &info : FFound->TagInfo()) {
        // Skips tags the callback has supplied, and also later source entries that repeat an ID
        // already taken, which Insert would reject with an exception.
        if (HasItem(info.ID))
            continue;
        bool retain = true;
        // Asked before the checks below, so a tag that the callback drops cannot cause a refusal.
        if (callback)
            callback->CheckExistingTag(*FFound, info.ID, info.DataType, retain);
        if (!retain)
            continue;
        const std::string name = "Tag " + std::to_string(info.ID);
        if (!info.IsWellFormed())
            throw EExifSaveRefused(name + " cannot be carried over: its type is unknown",
                                   "La balise " + std::to_string(info.ID) +
                                       " ne peut pas être recopiée : son type est inconnu");
        // The list names gaps in the source's layout, which do not exist in the new one.
        if (info.ID == ttFreeOffsets)
            throw EExifSaveRefused("A TIFF free-space list cannot be carried over",
                                   "La liste d'espaces libres du TIFF ne peut pas être recopiée");
        // Must come before the IsPointerTag test, which also accepts SubIFDs but handles a single
        // directory without its chain.
        if (TTiffParser::HoldsSubDirectoryChains(info)) {
            auto chains = parser.ParseSubDirectoryChains(FFound, info);
            if (!chains.Complete)
                throw EExifSaveRefused(name + " points to sub-images that cannot be carried over",
                                       "La balise " + std::to_string(info.ID) +
                                           " désigne des sous-images qui ne peuvent pas être "
                                           "recopiées");
            // Built in the order of chains.Directories, so the indices in Heads and Next apply to
            // the children too.
            std::vector<std::unique_ptr<TTiffDirectoryRewriter>> children;
            for (const auto &directory : chains.Directories) {
                children.push_back(
                    std::make_unique<TTiffDirectoryRewriter>(directory, nullptr, callback));
                // A missing child would leave a gap in the chains, so the save is refused here,
                // whereas a single sub-directory below may be dropped together with its tag.
                if (!children.back()->RewriteSource())
                    throw EExifSaveRefused(name + " points to a sub-image that would be lost",
                                           "La balise " + std::to_string(info.ID) +
                                               " désigne une sous-image qui serait perdue");
            }
            // Linked in a second pass, because a directory may point to one created later. The raw
            // pointers stay valid when the vector is moved, since the children themselves do not
            // move.
            for (size_t i = 0; i < children.size(); ++i)
                if (chains.Next[i] >= 0)
                    children[i]->FNext = children[size_t(chains.Next[i])].get();
            Insert(std::make_unique<TTiffSubDirChainsToWrite>(info, std::move(children),
                                                              std::move(chains.Heads)));
            continue;
        }
        if (IsPointerTag(info)) {
            auto sub = parser.ParseSubDirectory(FFound, info);
            if (!sub)
                throw EExifSaveRefused(name + " points to a directory that cannot be carried over",
                                       "La balise " + std::to_string(info.ID) +
                                           " désigne un répertoire qui ne peut pas être recopié");
            auto child = std::make_unique<TTiffDirectoryRewriter>(sub, nullptr, callback);
            if (child->RewriteSource())
                Insert(std::make_unique<TTiffSubDirToWrite>(info.ID, std::move(child)));
            continue;
        }
        Insert(std::make_unique<TInternaTiffTagToWrite>(info, parser, *this, FImageInfo));
    }
    // Runs after the loop, because it needs both tags of a pair, whichever came first in the
    // source.
    SetUpImageData();
}

// Works through the ITiffDirectory interface without a parser, so the bytes are copied at once
// instead of being read during writing.
void TTiffDirectoryRewriter::TakeOtherTags(ITiffRewriteCallback *callback) {
    for (const auto &tag : FOther->Tags()) {
        if (HasItem(tag->ID()))
            continue;
        bool retain = true;
        if (callback)
            callback->CheckExistingTag(*FOther, tag->ID(), tag->DataType(), retain);
        if (!retain)
            continue;
        const auto bytes = tag->DataBytes();
        Insert(std::make_unique<TExternalTiffTagToWrite>(
            tag->ID(), tag->DataType(), std::vector<uint8_t>(bytes.begin(), bytes.end()),
            tag->OriginalDataOffset()));
    }
}

void TTiffDirectoryRewriter::SetUpImageData() {
    static constexpr std::pair<TTiffTagID, TTiffTagID> kPairs[] = {
        {ttStripOffsets, 279}, {ttTileOffsets, 325}, {ttThumbnailOffset, ttThumbnailSize}};
    TTiffParser &parser = FFound->Parser();
    // Measured from the base, like the offsets it is compared with.
    const int64_t sourceSize = parser.GetStream().Size() - parser.BasePosition();
    // Returns null for a tag that is absent and also for one supplied by the callback. If the
    // callback supplies both tags of a pair, the pair is left alone; if it supplies one and the
    // source the other, the save is refused below.
    auto internal = [&](TTiffTagID id) -> TInternaTiffTagToWrite * {
        for (auto &item : FTagsToWrite)
            if (item->ID == id)
                return dynamic_cast<TInternaTiffTagToWrite *>(item.get());
        return nullptr;
    };
    for (const auto &[offsetsID, countsID] : kPairs) {
        TInternaTiffTagToWrite *offsets = internal(offsetsID);
        TInternaTiffTagToWrite *counts = internal(countsID);
        if (!offsets && !counts)
            continue;
        const std::string what = "Image data of tag " + std::to_string(offsetsID);
        const std::string quoi = "Les données d'image de la balise " + std::to_string(offsetsID);
        const auto cannot = [&] {
            return EExifSaveRefused(what + " cannot be carried over",
                                    quoi + " ne peuvent pas être recopiées");
        };
        // Both tags must come from the source. The directory has one image list, so a second pair
        // is refused once the first has filled it.
        if (!offsets || !counts || !FImageInfo.empty())
            throw cannot();
        const auto starts = parser.ReadLongWordValues(offsets->Info);
        const auto sizes = parser.ReadLongWordValues(counts->Info);
        // The first comparison catches a tag whose type ReadLongWordValues does not read, for
        // which it returns an empty list; the second requires one byte count per offset.
        if (starts.size() != uint32_t(offsets->Info.ElementCount) || starts.size() != sizes.size())
            throw cannot();
        int64_t total = 0;
        for (size_t i = 0; i < starts.size(); ++i) {
            TImageItem item;
            item.OldOffset = starts[i];
            item.ByteCount = sizes[i];
            // An empty piece may have any offset, because nothing is copied for it and Place gives
            // it offset 0. The sum is formed in 64 bits, so it cannot wrap.
            if (item.ByteCount > 0 &&
                (item.OldOffset < 8 || int64_t(item.OldOffset) + item.ByteCount > sourceSize))
                throw EExifSaveRefused(what + " lies outside the file",
                                       quoi + " sont hors du fichier");
            total += item.ByteCount;
            FImageInfo.push_back(item);
        }
        // Pieces may share bytes, but never so much that the copy outgrows the file.
        if (total > sourceSize)
            throw EExifSaveRefused(what + " is larger than the file",
                                   quoi + " sont plus grandes que le fichier");
        // SHORT values cannot hold the new offsets: both tags become LONG.
        offsets->Kind = TImageTagKind::itImageOffsets;
        counts->Kind = TImageTagKind::itImageByteCounts;
        // Must happen before Place, since the type determines the space reserved: three SHORT
        // values take 6 bytes, three LONG values 12.
        offsets->DataType = counts->DataType = tdLongWord;
    }
}

// --- layout and writing

class TTiffRewriteLayout {
public:
    // Offsets here count from the start of the output structure; the first 8 bytes are the header.
    int64_t NextFree = 8;
    TTagToWrite *Note = nullptr;
    bool NotePinned = false;
    // The note's offset in the output, meaningful once NotePinned is set.
    int64_t NoteHome = 0;

    // Hands out space in ascending order. A block that would touch a held range moves behind it:
    // with 120 to 160 held, 50 bytes wanted at 100 go to 160. The gap in front is not used again.
    uint32_t Reserve(uint64_t size) {
        int64_t at = Even(NextFree);
        // Around the places a pinned maker note and the pieces it refers to hold.
        for (bool moved = NotePinned; moved;) {
            // The scan is repeated after each move, because stepping over one range may land in
            // another that was tested earlier.
            moved = false;
            for (const auto &held : Held)
                if (at < held.Start + int64_t(held.Size) && at + int64_t(size) > held.Start) {
                    at = Even(held.Start + int64_t(held.Size));
                    moved = true;
                }
        }
        // TIFF offsets have 32 bits, so larger structures are refused rather than wrapped.
        if (at + int64_t(size) > int64_t(UINT32_MAX))
            throw EMetadataTooLarge("TIFF structure too large");
        NextFree = at + int64_t(size);
        return uint32_t(at);
    }

    // Reserves the table first, then each tag's data and child directories in depth-first order,
    // then the image pieces. FindMakerNote must have run before, or blocks could land on the
    // note's place.
    void Place(TTiffDirectoryRewriter &dir) {
        if (dir.FTagsToWrite.size() > 0xFFFF)
            throw EExifSaveRefused("Too many tags in one TIFF directory",
                                   "Trop de balises dans un répertoire TIFF");
        // Two bytes for the count, 12 per tag and 4 for the next offset: three tags take 42 bytes.
        // The count is a 16-bit field, hence the limit above.
        dir.FNewIFDOffset = Reserve(2 + 12 * uint64_t(dir.FTagsToWrite.size()) + 4);
        for (auto &item : dir.FTagsToWrite) {
            // The note's place is already part of Held, so it is assigned directly instead of
            // being reserved.
            if (item.get() == Note && NotePinned) {
                item->NewDataOffset = uint32_t(NoteHome);
                continue;
            }
            if (item->DataSize() > 4)
                item->NewDataOffset = Reserve(item->DataSize());
            for (auto *child : item->Children())
                Place(*child);
        }
        for (auto &image : dir.FImageInfo)
            image.NewOffset = image.ByteCount > 0 ? Reserve(uint64_t(image.ByteCount)) : 0;
    }

    // Uses the offsets set by Place without checking them, so the whole tree must have been
    // placed. next is passed in because links of the main chain are known to RewriteTiff, while
    // those of sub-directories come from FNext.
    static void Write(const TTiffDirectoryRewriter &dir, Stream &input, int64_t inputBase,
                      Stream &output, int64_t base, TEndianness endianness, uint32_t next) {
        output.SetPosition(base + dir.FNewIFDOffset);
        WriteWord(output, uint16_t(dir.FTagsToWrite.size()), endianness);
        for (const auto &item : dir.FTagsToWrite) {
            WriteWord(output, item->ID, endianness);
            WriteWord(output, item->DataType, endianness);
            WriteLongWord(output, item->ElementCount, endianness);
            // Either branch writes exactly four bytes, since WriteData pads short values, so each
            // entry takes 12 bytes and the table needs no seeking.
            if (item->DataSize() > 4)
                WriteLongWord(output, item->NewDataOffset, endianness);
            else
                item->WriteData(output, endianness);
        }
        WriteLongWord(output, next, endianness);
        // A second loop, because writing data and children moves the output position away from the
        // table.
        for (const auto &item : dir.FTagsToWrite) {
            if (item->DataSize() > 4) {
                output.SetPosition(base + item->NewDataOffset);
                item->WriteData(output, endianness);
            }
            for (const auto *child : item->Children())
                Write(*child, input, inputBase, output, base, endianness,
                      child->FNext ? child->FNext->FNewIFDOffset : 0);
        }
        for (const auto &image : dir.FImageInfo) {
            if (image.ByteCount <= 0)
                continue;
            input.SetPosition(inputBase + image.OldOffset);
            output.SetPosition(base + image.NewOffset);
            output.CopyFrom(input, image.ByteCount);
        }
    }

    // The maker note of the first directory's Exif sub-directory stays, with everything it may
    // refer to, where its own offsets expect it: back where an earlier writer recorded in
    // OffsetSchema that it came from (the schema then goes), else where it stands. Nothing in a
    // TIFF forces it away, so it never moves.
    void FindMakerNote(TTiffDirectoryRewriter &first, const TMakerNoteReach &reach) {
        TTiffDirectoryRewriter *exif = nullptr;
        // A tag that holds its data as plain bytes has no children, so an Exif pointer supplied
        // that way is passed over and nothing is pinned.
        for (auto &item : first.FTagsToWrite)
            if (item->ID == ttExifOffset && item->Children().size() == 1)
                exif = item->Children().front();
        if (!exif)
            return;
        TTagToWrite *schema = nullptr;
        // Requires more than four bytes of data, as a shorter value lies in the entry and has no
        // place of its own, and an old offset behind the header.
        for (auto &item : exif->FTagsToWrite) {
            if (item->ID == ttMakerNote && item->DataType == tdUndefined &&
                item->ElementCount > 4 && item->OldDataOffset > 7)
                Note = item.get();
            if (item->ID == ttOffsetSchema)
                schema = item.get();
        }
        if (!Note)
            return;
        // The reach applies only if it describes this very note; otherwise just the note's own
        // bytes are held.
        const bool found = reach.Found() && reach.Note.Start == Note->OldDataOffset;
        Pieces = found
                     ? reach.Held()
                     : std::vector<TBlockRange>{{Note->OldDataOffset, uint32_t(Note->DataSize())}};
        int64_t shift = 0;
        if (schema && schema->DataType == tdLongInt && schema->ElementCount == 1 &&
            !(found && reach.Relative)) {
            TMemoryStream value;
            schema->WriteData(value, TEndianness::SmallEndian);
            const auto &bytes = value.Bytes();
            // The schema records how far the note has been moved, so its negative leads back: a
            // note at 5000 with a value of 1200 gets shift -1200 and returns to 3800.
            shift = -int64_t(int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                     uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24));
            // All pieces move by the same distance, which keeps their places relative to each
            // other. If one would reach into the header or beyond 32 bits, the shift is given up
            // for all of them.
            for (const auto &piece : Pieces)
                if (piece.Start + shift < 8 ||
                    piece.Start + shift + int64_t(piece.Size) > UINT32_MAX)
                    shift = 0;
            // The schema is removed only when it has been applied; otherwise it still describes
            // the note. Erasing moves the owning pointers and not the tags, so Note stays valid.
            if (shift != 0)
                std::erase_if(exif->FTagsToWrite,
                              [](const auto &item) { return item->ID == ttOffsetSchema; });
        }
        NotePinned = true;
        NoteHome = Note->OldDataOffset + shift;
        for (const auto &piece : Pieces)
            Held.push_back({piece.Start + shift, piece.Size});
    }

    std::vector<TBlockRange> Pieces; // in the source
    // Parallel to Pieces: entry i holds the new place of piece i, with the same size.
    std::vector<TBlockRange> Held;   // where they go

    // What a pinned note may refer to, copied to its places before the directories are written
    // (the note's own bytes are its entry's data, written with them).
    void CopyPieces(Stream &input, int64_t inputBase, Stream &output, int64_t base) const {
        if (!NotePinned)
            return;
        for (size_t i = 0; i < Pieces.size(); ++i) {
            input.SetPosition(inputBase + Pieces[i].Start);
            output.SetPosition(base + Held[i].Start);
            output.CopyFrom(input, Pieces[i].Size);
        }
    }
    // Returns 0 when nothing is held, so taking the maximum with NextFree changes nothing.
    int64_t HeldEnd() const {
        int64_t end = 0;
        for (const auto &held : Held)
            end = std::max(end, held.Start + int64_t(held.Size));
        return end;
    }
};

// An empty owner adds nothing, while CheckExistingTag still drops the old block, so saving empty
// metadata removes it.
void TSimpleTiffRewriteCallbackImpl::AddTagsToWrite(TTiffDirectoryRewriter &rewriter) {
    // XMP is stored as BYTE in TIFF files, as readers expect; other blocks as UNDEFINED.
    if (rewriter.IsFirstDirectory() && !FOwner.Empty())
        rewriter.AddTag(FMetadataTagID, &FOwner, FMetadataTagID == ttXMP ? tdByte : tdUndefined);
}

// Applies to every directory visited, so copies of the tag in later directories or sub-directories
// go too, and the one added to the first directory remains.
void TSimpleTiffRewriteCallbackImpl::CheckExistingTag(const ITiffDirectory &, TTiffTagID id,
                                                      uint16_t, bool &retain) {
    if (id == FMetadataTagID)
        retain = false;
}

void RewriteTiff(Stream &input, Stream &output, ITiffRewriteCallback *callback) {
    // Output offsets count from here, so the structure can follow other data in the output stream.
    const int64_t base = output.Position();
    auto parser = ParseTiff(BorrowStream(input));
    const TEndianness endianness = parser->Endianness();
    const int64_t inputBase = parser->BasePosition();
    std::vector<std::unique_ptr<TTiffDirectoryRewriter>> directories;
    for (const auto &directory : parser->Directories()) {
        auto rewriter = std::make_unique<TTiffDirectoryRewriter>(directory, nullptr, callback);
        if (rewriter->RewriteSource())
            directories.push_back(std::move(rewriter));
    }
    // With no directory left, the result is a bare header with a first offset of 0.
    if (directories.empty()) {
        WriteTiffHeader(output, endianness, 0);
        return;
    }
    TTiffRewriteLayout layout;
    // Comes before any Place, since Reserve needs the held ranges to go around them.
    layout.FindMakerNote(*directories.front(),
                         callback ? callback->MakerNoteReach(input, inputBase) : TMakerNoteReach());
    for (auto &directory : directories)
        layout.Place(*directory);
    // A held range may lie behind everything reserved, so the end of the structure is raised to
    // include it.
    if (layout.NotePinned)
        layout.NextFree = std::max(layout.NextFree, layout.HeldEnd());

    // Every byte not written below stays zero.
    if (output.Size() < base + layout.NextFree)
        output.SetSize(base + layout.NextFree);
    layout.CopyPieces(input, inputBase, output, base);
    output.SetPosition(base);
    WriteTiffHeader(output, endianness, directories.front()->NewIFDOffset());
    for (size_t i = 0; i < directories.size(); ++i) {
        // Links run through the directories that were kept, so a dropped one disappears from the
        // chain; the last link is 0.
        const uint32_t next = i + 1 < directories.size() ? directories[i + 1]->NewIFDOffset() : 0;
        TTiffRewriteLayout::Write(*directories[i], input, inputBase, output, base, endianness,
                                  next);
    }
    // The writes above jump about, so the position is set to the end of the structure for whatever
    // the caller writes next.
    output.SetPosition(base + layout.NextFree);
}

} // namespace orvex
