/*
 * Trims, compares, splits and parses the short strings that metadata values arrive as, and
 * reshapes them for display. The routines keep no state. Malformed input is reported through the
 * result, as false, zero or an empty string. Numbers go through one parser that must consume the
 * whole trimmed text, and FractionStrToFloat builds on it. StrField is composed from StrAfter and
 * StrBefore, so it shares their treatment of separators.
 */
#include "metadata/light/value_text.h"

#include "platform/base/text_encoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace lightexif {

namespace {

// A whole text as one number (optional "+", blanks around).
template <typename T> bool ParseWhole(std::string_view text, T &value) {
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over here.
    const char *first = t.data() + (t[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    // Trailing characters fail the parse: "12abc" stops after "12" and returns false, though value
    // has by then been set to 12.
    return ec == std::errc() && end == t.data() + t.size();
}

bool ParseDouble(std::string_view text, double &value) {
    // from_chars also reads "inf" and "nan", which would spread through later arithmetic.
    return ParseWhole(text, value) && std::isfinite(value);
}

} // namespace

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    // The unsigned cast keeps UTF-8 bytes from 0x80 up from comparing as negative and being
    // trimmed. NUL and other control bytes count as blanks.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string UpperCase(std::string_view text) {
    std::string r(text);
    for (char &c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return r;
}

// Commas around both list and key make a key match only as a whole: in "11:B,1:A" the value "1"
// searches for ",1:" and finds "A", not the tail of "11:". The first match wins, and a listed text
// cannot itself contain a comma.
std::string DecodeTagCode(std::string_view list, std::string_view value) {
    // Built by appending: GCC 12 warns falsely on literal + temporary string at -O3.
    std::string hay(1, ',');
    hay.append(list);
    hay += ',';
    std::string needle(1, ',');
    needle += Trim(value);
    needle += ':';
    const auto at = hay.find(needle);
    if (at == std::string::npos)
        return {};
    const auto start = at + needle.size();
    const auto end = hay.find(',', start);
    return hay.substr(start, end - start);
}

std::string PrintableText(std::string_view text) {
    std::size_t cut = std::min<std::size_t>(text.size(), 50);
    // Never inside a UTF-8 character: a cut before a continuation byte moves back to the
    // start of its character.
    const auto continuation = [&](std::size_t i) { return (std::uint8_t(text[i]) & 0xC0) == 0x80; };
    if (cut < text.size() && continuation(cut)) {
        std::size_t lead = cut;
        // At most three steps back, the longest distance from a continuation byte to its lead in
        // UTF-8. With a three-byte character at 48 to 50, cut moves from 50 to 48; if no lead byte
        // turns up, the cut stays at 50.
        while (lead > 0 && cut - lead < 3 && continuation(lead))
            --lead;
        if ((std::uint8_t(text[lead]) & 0xC0) == 0xC0)
            cut = lead;
    }
    std::string r(text.substr(0, cut));
    for (char &c : r)
        if (static_cast<unsigned char>(c) < 32)
            c = '.';
    return r;
}

double FractionStrToFloat(std::string_view text) {
    std::string t = Trim(text);
    const auto slash = t.find('/');
    if (slash == std::string::npos)
        return 0;
    double whole = 0;
    std::string left = t.substr(0, slash);
    // The last blank before the slash separates the whole part: "1 1/2" gives whole 1, num 1, den
    // 2, hence (1 * 2 + 1) / 2 = 1.5.
    const auto blank = left.find_last_of(' ');
    if (blank != std::string::npos) {
        if (!ParseDouble(left.substr(0, blank), whole))
            return 0;
        left = left.substr(blank + 1);
    }
    double num = 0, den = 0;
    if (!ParseDouble(left, num) || !ParseDouble(t.substr(slash + 1), den) || den == 0)
        return 0;
    return (whole * den + num) / den;
}

std::string StrBefore(std::string_view text, std::string_view separator) {
    const auto at = separator.empty() ? std::string_view::npos : text.find(separator);
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

// A missing separator gives an empty text here, whereas StrBefore then returns the whole text.
std::string StrAfter(std::string_view text, std::string_view separator) {
    if (separator.empty())
        return std::string(text);
    const auto at = text.find(separator);
    if (at == std::string_view::npos)
        return {};
    return std::string(text.substr(at + separator.size()));
}

// Fields count from 1: field 2 of "a,b,c" drops "a," and keeps "b". A field past the last is
// empty.
std::string StrField(std::string_view text, std::string_view separator, int n) {
    if (n < 1)
        return {};
    std::string rest(text);
    for (int i = 1; i < n; ++i) {
        if (separator.empty() || rest.find(separator) == std::string::npos)
            return {};
        rest = StrAfter(rest, separator);
    }
    return StrBefore(rest, separator);
}

std::size_t StrCount(std::string_view text, std::string_view separator) {
    // An empty separator matches without advancing, so the loop below would never end.
    if (separator.empty())
        return 0;
    std::size_t n = 0;
    for (auto at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + separator.size()))
        ++n;
    return n;
}

std::string DisplayNameOf(std::string_view name) {
    std::string r;
    if (name.empty())
        return r;
    r += name[0];
    for (std::size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        const char before = name[i - 1];
        // Only a capital after a non-capital gets a space, which keeps runs such as "ISO"
        // together.
        if (c >= 'A' && c <= 'Z' && !(before >= 'A' && before <= 'Z'))
            r += ' ';
        r += c;
    }
    return r;
}

std::string DisplayText(std::string_view bytes) {
    return vistarel::text::DecodeLegacyText(bytes);
}

// Fails on fractions such as "1.5" and on numbers outside the range of long long.
bool ParseInteger(std::string_view text, long long &value) {
    return ParseWhole(text, value);
}

} // namespace lightexif
