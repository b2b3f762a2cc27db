// The IPTC dataset header: 0x1C, record, dataset and a length. A length field with its top
// bit set is the extended form: its low bits give how many big-endian length bytes follow
// (exiftool and exiv2 read and write it so). Older files of this program wrote 0xFFFC,
// 0xFFFE or 0xFFFF followed by 4, 2 or 1 length bytes; they are still read. No Qt here.
#pragma once

#include "metadata/stream.h"

#include <cstdint>

namespace orvex {

struct TIPTCTagHeader {
    uint8_t Marker = 0;
    uint8_t SectionID = 0; // the record, 1 to 9
    uint8_t TagID = 0;     // the dataset
    int64_t DataLength = 0;
};

// True when a valid header stands at the stream's position; then the stream stands at the
// data, unless peek is set. When false, or peeking, the position does not change. The length
// is as announced: the caller bounds it by the bytes that remain.
bool TryReadIPTCHeader(Stream &stream, TIPTCTagHeader &header, bool peek = false);

// The header in the form exiftool and exiv2 read: a 16-bit length up to 32767, above that
// 0x8004 and a 4-byte length.
void WriteIPTCHeader(Stream &stream, uint8_t record, uint8_t dataset, uint32_t length);

} // namespace orvex
