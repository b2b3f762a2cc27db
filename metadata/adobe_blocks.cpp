/*
 * Reads, enumerates and writes Photoshop resource blocks, and the PSD header and section lengths
 * around them. A block that is cut short raises no format exception of its own: LoadFromStream
 * leaves FLoadedCleanly false, the enumerator stops on that flag, and SaveToStream throws on it.
 * For a PSD, ParsePSDHeader measures the sections and hands back an enumerator limited to the
 * resource section. WritePSDHeader followed by WritePSDResourceSection produces the same layout
 * again. For a JPEG, the APP13 data is joined first and enumerated afterwards.
 */
#include "metadata/adobe_blocks.h"

#include "metadata/byte_order.h"
#include "metadata/exceptions.h"

#include <cstring>

namespace orvex {

namespace {

constexpr uint8_t kPSDStart[12] = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};

// A signed 32-bit big-endian length that must not be negative.
int32_t ReadPSDLength(Stream &stream) {
    // Stored lengths are unsigned bits read as signed, so 0x80000000 and above turn negative and
    // are refused together with a short read.
    int32_t value;
    if (!TryReadLongInt(stream, TEndianness::BigEndian, value) || value < 0)
        throw EInvalidPSDHeader();
    return value;
}

} // namespace

// --- TAdobeBlock

TAdobeBlock::TAdobeBlock() : FSignature("    ") {}

TAdobeBlock::TAdobeBlock(Stream &stream) : TAdobeBlock() {
    LoadFromStream(stream);
}

// FLoadedCleanly keeps its default of true, so a block built here can be saved at once. A null
// source gives a block without data.
TAdobeBlock::TAdobeBlock(std::string_view signature, uint16_t typeID, std::string_view name,
                         const IStreamPersistEx *source)
    : FTypeID(typeID) {
    SetSignature(signature);
    SetName(name);
    if (source)
        source->SaveToStream(FData);
    // Writing moved the position; back at the start, a reader of Data() gets the first byte.
    FData.SetPosition(0);
}

// Leaves exactly 4 bytes, which SaveToStream demands: "8B" becomes "8B" and two blanks.
void TAdobeBlock::SetSignature(std::string_view signature) {
    FSignature = std::string(signature.substr(0, 4));
    FSignature.resize(4, ' ');
}

void TAdobeBlock::SetName(std::string_view name) {
    FName = std::string(name.substr(0, 255));
}

// The 11 fixed bytes are signature 4, ID 2, name length 1 and data length 4. Length byte plus name
// must be even, so an even name length takes a fill byte; after that only odd data can make the
// sum odd. No name and 3 data bytes: 11 + 3 = 14, name fill 15, data fill 16. It must agree with
// SaveToStream, since WritePSDResourceSection stores the sum before the blocks.
int64_t TAdobeBlock::TotalSize() const {
    int64_t size = 11 + int64_t(FName.size()) + int64_t(FData.Bytes().size());
    if (FName.size() % 2 == 0)
        ++size;
    if (size % 2)
        ++size;
    return size;
}

void TAdobeBlock::LoadFromStream(Stream &stream) {
    LoadFromStream(stream, stream.Size());
}

// Starts at the stream's current position. On an early return the fields read so far stay set, but
// the flag cleared here marks the block as damaged.
void TAdobeBlock::LoadFromStream(Stream &stream, int64_t areaEnd) {
    FSignature = "    ";
    FTypeID = 0;
    FName.clear();
    FData.Clear();
    FLoadedCleanly = false;
    areaEnd = std::min(areaEnd, stream.Size());
    auto left = [&] { return areaEnd - stream.Position(); };
    uint8_t head[7];
    if (left() < 7 || !TryReadBuffer(stream, head, 7))
        return;
    FSignature.assign(reinterpret_cast<const char *>(head), 4);
    FTypeID = uint16_t(head[4] << 8 | head[5]);
    const size_t nameLength = head[6];
    if (left() < int64_t(nameLength))
        return;
    FName.resize(nameLength);
    if (!TryReadBuffer(stream, FName.data(), nameLength))
        return;
    uint8_t fill;
    // The length byte counts towards the padding: "abc" takes 1 + 3 = 4 bytes and no fill, an
    // empty name takes 1 byte and one fill.
    if (nameLength % 2 == 0 && (left() < 1 || !TryReadBuffer(stream, &fill, 1)))
        return;
    int32_t size;
    if (left() < 4 || !TryReadLongInt(stream, TEndianness::BigEndian, size) || size < 0)
        return;
    if (size > 0) {
        // Bounded by the area before anything is allocated.
        if (left() < size)
            return;
        FData.SetSize(size);
        if (!TryReadBuffer(stream, FData.Memory(), size_t(size))) {
            FData.Clear();
            return;
        }
        // The fill byte after odd data may be missing at the very end of an area.
        if (size % 2 && left() >= 1)
            TryReadBuffer(stream, &fill, 1);
    }
    // The only place that sets the flag after a load; a block with a data size of 0 gets here too.
    FLoadedCleanly = true;
}

