/*
 * Converts between bytes, hexadecimal digits, UTF-8, UTF-16, comma lists and numbers, as free
 * functions that share no state. Byte text of uncertain encoding follows one rule: when it is not
 * valid UTF-8 as a whole, it is converted from Windows-1252. UTF-16LE bytes are first assembled
 * into code units and then take the general UTF-16 path. The number parsers trim, drop a plus and
 * demand that the whole rest is consumed; they report failure as an empty optional, whereas bad
 * hexadecimal digits throw.
 */
#include "metadata/text_helpers.h"

#include "metadata/exceptions.h"
#include "platform/base/text_encoding.h"

#include <charconv>
#include <cmath>

namespace orvex {

namespace {

// The -1 for a non-digit lets HexStrToBin test both digits of a pair before it combines them.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Strips spaces and tabs only, so a line break at either end survives and makes the number parsers
// fail.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Picks the length by range and puts six bits in each continuation byte. U+20AC takes three bytes:
// E2 from the top four bits, then 82 and AC. Utf16ToUtf8 has already replaced lone surrogates, so
// the three-byte branch never encodes one.
void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string BinToHexStr(const void *data, size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto *p = static_cast<const uint8_t *>(data);
    std::string out(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[p[i] >> 4];
        out[2 * i + 1] = kDigits[p[i] & 15];
    }
    return out;
}

bool IsHexDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::vector<uint8_t> HexStrToBin(std::string_view text) {
    std::vector<uint8_t> out(text.size() / 2);
    // Pairs are taken from the front: "4F2" gives one byte, 4 << 4 | 15 = 79, and the final 2 is
    // never looked at.
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = HexValue(text[2 * i]);
        int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            throw EInvalidOperation("Invalid hex string (" + std::string(text) + ")");
        out[i] = uint8_t(hi << 4 | lo);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate counts only with a low one right behind it. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the extra step of i keeps the low half from being
        // read again as a lone surrogate.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    // The loop below takes sequence lengths from the lead bytes alone, so the text has to be UTF-8
    // before it starts.
    std::string valid = vistarel::text::IsValidUtf8(text) ? std::string(text)
                                                          : vistarel::text::Windows1252ToUtf8(text);
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 needs bytes, so the string does not grow again.
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        auto b = uint8_t(valid[i]);
        char32_t c;
        int extra;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if (b < 0xE0) {
            c = b & 0x1F;
            extra = 1;
        } else if (b < 0xF0) {
            c = b & 0x0F;
            extra = 2;
        } else {
            c = b & 0x07;
            extra = 3;
        }
        ++i;
        for (int k = 0; k < extra && i < valid.size(); ++k, ++i)
            c = (c << 6) | (uint8_t(valid[i]) & 0x3F);
        // The reverse of the pairing in Utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose upper
        // ten bits give D83D and lower ten DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string DecodeTagText(std::string_view bytes) {
    if (vistarel::text::IsValidUtf8(bytes))
        return std::string(bytes);
    return vistarel::text::Windows1252ToUtf8(bytes);
}

std::string Utf16LEBytesToUtf8(const uint8_t *data, size_t codeUnits) {
    std::u16string text(codeUnits, u'\0');
    // Built byte by byte, so neither the machine's byte order nor the alignment of data matters.
    // The caller must supply 2 * codeUnits readable bytes; zero units stay in the text.
    for (size_t i = 0; i < codeUnits; ++i)
        text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    return Utf16ToUtf8(text);
}

std::string JoinCommaText(const std::vector<std::string> &items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        const std::string &item = items[i];
        bool quote = item.find_first_of(" ,\"") != std::string::npos;
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            // A quote inside a quoted item is written twice, so a"b becomes "a""b" and
            // SplitCommaText can tell it from the closing one.
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    size_t i = 0;
    while (i <= text.size()) {
        std::string item;
        // Quotes have a meaning only when one is the item's first character; otherwise the item
        // runs to the next comma with its blanks kept. An unclosed quote takes everything up to
        // the end.
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Text between the closing quote and the next comma is dropped.
            while (i < text.size() && text[i] != ',')
                ++i;
        } else {
            size_t end = text.find(',', i);
            if (end == std::string_view::npos)
                end = text.size();
            item = std::string(text.substr(i, end - i));
            i = end;
        }
        items.push_back(std::move(item));
        if (i >= text.size())
            break;
        ++i; // the comma
        // A comma at the very end announces one more, empty item: "a," gives "a" and "". Empty
        // text gives a single empty item.
        if (i == text.size()) {
            items.emplace_back();
            break;
        }
    }
    return items;
}

std::optional<int64_t> ParseInt64(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int64_t value;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so ptr has to reach the end: "12x"
    // fails instead of giving 12. Overflow arrives through ec.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<uint64_t> ParseUInt64(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '-')
        return std::nullopt;
    uint64_t value;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> ParseDouble(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which are refused here.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string FloatToText(double value) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

// Kept apart from the double version because widening would add digits: 0.1f gives "0.1" here, but
// "0.10000000149011612" as a double.
std::string FloatToText(float value) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

} // namespace orvex
