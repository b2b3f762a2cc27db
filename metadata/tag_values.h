// Nullable tag values: a value with a missing-or-invalid state, returned by the typed
// properties instead of an exception or an invented default. Their comparisons differ from
// std::optional's: two missing values are equal and each is <= and >= the other, while < and
// > are false as soon as one side is missing. No Qt here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

// Days since 30 December 1899 with the time as the fraction; missing below year 1.
struct TDateTimeTagValue {
    static constexpr double kFirstDay = -693593.0; // 1 January 0001
    // Dates carry no flag: the number itself holds the missing state. This must stay below
    // kFirstDay, or a default-constructed value would count as a real date.
    static constexpr double kMissing = -700000.0;
    double FValue = kMissing;

    TDateTimeTagValue() = default;
    // A number before kFirstDay is stored as given but reads as missing, while 0.0 is a valid
    // date, 30 December 1899.
    TDateTimeTagValue(double value) : FValue(value) {} // the platform's date-time
    static TDateTimeTagValue CreateMissingOrInvalid() { return {}; }
    // "dd/mm/yyyy[ hh:nn[:ss]]"; anything else is missing.
    static TDateTimeTagValue CreateFromString(std::string_view text);

    // The negated >= also catches NaN, which a plain FValue < kFirstDay would let through as
    // valid. -693593.0 passes, -693594.0 is missing.
    bool MissingOrInvalid() const { return !(FValue >= kFirstDay); }
    double AsDateTime() const { return MissingOrInvalid() ? kMissing : FValue; }
    // A missing value converts silently to -700000.0, so test MissingOrInvalid before doing
    // arithmetic with the result.
    operator double() const { return AsDateTime(); }
    std::string ToString() const;
    std::string ToString(std::string_view format) const;
};

// Every 32-bit pattern is a possible number, so the missing state needs its own flag.
struct TLongIntTagValue {
    int32_t FValue = 0;
    bool FMissingOrInvalid = true;

    TLongIntTagValue() = default;
    TLongIntTagValue(int32_t value) : FValue(value), FMissingOrInvalid(false) {}
    static TLongIntTagValue CreateMissingOrInvalid() { return {}; }
    static TLongIntTagValue CreateFromString(std::string_view text);
    bool MissingOrInvalid() const { return FMissingOrInvalid; }
    // Gives 0 for a default-constructed, missing value, the same as for a stored 0; only
    // MissingOrInvalid tells them apart.
    int32_t Value() const { return FValue; }
    explicit operator int64_t() const { return FValue; }
    std::string ToString() const;
    TLongIntTagValue operator-() const;
};

struct TLongWordTagValue {
    uint32_t FValue = 0;
    bool FMissingOrInvalid = true;

    TLongWordTagValue() = default;
    TLongWordTagValue(uint32_t value) : FValue(value), FMissingOrInvalid(false) {}
    static TLongWordTagValue CreateMissingOrInvalid() { return {}; }
    static TLongWordTagValue CreateFromString(std::string_view text);
    bool MissingOrInvalid() const { return FMissingOrInvalid; }
    uint32_t Value() const { return FValue; }
    std::string ToString() const;
};

struct TWordTagValue {
    uint16_t FValue = 0;
    bool FMissingOrInvalid = true;

    TWordTagValue() = default;
    // A wider argument is narrowed before it arrives, so 65536 can come in as a valid 0; check the
    // range first, as CreateFromString does.
    TWordTagValue(uint16_t value) : FValue(value), FMissingOrInvalid(false) {}
    static TWordTagValue CreateMissingOrInvalid() { return {}; }
    static TWordTagValue CreateFromString(std::string_view text);
    bool MissingOrInvalid() const { return FMissingOrInvalid; }
    uint16_t Value() const { return FValue; }
    std::string ToString() const;
    // Each word fits both wider types, so 65535 stays 65535. The wider types have no operator
    // back: narrowing is left to the caller, with its range check.
    operator TLongIntTagValue() const;
    operator TLongWordTagValue() const;
};

namespace detail {
template <class T> bool Missing(const T &v) {
    return v.MissingOrInvalid();
}
// Reads the stored number without looking at the missing state, so the comparisons use it only
// once both sides are known to be present.
template <class T> auto Raw(const T &v) {
    return v.FValue;
}
} // namespace detail

// With one side missing and the other 5, all five operators give false, so !(a < b) doesn't imply
// a >= b. Nor is < a valid ordering for std::sort while missing values are present: missing ties
// with both 1 and 5, though 1 < 5. Two dates out of range are equal whatever numbers they hold.
#define ORVEX_NULLABLE_COMPARISONS(T)                                                              \
    inline bool operator==(const T &a, const T &b) {                                               \
        return detail::Missing(a) == detail::Missing(b) &&                                         \
               (detail::Missing(a) || detail::Raw(a) == detail::Raw(b));                           \
    }                                                                                              \
    inline bool operator<(const T &a, const T &b) {                                                \
        return !detail::Missing(a) && !detail::Missing(b) && detail::Raw(a) < detail::Raw(b);      \
    }                                                                                              \
    inline bool operator>(const T &a, const T &b) {                                                \
        return b < a;                                                                              \
    }                                                                                              \
    inline bool operator<=(const T &a, const T &b) {                                               \
        if (detail::Missing(a) || detail::Missing(b))                                              \
            return detail::Missing(a) && detail::Missing(b);                                       \
        return detail::Raw(a) <= detail::Raw(b);                                                   \
    }                                                                                              \
    inline bool operator>=(const T &a, const T &b) {                                               \
        return b <= a;                                                                             \
    }

// As ordinary functions rather than templates, these allow implicit conversions: a TWordTagValue
// compares with a TLongWordTagValue after widening to it.
ORVEX_NULLABLE_COMPARISONS(TDateTimeTagValue)
ORVEX_NULLABLE_COMPARISONS(TLongIntTagValue)
ORVEX_NULLABLE_COMPARISONS(TLongWordTagValue)
ORVEX_NULLABLE_COMPARISONS(TWordTagValue)
#undef ORVEX_NULLABLE_COMPARISONS

} // namespace orvex
