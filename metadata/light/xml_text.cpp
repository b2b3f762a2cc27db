/*
 * Makes arbitrary bytes fit for XML output. Values pass through XmlCharacters first, which yields
 * UTF-8 without the characters it replaces, and are then either escaped or wrapped in CDATA.
 * Element names take a separate path that works byte by byte and keeps ASCII only.
 */
#include "metadata/light/xml_text.h"

#include "platform/base/text_encoding.h"

namespace lightexif {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// UTF-8 of the value, with what XML 1.0 forbids replaced: control bytes other than tab,
// line feed and carriage return by ".", the non-characters U+FFFE and U+FFFF by U+FFFD.
std::string XmlCharacters(std::string_view bytes) {
    // Decoding comes first because the checks below look for UTF-8 byte sequences.
    const std::string text = vistarel::text::DecodeLegacyText(bytes);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            // U+FFFE and U+FFFF are EF BF BE and EF BF BF; masking the lowest bit of the third
            // byte matches both.
            out += '.';
        } else if (c == 0xEF && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            out += "\xEF\xBF\xBD";
            // The loop's own increment skips the third byte.
            i += 2;
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

std::string XmlElementName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 1);
    for (const char c : name) {
        const bool ok =
            IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        // A multi-byte UTF-8 character becomes one underscore per byte, so different names can end
        // up equal.
        out += ok ? c : '_';
    }
    // A digit, "-" or "." may not come first: "3D" becomes "_3D", and an empty name "_".
    if (out.empty() || !(IsAsciiLetter(out[0]) || out[0] == '_'))
        out.insert(out.begin(), '_');
    return out;
}

// Quotes stay as they are, so the result suits element content, not attribute values.
std::string XmlText(std::string_view bytes) {
    const std::string text = XmlCharacters(bytes);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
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
        default:
            out += c;
        }
    }
    return out;
}

std::string XmlCData(std::string_view bytes) {
    const std::string text = XmlCharacters(bytes);
    std::string out = "<![CDATA[";
    std::size_t from = 0;
    // For "a]]>b", at is 1: the first section receives "a]]", from becomes 3 and the next section
    // starts with ">b".
    for (std::size_t at; (at = text.find("]]>", from)) != std::string::npos; from = at + 2) {
        // "]]" ends this section, ">" starts the next one.
        out.append(text, from, at + 2 - from);
        out += "]]><![CDATA[";
    }
    out.append(text, from, std::string::npos);
    out += "]]>";
    return out;
}

} // namespace lightexif
