/*
 * Walks the marker segments of a JPEG stream, holds single segments in memory and writes them out.
 * TJPEGHeaderParser goes from marker to marker, skips those outside its set and hands out the
 * others as TFoundJPEGSegment objects with their data and their offset in the stream. It keeps its
 * own place between calls, so a caller may move the stream before asking for the next segment. The
 * functions for data size and frame size run on this parser and put the position back. The writing
 * overloads end in the one that takes a buffer, where the size is checked.
 */
#include "metadata/jpeg_segments.h"

#include "metadata/adobe_blocks.h"
#include "metadata/byte_order.h"
#include "metadata/exceptions.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace orvex {

namespace {

constexpr int64_t kSearchChunk = 256 * 1024;

uint8_t ReadByte(Stream &stream) {
    uint8_t b;
    stream.ReadBuffer(&b, 1);
    return b;
}

// The 16-bit length field counts its own two bytes, which leaves 65535 - 2 = 65533 for the data.
void CheckSegmentSize(uint64_t size) {
    if (size > kMaxJPEGSegmentData)
        throw EMetadataTooLarge(
            fmt::format("JPEG segment data of {} bytes exceeds the maximum of 65533 bytes", size));
}

} // namespace

TJPEGMarkers JPEGMarkers(std::initializer_list<TJPEGMarker> markers) {
    TJPEGMarkers set;
    for (auto m : markers)
        set.set(m);
    return set;
}

TJPEGMarkers AllJPEGMarkers() {
    return TJPEGMarkers().set();
}

// The markers that stand alone are 00, 01, the restart markers D0 to D7, start of image D8 and end
// of image D9. Reading a length after one of them would take unrelated bytes for a size.
bool JPEGMarkerHasLength(TJPEGMarker marker) {
    return !(marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9));
}

// --- TUserJPEGSegment

TUserJPEGSegment::TUserJPEGSegment(TJPEGMarker marker, const IStreamPersistEx *source)
    : FMarkerNum(marker) {
    if (source)
        source->SaveToStream(FData);
    FData.SetPosition(0);
}

TUserJPEGSegment::TUserJPEGSegment(TJPEGMarker marker, std::span<const uint8_t> data)
    : FMarkerNum(marker), FData(std::vector<uint8_t>(data.begin(), data.end())) {}

size_t TUserJPEGSegment::AdobeHeaderSize() const {
    auto data = FData.Bytes();
    // The longer signature compares 19 bytes, so shorter data must not get that far. Data of
    // exactly 19 bytes would hold no resource after it and counts as no Photoshop segment either.
    if (FMarkerNum != jmApp13 || data.size() <= 19)
        return 0;
    if (std::memcmp(data.data(), "Photoshop 3.0\0", 14) == 0)
        return 14;
    if (std::memcmp(data.data(), "Adobe_Photoshop2.5:", 19) == 0)
        return 19;
    return 0;
}

bool TUserJPEGSegment::IsAdobeApp13() const {
    return AdobeHeaderSize() != 0;
}

std::unique_ptr<TAdobeResBlockEnumerator> TUserJPEGSegment::GetEnumerator() {
    size_t header = AdobeHeaderSize();
    if (header == 0)
        return std::make_unique<TAdobeResBlockEnumerator>(nullptr, 0, 0);
    // The enumerator reads from this segment's own data, starting behind the signature, so the
    // segment has to outlive it.
    return std::make_unique<TAdobeResBlockEnumerator>(BorrowStream(FData), int64_t(header),
                                                      FData.Size());
}

bool TUserJPEGSegment::IsIPTCBlock(bool checkID) const {
    if (checkID && !HasIPTCID())
        return false;
    if (!IsAdobeApp13())
        return false;
    // Looks at this segment alone: a resource that continues in the next segment is not joined
    // here.
    auto blocks = EnumerateAdobeBlocks(DataBytes().subspan(AdobeHeaderSize()));
    for (const auto &block : blocks)
        if (block->IsIPTCBlock(checkID))
            return true;
    return false;
}

// The stream may stand at the FF or at the marker byte itself, since leading FF bytes are skipped.
// A marker without a length leaves the data empty.
void TUserJPEGSegment::LoadFromStream(Stream &stream) {
    FData.Clear();
    uint8_t b;
    do
        b = ReadByte(stream);
    while (b == 0xFF);
    FMarkerNum = b;
    if (!JPEGMarkerHasLength(b))
        return;
    uint16_t length;
    if (!TryReadWord(stream, TEndianness::BigEndian, length))
        throw EReadError();
    // The length includes its own two bytes, so 16 means 14 bytes of data; a value below 2 would
    // wrap to a huge size in the subtraction.
    if (length < 2)
        throw ERangeError();
    const size_t size = length - 2u;
    // Checked before the buffer is sized, so a truncated segment throws without allocating for
    // data that is not there.
    if (int64_t(size) > stream.Remaining())
        throw EReadError();
    FData.SetSize(int64_t(size));
    stream.ReadBuffer(FData.Memory(), size);
    FData.SetPosition(0);
}

