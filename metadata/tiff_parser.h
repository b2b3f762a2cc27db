// Reader of TIFF structures (a TIFF file, an Exif block, a Photoshop Exif resource, a maker
// note): the header, the directory chain, bounds-checked loading of one directory into tag
// descriptors with load errors instead of exceptions, a tag's data in native byte order,
// sub-directories and the Exif thumbnail. Never writes into its input. No Qt here.
//
// Hostile input: every count and offset is checked in 64 bits against the stream's size;
// chains and sub-directories that loop are cut, the walk is bounded in length and depth, and
// each parser loads a directory offset for one pointer only, within one budget of directories
// shared by the chain and every sub-directory, so following every pointer stays linear.
#pragma once

#include "metadata/byte_order.h"
#include "metadata/tiff_fractions.h"
#include "metadata/tiff_types.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvex {

constexpr int kMaxTiffDirectories = 256; // per parser: the chain and all sub-directories
constexpr int kMaxSubDirectoryDepth = 8;

bool TryReadTiffHeader(Stream &stream, TEndianness &endianness, bool moveOn = false);
void WriteTiffHeader(Stream &stream, TEndianness endianness, uint32_t firstDirectoryOffset);

// Loads the entries of the directory at base + offset. The internal offset is added to every
// data offset read. nextOffsetPosition receives the stream position of the next-directory
// offset (start + 2 + 12 × the stored count) or -1 when the entry table does not fit.
void LoadTiffDirectory(Stream &stream, TEndianness endianness, TMetadataLoadErrors &loadErrors,
                       int64_t basePosition, int64_t offset, int64_t internalOffset,
                       TTiffTagInfoDynArray &tagInfos, int64_t *nextOffsetPosition = nullptr);

class TTiffParser;
class TFoundTiffDirectory;

// One tag of a parsed directory: its data in native byte order, read-only.
class TFoundTiffTag : public ITiffTag {
public:
    TFoundTiffTag(std::shared_ptr<const TFoundTiffDirectory> parent, const TTiffTagInfo &info);

    Stream &Data() override { return FData; }
    std::span<const uint8_t> DataBytes() const override { return FData.Bytes(); }
    uint16_t DataType() const override { return FInfo.DataType; }
    int32_t ElementCount() const override { return FInfo.ElementCount; }
    TTiffTagID ID() const override { return FInfo.ID; }
    int64_t OriginalDataOffset() const override { return FInfo.DataOffset; }
    const ITiffDirectory *Parent() const override;
    const TTiffTagInfo &Info() const { return FInfo; }

private:
    std::shared_ptr<const TFoundTiffDirectory> FParent;
    TTiffTagInfo FInfo;
    TMetadataBlock::TDataStream FData;
};

class TFoundTiffDirectory : public ITiffDirectory,
                            public std::enable_shared_from_this<TFoundTiffDirectory> {
public:
    TFoundTiffDirectory(std::shared_ptr<TTiffParser> parser,
                        std::shared_ptr<const TFoundTiffDirectory> parent, int index,
                        int64_t offset, TMetadataLoadErrors errors, TTiffTagInfoDynArray tags,
                        bool moreToFollow);

    int Index() const override { return FIndex; }
    const ITiffDirectory *Parent() const override { return FParent.get(); }
    const std::shared_ptr<const TFoundTiffDirectory> &ParentDirectory() const { return FParent; }
    int TagCount() const override { return int(FTags.size()); }
    std::shared_ptr<ITiffTag> FindTag(TTiffTagID id) const override;
    bool TagExists(TTiffTagID id, TTiffDataTypes validTypes, int minCount = 1,
                   int maxCount = INT32_MAX) const override;
    std::vector<std::shared_ptr<ITiffTag>> Tags() const override;

    // The first entry with that ID, wherever it stands in the table.
    const TTiffTagInfo *FindTagInfo(TTiffTagID id) const;
    TMetadataLoadErrors LoadErrors() const { return FLoadErrors; }
    TTiffParser &Parser() const { return *FParser; }
    const std::shared_ptr<TTiffParser> &ParserPtr() const { return FParser; }
    const TTiffTagInfoDynArray &TagInfo() const { return FTags; }
    int64_t Offset() const { return FOffset; }
    int Depth() const;
    bool IsLastDirectory() const { return !FMoreToFollow; }
    bool IsExifThumbnailDirectory() const;
    // The JPEG thumbnail that tag 513 points to, loaded into the destination; false when
    // there is none or it cannot be read.
    bool TryLoadExifThumbnail(IStreamPersistEx &destination) const;

private:
    friend class TTiffParserEnumerator;

    std::shared_ptr<TTiffParser> FParser;
    std::shared_ptr<const TFoundTiffDirectory> FParent;
    int FIndex;
    int64_t FOffset;
    TMetadataLoadErrors FLoadErrors;
    TTiffTagInfoDynArray FTags;
    bool FMoreToFollow;
};

// Walks the main chain. Stops at an offset of 0, an unreadable or out-of-range offset, an
// offset the parser already loaded for something else, or when the parser's directory budget
// is spent (the last two are recorded in the parser's load errors).
class TTiffParserEnumerator {
public:
    explicit TTiffParserEnumerator(std::shared_ptr<TTiffParser> parser);
    bool MoveNext();
    const std::shared_ptr<TFoundTiffDirectory> &Current() const { return FCurrent; }

private:
    std::shared_ptr<TTiffParser> FSource;
    std::shared_ptr<TFoundTiffDirectory> FCurrent;
    int64_t FMaxPossibleOffset;
    int FNextIndex = 0;
    int64_t FNextOffset;
};

