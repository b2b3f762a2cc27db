/*
 * Reads the directory structure of a TIFF block from a stream and hands it out as directories and
 * tags. ParseTiff checks the header and creates a TTiffParser, whose enumerator walks the main
 * chain; LoadTiffDirectory turns the 12-byte entries of one table into descriptors, and tag data
 * is fetched later, when a tag object or a value list is asked for. The loading methods share one
 * stream and seek before they read, so calls may be mixed. The parser also holds the table of
 * claimed offsets, consulted before a chain or sub-directory load, and gathers the load errors.
 */
#include "metadata/tiff_parser.h"

#include "metadata/exceptions.h"
#include "metadata/jpeg_segments.h"

#include <algorithm>
#include <cstring>

namespace orvex {

namespace {

// A tag with several elements is refused even under a pointer ID, because ParseSubDirectory
// returns a single directory; lists of offsets go through ParseSubDirectoryChains.
bool IsPointerTag(const TTiffTagInfo &tag) {
    if (tag.ElementCount != 1)
        return false;
    if (tag.DataType == tdSubDirectory)
        return true;
    bool pointerID = tag.ID == ttExifOffset || tag.ID == ttGPSOffset || tag.ID == ttInteropOffset ||
                     tag.ID == ttSubIFDs;
    // Cameras and editors store pointers with any integer type; exiftool and exiv2 follow them.
    return pointerID && IsIntegerOffsetType(tag.DataType);
}

} // namespace

// Assigns endianness only on a match, so callers must test the result before using it. Without
// moveOn this is a pure probe that leaves the position where it was.
bool TryReadTiffHeader(Stream &stream, TEndianness &endianness, bool moveOn) {
    uint8_t b[4];
    size_t got = stream.Read(b, 4);
    bool match = false;
    if (got == 4 && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) {
        // The byte order comes from the number 42 alone.
        uint16_t magic = uint16_t(b[2] | b[3] << 8);
        // The two bytes are joined low byte first: 2A 00 gives 42 and means small-endian, 00 2A
        // gives 0x2A00 and means big-endian.
        if (magic == 42) {
            endianness = TEndianness::SmallEndian;
            match = true;
        } else if (magic == 0x2A00) {
            endianness = TEndianness::BigEndian;
            match = true;
        }
    }
    // Seeks back by the number of bytes really read, so a stream with fewer than four bytes left
    // is restored too.
    if ((!match || !moveOn) && got)
        stream.Seek(-int64_t(got), SeekOrigin::Current);
    return match;
}

// The header takes 2 + 2 + 4 = 8 bytes, which is why offsets below 8 are refused elsewhere as
// directory positions.
void WriteTiffHeader(Stream &stream, TEndianness endianness, uint32_t firstDirectoryOffset) {
    stream.Write(endianness == TEndianness::BigEndian ? "MM" : "II", 2);
    WriteWord(stream, 42, endianness);
    WriteLongWord(stream, firstDirectoryOffset, endianness);
}

void LoadTiffDirectory(Stream &stream, TEndianness endianness, TMetadataLoadErrors &loadErrors,
                       int64_t basePosition, int64_t offset, int64_t internalOffset,
                       TTiffTagInfoDynArray &tagInfos, int64_t *nextOffsetPosition) {
    // The outputs are reset before the first check, so an early return leaves no results of a
    // previous call behind.
    loadErrors = 0;
    tagInfos.clear();
    if (nextOffsetPosition)
        *nextOffsetPosition = -1;
    const int64_t size = stream.Size();
    const int64_t start = basePosition + offset;
    // A start at size - 2 still passes: there is room for the entry count, and maxCount then
    // becomes 0.
    if (start < 0 || start > size - 2) {
        loadErrors = leBadOffset;
        stream.Seek(0, SeekOrigin::End);
        return;
    }
    // Whole entries that fit after the count. With size 100 and start 8 this is 90 / 12 = 7, so a
    // declared count of 9 is cut to 7 and the reads below stay inside the stream.
    const int64_t maxCount = (size - start - 2) / 12;
    stream.SetPosition(start);
    const uint16_t declared = ReadWord(stream, endianness);
    int64_t count = declared;
    // A cut table leaves the next-offset position at -1, as does a table with fewer than four
    // bytes after it. For start 8 and 3 entries the position is 8 + 2 + 36 = 46, which needs a
    // size of at least 50.
    if (count > maxCount) {
        count = maxCount;
        loadErrors |= leBadTagCount;
    } else if (nextOffsetPosition && start + 2 + 12 * int64_t(declared) + 4 <= size) {
        *nextOffsetPosition = start + 2 + 12 * int64_t(declared);
    }
    tagInfos.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        uint8_t entry[12];
        const int64_t headerPos = stream.Position();
        stream.ReadBuffer(entry, 12);
        TTiffTagInfo info;
        // Descriptor offsets are relative to basePosition; LoadTagData and LoadRawValueField add
        // the base again before seeking.
        info.HeaderOffset = uint32_t(headerPos - basePosition);
        info.ID = LoadWord(entry, endianness);
        info.DataType = LoadWord(entry + 2, endianness);
        const uint32_t rawCount = LoadLongWord(entry + 4, endianness);
        info.ElementCount = int32_t(rawCount);
        // Multiplied in 64 bits: a count of 0x40000000 with 4-byte elements would wrap to 0 in 32
        // bits and pass for data stored inside the entry.
        const uint64_t dataSize = uint64_t(rawCount) * TiffElementSize(info.DataType);
        // Data of up to four bytes sits in the entry itself, in the value field at byte 8.
        // Malformed entries get the same offset, so it points at their raw value.
        if (!info.IsWellFormed() || dataSize <= 4) {
            info.DataOffset = info.HeaderOffset + 8;
        } else {
            // The data must lie inside the stream, after the header.
            const int64_t candidate = internalOffset + int64_t(LoadLongWord(entry + 8, endianness));
            // The order of the tests matters: the start is known to lie within the stream before
            // the remaining room is computed, so the cast to unsigned never sees a negative
            // number. A count of -1 marks an entry that fails.
            if (candidate < 8 || candidate > UINT32_MAX || basePosition + candidate < 0 ||
                basePosition + candidate > size ||
                uint64_t(size - basePosition - candidate) < dataSize)
                info.ElementCount = -1;
            else
                info.DataOffset = uint32_t(candidate);
        }
        if (!info.IsWellFormed()) {
            // A single bad entry is flagged but still appended, so users of the table can see it
            // and react. back() is valid here, since a pass that leads to another one has pushed
            // its entry.
            if (i == 0 || tagInfos.back().IsWellFormed()) {
                loadErrors |= leBadTagHeader;
                // A bad first entry together with an impossible count means that this is hardly a
                // directory, so nothing is returned from it.
                if (i == 0 && (loadErrors & leBadTagCount)) {
                    tagInfos.clear();
                    return;
                }
            } else {
                // Two bad entries in a row: the table is garbage from here on.
                loadErrors |= leBadTagCount;
                // The first entry of the bad pair is already in the list and stays; the second is
                // dropped with the rest of the table.
                return;
            }
        }
        tagInfos.push_back(info);
    }
}

