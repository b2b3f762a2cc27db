// Byte order and the endian-aware reads and writes that every container of the library uses.
// "Try" reads never leave a stream half-advanced: on a short read the position is restored.
// Values in memory are always in the machine's (little-endian) order. No Qt here.
#pragma once

#include "metadata/stream.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvex {

enum class TEndianness : uint8_t { SmallEndian = 0, BigEndian = 1 };

int32_t SwapLongInt(int32_t value);
uint32_t SwapLongWord(uint32_t value);
uint16_t SwapWord(uint16_t value);
double SwapDouble(double value);

bool TryReadBuffer(Stream &stream, void *buffer, size_t count);
bool TryReadWord(Stream &stream, TEndianness endianness, uint16_t &value);
bool TryReadLongInt(Stream &stream, TEndianness endianness, int32_t &value);
bool TryReadLongWord(Stream &stream, TEndianness endianness, uint32_t &value);
// Throws EReadError on a short read.
double ReadDouble(Stream &stream, TEndianness endianness);
uint16_t ReadWord(Stream &stream, TEndianness endianness);
uint32_t ReadLongWord(Stream &stream, TEndianness endianness);

// True when the next bytes equal the signature (1 to 255 bytes). The stream moves past a
// match unless peek is set; otherwise it is left where it was.
bool CheckSignature(Stream &stream, std::span<const uint8_t> signature, bool peek = false);
bool CheckSignature(Stream &stream, std::string_view signature, bool peek = false);

void WriteWord(Stream &stream, uint16_t value, TEndianness endianness);
void WriteSmallInt(Stream &stream, int16_t value, TEndianness endianness);
void WriteLongWord(Stream &stream, uint32_t value, TEndianness endianness);
void WriteLongInt(Stream &stream, int32_t value, TEndianness endianness);
void WriteDouble(Stream &stream, double value, TEndianness endianness);
// UTF-16 code units, no length, terminator or byte-order mark.
void WriteWideString(Stream &stream, std::u16string_view text, TEndianness endianness);
void WriteRawString(Stream &stream, std::string_view bytes);
// The library's texts are UTF-8 already: written as they are, no BOM, no terminator.
void WriteUTF8String(Stream &stream, std::string_view text);

// Big-endian and little-endian loads from memory, for parsers that work on buffers.
inline uint16_t LoadWord(const uint8_t *p, TEndianness e) {
    return e == TEndianness::BigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}
inline uint32_t LoadLongWord(const uint8_t *p, TEndianness e) {
    return e == TEndianness::BigEndian
               ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

} // namespace orvex
