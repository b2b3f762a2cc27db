// Photoshop image resource blocks ("8BIM" blocks): the block object, its reading and writing,
// the enumeration of blocks in an area (the data of JPEG APP13 segments, the resource section
// of a PSD file), the building of APP13 segments, and the PSD header and section layout.
// Sizes read from a file are bounded by the area before anything is allocated; a damaged block
// ends its enumeration and refuses to be written back. No Qt here.
#pragma once

#include "metadata/jpeg_segments.h"
#include "metadata/metadata_block.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvex {

constexpr uint16_t kAdobeIPTCResource = 1028;
constexpr uint16_t kAdobeExifResource = 1058;
constexpr uint16_t kAdobeXMPResource = 1060;

class TAdobeBlock : public IMetadataBlock, public IStreamPersistEx {
public:
    // Signature of four blanks, ID 0, no name, no data, loaded cleanly.
    TAdobeBlock();
    explicit TAdobeBlock(Stream &stream);
    TAdobeBlock(std::string_view signature, uint16_t typeID, std::string_view name,
                const IStreamPersistEx *source);

    Stream &Data() override { return FData; }
    std::span<const uint8_t> DataBytes() const override { return FData.Bytes(); }
    TMemoryStream &DataStream() { return FData; }

    const std::string &Signature() const { return FSignature; }
    // Filled with blanks or cut to 4 bytes.
    void SetSignature(std::string_view signature);
    uint16_t TypeID() const { return FTypeID; }
    void SetTypeID(uint16_t id) { FTypeID = id; }
    const std::string &Name() const { return FName; }
    // Cut to 255 bytes: the stored length is one byte.
    void SetName(std::string_view name);
    // The stored size with both fill bytes.
    int64_t TotalSize() const;
    bool LoadedCleanly() const { return FLoadedCleanly; }

    void LoadFromStream(Stream &stream) override;
    // Reads one block whose bytes must end at or before areaEnd.
    void LoadFromStream(Stream &stream, int64_t areaEnd);
    // EDamagedAdobeBlock for a block that did not load cleanly.
    void SaveToStream(Stream &stream) const override;
    bool Empty() const override { return FData.Bytes().empty(); }
    // Resource 1058.
    bool ClaimsExif() const override { return HasExifID(); }

protected:
    bool HasExifID() const override { return FTypeID == kAdobeExifResource; }
    bool HasIPTCID() const override { return FTypeID == kAdobeIPTCResource; }
    bool HasXMPID() const override { return FTypeID == kAdobeXMPResource; }
    bool HasOwnXMPID() const override { return HasXMPID(); }

private:
    std::string FSignature;
    uint16_t FTypeID = 0;
    std::string FName;
    bool FLoadedCleanly = true;
    TMemoryStream FData;
};

// Enumerates the blocks between a start position and the end of an area. A block that does
// not load cleanly is returned, then ends the enumeration.
class TAdobeResBlockEnumerator {
public:
    TAdobeResBlockEnumerator(std::shared_ptr<Stream> stream, int64_t start, int64_t end);
    virtual ~TAdobeResBlockEnumerator() = default;
    bool MoveNext();
    const std::shared_ptr<TAdobeBlock> &Current() const { return FCurrent; }
    Stream *GetStream() const { return FStream.get(); }
    // True when the enumeration ended on a damaged block.
    bool EndedOnDamagedBlock() const { return FDamaged; }

protected:
    std::shared_ptr<TAdobeBlock> FCurrent;
    int64_t FNextPos;
    int64_t FPosTooFar;
    std::shared_ptr<Stream> FStream;
    bool FDamaged = false;
};

// The resource section of a PSD file.
class TAdobeResBlockParser : public TAdobeResBlockEnumerator {
public:
    using TAdobeResBlockEnumerator::TAdobeResBlockEnumerator;
};

// Every block of a byte area (the last one possibly not loaded cleanly).
std::vector<std::shared_ptr<TAdobeBlock>> EnumerateAdobeBlocks(std::span<const uint8_t> area);

// The Photoshop resources of a JPEG: the data of every Adobe APP13 segment after its header,
// joined in file order (Photoshop splits a large resource across consecutive segments).
std::vector<uint8_t>
JoinAdobeApp13Data(std::span<const std::shared_ptr<TFoundJPEGSegment>> segments);

std::shared_ptr<TAdobeBlock> CreateAdobeBlock(uint16_t typeID, const IStreamPersistEx *source);
// "Photoshop 3.0", a zero byte, then every block.
std::shared_ptr<TUserJPEGSegment>
CreateAdobeApp13Segment(std::span<const std::shared_ptr<TAdobeBlock>> blocks);

enum TAdobeColorMode : uint16_t {
    cmMonochrome,
    cmGrayscale,
    cmIndexed,
    cmRGB,
    cmCMYK,
    cmMultichannel,
    cmHalftone,
    cmLAB
};

struct TPSDHeaderInfo {
    int32_t Width = 0;
    int32_t Height = 0;
    uint16_t Channels = 0;
    uint16_t Depth = 0;
    uint16_t ColorMode = 0; // as stored, written back unchanged
    std::vector<uint8_t> PaletteData;
};

struct TPSDInfo {
    TPSDHeaderInfo Header;
    int64_t ResourceSectionSize = 0; // with its length field
    int64_t LayersSectionSize = 0;   // with its length field
};

inline int64_t ResourceSectionOffset(const TPSDInfo &info) {
    return 30 + int64_t(info.Header.PaletteData.size());
}
inline int64_t LayersSectionOffset(const TPSDInfo &info) {
    return ResourceSectionOffset(info) + info.ResourceSectionSize;
}

// "8BPS", version 1 and six zero bytes next; the position does not change.
bool HasPSDHeader(Stream &stream);
// Reads the header and the section lengths (EInvalidPSDHeader for a bad start or a negative,
// unreadable or impossible length); the parser enumerates the resource blocks.
std::unique_ptr<TAdobeResBlockParser> ParsePSDHeader(std::shared_ptr<Stream> stream,
                                                     TPSDInfo &info);
void WritePSDHeader(Stream &stream, const TPSDInfo &info);
void WritePSDResourceSection(Stream &stream, std::span<const std::shared_ptr<TAdobeBlock>> blocks);

} // namespace orvex
