// One image file directory of a TIFF file: its entries sorted by tag and the typed lookups
// the TIFF reader uses. Every value read from the file is bounded by the file's bytes: a
// list that does not fit raises EInvalidGraphic before anything is allocated. No Qt here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vistarel::readers {

struct TIFDEntry {
    uint16_t Tag = 0;
    uint16_t DataType = 0;
    uint32_t DataLength = 0; // number of values
    uint8_t Offset[4] = {};  // the values' file offset, or the values themselves, as stored
};

class TiffDirectory {
public:
    // `data`: the TIFF data from its header; `bigEndian`: "MM" files.
    TiffDirectory(std::span<const uint8_t> data, bool bigEndian)
        : data_(data), bigEndian_(bigEndian) {}

    // Reads the directory at `offset` (entry count, entries), sorted by tag; the offset of
    // the next directory is returned.
    uint32_t Read(uint64_t offset);

    bool Has(uint16_t tag) const { return Find(tag) != nullptr; }
    // Size in bytes of one value of a field type; 0 for unknown types.
    static uint32_t TypeSize(uint16_t type);

    // One value as a number: the default when absent; BYTE, SHORT, SSHORT, LONG and SLONG
    // of a single value; the raw offset field for several values; the default otherwise.
    uint32_t Value(uint16_t tag, uint32_t fallback) const;
    // One value as a float; RATIONAL 0/0 (or any zero denominator) gives the default.
    float Float(uint16_t tag, float fallback) const;
    // Lists of values; empty when absent. A byte list refuses values above 255.
    std::vector<uint8_t> Bytes(uint16_t tag) const;
    std::vector<uint32_t> Numbers(uint16_t tag) const;
    std::vector<float> Floats(uint16_t tag) const;
    // Where the values of an entry lie in the data and their size (for raw access).
    std::span<const uint8_t> RawValues(uint16_t tag) const;

    uint16_t U16(uint64_t at) const;
    uint32_t U32(uint64_t at) const;

private:
    const TIFDEntry *Find(uint16_t tag) const;
    uint32_t OffsetField(const TIFDEntry &e) const;
    // The value `i` of the entry as a number (integer types), read with the file's order.
    uint32_t NumberAt(const TIFDEntry &e, std::span<const uint8_t> values, uint32_t i) const;

    std::span<const uint8_t> data_;
    bool bigEndian_;
    std::vector<TIFDEntry> entries_;
};

} // namespace vistarel::readers
