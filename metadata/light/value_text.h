// Small text routines shared by the light reader and its maker-note decoders: value lists,
// printable texts, fractions and separator-delimited fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lightexif {

// The text listed for `value` in "value:text,value:text", or empty.
std::string DecodeTagCode(std::string_view list, std::string_view value);

// The first 50 bytes of the text (fewer when the 50th would split a UTF-8 character), each
// byte below 32 shown as ".".
std::string PrintableText(std::string_view text);

// "[whole ]numerator/denominator" as a number; 0 on any error, a zero denominator included.
double FractionStrToFloat(std::string_view text);

std::string StrBefore(std::string_view text, std::string_view separator);
std::string StrAfter(std::string_view text, std::string_view separator);
std::string StrField(std::string_view text, std::string_view separator, int n);
std::size_t StrCount(std::string_view text, std::string_view separator);

std::string Trim(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);

// "ExposureTime" -> "Exposure Time", "ISOSpeedRatings" -> "ISOSpeed Ratings".
std::string DisplayNameOf(std::string_view name);

// A text read by the light reader, for display and for comparison with texts of the Exif
// data object: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
std::string DisplayText(std::string_view bytes);

// Whole decimal number (optional sign, blanks around); false when the text is not one.
bool ParseInteger(std::string_view text, long long &value);

} // namespace lightexif
