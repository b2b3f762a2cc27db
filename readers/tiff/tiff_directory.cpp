/*
 * Reads one TIFF image file directory and hands out its tag values as numbers, bytes or floats.
 * Read parses the entries from data_ into entries_ and sorts them by tag; the other methods find
 * their entry there through Find, so Read has to run first. RawValues locates a value, either
 * inside the entry or elsewhere in data_, and NumberAt decodes single elements in the byte order
 * given by bigEndian_. A missing tag yields the caller's fallback or an empty vector, while values
 * that reach past the data raise an error.
 */
#include "readers/tiff/tiff_directory.h"

#include "readers/checked_size.h"
#include "readers/graphic_errors.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vistarel::readers {

namespace {

enum FieldType : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
};

} // namespace

// The table is indexed by the type code; 0 stands for an unknown type, which RawValues refuses.
uint32_t TiffDirectory::TypeSize(uint16_t type) {
    static constexpr uint32_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < std::size(sizes) ? sizes[type] : 0;
}

uint16_t TiffDirectory::U16(uint64_t at) const {
    // Compares by subtraction after the first test, so a huge offset cannot wrap around and pass.
    if (at > data_.size() || data_.size() - at < 2)
        RaiseTruncated();
    const uint8_t *p = data_.data() + at;
    return bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
}

uint32_t TiffDirectory::U32(uint64_t at) const {
    if (at > data_.size() || data_.size() - at < 4)
        RaiseTruncated();
    const uint8_t *p = data_.data() + at;
    return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                      : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t TiffDirectory::Read(uint64_t offset) {
    const uint16_t count = U16(offset);
    const uint64_t first = offset + 2;
    // Checks all entries at once, 120 bytes for 10 of them, so the memcpy below needs no check of
    // its own and entries_ is not sized for a count the data cannot back.
    if (CheckedMul(count, 12) > data_.size() - std::min<uint64_t>(first, data_.size()))
        RaiseTruncated();
    entries_.resize(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t at = first + 12u * i;
        TIFDEntry &e = entries_[i];
        e.Tag = U16(at);
        e.DataType = U16(at + 2);
        e.DataLength = U32(at + 4);
        // Kept as raw bytes, because their meaning depends on type and count: they are the value
        // itself or an offset. Swapping them as one number would mix up two short values.
        std::memcpy(e.Offset, data_.data() + at + 8, 4);
    }
    // Find searches by halving and needs this order even if the file breaks it. Being stable, the
    // sort keeps duplicate tags in file order, and Find returns the first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TIFDEntry &a, const TIFDEntry &b) { return a.Tag < b.Tag; });
    const uint64_t next = first + 12u * count;
    // The offset of the next directory follows the last entry; data ending before it counts as 0,
    // the end of the chain.
    return next + 4 <= data_.size() ? U32(next) : 0;
}

const TIFDEntry *TiffDirectory::Find(uint16_t tag) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), tag,
                                     [](const TIFDEntry &e, uint16_t t) { return e.Tag < t; });
    return it != entries_.end() && it->Tag == tag ? &*it : nullptr;
}

