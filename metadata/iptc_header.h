// The five-byte IPTC dataset header (0x1C, record, dataset, length), with the extended
// length forms. No Qt here.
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
// data, unless peek is set. When false, or peeking, the position does not change.
bool TryReadIPTCHeader(Stream &stream, TIPTCTagHeader &header, bool peek = false);

} // namespace orvex
