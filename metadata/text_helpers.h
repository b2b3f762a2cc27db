// Hexadecimal and text conversions of the metadata library. Texts are UTF-8 std::string;
// UTF-16 appears only where a format stores it (the Windows "XP" tags). Numbers are never
// formatted or parsed with the user's locale. No Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Two upper-case hexadecimal digits a byte, high nibble first.
std::string BinToHexStr(const void *data, size_t count);
bool IsHexDigit(char32_t c);
// (length div 2) bytes; a last odd character is ignored; a bad pair throws EInvalidOperation
// "Invalid hex string (<text>)".
std::vector<uint8_t> HexStrToBin(std::string_view text);

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// Bytes read as UTF-8 when valid, else as Windows-1252: what cameras, phones and exiftool
// leave in ASCII-typed tags.
std::string DecodeTagText(std::string_view bytes);
// UTF-16LE bytes (as stored in the Windows string tags) to UTF-8.
std::string Utf16LEBytesToUtf8(const uint8_t *data, size_t codeUnits);

// The comma-list form of a list of texts: items joined by commas, an item quoted (doubling
// its quotes) when it holds a blank, a comma or a quote. And back.
std::string JoinCommaText(const std::vector<std::string> &items);
std::vector<std::string> SplitCommaText(std::string_view text);

// Locale-free number conversions. The parsers accept optional surrounding blanks and a
// leading '+', and nothing else around the number.
std::optional<int64_t> ParseInt64(std::string_view text);
std::optional<uint64_t> ParseUInt64(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
// Shortest text that reads back to the same value, with '.' as the decimal separator.
std::string FloatToText(double value);
std::string FloatToText(float value);

} // namespace orvex