// --- TFoundTiffTag

TFoundTiffTag::TFoundTiffTag(std::shared_ptr<const TFoundTiffDirectory> parent,
                             const TTiffTagInfo &info)
    : FParent(std::move(parent)), FInfo(info) {
    // The data is copied at construction, so later movements of the shared stream do not matter to
    // the tag. The parent pointer keeps the directory alive, and through it the parser.
    const uint32_t size = info.DataSize();
    if (size > 0) {
        FData.SetSize(size);
        FParent->Parser().LoadTagData(info, FData.Memory());
    }
    // Set last, after the block has been sized and filled.
    FData.DisableChanges = true;
}

const ITiffDirectory *TFoundTiffTag::Parent() const {
    return FParent.get();
}

// --- TFoundTiffDirectory

TFoundTiffDirectory::TFoundTiffDirectory(std::shared_ptr<TTiffParser> parser,
                                         std::shared_ptr<const TFoundTiffDirectory> parent,
                                         int index, int64_t offset, TMetadataLoadErrors errors,
                                         TTiffTagInfoDynArray tags, bool moreToFollow)
    : FParser(std::move(parser)), FParent(std::move(parent)), FIndex(index), FOffset(offset),
      FLoadErrors(errors), FTags(std::move(tags)), FMoreToFollow(moreToFollow) {}

