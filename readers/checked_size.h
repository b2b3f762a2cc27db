// Size arithmetic on values taken from files: 64-bit, and every overflow or underflow ends
// the load with EInvalidGraphic instead of wrapping.
#pragma once

#include "readers/graphic_errors.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace vistarel::readers {

inline uint64_t CheckedAdd(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_add_overflow(a, b, &r))
        RaiseTruncated();
    return r;
}

inline uint64_t CheckedMul(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        RaiseTruncated();
    return r;
}

// a - b, refusing a negative result.
inline uint64_t CheckedSub(uint64_t a, uint64_t b) {
    if (b > a)
        RaiseTruncated();
    return a - b;
}

// Bytes of a packed row of `width` pixels of `bitsPerPixel` bits, rounded up to a byte.
inline uint64_t PackedRowBytes(uint64_t width, uint64_t bitsPerPixel) {
    return CheckedAdd(CheckedMul(width, bitsPerPixel), 7) / 8;
}

// A value converted to a narrower integer type, refusing anything that does not fit.
template <typename To, typename From> To CheckedCast(From value) {
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
    if (!std::in_range<To>(value))
        RaiseTruncated();
    return static_cast<To>(value);
}

} // namespace vistarel::readers