void TAdobeBlock::SaveToStream(Stream &stream) const {
    if (FSignature.size() != 4)
        throw EAssertionFailed();
    // All checks come before the first Write, so a refused block leaves nothing of itself in the
    // output.
    if (!FLoadedCleanly)
        throw EDamagedAdobeBlock();
    if (FData.Bytes().size() > INT32_MAX)
        throw EMetadataTooLarge("Photoshop resource block too large");
    stream.Write(FSignature.data(), 4);
    WriteWord(stream, FTypeID, TEndianness::BigEndian);
    const auto nameLength = uint8_t(std::min<size_t>(FName.size(), 255));
    stream.Write(&nameLength, 1);
    if (nameLength)
        stream.Write(FName.data(), nameLength);
    const uint8_t zero = 0;
    if (nameLength % 2 == 0)
        stream.Write(&zero, 1);
    const auto bytes = FData.Bytes();
    WriteLongWord(stream, uint32_t(bytes.size()), TEndianness::BigEndian);
    if (!bytes.empty())
        stream.Write(bytes.data(), bytes.size());
    if (bytes.size() % 2)
        stream.Write(&zero, 1);
}

// --- enumeration

TAdobeResBlockEnumerator::TAdobeResBlockEnumerator(std::shared_ptr<Stream> stream, int64_t start,
                                                   int64_t end)
    : FNextPos(start), FPosTooFar(end), FStream(std::move(stream)) {
    if (FStream)
        FPosTooFar = std::min(FPosTooFar, FStream->Size());
}

// Makes a new block on each successful call, so blocks a caller has kept are not overwritten by
// the next one.
bool TAdobeResBlockEnumerator::MoveNext() {
    FCurrent.reset();
    // The smallest block (no name, no data) takes 12 bytes, and may end the area exactly.
    if (FStream && FNextPos + 12 <= FPosTooFar) {
        // The position is set anew each time, so the stream may be moved between calls.
        FStream->SetPosition(FNextPos);
        FCurrent = std::make_shared<TAdobeBlock>();
        FCurrent->LoadFromStream(*FStream, FPosTooFar);
        if (FCurrent->LoadedCleanly()) {
            FNextPos = FStream->Position();
        } else {
            // With the next position at the end, the following call fails the 12-byte test and
            // stops.
            FNextPos = FPosTooFar;
            FDamaged = true;
        }
        return true;
    }
    // Reached without a stream, after a damaged block, or with fewer than 12 bytes left; such a
    // remainder does not count as damage. Once the stream is released, GetStream returns null and
    // later calls keep returning false.
    FStream.reset();
    return false;
}

std::vector<std::shared_ptr<TAdobeBlock>> EnumerateAdobeBlocks(std::span<const uint8_t> area) {
    std::vector<std::shared_ptr<TAdobeBlock>> blocks;
    auto stream = std::make_shared<TUserMemoryStream>(area);
    TAdobeResBlockEnumerator e(stream, 0, stream->Size());
    while (e.MoveNext())
        blocks.push_back(e.Current());
    return blocks;
}

std::vector<uint8_t>
JoinAdobeApp13Data(std::span<const std::shared_ptr<TFoundJPEGSegment>> segments) {
    std::vector<uint8_t> joined;
    for (const auto &segment : segments) {
        if (!segment || !segment->IsAdobeApp13())
            continue;
        // The header has to go from each segment, or it would land inside a block that is split
        // between two of them.
        auto data = segment->DataBytes().subspan(segment->AdobeHeaderSize());
        joined.insert(joined.end(), data.begin(), data.end());
    }
    return joined;
}

std::shared_ptr<TAdobeBlock> CreateAdobeBlock(uint16_t typeID, const IStreamPersistEx *source) {
    return std::make_shared<TAdobeBlock>("8BIM", typeID, "", source);
}