// The result points into FTags, so it must not be used after the directory is gone.
const TTiffTagInfo *TFoundTiffDirectory::FindTagInfo(TTiffTagID id) const {
    // Phones write directories out of order: the whole table is searched, first entry wins.
    for (const auto &tag : FTags)
        if (tag.ID == id)
            return &tag;
    return nullptr;
}

// Each call builds a new tag object with its own copy of the data; FindTagInfo is cheaper when the
// descriptor is enough. shared_from_this requires the directory to be owned by a shared_ptr.
std::shared_ptr<ITiffTag> TFoundTiffDirectory::FindTag(TTiffTagID id) const {
    const TTiffTagInfo *info = FindTagInfo(id);
    if (!info)
        return nullptr;
    return std::make_shared<TFoundTiffTag>(shared_from_this(), *info);
}

bool TFoundTiffDirectory::TagExists(TTiffTagID id, TTiffDataTypes validTypes, int minCount,
                                    int maxCount) const {
    // Judges the first entry with the ID and ignores later duplicates. The type serves as a bit
    // number, so type 4 tests mask 1 << 4 = 16, and the limit of 16 keeps the shift in range.
    // Entries marked with count -1 fail under the default minimum of 1.
    const TTiffTagInfo *info = FindTagInfo(id);
    return info && info->DataType < 16 && (validTypes & (1u << info->DataType)) &&
           info->ElementCount >= minCount && info->ElementCount <= maxCount;
}

// Yields one object per table entry, in table order, so duplicate IDs all appear here although
// FindTag returns the first alone.
std::vector<std::shared_ptr<ITiffTag>> TFoundTiffDirectory::Tags() const {
    std::vector<std::shared_ptr<ITiffTag>> tags;
    tags.reserve(FTags.size());
    for (const auto &info : FTags)
        tags.push_back(std::make_shared<TFoundTiffTag>(shared_from_this(), info));
    return tags;
}

// Counts the parents: 0 for a directory without one, 1 for a sub-directory of it. The depth limit
// is tested against the parent's depth plus one.
int TFoundTiffDirectory::Depth() const {
    int depth = 0;
    for (auto *p = FParent.get(); p; p = p->FParent.get())
        ++depth;
    return depth;
}

bool TFoundTiffDirectory::IsExifThumbnailDirectory() const {
    // Index 1 is the second place in the chain. IsLastDirectory relies on the flag that MoveNext
    // settles before it hands the directory out.
    if (FIndex != 1 || !IsLastDirectory())
        return false;
    if (!TagExists(ttThumbnailOffset,
                   TiffTypes({tdWord, tdLongWord, tdSmallInt, tdLongInt, tdSubDirectory}), 1, 1))
        return false;
    // Strip or tile offsets mean that the directory describes an image of its own rather than just
    // a thumbnail.
    return !TagExists(ttStripOffsets, kAllTiffDataTypes) &&
           !TagExists(ttTileOffsets, kAllTiffDataTypes);
}

