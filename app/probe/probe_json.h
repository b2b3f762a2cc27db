// JSON texts of the probe's output lines.
#pragma once

#include "platform/base/text_encoding.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

// The text quoted, with quotes, backslashes and control characters escaped. A byte that is not
// part of valid UTF-8 (a file name's own bytes) is written as the escape \udcXX, so the line
// stays UTF-8 and a reader gets the byte back as Python's "surrogateescape" does
// (os.fsencode(json.loads(...))).
inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const size_t length = vistarel::text::Utf8SequenceLength(text.substr(i));
            if (length == 0) {
                out += fmt::format("\\u{:04x}", 0xDC00 + static_cast<unsigned char>(c));
            } else {
                out += text.substr(i, length);
                i += length - 1;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}