class TTiffParser : public std::enable_shared_from_this<TTiffParser> {
public:
    // Use ParseTiff / ParseTiffDirectory.
    TTiffParser(std::shared_ptr<Stream> stream, int64_t basePosition, TEndianness endianness,
                uint32_t firstDirOffset);

    int64_t BasePosition() const { return FBasePosition; }
    TEndianness Endianness() const { return FEndianness; }
    uint32_t FirstDirOffset() const { return FFirstDirOffset; }
    int64_t MaxOffsetValue() const { return FMaxOffsetValue; }
    Stream &GetStream() const { return *FStream; }
    TTiffParserEnumerator GetEnumerator() { return TTiffParserEnumerator(shared_from_this()); }
    // Every directory of the main chain.
    std::vector<std::shared_ptr<TFoundTiffDirectory>> Directories();

    // Fills buffer (at least DataSize bytes) with the tag's data in native byte order.
    void LoadTagData(const TTiffTagInfo &info, void *buffer) const;
    // The 4 bytes of an entry's value field as they are stored (for entries of unknown type).
    void LoadRawValueField(const TTiffTagInfo &info, uint8_t out[4]) const;
    // The tag's values as 32-bit numbers (SHORT and SSHORT widened without sign, LONG, SLONG
    // and IFD as they are); empty for other types.
    std::vector<uint32_t> ReadLongWordValues(const TTiffTagInfo &info) const;
    // The sub-directory a pointer tag (Exif, GPS, interoperability, SubIFDs, or a tag of type
    // IFD) points to; nothing when it is not one, loops, is too deep, points to a directory
    // already loaded through another pointer, exceeds the budget or does not load.
    std::shared_ptr<TFoundTiffDirectory>
    ParseSubDirectory(const std::shared_ptr<const TFoundTiffDirectory> &parent,
                      const TTiffTagInfo &tag);
    bool ParseSubDirectory(const std::shared_ptr<const TFoundTiffDirectory> &parent, TTiffTagID id,
                           std::shared_ptr<TFoundTiffDirectory> &directory);

    // The directories a SubIFDs entry (tag 330) leads to: for each offset it holds, that
    // directory and those chained after it by their next-directory offsets. A directory two
    // chains share is loaded once; a loop, a bad offset, the depth limit or the budget ends a
    // chain.
    struct TSubDirectoryChains {
        std::vector<std::shared_ptr<TFoundTiffDirectory>> Directories; // each once, in load order
        std::vector<int> Heads; // per offset of the entry: its directory's index, -1 if none
        std::vector<int> Next;  // per directory: the index of the next in its chain, or -1
        bool Complete = true;   // every offset and every next offset led to a directory
    };
    static bool HoldsSubDirectoryChains(const TTiffTagInfo &tag);
    TSubDirectoryChains
    ParseSubDirectoryChains(const std::shared_ptr<const TFoundTiffDirectory> &parent,
                            const TTiffTagInfo &tag);

    // Loads the directory at the offset; the stream ends after its entries.
    std::shared_ptr<TFoundTiffDirectory>
    LoadDirectory(int64_t offset, int index, std::shared_ptr<const TFoundTiffDirectory> parent,
                  int64_t internalOffset, int64_t *nextOffsetPosition);

    // Reserves the directory at the offset for one owner (a place in the chain or a pointer
    // entry). True when it is free or already that owner's; false, with a load error, when
    // another owner has it (leBadOffset) or the directory budget is spent (leTooManyDirectories).
    bool ClaimDirectory(int64_t offset, int64_t ownerDirectory, int64_t ownerEntry);
    // Every load error met so far: those of the directories loaded, and the directories
    // refused for a loop, a shared offset, the depth or the budget.
    TMetadataLoadErrors LoadErrors() const { return FLoadErrors; }

private:
    struct TDirectoryOwner {
        int64_t Directory; // offset of the directory holding the pointer; < 0 for the chain
        int64_t Entry;     // header offset of the pointer entry, or the index in the chain
        bool operator==(const TDirectoryOwner &) const = default;
    };

    std::shared_ptr<Stream> FStream;
    int64_t FBasePosition;
    TEndianness FEndianness;
    uint32_t FFirstDirOffset;
    int64_t FMaxOffsetValue;
    std::map<int64_t, TDirectoryOwner> FClaimedDirectories;
    TMetadataLoadErrors FLoadErrors = 0;
};

// A parser over the TIFF structure at the stream's position. EInvalidTiffData "Invalid TIFF
// data" when the header does not match or the first offset cannot be read.
std::shared_ptr<TTiffParser> ParseTiff(std::shared_ptr<Stream> stream);
// The single directory at base + offset of a headerless structure (a maker note), index -1.
std::shared_ptr<TFoundTiffDirectory> ParseTiffDirectory(std::shared_ptr<Stream> stream,
                                                        TEndianness endianness,
                                                        int64_t basePosition, int64_t offset,
                                                        int64_t internalOffset);

} // namespace orvex