// Takes the start from the tag but the length from the JPEG data itself; the thumbnail size tag is
// not consulted.
bool TFoundTiffDirectory::TryLoadExifThumbnail(IStreamPersistEx &destination) const {
    const TTiffTagInfo *tag = FindTagInfo(ttThumbnailOffset);
    if (!tag || tag->ElementCount != 1 || !IsIntegerOffsetType(tag->DataType))
        return false;
    try {
        auto values = FParser->ReadLongWordValues(*tag);
        if (values.size() != 1)
            return false;
        Stream &stream = FParser->GetStream();
        const int64_t start = FParser->BasePosition() + int64_t(values[0]);
        if (start >= stream.Size())
            return false;
        stream.SetPosition(start);
        if (!HasJPEGHeader(stream))
            return false;
        const int64_t size = GetJPEGDataSize(stream, false);
        // The destination gets a stream with nothing after the JPEG: the source itself when the
        // JPEG reaches its end, otherwise a copy cut to size.
        if (size == stream.Remaining()) {
            destination.LoadFromStream(stream);
        } else {
            TMemoryStream copy;
            copy.CopyFrom(stream, size);
            copy.SetPosition(0);
            destination.LoadFromStream(copy);
        }
        return true;
    } catch (const std::exception &) {
        // Read and parse failures end up here, so a damaged thumbnail counts as none. The
        // destination may already have been touched if its own loading threw.
        return false;
    }
}

// --- TTiffParserEnumerator

TTiffParserEnumerator::TTiffParserEnumerator(std::shared_ptr<TTiffParser> parser)
    : FSource(std::move(parser)), FMaxPossibleOffset(FSource->MaxOffsetValue()),
      FNextOffset(FSource->FirstDirOffset()) {}

// Loads the directory at FNextOffset, then looks one step ahead and claims the following offset.
// FMoreToFollow is therefore settled before the caller sees the directory, and the claim at the
// start of the next call merely repeats one already granted.
bool TTiffParserEnumerator::MoveNext() {
    FCurrent.reset();
    if (FNextOffset == 0 || FNextIndex >= kMaxTiffDirectories)
        return false;
    // The chain's places are owned by their index, so walking the chain again is allowed.
    if (!FSource->ClaimDirectory(FNextOffset, -1, FNextIndex))
        return false;
    int64_t nextPos = -1;
    FCurrent = FSource->LoadDirectory(FNextOffset, FNextIndex, nullptr, 0, &nextPos);
    // The next offset stands right after the declared entry table, wherever loading stopped.
    uint32_t next = 0;
    Stream &stream = FSource->GetStream();
    // Without a position, next stays 0 and the chain ends after this directory.
    if (nextPos >= 0) {
        stream.SetPosition(nextPos);
        if (!TryReadLongWord(stream, FSource->Endianness(), next))
            next = 0;
    }
    // A next offset taken by an earlier directory ends the chain here (a loop).
    const bool valid = next >= 8 && next <= FMaxPossibleOffset &&
                       FSource->ClaimDirectory(next, -1, FNextIndex + 1);
    if (valid) {
        FCurrent->FMoreToFollow = true;
        ++FNextIndex;
        FNextOffset = next;
    } else {
        // Ends the walk at the next call; the directory just loaded is still delivered.
        FNextOffset = 0;
    }
    return true;
}

// --- TTiffParser

TTiffParser::TTiffParser(std::shared_ptr<Stream> stream, int64_t basePosition,
                         TEndianness endianness, uint32_t firstDirOffset)
    : FStream(std::move(stream)), FBasePosition(basePosition), FEndianness(endianness),
      FFirstDirOffset(firstDirOffset), FMaxOffsetValue(FStream->Size() - basePosition - 4) {}

