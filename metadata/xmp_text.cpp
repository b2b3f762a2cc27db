/*
 * Walks UTF-8 text one character at a time, either to escape it for XML or to judge whether it is
 * a valid name or text. Escaping mends what it meets, while the two checks return false at the
 * first bad character. These loops share DecodeUtf8, which moves the position on by at least one
 * byte even on broken input, so they end. The case-blind comparison works on bytes instead and
 * leaves everything outside A to Z as it is.
 */
#include "metadata/xmp_text.h"

#include "metadata/xmp_property.h"

#include <cstdint>

namespace orvex {

namespace {

// Lies above U+10FFFF, so no decoded character can equal it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 character at pos (advanced past it); kInvalid for a broken sequence, of
// which one byte is consumed.
char32_t DecodeUtf8(std::string_view text, size_t &pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length;
    char32_t c;
    char32_t minimum;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; bytes above F4
    // would pass U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    // A sequence cut off by the end of the text is refused here, before the loop below could read
    // past it.
    if (pos + size_t(length) > text.size()) {
        ++pos;
        return kInvalid;
    }
    for (int i = 1; i < length; ++i) {
        unsigned char b = byte(pos + size_t(i));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 AF, which gives 0x2F where three bytes must reach
    // 0x800, and also surrogates.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += size_t(length);
    return c;
}

bool IsXMLChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

void AppendXMLEscaped(std::string &out, std::string_view text, bool inAttribute) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t c = DecodeUtf8(text, pos);
        if (c == kInvalid) {
            // One U+FFFD for each byte refused: the encoded surrogate ED A0 80 becomes three of
            // them.
            out += "\xEF\xBF\xBD";
            continue;
        }
        if (!IsXMLChar(c))
            continue;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        // A parser turns a bare CR into a line feed, so it needs a reference in element content
        // too.
        case '\r':
            out += "&#xD;";
            break;
        // In an attribute a parser would read a bare tab or line feed as a space.
        case '\t':
            out += inAttribute ? "&#x9;" : "\t";
            break;
        case '\n':
            out += inAttribute ? "&#xA;" : "\n";
            break;
        default:
            out.append(text.substr(start, pos - start));
        }
    }
}

namespace {

bool IsNameStartChar(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

} // namespace

bool IsXMLNCName(std::string_view text) {
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        char32_t c = DecodeUtf8(text, pos);
        // The first character has the narrower set: "a1" passes and "1a" fails. A colon is in
        // neither set.
        if (c == kInvalid || !(first ? IsNameStartChar(c) : IsNameChar(c)))
            return false;
        first = false;
    }
    // Still true only for an empty text, which is no name.
    return !first;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool IsWellFormedXMLText(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = DecodeUtf8(text, pos);
        if (c == kInvalid || !IsXMLChar(c))
            return false;
    }
    return true;
}

} // namespace orvex
