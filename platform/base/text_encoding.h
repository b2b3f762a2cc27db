// Texts from files and tags: UTF-8 when the bytes are valid UTF-8, else Windows-1252,
// which is what the Windows program and older cameras wrote. No Qt here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistarel::text {

bool IsValidUtf8(std::string_view bytes);

// The length of the valid UTF-8 sequence that begins the bytes (1 for ASCII), with its code
// point in `code` when given; 0 when they begin with none (an empty text, a stray byte, a
// sequence cut short, an overlong form, a surrogate, a value past U+10FFFF).
size_t Utf8SequenceLength(std::string_view bytes, char32_t *code = nullptr);

// Windows-1252 bytes to UTF-8; the five undefined bytes map to U+FFFD.
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 text to Windows-1252 bytes; nothing when the text is not valid UTF-8 or holds a
// character that Windows-1252 cannot represent.
std::optional<std::string> Utf8ToWindows1252(std::string_view text);

// A text read from a file: a UTF-8 byte-order mark is dropped; valid UTF-8 is kept as it is;
// anything else is read as Windows-1252.
std::string DecodeLegacyText(std::string_view bytes);

} // namespace vistarel::text
