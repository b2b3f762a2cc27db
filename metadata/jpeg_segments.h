// JPEG marker segments: the parser that finds the segments a caller asks for (reading only
// as far as needed), the segment objects, the writers and the measure of a JPEG's length.
// Junk bytes between segments before the scan are skipped, as exiftool and exiv2 do; the
// writers refuse data that does not fit a segment's 16-bit length. No Qt here.
#pragma once

#include "metadata/metadata_block.h"

#include <bitset>
#include <memory>
#include <span>
#include <utility>

namespace orvex {

using TJPEGMarker = uint8_t;
using TJPEGMarkers = std::bitset<256>;

constexpr TJPEGMarker jmStartOfImage = 0xD8;
constexpr TJPEGMarker jmEndOfImage = 0xD9;
constexpr TJPEGMarker jmStartOfScan = 0xDA;
constexpr TJPEGMarker jmApp0 = 0xE0;
constexpr TJPEGMarker jmApp1 = 0xE1;
constexpr TJPEGMarker jmApp2 = 0xE2;
constexpr TJPEGMarker jmApp13 = 0xED;
constexpr size_t kMaxJPEGSegmentData = 65533;

TJPEGMarkers JPEGMarkers(std::initializer_list<TJPEGMarker> markers);
TJPEGMarkers AllJPEGMarkers();
// Markers without a length field: 00, 01, restart markers, SOI and EOI.
bool JPEGMarkerHasLength(TJPEGMarker marker);

class TAdobeResBlockEnumerator;

class IJPEGSegment : public IMetadataBlock {
public:
    virtual TJPEGMarker MarkerNum() const = 0;
    virtual bool IsAdobeApp13() const = 0;
};

// A segment built in memory.
class TUserJPEGSegment : public IJPEGSegment, public IStreamPersistEx {
public:
    explicit TUserJPEGSegment(TJPEGMarker marker = 0, const IStreamPersistEx *source = nullptr);
    TUserJPEGSegment(TJPEGMarker marker, std::span<const uint8_t> data);

    Stream &Data() override { return FData; }
    std::span<const uint8_t> DataBytes() const override { return FData.Bytes(); }
    TMemoryStream &DataStream() { return FData; }
    TJPEGMarker MarkerNum() const override { return FMarkerNum; }
    void SetMarkerNum(TJPEGMarker marker) { FMarkerNum = marker; }
    // APP13 longer than 19 bytes starting with "Photoshop 3.0\0" or "Adobe_Photoshop2.5:".
    bool IsAdobeApp13() const override;
    size_t AdobeHeaderSize() const;
    bool IsIPTCBlock(bool checkID = true) const override;
    // An APP1 whose data starts with the Exif signature.
    bool ClaimsExif() const override {
        return FMarkerNum == jmApp1 && HasExifSignature(FData.Bytes());
    }
    // The Photoshop resources of an APP13 segment (none for other segments).
    std::unique_ptr<TAdobeResBlockEnumerator> GetEnumerator();

    // Reads one segment: optional FF fill, the marker, the length and the data.
    void LoadFromStream(Stream &stream) override;
    void SaveToStream(Stream &stream) const override;
    bool Empty() const override { return FData.Bytes().empty(); }

protected:
    bool HasExifID() const override { return FMarkerNum == jmApp1; }
    bool HasIPTCID() const override { return FMarkerNum == jmApp13; }
    bool HasXMPID() const override { return FMarkerNum == jmApp1; }

    TJPEGMarker FMarkerNum;
    TMemoryStream FData;
};

// A segment found in a stream.
class TFoundJPEGSegment : public TUserJPEGSegment {
public:
    TFoundJPEGSegment(TJPEGMarker marker, int64_t offset, Stream &stream, size_t dataSize);

    // Position of the FF before the marker.
    int64_t Offset() const { return FOffset; }
    int64_t DataOffset() const { return FOffset + 4; }
    int64_t TotalSize() const {
        return int64_t(FData.Bytes().size()) + (JPEGMarkerHasLength(FMarkerNum) ? 4 : 2);
    }

private:
    int64_t FOffset;
};

class TJPEGHeaderParser {
public:
    // The stream must stand at FF D8 (else EInvalidJPEGHeader; a short read EReadError).
    TJPEGHeaderParser(std::shared_ptr<Stream> stream, const TJPEGMarkers &markersToLookFor);

    // The next wanted segment. A stream that ends inside the marker area or a segment throws
    // EReadError; a length below 2 throws ERangeError.
    bool MoveNext();
    const std::shared_ptr<TFoundJPEGSegment> &Current() const { return FCurrent; }

private:
    bool SearchEndOfImage();

    std::shared_ptr<TFoundJPEGSegment> FCurrent;
    TJPEGMarker FLastMarker = 0;
    bool FScanStarted = false;
    TJPEGMarkers FMarkersToLookFor;
    int64_t FSavedPos;
    int64_t FStartPos;
    std::shared_ptr<Stream> FStream;
};

std::unique_ptr<TJPEGHeaderParser> JPEGHeader(std::shared_ptr<Stream> stream,
                                              const TJPEGMarkers &markers);
// FF D8 next; the position does not change.
bool HasJPEGHeader(Stream &stream);
// Bytes from the position up to and including the end-of-image marker; without one, 0 when
// zeroWhenNoEnd is set, else the rest of the stream. The position is restored.
int64_t GetJPEGDataSize(Stream &stream, bool zeroWhenNoEnd = false);
// From a start-of-frame segment's data; 0 when it is too short.
uint16_t GetJPEGFrameWidth(std::span<const uint8_t> data);
uint16_t GetJPEGFrameHeight(std::span<const uint8_t> data);

// The width and height of the first frame header (SOF0 to SOF3, SOF5 to SOF7), 0 and 0
// without one; the height is 0 when the scan gives it. The position is kept.
std::pair<uint16_t, uint16_t> JPEGFrameSize(Stream &jpeg);

void WriteJPEGFileHeader(Stream &output);
// FF, the marker, count + 2 big-endian, the data. Data above 65533 bytes throws
// EMetadataTooLarge before anything is written.
void WriteJPEGSegment(Stream &output, TJPEGMarker marker, const void *buffer, size_t count);
// size bytes from the data stream's position; size 0: the whole stream from its start.
void WriteJPEGSegment(Stream &output, TJPEGMarker marker, Stream &data, int64_t size);
void WriteJPEGSegment(Stream &output, const TUserJPEGSegment &segment);

} // namespace orvex