std::shared_ptr<TUserJPEGSegment>
CreateAdobeApp13Segment(std::span<const std::shared_ptr<TAdobeBlock>> blocks) {
    auto segment = std::make_shared<TUserJPEGSegment>(jmApp13);
    TMemoryStream &data = segment->DataStream();
    // 13 characters and the zero written out in the literal make 14; the literal's own terminator
    // is not written.
    data.Write("Photoshop 3.0\0", 14);
    for (const auto &block : blocks)
        if (block)
            block->SaveToStream(data);
    data.SetPosition(0);
    return segment;
}

// --- PSD

bool HasPSDHeader(Stream &stream) {
    return CheckSignature(stream, kPSDStart, true);
}

// Fills info while reading, so after an exception it may be partly set.
std::unique_ptr<TAdobeResBlockParser> ParsePSDHeader(std::shared_ptr<Stream> stream,
                                                     TPSDInfo &info) {
    Stream &s = *stream;
    const int64_t size = s.Size();
    if (!CheckSignature(s, kPSDStart))
        throw EInvalidPSDHeader();
    TPSDHeaderInfo &h = info.Header;
    h.Channels = ReadWord(s, TEndianness::BigEndian);
    h.Height = int32_t(ReadLongWord(s, TEndianness::BigEndian));
    h.Width = int32_t(ReadLongWord(s, TEndianness::BigEndian));
    h.Depth = ReadWord(s, TEndianness::BigEndian);
    h.ColorMode = ReadWord(s, TEndianness::BigEndian);
    // 26 bytes are read by now (12 + 2 + 4 + 4 + 2 + 2); with this length field the palette starts
    // at 30, the constant in ResourceSectionOffset.
    const int32_t paletteLength = ReadPSDLength(s);
    // Bounded by the file before anything is allocated.
    if (paletteLength > s.Remaining())
        throw EReadError();
    h.PaletteData.resize(size_t(paletteLength));
    s.ReadBuffer(h.PaletteData.data(), h.PaletteData.size());
    const int32_t resourceLength = ReadPSDLength(s);
    // The 4 bytes of the length field are included so that offsets add up. With a palette of 768
    // and a resource length of 100, the section starts at 798, its size is 104, and the layers
    // section starts at 902.
    info.ResourceSectionSize = int64_t(resourceLength) + 4;
    const int64_t first = s.Position();
    const int64_t end = std::min(size, first + resourceLength);
    s.SetPosition(first + resourceLength);
    info.LayersSectionSize = int64_t(ReadPSDLength(s)) + 4;
    // The parser takes over the stream and sets its own position, so it does not matter that
    // reading the layers length left it further on.
    return std::make_unique<TAdobeResBlockParser>(std::move(stream), first, end);
}

void WritePSDHeader(Stream &stream, const TPSDInfo &info) {
    const TPSDHeaderInfo &h = info.Header;
    if (h.PaletteData.size() > INT32_MAX)
        throw EMetadataTooLarge("PSD colour mode data too large");
    stream.Write(kPSDStart, 12);
    WriteWord(stream, h.Channels, TEndianness::BigEndian);
    WriteLongInt(stream, h.Height, TEndianness::BigEndian);
    WriteLongInt(stream, h.Width, TEndianness::BigEndian);
    WriteWord(stream, h.Depth, TEndianness::BigEndian);
    WriteWord(stream, h.ColorMode, TEndianness::BigEndian);
    WriteLongWord(stream, uint32_t(h.PaletteData.size()), TEndianness::BigEndian);
    if (!h.PaletteData.empty())
        stream.Write(h.PaletteData.data(), h.PaletteData.size());
}

void WritePSDResourceSection(Stream &stream, std::span<const std::shared_ptr<TAdobeBlock>> blocks) {
    // The length goes out before the blocks, so it is summed first. Null blocks must be skipped in
    // both loops alike; with no blocks, just a zero length is written.
    int64_t total = 0;
    for (const auto &block : blocks)
        if (block)
            total += block->TotalSize();
    if (total > INT32_MAX)
        throw EMetadataTooLarge("PSD resource section too large");
    WriteLongWord(stream, uint32_t(total), TEndianness::BigEndian);
    for (const auto &block : blocks)
        if (block)
            block->SaveToStream(stream);
}

} // namespace orvex
