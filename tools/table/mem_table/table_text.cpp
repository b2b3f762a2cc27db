/*
 * Decodes UTF-8 into code points and back, compares and trims text, and reads whole files for the
 * table code. NextCodePoint is the shared decoder: CodePoints, SameTextIgnoringCase and
 * FirstCharacter step through a text with it, and AppendUtf8 turns its results back into bytes.
 * Trimmed texts and split lines are views into the caller's text, so they last only as long as
 * that text does. No function keeps state between calls.
 */
#include "tools/table/mem_table/table_text.h"

#include "platform/base/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vistarel::table {

namespace {

// Bytes outside valid UTF-8 stand as lone low surrogates, which no valid text holds.
constexpr char32_t kStrayByteBase = 0xDC00;

} // namespace

// `pos` must be below text.size(), since the fallback reads text[pos] without a check. Both paths
// move `pos` forward, which is what ends the callers' loops. A lone byte 0xE9 comes back as 0xDCE9
// and moves `pos` by one.
char32_t NextCodePoint(std::string_view text, size_t &pos) {
    char32_t cp = 0;
    const size_t len = vistarel::text::Utf8SequenceLength(text.substr(pos), &cp);
    if (len == 0)
        return kStrayByteBase + static_cast<unsigned char>(text[pos++]);
    pos += len;
    return cp;
}

std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        out += NextCodePoint(text, pos);
    return out;
}

void AppendUtf8(std::string &out, char32_t cp) {
    // Gives a stray byte back as it was: 0xDCE9 becomes 0xE9. This test must come before the size
    // ranges, which would write the same value as three bytes.
    if (cp >= kStrayByteBase + 0x80 && cp <= kStrayByteBase + 0xFF) {
        out += char(cp - kStrayByteBase);
    } else if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // For example 0xE9 gives 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string Utf8Of(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : text)
        AppendUtf8(out, cp);
    return out;
}

char32_t UpperCaseOf(char32_t cp) {
    if (cp < 0x80)
        return cp >= 'a' && cp <= 'z' ? cp - 0x20 : cp;
    // 0xF7 is the division sign, which sits among the small letters but has no capital.
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7))
        return cp - 0x20;
    if (cp == 0xFF)
        return 0x178;
    if (cp >= 0x100 && cp <= 0x17F) {
        if (cp == 0x131)
            return 'I';
        if (cp == 0x17F)
            return 'S';
        // Latin Extended-A pairs capitals and small letters, capital first, except in two runs
        // that start one place later.
        const bool oddRun = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        // Outside the two runs 0x153 is odd, so it becomes 0x152; inside the first run 0x13A is
        // even, so it becomes 0x139.
        const bool isSmall = oddRun ? cp % 2 == 0 : cp % 2 == 1;
        if (cp == 0x138 || cp == 0x149 || cp == 0x130)
            return cp;
        return isSmall ? cp - 1 : cp;
    }
    // The final sigma 0x3C2 shares its capital with 0x3C3; subtracting would give 0x3A2, which is
    // no letter.
    if (cp >= 0x3B1 && cp <= 0x3C9)
        return cp == 0x3C2 ? 0x3A3 : cp - 0x20;
    if (cp >= 0x430 && cp <= 0x44F)
        return cp - 0x20;
    if (cp >= 0x450 && cp <= 0x45F)
        return cp - 0x50;
    return cp;
}

std::u32string UpperCased(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t &cp : out)
        cp = UpperCaseOf(cp);
    return out;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (UpperCaseOf(NextCodePoint(a, i)) != UpperCaseOf(NextCodePoint(b, j)))
            return false;
    }
    // Byte lengths cannot be compared up front, because equal texts may differ in size: 0x131
    // takes two bytes and matches the one-byte "I".
    return i == a.size() && j == b.size();
}

std::string_view TrimBlanks(std::string_view text) {
    text = TrimLeftBlanks(text);
    // Without the unsigned cast, bytes from 0x80 up could count as negative and the end of an
    // accented letter would be trimmed.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

std::string_view TrimLeftBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    return text;
}

std::string FirstCharacter(std::string_view text) {
    if (text.empty())
        return {};
    size_t pos = 0;
    NextCodePoint(text, pos);
    return std::string(text.substr(0, pos));
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path &file, int *error) {
    auto fail = [&](int code) -> std::optional<std::string> {
        if (error)
            *error = code;
        return std::nullopt;
    };
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // Closes the descriptor on every way out, exceptions included. The error number is already
    // copied by then, so close cannot change it.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(errno);
    // A folder can be opened read-only without an error, so the type has to be tested here.
    if (!S_ISREG(info.st_mode))
        return fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    std::string bytes;
    // The size is only a hint for the allocation; the loop below reads until the end of the file.
    bytes.reserve(size_t(std::max<off_t>(info.st_size, 0)));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        bytes.append(buffer, size_t(n));
    }
    if (error)
        *error = 0;
    return bytes;
}

std::string DecodeTextFile(std::string_view bytes) {
    return text::DecodeLegacyText(bytes);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string TableNameOf(const std::filesystem::path &file) {
    const std::string name = file.filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string FormatSuffixOf(const std::filesystem::path &file) {
    // Works on code points so that the cut does not fall inside a multi-byte letter. A text of
    // three characters or fewer is kept whole.
    const std::u32string all = CodePoints(file.string());
    const size_t start = all.size() > 3 ? all.size() - 3 : 0;
    return Utf8Of(UpperCased(std::u32string_view(all).substr(start)));
}

} // namespace vistarel::table
