/*
 * Checks UTF-8 and converts between it and Windows-1252, for text whose encoding is not declared.
 * One strict decoder of a single sequence carries the validation, and the decoding of legacy text
 * rests on that validation to choose between keeping the bytes and converting them. Both
 * directions of the conversion share one table for the bytes 0x80 to 0x9F, the only ones whose
 * code point differs from their value.
 */
#include "platform/base/text_encoding.h"

#include <cstdint>

namespace vistarel::text {

// Returns the length of the sequence at the start of `bytes`, or 0 when it is empty, cut short or
// malformed; `code` is written only on success. E2 82 AC gives 3: the lead leaves 0x2, then 0x82,
// then 0x20AC, the euro sign.
size_t Utf8SequenceLength(std::string_view bytes, char32_t *code) {
    if (bytes.empty())
        return 0;
    const auto c = static_cast<std::uint8_t>(bytes[0]);
    size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
        len = 1;
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
        return 0;
    }
    // Must come before the loop, which reads up to bytes[len - 1].
    if (len > bytes.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<std::uint8_t>(bytes[k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    if (code)
        *code = char32_t(cp);
    return len;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // ASCII bytes skip the full decoder; an empty text is valid.
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t len = Utf8SequenceLength(bytes.substr(i));
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252; 0 where the byte is undefined.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes three bytes at most, so `cp` must stay below 0x10000; the table's values and U+FFFD do.
// 0xE9 becomes C3 A9.
void AppendUtf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c >= 0x80 && c < 0xA0) {
            const char16_t cp = kHighControls[c - 0x80];
            // An undefined byte such as 0x81 becomes the replacement character, so the conversion
            // never fails but cannot always be undone.
            AppendUtf8(out, cp ? cp : 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

// All or nothing: one character that Windows-1252 lacks, or invalid UTF-8, gives nullopt rather
// than a partial text.
std::optional<std::string> Utf8ToWindows1252(std::string_view text) {
    if (!IsValidUtf8(text))
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        // The lead byte alone decides the length, and the reads below stay in range, only because
        // the whole text was validated above.
        const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        std::uint32_t cp = len == 1   ? c
                           : len == 2 ? (c & 0x1Fu)
                           : len == 3 ? (c & 0x0Fu)
                                      : (c & 0x07u);
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3Fu);
        i += len;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += char(cp);
            continue;
        }
        // U+0080 to U+009F also land here and are refused, as the table does not hold them. U+20AC
        // is found at index 0 and gives byte 0x80.
        int found = -1;
        for (int b = 0; b < 32; ++b)
            if (kHighControls[b] != 0 && kHighControls[b] == cp)
                found = b;
        if (found < 0)
            return std::nullopt;
        out += char(0x80 + found);
    }
    return out;
}

std::string DecodeLegacyText(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // UTF-8 has to be tried first, since the Windows-1252 conversion accepts every byte. A lone E9
    // announces three bytes, fails here and is then read as é.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

} // namespace vistarel::text
