/*
 * Splits a line at its unescaped separators and turns values to and from their escaped form. Init
 * sets the line, then NextField is called until it answers false, each call going on from the
 * position the last one left. The fields come out still escaped, so FromN has to follow the split,
 * just as ToN has to precede the joining of values into a line. Each call takes the separator
 * afresh from CSVSeparator, which must be the same for writing and reading.
 */
#include "tools/table/mem_table/mem_table_parse_csv.h"

#include "tools/table/mem_table/table_text.h"

#include <string_view>

using vistarel::table::FirstCharacter;
using vistarel::table::NextCodePoint;

void TMemTableParseCSV::Init(const std::string &line) {
    csvline = line;
    index = 1;
}

bool TMemTableParseCSV::NextField(std::string &field) {
    field.clear();
    const std::string separator = FirstCharacter(CSVSeparator);
    const std::string_view line = csvline;
    size_t pos = index - 1;
    if (pos >= line.size())
        return false;
    // A backslash takes the character after it into the field, so "\\;" ends at its ";"
    // while "\;" does not.
    while (pos < line.size()) {
        if (!separator.empty() && line.substr(pos, separator.size()) == separator) {
            pos += separator.size();
            index = pos + 1;
            // An empty field counts only if something follows its separator: "a;;b" gives "a", an
            // empty field and "b", while "a;;" gives "a" and then false.
            return !field.empty() || pos < line.size();
        }
        const size_t start = pos;
        if (line[pos] == '\\') {
            ++pos;
            if (pos < line.size())
                NextCodePoint(line, pos);
        } else {
            NextCodePoint(line, pos);
        }
        field.append(line.substr(start, pos - start));
    }
    // The line ran out without a separator: this last field is delivered, and the position now
    // past the end makes the next call answer false.
    index = pos + 1;
    return true;
}

std::string TMemTableParseCSV::ToN(const std::string &text) const {
    const std::string separator = FirstCharacter(CSVSeparator);
    // Most of the work is avoided for a value with nothing to escape, which is returned as it is.
    if (text.find_first_of("\r\n\\") == std::string::npos &&
        (separator.empty() || text.find(separator) == std::string::npos))
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // The pair is looked for before the lone CR, so that CR LF gives one escape and not
            // one for each character.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                out += "\\n";
                ++i;
            } else {
                out += "\\r";
            }
        } else if (c == '\n') {
            out += "\\l";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
            out += '\\';
            out += separator;
            // The separator may take several bytes; the loop's own step accounts for the last of
            // them.
            i += separator.size() - 1;
        } else {
            out += c;
        }
    }
    return out;
}

std::string TMemTableParseCSV::FromN(const std::string &text) const {
    const std::string separator = FirstCharacter(CSVSeparator);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == 'n') {
            out += "\r\n";
            ++i;
        } else if (next == 'r') {
            out += '\r';
            ++i;
        } else if (next == 'l') {
            out += '\n';
            ++i;
        } else if (next == '\\') {
            // Both backslashes are used up together, so two backslashes and an "n" come back as
            // one backslash and the letter, not as a line break.
            out += '\\';
            ++i;
        } else if (!separator.empty() && text.compare(i + 1, separator.size(), separator) == 0) {
            out += separator;
            i += separator.size();
        } else {
            // Not an escape known here: the backslash stays, and the character after it is copied
            // on the next turn.
            out += '\\';
        }
    }
    return out;
}