void TUserJPEGSegment::SaveToStream(Stream &stream) const {
    WriteJPEGSegment(stream, *this);
}

// --- TFoundJPEGSegment

TFoundJPEGSegment::TFoundJPEGSegment(TJPEGMarker marker, int64_t offset, Stream &stream,
                                     size_t dataSize)
    : TUserJPEGSegment(marker), FOffset(offset) {
    // Expects the stream just behind the length field and leaves it at the end of the segment,
    // which is where the parser resumes.
    if (dataSize) {
        if (int64_t(dataSize) > stream.Remaining())
            throw EReadError();
        FData.SetSize(int64_t(dataSize));
        stream.ReadBuffer(FData.Memory(), dataSize);
        FData.SetPosition(0);
    }
}

// --- TJPEGHeaderParser

TJPEGHeaderParser::TJPEGHeaderParser(std::shared_ptr<Stream> stream,
                                     const TJPEGMarkers &markersToLookFor)
    : FMarkersToLookFor(markersToLookFor), FStream(std::move(stream)) {
    // The image need not begin at position 0 of the stream.
    FStartPos = FStream->Position();
    uint8_t b[2];
    FStream->ReadBuffer(b, 2);
    if (b[0] != 0xFF || b[1] != jmStartOfImage)
        throw EInvalidJPEGHeader();
    FSavedPos = FStartPos + 2;
}

// Moves to the next segment whose marker is in the set and loads its data. Once it has returned
// false it goes on doing so; a length below 2 or data cut short throws instead.
bool TJPEGHeaderParser::MoveNext() {
    FCurrent.reset();
    if (!FStream || FLastMarker == jmEndOfImage)
        return false;
    Stream &s = *FStream;
    s.SetPosition(FSavedPos);
    bool searchEnd = false;
    for (;;) {
        uint8_t b = ReadByte(s);
        if (b != 0xFF) {
            // After the start of scan a byte other than FF is compressed data; before it,
            // junk between segments, skipped to the next FF.
            if (FScanStarted)
                break;
            do
                b = ReadByte(s);
            while (b != 0xFF);
        }
        // Any number of FF bytes may fill the space before a marker; the first other byte is the
        // marker.
        do
            b = ReadByte(s);
        while (b == 0xFF);
        FLastMarker = b;
        size_t dataSize = 0;
        // The offset is that of the FF right before the marker. With FF at 20 and the marker at
        // 21, the position is now 22; a length field moves it to 24, hence the 4 below.
        int64_t offset = s.Position() - 2;
        if (JPEGMarkerHasLength(b)) {
            uint16_t length;
            if (!TryReadWord(s, TEndianness::BigEndian, length))
                throw EReadError();
            if (length < 2)
                throw ERangeError();
            dataSize = length - 2u;
            offset = s.Position() - 4;
        }
        if (b == jmStartOfScan)
            FScanStarted = true;
        if (FMarkersToLookFor.test(b)) {
            FCurrent = std::make_shared<TFoundJPEGSegment>(b, offset, s, dataSize);
            FSavedPos = s.Position();
            return true;
        }
        if (b == jmEndOfImage)
            break;
        // Seek moves without reading, so a segment running past the end of the stream has to be
        // caught here.
        if (int64_t(dataSize) > s.Remaining())
            throw EReadError();
        s.Seek(int64_t(dataSize), SeekOrigin::Current);
    }
    // The compressed data is scanned only when the caller asked for the end of the image, as it
    // can mean reading the whole rest of the stream.
    if (FLastMarker == jmStartOfScan && FMarkersToLookFor.test(jmEndOfImage))
        searchEnd = true;
    if (searchEnd && SearchEndOfImage())
        return true;
    // Without a stream, later calls return false at once.
    FStream.reset();
    return false;
}

// Scans the compressed data for FF D9, chunk by chunk.
bool TJPEGHeaderParser::SearchEndOfImage() {
    Stream &s = *FStream;
    std::vector<uint8_t> chunk(size_t(std::clamp<int64_t>(s.Remaining(), 1, kSearchChunk)));
    // Carried from one chunk to the next, so that an FF ending one chunk and a D9 opening the next
    // are still found. Compressed data writes an FF byte as FF 00, so the pair does not occur
    // inside it.
    bool previousFF = false;
    for (;;) {
        const int64_t chunkStart = s.Position();
        size_t got = s.Read(chunk.data(), chunk.size());
        if (got == 0)
            break;
        for (size_t i = 0; i < got; ++i) {
            if (previousFF && chunk[i] == jmEndOfImage) {
                // One past the D9: with the chunk at 1000 and i at 5, end is 1006 and the marker's
                // offset 1004.
                const int64_t end = chunkStart + int64_t(i) + 1;
                s.SetPosition(end);
                FCurrent = std::make_shared<TFoundJPEGSegment>(jmEndOfImage, end - 2, s, 0);
                FLastMarker = jmEndOfImage;
                FSavedPos = end;
                return true;
            }
            previousFF = chunk[i] == 0xFF;
        }
    }
    s.Seek(0, SeekOrigin::End);
    return false;
}

