// A read position over the bytes of a file. Every read, skip, seek and sub-range is checked
// against the bytes that remain and ends the load with EInvalidGraphic when it would pass
// the end; nothing is ever read outside the span. The cursor never writes into its input.
#pragma once

#include "readers/graphic_errors.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace vistarel::readers {

class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(std::span<const uint8_t> data) : data_(data) {}

    uint64_t Size() const { return data_.size(); }
    uint64_t Position() const { return pos_; }
    uint64_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ == data_.size(); }
    bool CanRead(uint64_t count) const { return count <= Remaining(); }

    std::span<const uint8_t> Data() const { return data_; }
    // The bytes from the position to the end.
    std::span<const uint8_t> Rest() const { return data_.subspan(size_t(pos_)); }

    // Absolute position; the end itself is allowed.
    void Seek(uint64_t position) {
        if (position > data_.size())
            RaiseTruncated();
        pos_ = position;
    }
    void Skip(uint64_t count) {
        Require(count);
        pos_ += count;
    }

    uint8_t ReadU8() {
        Require(1);
        return data_[size_t(pos_++)];
    }
    int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
    uint8_t PeekU8() const {
        Require(1);
        return data_[size_t(pos_)];
    }

    uint16_t ReadU16BE() { return Read<uint16_t>(true); }
    uint16_t ReadU16LE() { return Read<uint16_t>(false); }
    int16_t ReadI16BE() { return static_cast<int16_t>(Read<uint16_t>(true)); }
    int16_t ReadI16LE() { return static_cast<int16_t>(Read<uint16_t>(false)); }
    uint32_t ReadU32BE() { return Read<uint32_t>(true); }
    uint32_t ReadU32LE() { return Read<uint32_t>(false); }
    int32_t ReadI32BE() { return static_cast<int32_t>(Read<uint32_t>(true)); }
    int32_t ReadI32LE() { return static_cast<int32_t>(Read<uint32_t>(false)); }
    uint64_t ReadU64BE() { return Read<uint64_t>(true); }
    uint64_t ReadU64LE() { return Read<uint64_t>(false); }
    double ReadDoubleBE() { return std::bit_cast<double>(Read<uint64_t>(true)); }
    double ReadDoubleLE() { return std::bit_cast<double>(Read<uint64_t>(false)); }
    float ReadFloatBE() { return std::bit_cast<float>(Read<uint32_t>(true)); }
    float ReadFloatLE() { return std::bit_cast<float>(Read<uint32_t>(false)); }

    // The next `count` bytes, moving past them.
    std::span<const uint8_t> ReadBytes(uint64_t count) {
        Require(count);
        auto r = data_.subspan(size_t(pos_), size_t(count));
        pos_ += count;
        return r;
    }
    std::span<const uint8_t> PeekBytes(uint64_t count) const {
        Require(count);
        return data_.subspan(size_t(pos_), size_t(count));
    }
    // A cursor over the next `count` bytes (a record of stated length), moving past them.
    ByteCursor ReadSub(uint64_t count) { return ByteCursor(ReadBytes(count)); }

private:
    void Require(uint64_t count) const {
        if (count > Remaining())
            RaiseTruncated();
    }

    template <typename T> T Read(bool bigEndian) {
        Require(sizeof(T));
        T v;
        std::memcpy(&v, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        if (bigEndian != (std::endian::native == std::endian::big))
            v = Swap(v);
        return v;
    }
    template <typename T> static T Swap(T v) {
        if constexpr (sizeof(T) == 2)
            return T(__builtin_bswap16(v));
        else if constexpr (sizeof(T) == 4)
            return T(__builtin_bswap32(v));
        else
            return T(__builtin_bswap64(v));
    }

    std::span<const uint8_t> data_;
    uint64_t pos_ = 0;
};

} // namespace vistarel::readers
