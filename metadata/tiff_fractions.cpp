/*
 * Turns decimal numbers and text into 32-bit fraction pairs and back. Create scales and reduces in
 * 64 bits through ReduceQuotient and then checks that both parts fit the type. CreateFromString
 * sends plain decimals through Create but takes "n/d" as written, and turns range errors into the
 * missing value.
 */
#include "metadata/tiff_fractions.h"

#include "metadata/exceptions.h"
#include "metadata/text_helpers.h"

#include <fmt/format.h>

#include <cmath>

namespace orvex {

namespace {

// The quotient as 4-decimal fixed point (numerator over 10000), reduced by the greatest
// common divisor with remainders of the dividend's sign, so that a negative quotient ends
// with its sign on the denominator.
void ReduceQuotient(double quotient, int64_t &numerator, int64_t &denominator) {
    double scaled = std::nearbyint(quotient * 10000.0);
    // Catches infinities and NaN as well as values that the conversion to int64_t could not hold.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        throw ERangeError();
    numerator = int64_t(scaled);
    denominator = 10000;
    // Euclid's algorithm, where the divisor's sign depends on the steps taken: -0.5 starts as
    // -5000 over 10000, ends with a = -5000 and gives 1/-2, while -2 ends with 10000 and gives
    // -2/1.
    int64_t a = numerator, b = denominator;
    while (b != 0) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    if (a != 0) {
        numerator /= a;
        denominator /= a;
    }
}

template <class F> F FromString(std::string_view text) {
    auto slash = text.find('/');
    try {
        if (slash == std::string_view::npos) {
            auto value = ParseDouble(text);
            // "0.5" becomes 5000/10000 and then 1/2, whereas "50/100" below keeps its parts
            // unreduced.
            return value ? F::Create(*value) : F();
        }
        if constexpr (std::is_same_v<F, TTiffLongWordFraction>) {
            auto n = ParseUInt64(text.substr(0, slash));
            auto d = ParseUInt64(text.substr(slash + 1));
            // The parts are parsed in 64 bits so that values too large for the field are noticed
            // instead of being cut. A denominator of 0 is accepted and counts as missing.
            if (!n || !d || *n > UINT32_MAX || *d > UINT32_MAX)
                return F();
            return F(uint32_t(*n), uint32_t(*d));
        } else {
            auto n = ParseInt64(text.substr(0, slash));
            auto d = ParseInt64(text.substr(slash + 1));
            if (!n || !d || *n < INT32_MIN || *n > INT32_MAX || *d < INT32_MIN || *d > INT32_MAX)
                return F();
            return F(int32_t(*n), int32_t(*d));
        }
    } catch (const ERangeError &) {
        return F();
    }
}

// Empty when missing, the numerator alone over 1, else "n/d".
template <class F> std::string FractionText(const F &f) {
    if (f.Denominator == 0)
        return {};
    if (f.Denominator == 1)
        return fmt::format("{}", f.Numerator);
    return fmt::format("{}/{}", f.Numerator, f.Denominator);
}

} // namespace

TTiffLongWordFraction TTiffLongWordFraction::Create(double quotient) {
    int64_t n, d;
    ReduceQuotient(quotient, n, d);
    // Both signs are tested because reduction can leave the minus on either part. The limits apply
    // after reducing, so 4294967295 still fits, over 1.
    if (n < 0 || d < 0 || n > UINT32_MAX || d > UINT32_MAX)
        throw ERangeError();
    return {uint32_t(n), uint32_t(d)};
}

TTiffLongWordFraction TTiffLongWordFraction::CreateFromString(std::string_view text) {
    return FromString<TTiffLongWordFraction>(text);
}

double TTiffLongWordFraction::ToExtended() const {
    // A missing value reads as 0, so callers that must tell it from a real zero need
    // MissingOrInvalid.
    if (Denominator == 0)
        return 0;
    return Denominator == 1 ? double(Numerator) : Quotient();
}

std::string TTiffLongWordFraction::ToString() const {
    return FractionText(*this);
}

TTiffLongIntFraction TTiffLongIntFraction::Create(double quotient) {
    int64_t n, d;
    ReduceQuotient(quotient, n, d);
    if (n < INT32_MIN || n > INT32_MAX || d < INT32_MIN || d > INT32_MAX)
        throw ERangeError();
    return {int32_t(n), int32_t(d)};
}

TTiffLongIntFraction TTiffLongIntFraction::CreateFromString(std::string_view text) {
    return FromString<TTiffLongIntFraction>(text);
}

// A negative denominator is printed as it stands, so -0.5 gives "1/-2", which CreateFromString
// reads back to the same pair.
std::string TTiffLongIntFraction::ToString() const {
    return FractionText(*this);
}

} // namespace orvex
