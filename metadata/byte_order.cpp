/*
 * Moves integers, doubles and strings between memory and a stream in either byte order. The Try
 * functions report a short read by returning false with the position put back, and ReadWord and
 * ReadLongWord turn that into EReadError. Signed values travel as unsigned ones of the same width.
 * Integers are assembled and written byte by byte, while doubles are copied whole and swapped for
 * big-endian data.
 */
#include "metadata/byte_order.h"

#include "metadata/exceptions.h"

#include <array>
#include <bit>
#include <cstring>

namespace orvex {

// Values in memory are little-endian: only the big-endian side swaps.
static_assert(std::endian::native == std::endian::little);

int32_t SwapLongInt(int32_t value) {
    return int32_t(SwapLongWord(uint32_t(value)));
}

// Each term moves one byte to its mirrored place: 0x11223344 gives 0x11, 0x2200, 0x330000 and
// 0x44000000, together 0x44332211.
uint32_t SwapLongWord(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint16_t SwapWord(uint16_t v) {
    // The shift works on a wider int, and the cast drops what passes bit 15: 0x1234 gives
    // 0x123412, then 0x3412.
    return uint16_t((v >> 8) | (v << 8));
}

double SwapDouble(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    uint64_t swapped = 0;
    // The lowest byte is taken first and pushed up by the seven later rounds, so it ends as the
    // highest.
    for (int i = 0; i < 8; ++i)
        swapped = (swapped << 8) | ((bits >> (8 * i)) & 0xFF);
    return std::bit_cast<double>(swapped);
}

// All or nothing for the position, not for the buffer, which may hold the first bytes of a short
// read.
bool TryReadBuffer(Stream &stream, void *buffer, size_t count) {
    size_t got = stream.Read(buffer, count);
    if (got == count)
        return true;
    if (got)
        stream.Seek(-int64_t(got), SeekOrigin::Current);
    return false;
}

bool TryReadWord(Stream &stream, TEndianness endianness, uint16_t &value) {
    uint8_t b[2];
    if (!TryReadBuffer(stream, b, 2))
        return false;
    value = LoadWord(b, endianness);
    return true;
}

bool TryReadLongWord(Stream &stream, TEndianness endianness, uint32_t &value) {
    uint8_t b[4];
    if (!TryReadBuffer(stream, b, 4))
        return false;
    value = LoadLongWord(b, endianness);
    return true;
}

// The value is left untouched on failure. The cast keeps the bits, so 0xFFFFFFFF becomes -1, which
// callers use to detect oversized lengths.
bool TryReadLongInt(Stream &stream, TEndianness endianness, int32_t &value) {
    uint32_t v;
    if (!TryReadLongWord(stream, endianness, v))
        return false;
    value = int32_t(v);
    return true;
}

double ReadDouble(Stream &stream, TEndianness endianness) {
    double value;
    stream.ReadBuffer(&value, 8);
    return endianness == TEndianness::BigEndian ? SwapDouble(value) : value;
}

uint16_t ReadWord(Stream &stream, TEndianness endianness) {
    uint16_t v;
    if (!TryReadWord(stream, endianness, v))
        throw EReadError();
    return v;
}

uint32_t ReadLongWord(Stream &stream, TEndianness endianness) {
    uint32_t v;
    if (!TryReadLongWord(stream, endianness, v))
        throw EReadError();
    return v;
}

// Moves past the signature only on a match without peek; otherwise it steps back by what was read.
// An empty signature or one over 255 bytes throws.
bool CheckSignature(Stream &stream, std::span<const uint8_t> signature, bool peek) {
    if (signature.empty() || signature.size() > 255)
        throw EAssertionFailed();
    std::array<uint8_t, 256> buffer;
    size_t got = stream.Read(buffer.data(), signature.size());
    // The size is compared first, so memcmp never sees buffer bytes that a short read left unset.
    bool match = got == signature.size() && std::memcmp(buffer.data(), signature.data(), got) == 0;
    if ((!match || peek) && got)
        stream.Seek(-int64_t(got), SeekOrigin::Current);
    return match;
}

bool CheckSignature(Stream &stream, std::string_view signature, bool peek) {
    return CheckSignature(
        stream, std::span(reinterpret_cast<const uint8_t *>(signature.data()), signature.size()),
        peek);
}

void WriteWord(Stream &stream, uint16_t value, TEndianness endianness) {
    uint8_t b[2];
    if (endianness == TEndianness::BigEndian) {
        b[0] = uint8_t(value >> 8);
        b[1] = uint8_t(value);
    } else {
        b[0] = uint8_t(value);
        b[1] = uint8_t(value >> 8);
    }
    stream.Write(b, 2);
}

void WriteSmallInt(Stream &stream, int16_t value, TEndianness endianness) {
    WriteWord(stream, uint16_t(value), endianness);
}

// 0x01020304 goes out as 01 02 03 04 with shifts 24, 16, 8, 0 for big-endian, and as 04 03 02 01
// with the shifts rising from 0.
void WriteLongWord(Stream &stream, uint32_t value, TEndianness endianness) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) {
        int shift = endianness == TEndianness::BigEndian ? 24 - 8 * i : 8 * i;
        b[i] = uint8_t(value >> shift);
    }
    stream.Write(b, 4);
}

void WriteLongInt(Stream &stream, int32_t value, TEndianness endianness) {
    WriteLongWord(stream, uint32_t(value), endianness);
}

void WriteDouble(Stream &stream, double value, TEndianness endianness) {
    // The swapped value is only a carrier for its bytes; as a number it means nothing.
    if (endianness == TEndianness::BigEndian)
        value = SwapDouble(value);
    stream.Write(&value, 8);
}

// Writes bare UTF-16 units, without byte order mark, length or terminator. A surrogate pair keeps
// its order; only the bytes within each unit depend on the endianness.
void WriteWideString(Stream &stream, std::u16string_view text, TEndianness endianness) {
    for (char16_t c : text)
        WriteWord(stream, uint16_t(c), endianness);
}

void WriteRawString(Stream &stream, std::string_view bytes) {
    if (!bytes.empty())
        stream.Write(bytes.data(), bytes.size());
}

// The bytes pass through unchanged; nothing checks that they are valid UTF-8.
void WriteUTF8String(Stream &stream, std::string_view text) {
    WriteRawString(stream, text);
}

} // namespace orvex