// Owners are pairs of numbers. Directory -1 stands for the main chain, -2 for a pointer without a
// parent and -3 for ParseTiffDirectory, so these cannot collide with real offsets, which are not
// negative. Asking again with the same pair succeeds, which allows a pointer to be parsed twice.
bool TTiffParser::ClaimDirectory(int64_t offset, int64_t ownerDirectory, int64_t ownerEntry) {
    const TDirectoryOwner owner{ownerDirectory, ownerEntry};
    auto it = FClaimedDirectories.find(offset);
    if (it != FClaimedDirectories.end()) {
        if (it->second == owner)
            return true;
        FLoadErrors |= leBadOffset;
        return false;
    }
    // Counts distinct offsets, and a claim is kept even if the directory then fails to load. With
    // 256 offsets taken, a new one is refused while known ones still work for their owners.
    if (FClaimedDirectories.size() >= size_t(kMaxTiffDirectories)) {
        FLoadErrors |= leTooManyDirectories;
        return false;
    }
    FClaimedDirectories.emplace(offset, owner);
    return true;
}

// Starts a fresh walk each time, so repeated calls load new directory objects.
std::vector<std::shared_ptr<TFoundTiffDirectory>> TTiffParser::Directories() {
    std::vector<std::shared_ptr<TFoundTiffDirectory>> result;
    auto e = GetEnumerator();
    while (e.MoveNext())
        result.push_back(e.Current());
    return result;
}

// Does not claim the offset itself: callers do so first, or the loop and budget limits would not
// apply. The directory starts out as the last one, and MoveNext corrects that.
std::shared_ptr<TFoundTiffDirectory>
TTiffParser::LoadDirectory(int64_t offset, int index,
                           std::shared_ptr<const TFoundTiffDirectory> parent,
                           int64_t internalOffset, int64_t *nextOffsetPosition) {
    TMetadataLoadErrors errors;
    TTiffTagInfoDynArray tags;
    LoadTiffDirectory(*FStream, FEndianness, errors, FBasePosition, offset, internalOffset, tags,
                      nextOffsetPosition);
    FLoadErrors |= errors;
    return std::make_shared<TFoundTiffDirectory>(shared_from_this(), std::move(parent), index,
                                                 offset, errors, std::move(tags), false);
}

void TTiffParser::LoadTagData(const TTiffTagInfo &info, void *buffer) const {
    const uint32_t size = info.DataSize();
    if (size == 0)
        return;
    FStream->SetPosition(FBasePosition + info.DataOffset);
    FStream->ReadBuffer(buffer, size);
    if (FEndianness != TEndianness::BigEndian)
        return;
    auto *p = static_cast<uint8_t *>(buffer);
    const uint32_t elementSize = TiffElementSize(info.DataType);
    if (elementSize == 1)
        return;
    // Rationals are pairs of 32-bit numbers, so their halves are reversed separately: 00 00 00 01
    // 00 00 00 0A becomes 01 00 00 00 0A 00 00 00. Of the types handled here, tdDouble alone is
    // reversed as eight bytes.
    const uint32_t unit = info.DataType == tdDouble ? 8 : elementSize == 2 ? 2 : 4;
    for (uint32_t i = 0; i + unit <= size; i += unit)
        std::reverse(p + i, p + i + unit);
}

void TTiffParser::LoadRawValueField(const TTiffTagInfo &info, uint8_t out[4]) const {
    // Zeroed first, so the result is defined even when the stream ends inside the field.
    std::memset(out, 0, 4);
    FStream->SetPosition(FBasePosition + info.HeaderOffset + 8);
    TryReadBuffer(*FStream, out, 4);
}

std::vector<uint32_t> TTiffParser::ReadLongWordValues(const TTiffTagInfo &info) const {
    std::vector<uint32_t> values;
    if (!info.IsWellFormed() || !IsIntegerOffsetType(info.DataType))
        return values;
    std::vector<uint8_t> data(info.DataSize());
    LoadTagData(info, data.data());
    values.resize(size_t(info.ElementCount));
    for (size_t i = 0; i < values.size(); ++i) {
        // LoadTagData has already put the bytes in native order, so they are joined low byte first
        // whatever the file's order: 34 12 gives 0x1234.
        if (TiffElementSize(info.DataType) == 2)
            values[i] = uint32_t(data[2 * i] | data[2 * i + 1] << 8);
        else
            values[i] = LoadLongWord(&data[4 * i], TEndianness::SmallEndian);
    }
    return values;
}