std::unique_ptr<TJPEGHeaderParser> JPEGHeader(std::shared_ptr<Stream> stream,
                                              const TJPEGMarkers &markers) {
    return std::make_unique<TJPEGHeaderParser>(std::move(stream), markers);
}

bool HasJPEGHeader(Stream &stream) {
    static constexpr uint8_t kSOI[2] = {0xFF, jmStartOfImage};
    return CheckSignature(stream, kSOI, true);
}

// The size runs from the current position through FF D9. When no end is found, the result is 0 or
// everything up to the end of the stream, as zeroWhenNoEnd says.
int64_t GetJPEGDataSize(Stream &stream, bool zeroWhenNoEnd) {
    const int64_t start = stream.Position();
    int64_t result = -1;
    {
        TJPEGHeaderParser parser(BorrowStream(stream), JPEGMarkers({jmEndOfImage}));
        while (parser.MoveNext())
            result = stream.Position() - start;
    }
    if (result < 0)
        result = zeroWhenNoEnd ? 0 : stream.Size() - start;
    stream.SetPosition(start);
    return result;
}

// Frame data starts with a precision byte, then height and width, both big-endian: 08 01 E0 02 80
// is 640 wide and 480 high. Data too short gives 0.
uint16_t GetJPEGFrameWidth(std::span<const uint8_t> data) {
    return data.size() >= 5 ? uint16_t(data[3] << 8 | data[4]) : 0;
}

uint16_t GetJPEGFrameHeight(std::span<const uint8_t> data) {
    return data.size() >= 3 ? uint16_t(data[1] << 8 | data[2]) : 0;
}

std::pair<uint16_t, uint16_t> JPEGFrameSize(Stream &jpeg) {
    const int64_t start = jpeg.Position();
    uint16_t width = 0, height = 0;
    {
        // C4 is left out because it marks Huffman tables, not a frame.
        static constexpr TJPEGMarker kFrames[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7};
        TJPEGMarkers frames;
        for (TJPEGMarker marker : kFrames)
            frames.set(marker);
        auto header = JPEGHeader(BorrowStream(jpeg), frames);
        while (header->MoveNext()) {
            const auto &segment = header->Current();
            // A frame segment too short to describe a component is passed over and the search goes
            // on; if none fits, the result is 0 by 0.
            if (!frames.test(segment->MarkerNum()) || segment->DataBytes().size() <= 5)
                continue;
            width = GetJPEGFrameWidth(segment->DataBytes());
            height = GetJPEGFrameHeight(segment->DataBytes());
            break;
        }
    }
    jpeg.SetPosition(start);
    return {width, height};
}

void WriteJPEGFileHeader(Stream &output) {
    static constexpr uint8_t kSOI[2] = {0xFF, jmStartOfImage};
    output.Write(kSOI, 2);
}

void WriteJPEGSegment(Stream &output, TJPEGMarker marker, const void *buffer, size_t count) {
    CheckSegmentSize(count);
    // The length written includes its own two bytes: 14 bytes of data give 00 10, and the maximum
    // of 65533 gives FF FF.
    uint8_t header[4] = {0xFF, marker, uint8_t((count + 2) >> 8), uint8_t(count + 2)};
    output.Write(header, 4);
    if (count)
        output.Write(buffer, count);
}

void WriteJPEGSegment(Stream &output, TJPEGMarker marker, Stream &data, int64_t size) {
    // Size 0 stands for the whole stream from its beginning; any other size is read from the
    // current position.
    if (size == 0) {
        data.SetPosition(0);
        size = data.Size();
    }
    // Must come before the cast to an unsigned type, which would turn a negative size into a huge
    // one.
    if (size < 0)
        throw ERangeError();
    CheckSegmentSize(uint64_t(size));
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    data.ReadBuffer(buffer.data(), buffer.size());
    WriteJPEGSegment(output, marker, buffer.data(), buffer.size());
}

void WriteJPEGSegment(Stream &output, const TUserJPEGSegment &segment) {
    auto bytes = segment.DataBytes();
    WriteJPEGSegment(output, segment.MarkerNum(), bytes.data(), bytes.size());
}

} // namespace orvex
