// One Exif tag: its raw data exactly as a TIFF entry carries it (data type, element count,
// bytes in machine byte order), rendered as text and edited under the rules of its section.
// No Qt here.
#pragma once

#include "metadata/byte_order.h"
#include "metadata/tiff_fractions.h"
#include "metadata/tiff_types.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvex {

class TExifSection;
class TFoundTiffDirectory;

enum TExifTagChangeKind { tcData, tcDataSize, tcID };

// Smallest padding tag.
constexpr int32_t kMinExifPaddingTagSize = 2;

class TExifTag : public ITiffTag {
public:
    // DataSize zeroed bytes.
    TExifTag(TExifSection *section, TTiffTagID id, uint16_t dataType, int32_t elementCount);
    // From a parsed directory entry: its data is read now. A malformed entry becomes an empty
    // UNDEFINED tag that is not WellFormed; an entry of a type the library does not know keeps
    // its stored type, count and value field and is written back as it was.
    TExifTag(TExifSection *section, const TFoundTiffDirectory &directory, const TTiffTagInfo &info);
    TExifTag(const TExifTag &) = delete;
    TExifTag &operator=(const TExifTag &) = delete;

    // Removes the tag from its section and frees it (the tag must not be used afterwards).
    void Delete();
    // Null empties the tag; the ID is copied when the tags are in different sections.
    void Assign(const TExifTag *source);
    // Signals a change of the bytes made through MutableData().
    void Changed();
    void UpdateData(uint16_t newDataType, int32_t newElementCount, const void *newData);
    // DataSize bytes over the current data, same type and count.
    void UpdateData(const void *newData);
    void SetAsPadding(int32_t size);
    bool IsPadding() const;
    // The Windows title, comment, author, keywords and subject tags of IFD0 (UTF-16 in BYTEs).
    bool HasWindowsStringData() const;

    TTiffLongWordFraction ReadFraction(int index, TTiffLongWordFraction defaultValue) const;
    uint32_t ReadLongWord(int index, uint32_t defaultValue) const;
    uint16_t ReadWord(int index, uint16_t defaultValue) const;

    std::string AsString() const;
    std::string ToString() const { return AsString(); }
    void SetAsString(std::string_view text);
    // EListError for an index outside the tag.
    std::string ElementAsString(int index) const;

    const uint8_t *DataPointer() const { return FData.data(); }
    uint8_t *MutableData() { return FData.data(); }
    uint32_t DataSize() const { return uint32_t(FData.size()); }
    void SetDataType(uint16_t dataType) { UpdateData(dataType, FElementCount, nullptr); }
    void SetElementCount(int32_t count) { UpdateData(FDataType, count, nullptr); }
    void SetID(TTiffTagID id);
    int32_t OriginalDataSize() const { return FOriginalDataSize; }
    TExifSection *Section() const { return FSection; }
    bool WellFormed() const { return FWellFormed; }
    // An entry of a type the library does not know: written back with its stored type, count
    // and value field.
    bool KeptAsStored() const { return FRawEntry.has_value(); }

    // ITiffTag and IMetadataBlock
    Stream &Data() override;
    std::span<const uint8_t> DataBytes() const override { return FData; }
    bool IsExifBlock(bool) const override { return false; }
    bool IsXMPBlock(bool) const override { return false; }
    uint16_t DataType() const override { return FDataType; }
    int32_t ElementCount() const override { return FElementCount; }
    TTiffTagID ID() const override { return FID; }
    int64_t OriginalDataOffset() const override { return FOriginalDataOffset; }
    const ITiffDirectory *Parent() const override;

    // The 12-byte entry; dataOffset is used when the data does not fit in the entry.
    void WriteEntry(Stream &stream, TEndianness endianness, uint32_t dataOffset) const;
    // The out-of-line data (only when DataSize is above 4), each element in the byte order.
    void WriteData(Stream &stream, TEndianness endianness) const;

private:
    friend class TExifSection;
    void Signal(TExifTagChangeKind kind);
    std::string ElementText(size_t index) const;

    mutable std::optional<std::string> FAsStringCache;
    std::vector<uint8_t> FData;
    TUserMemoryStream FDataStream;
    uint16_t FDataType = tdUndefined;
    int32_t FElementCount = 0;
    TTiffTagID FID = 0;
    int64_t FOriginalDataOffset = 0;
    int32_t FOriginalDataSize = 0;
    bool FWellFormed = true;
    TExifSection *FSection = nullptr;
    // An entry of unknown type, kept to be written back unchanged.
    struct RawEntry {
        uint16_t dataType;
        uint32_t count;
        uint8_t value[4];
    };
    std::optional<RawEntry> FRawEntry;
};

} // namespace orvex
