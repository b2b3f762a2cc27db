// Date-times as the library stores them: a double counting days since 30 December 1899, the
// time of day as the fraction (for days before that origin the fraction still counts
// forwards from midnight). Explicit converters to and from calendar fields. No Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

struct DateTimeFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Nothing for fields outside year 1..9999 or an invalid day, hour, minute, second or ms.
std::optional<double> TryEncodeDateTime(const DateTimeFields &fields);
// Nothing for values outside year 1..9999 (or not finite).
std::optional<DateTimeFields> TryDecodeDateTime(double value);

// "dd/mm/yyyy hh:nn:ss" (the time left out at midnight), the program's French form.
std::string DateTimeToText(double value);
// Tokens: yyyy yy mm m dd d hh h nn n ss s zzz; any other character is copied.
std::string FormatDateTime(std::string_view format, double value);
// "dd/mm/yyyy", optionally followed by " hh:nn" or " hh:nn:ss".
std::optional<double> TextToDateTime(std::string_view text);

} // namespace orvex