std::shared_ptr<TFoundTiffDirectory>
TTiffParser::ParseSubDirectory(const std::shared_ptr<const TFoundTiffDirectory> &parent,
                               const TTiffTagInfo &tag) {
    if (!IsPointerTag(tag))
        return nullptr;
    auto values = ReadLongWordValues(tag);
    if (values.size() != 1 || values[0] < 8 || int64_t(values[0]) > FMaxOffsetValue)
        return nullptr;
    const int64_t offset = values[0];
    if (parent) {
        // With a limit of 8, a parent at depth 8 cannot have sub-directories loaded.
        if (parent->Depth() + 1 > kMaxSubDirectoryDepth) {
            FLoadErrors |= leTooManyDirectories;
            return nullptr;
        }
        // The walk starts with the parent itself, so a directory that points to itself is caught
        // as well as one that points to an ancestor.
        for (const TFoundTiffDirectory *p = parent.get(); p; p = p->ParentDirectory().get())
            if (p->Offset() == offset) {
                FLoadErrors |= leBadOffset;
                return nullptr;
            }
    }
    // One pointer entry (of one directory) owns each sub-directory: many pointers to the same
    // directory, or overlapping directories sharing entries, do not multiply the work.
    if (!ClaimDirectory(offset, parent ? parent->Offset() : -2, tag.HeaderOffset))
        return nullptr;
    auto directory = LoadDirectory(offset, tag.ID, parent, 0, nullptr);
    // Errors with at most two entries suggest that the pointer led to something else. A longer
    // table is kept despite damage, with its errors readable through LoadErrors.
    if (directory->LoadErrors() != 0 && directory->TagCount() <= 2)
        return nullptr;
    return directory;
}

bool TTiffParser::ParseSubDirectory(const std::shared_ptr<const TFoundTiffDirectory> &parent,
                                    TTiffTagID id,
                                    std::shared_ptr<TFoundTiffDirectory> &directory) {
    directory.reset();
    const TTiffTagInfo *tag = parent ? parent->FindTagInfo(id) : nullptr;
    if (tag)
        directory = ParseSubDirectory(parent, *tag);
    return directory != nullptr;
}

bool TTiffParser::HoldsSubDirectoryChains(const TTiffTagInfo &tag) {
    // Only SubIFDs: the next offset of an Exif, GPS or interoperability directory means
    // nothing and often holds garbage.
    return tag.IsWellFormed() && tag.ElementCount >= 1 && tag.ID == ttSubIFDs &&
           IsIntegerOffsetType(tag.DataType);
}

