/*
 * Turns the nullable tag values into text and back. Integers are parsed by a 64-bit helper and
 * narrowed only after a range check, dates by the date parser; text that fails on the way gives
 * the default-constructed, missing value. In the other direction a missing value gives empty text,
 * so it can't be taken for a real 0.
 */
#include "metadata/tag_values.h"

#include "metadata/date_time.h"
#include "metadata/text_helpers.h"

#include <fmt/format.h>

namespace orvex {

TDateTimeTagValue TDateTimeTagValue::CreateFromString(std::string_view text) {
    auto value = TextToDateTime(text);
    return value ? TDateTimeTagValue(*value) : TDateTimeTagValue();
}

std::string TDateTimeTagValue::ToString() const {
    return MissingOrInvalid() ? std::string() : DateTimeToText(FValue);
}

std::string TDateTimeTagValue::ToString(std::string_view format) const {
    return MissingOrInvalid() ? std::string() : FormatDateTime(format, FValue);
}

TLongIntTagValue TLongIntTagValue::CreateFromString(std::string_view text) {
    auto v = ParseInt64(text);
    // The limits are tested on the 64-bit result, before the cast: "2147483648" becomes missing
    // instead of wrapping to a negative number.
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return {};
    return TLongIntTagValue(int32_t(*v));
}

std::string TLongIntTagValue::ToString() const {
    return FMissingOrInvalid ? std::string() : fmt::format("{}", FValue);
}

TLongIntTagValue TLongIntTagValue::operator-() const {
    // INT32_MIN has no positive twin in 32 bits: it wraps, as the stored value always did.
    return FMissingOrInvalid ? TLongIntTagValue()
                             : TLongIntTagValue(int32_t(0u - uint32_t(FValue)));
}

TLongWordTagValue TLongWordTagValue::CreateFromString(std::string_view text) {
    auto v = ParseUInt64(text);
    if (!v || *v > UINT32_MAX)
        return {};
    return TLongWordTagValue(uint32_t(*v));
}

std::string TLongWordTagValue::ToString() const {
    return FMissingOrInvalid ? std::string() : fmt::format("{}", FValue);
}

TWordTagValue TWordTagValue::CreateFromString(std::string_view text) {
    auto v = ParseUInt64(text);
    // 65535 is kept and 65536 is missing; a bare cast would store it as 0.
    if (!v || *v > UINT16_MAX)
        return {};
    return TWordTagValue(uint16_t(*v));
}

std::string TWordTagValue::ToString() const {
    return FMissingOrInvalid ? std::string() : fmt::format("{}", FValue);
}

// Passing FValue on without the test would turn a missing word into a valid 0.
TWordTagValue::operator TLongIntTagValue() const {
    return FMissingOrInvalid ? TLongIntTagValue() : TLongIntTagValue(FValue);
}

TWordTagValue::operator TLongWordTagValue() const {
    return FMissingOrInvalid ? TLongWordTagValue() : TLongWordTagValue(FValue);
}

} // namespace orvex
