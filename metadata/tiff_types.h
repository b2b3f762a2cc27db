// The building blocks of TIFF structures: data types and their element sizes, one loaded
// directory entry, load errors, and the directory and tag interfaces shared by the parsed
// directories and the Exif sections. No Qt here.
#pragma once

#include "metadata/metadata_block.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvex {

using TTiffTagID = uint16_t;

enum TTiffDataType : uint16_t {
    tdByte = 1,
    tdAscii = 2,
    tdWord = 3, // SHORT
    tdLongWord = 4,
    tdLongWordFraction = 5, // RATIONAL
    tdShortInt = 6,         // SBYTE
    tdUndefined = 7,
    tdSmallInt = 8, // SSHORT
    tdLongInt = 9,
    tdLongIntFraction = 10, // SRATIONAL
    tdSingle = 11,
    tdDouble = 12,
    tdSubDirectory = 13, // IFD
    // Exif 3.0's UTF-8 text: one byte an element, kept and written back as it is.
    tdUtf8 = 129,
};

// A set of data types, bit n for type n (1 to 13).
using TTiffDataTypes = uint16_t;
constexpr TTiffDataTypes TiffTypes(std::initializer_list<TTiffDataType> types) {
    TTiffDataTypes set = 0;
    for (auto t : types)
        if (t < 16)
            set = TTiffDataTypes(set | (1u << t));
    return set;
}
constexpr TTiffDataTypes kAllTiffDataTypes = 0x3FFE;

// Element size in bytes; 0 for a type the library does not know.
inline uint32_t TiffElementSize(uint16_t dataType) {
    static constexpr uint8_t kSizes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    if (dataType < 14)
        return kSizes[dataType];
    return dataType == tdUtf8 ? 1 : 0;
}

// The integer types an offset, a count or a pointer is met with in real files (SHORT, LONG,
// SSHORT, SLONG, IFD); their bits are read as an unsigned number.
inline bool IsIntegerOffsetType(uint16_t dataType) {
    return dataType == tdWord || dataType == tdLongWord || dataType == tdSmallInt ||
           dataType == tdLongInt || dataType == tdSubDirectory;
}

struct TTiffTagInfo {
    uint32_t HeaderOffset = 0; // of the entry, from the base position
    uint32_t DataOffset = 0;   // of the data (HeaderOffset + 8 for data inside the entry)
    TTiffTagID ID = 0;
    uint16_t DataType = 0;    // as stored
    int32_t ElementCount = 0; // as stored; -1 marks an entry whose data offset was invalid

    // A known type, a count that is not negative, and a data size (in 64 bits) that fits the
    // 32-bit offsets of the structure; the loader has already checked that the data fits in
    // the stream.
    bool IsWellFormed() const {
        const uint32_t elementSize = TiffElementSize(DataType);
        return elementSize != 0 && ElementCount >= 0 &&
               uint64_t(uint32_t(ElementCount)) * elementSize <= UINT32_MAX;
    }
    uint32_t DataSize() const {
        if (!IsWellFormed())
            return 0;
        return uint32_t(uint64_t(uint32_t(ElementCount)) * TiffElementSize(DataType));
    }
};
using TTiffTagInfoDynArray = std::vector<TTiffTagInfo>;

enum TMetadataLoadError : uint8_t {
    leBadOffset = 1,
    leBadTagCount = 2,
    leBadTagHeader = 4,
    // A parser refused a directory past its depth limit or its budget of directories.
    leTooManyDirectories = 8,
};
using TMetadataLoadErrors = uint8_t; // a set of TMetadataLoadError bits

class ITiffDirectory;

class ITiffTag : public IMetadataBlock {
public:
    virtual uint16_t DataType() const = 0;
    virtual int32_t ElementCount() const = 0;
    virtual TTiffTagID ID() const = 0;
    virtual int64_t OriginalDataOffset() const = 0;
    virtual const ITiffDirectory *Parent() const = 0;

protected:
    bool HasIPTCID() const override { return ID() == 33723; }
    bool HasXMPID() const override { return ID() == 700; }
    bool HasOwnXMPID() const override { return HasXMPID(); }
};

class ITiffDirectory {
public:
    virtual ~ITiffDirectory() = default;
    // Position in the main chain from 0; for a sub-directory the ID of the tag pointing to
    // it; -1 for a maker-note directory.
    virtual int Index() const = 0;
    virtual const ITiffDirectory *Parent() const = 0;
    virtual int TagCount() const = 0;
    // Null when absent.
    virtual std::shared_ptr<ITiffTag> FindTag(TTiffTagID id) const = 0;
    virtual bool TagExists(TTiffTagID id, TTiffDataTypes validTypes, int minCount = 1,
                           int maxCount = INT32_MAX) const = 0;
    // Every tag in stored order.
    virtual std::vector<std::shared_ptr<ITiffTag>> Tags() const = 0;
};

// Tags that point to a sub-directory: Exif, GPS, interoperability and the TIFF SubIFDs.
constexpr TTiffTagID ttExifOffset = 34665;
constexpr TTiffTagID ttGPSOffset = 34853;
constexpr TTiffTagID ttInteropOffset = 40965;
constexpr TTiffTagID ttSubIFDs = 330;
constexpr TTiffTagID ttStripOffsets = 273;
constexpr TTiffTagID ttTileOffsets = 324;
constexpr TTiffTagID ttThumbnailOffset = 513;
constexpr TTiffTagID ttThumbnailSize = 514;
constexpr TTiffTagID ttMakerNote = 37500;
constexpr TTiffTagID ttIPTC = 33723;
constexpr TTiffTagID ttXMP = 700;
constexpr TTiffTagID ttPadding = 59932;

} // namespace orvex
