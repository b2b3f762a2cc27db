// RATIONAL and SRATIONAL values. A denominator of 0 means missing or invalid. No Qt here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

struct TTiffLongWordFraction {
    uint32_t Numerator = 0;
    uint32_t Denominator = 0;

    TTiffLongWordFraction() = default;
    TTiffLongWordFraction(uint32_t numerator, uint32_t denominator)
        : Numerator(numerator), Denominator(denominator) {}
    // The quotient rounded to 4 decimals, reduced. Negative, non-finite or too large
    // quotients throw ERangeError.
    static TTiffLongWordFraction Create(double quotient);
    // "n/d", or a decimal number with '.'; anything else gives the missing value.
    static TTiffLongWordFraction CreateFromString(std::string_view text);
    static TTiffLongWordFraction CreateMissingOrInvalid() { return {}; }

    bool MissingOrInvalid() const { return Denominator == 0; }
    uint64_t PackedValue() const { return uint64_t(Denominator) << 32 | Numerator; }
    double Quotient() const { return Denominator ? double(Numerator) / Denominator : 0.0; }
    double ToExtended() const;
    std::string ToString() const;
    std::string AsString() const { return ToString(); }
    bool operator==(const TTiffLongWordFraction &) const = default;
};

struct TTiffLongIntFraction {
    int32_t Numerator = 0;
    int32_t Denominator = 0;

    TTiffLongIntFraction() = default;
    TTiffLongIntFraction(int32_t numerator, int32_t denominator)
        : Numerator(numerator), Denominator(denominator) {}
    // The quotient rounded to 4 decimals, reduced; ERangeError when a part does not fit.
    static TTiffLongIntFraction Create(double quotient);
    static TTiffLongIntFraction CreateFromString(std::string_view text);
    static TTiffLongIntFraction CreateMissingOrInvalid() { return {}; }

    bool MissingOrInvalid() const { return Denominator == 0; }
    uint64_t PackedValue() const {
        return uint64_t(uint32_t(Denominator)) << 32 | uint32_t(Numerator);
    }
    double Quotient() const { return Denominator ? double(Numerator) / Denominator : 0.0; }
    std::string ToString() const;
    std::string AsString() const { return ToString(); }
    bool operator==(const TTiffLongIntFraction &) const = default;
};

} // namespace orvex