uint32_t TiffDirectory::OffsetField(const TIFDEntry &e) const {
    const uint8_t *p = e.Offset;
    return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                      : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

std::span<const uint8_t> TiffDirectory::RawValues(uint16_t tag) const {
    const TIFDEntry *e = Find(tag);
    if (!e || e->DataLength == 0)
        return {};
    const uint32_t size = TypeSize(e->DataType);
    if (size == 0)
        RaiseTruncated();
    const uint64_t bytes = CheckedMul(e->DataLength, size);
    // Two shorts make 4 bytes and sit in the entry; three make 6 and lie at an offset. The span
    // for the first case points into entries_ and is valid only until Read changes them.
    if (bytes <= 4)
        return std::span<const uint8_t>(e->Offset, size_t(bytes));
    const uint64_t at = OffsetField(*e);
    if (at > data_.size() || bytes > data_.size() - at)
        RaiseTruncated();
    return data_.subspan(size_t(at), size_t(bytes));
}

// Does not extend signs: a kSShort of -1 comes back as 65535, and callers wanting the sign cast
// it. Types without a case, such as rationals, give 0. The caller guarantees that element i lies
// within values.
uint32_t TiffDirectory::NumberAt(const TIFDEntry &e, std::span<const uint8_t> values,
                                 uint32_t i) const {
    const uint8_t *p = values.data();
    switch (e.DataType) {
    case kByte:
    case kAscii:
    case kSByte:
    case kUndefined:
        return p[i];
    case kShort:
    case kSShort:
        p += 2 * size_t(i);
        return bigEndian_ ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
    case kLong:
    case kSLong:
        p += 4 * size_t(i);
        return bigEndian_
                   ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    default:
        return 0;
    }
}

uint32_t TiffDirectory::Value(uint16_t tag, uint32_t fallback) const {
    const TIFDEntry *e = Find(tag);
    if (!e)
        return fallback;
    // With several values the field is returned as a plain 32-bit number, which is their offset
    // once they exceed 4 bytes.
    if (e->DataLength != 1)
        return e->DataLength == 0 ? fallback : OffsetField(*e);
    switch (e->DataType) {
    case kByte:
    case kShort:
    case kSShort:
    case kLong:
    case kSLong:
        // Small values fill the field from its first byte: big-endian 00 08 00 00 is the short 8,
        // where reading all four bytes would give 524288.
        return NumberAt(*e, std::span<const uint8_t>(e->Offset, 4), 0);
    default:
        return fallback;
    }
}

float TiffDirectory::Float(uint16_t tag, float fallback) const {
    const TIFDEntry *e = Find(tag);
    if (!e || e->DataLength != 1)
        return fallback;
    switch (e->DataType) {
    case kByte:
    case kShort:
    case kLong:
        return float(NumberAt(*e, std::span<const uint8_t>(e->Offset, 4), 0));
    case kSShort:
        return float(int16_t(NumberAt(*e, std::span<const uint8_t>(e->Offset, 4), 0)));
    case kSLong:
        return float(int32_t(NumberAt(*e, std::span<const uint8_t>(e->Offset, 4), 0)));
    case kRational:
    case kSRational: {
        const uint64_t at = OffsetField(*e);
        // A rational takes 8 bytes and never fits the entry, so the field is an offset to
        // numerator and denominator.
        const uint32_t num = U32(at), den = U32(at + 4);
        if (den == 0)
            return fallback;
        return e->DataType == kRational ? float(double(num) / den)
                                        : float(double(int32_t(num)) / int32_t(den));
    }
    case kFloat:
        return std::bit_cast<float>(NumberAt(*e, std::span<const uint8_t>(e->Offset, 4), 0) | 0u);
    default:
        return fallback;
    }
}

std::vector<uint32_t> TiffDirectory::Numbers(uint16_t tag) const {
    const TIFDEntry *e = Find(tag);
    const auto values = RawValues(tag);
    if (!e || values.empty())
        return {};
    // RawValues has already found all the elements in the data, so a made-up count cannot force a
    // huge allocation here.
    std::vector<uint32_t> out(e->DataLength);
    for (uint32_t i = 0; i < e->DataLength; ++i)
        out[i] = NumberAt(*e, values, i);
    return out;
}

std::vector<uint8_t> TiffDirectory::Bytes(uint16_t tag) const {
    const std::vector<uint32_t> numbers = Numbers(tag);
    std::vector<uint8_t> out(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        // A number above 255 is refused, as cutting it to its low byte would silently turn 256
        // into 0.
        if (numbers[i] > 255)
            RaiseTruncated();
        out[i] = uint8_t(numbers[i]);
    }
    return out;
}

std::vector<float> TiffDirectory::Floats(uint16_t tag) const {
    const TIFDEntry *e = Find(tag);
    const auto values = RawValues(tag);
    if (!e || values.empty())
        return {};
    std::vector<float> out(e->DataLength);
    for (uint32_t i = 0; i < e->DataLength; ++i) {
        if (e->DataType == kRational || e->DataType == kSRational) {
            // The distance from data_ is valid because rationals never lie in the entry, so values
            // is a part of data_ here.
            const uint64_t at = uint64_t(values.data() - data_.data()) + 8u * i;
            const uint32_t num = U32(at), den = U32(at + 4);
            out[i] = den == 0                   ? 0.0f
                     : e->DataType == kRational ? float(double(num) / den)
                                                : float(double(int32_t(num)) / int32_t(den));
        } else if (e->DataType == kFloat) {
            // NumberAt has no case for kFloat, so a temporary entry typed kLong makes it return
            // the 32 bits in file order: 0x3F800000 becomes 1.0.
            out[i] = std::bit_cast<float>(
                NumberAt(TIFDEntry{e->Tag, kLong, e->DataLength, {}}, values, i));
        } else {
            out[i] = float(NumberAt(*e, values, i));
        }
    }
    return out;
}

} // namespace vistarel::readers