// Walks each chain and records links as indices. If heads 100 and 200 both lead on to 300, the
// load order is 100, 300, 200, with Heads {0, 2} and Next {1, -1, 1}.
TTiffParser::TSubDirectoryChains
TTiffParser::ParseSubDirectoryChains(const std::shared_ptr<const TFoundTiffDirectory> &parent,
                                     const TTiffTagInfo &tag) {
    TSubDirectoryChains result;
    if (!HoldsSubDirectoryChains(tag))
        return result;
    const auto offsets = ReadLongWordValues(tag);
    const int64_t ownerDirectory = parent ? parent->Offset() : -2;
    if (parent && parent->Depth() + 1 > kMaxSubDirectoryDepth) {
        FLoadErrors |= leTooManyDirectories;
        // Heads keeps one slot per offset even on refusal, so it stays parallel to the entry's
        // values.
        result.Heads.assign(offsets.size(), -1);
        result.Complete = false;
        return result;
    }
    std::map<int64_t, int> loaded; // offset -> index in Directories
    // A directory at the offset, loaded once; -1 when it is no usable directory.
    const auto load = [&](int64_t offset, int64_t &next) -> int {
        next = 0;
        if (offset < 8 || offset > FMaxOffsetValue)
            return -1;
        for (const TFoundTiffDirectory *p = parent.get(); p; p = p->ParentDirectory().get())
            if (p->Offset() == offset) {
                FLoadErrors |= leBadOffset;
                return -1;
            }
        if (int(result.Directories.size()) >= kMaxTiffDirectories ||
            !ClaimDirectory(offset, ownerDirectory, tag.HeaderOffset))
            return -1;
        int64_t nextPosition = -1;
        auto directory = LoadDirectory(offset, tag.ID, parent, 0, &nextPosition);
        if (directory->LoadErrors() != 0 && directory->TagCount() <= 2)
            return -1;
        uint32_t value = 0;
        if (nextPosition >= 0) {
            FStream->SetPosition(nextPosition);
            if (TryReadLongWord(*FStream, FEndianness, value))
                next = value;
        }
        result.Directories.push_back(std::move(directory));
        result.Next.push_back(-1);
        return int(result.Directories.size()) - 1;
    };
    for (uint32_t head : offsets) {
        if (auto it = loaded.find(head); it != loaded.end()) {
            result.Heads.push_back(it->second); // a chain that joins another from its start
            continue;
        }
        int64_t next = 0;
        int index = load(head, next);
        result.Heads.push_back(index);
        // A head that fails does not stop the others; Complete tells the caller that something is
        // missing.
        if (index < 0) {
            result.Complete = false;
            continue;
        }
        loaded.emplace(head, index);
        std::vector<int> chain = {index};
        while (next != 0) {
            if (auto it = loaded.find(next); it != loaded.end()) {
                // Joining a chain walked before is allowed; coming back into this one is a loop.
                if (std::find(chain.begin(), chain.end(), it->second) == chain.end())
                    result.Next[size_t(chain.back())] = it->second;
                else
                    FLoadErrors |= leBadOffset;
                break;
            }
            if (next < 8 || next > FMaxOffsetValue)
                break; // past the file: the end of the chain, as for the main chain
            // load overwrites next through its reference, while the old offset is still needed as
            // the key in loaded.
            const int64_t at = next;
            const int following = load(at, next);
            if (following < 0) {
                result.Complete = false;
                break;
            }
            loaded.emplace(at, following);
            result.Next[size_t(chain.back())] = following;
            chain.push_back(following);
        }
    }
    return result;
}

std::shared_ptr<TTiffParser> ParseTiff(std::shared_ptr<Stream> stream) {
    // Offsets in the structure count from here, so a TIFF block embedded in a larger stream can be
    // read in place.
    const int64_t base = stream->Position();
    TEndianness endianness;
    uint32_t first;
    if (!TryReadTiffHeader(*stream, endianness, true))
        throw EInvalidTiffData();
    if (!TryReadLongWord(*stream, endianness, first))
        throw EInvalidTiffData();
    return std::make_shared<TTiffParser>(std::move(stream), base, endianness, first);
}

std::shared_ptr<TFoundTiffDirectory> ParseTiffDirectory(std::shared_ptr<Stream> stream,
                                                        TEndianness endianness,
                                                        int64_t basePosition, int64_t offset,
                                                        int64_t internalOffset) {
    // The first directory offset of 0 means that walking the main chain of this parser yields
    // nothing; the directory is loaded directly. internalOffset shifts the data offsets found in
    // its entries, not the position of the table.
    auto parser = std::make_shared<TTiffParser>(std::move(stream), basePosition, endianness, 0);
    parser->ClaimDirectory(offset, -3, 0);
    return parser->LoadDirectory(offset, -1, nullptr, internalOffset, nullptr);
}

} // namespace orvex
