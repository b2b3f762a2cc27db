/*
 * Turns the bytes of a CSV file into table content and back, with backslash escapes in place of
 * quoting. Reading decodes the whole text, cuts it into lines, then splits a line at the separator
 * and undoes its escapes in the same pass, so an escaped separator does not end a value. Writing
 * escapes the values, joins them, and protects lines that reading would skip or change. Both
 * directions hold the whole file in memory, and a refused write returns a failure without bytes.
 */
#include "tools/table/mem_table/csv_format.h"

#include "platform/base/text_encoding.h"
#include "tools/table/mem_table/mem_table_parse_csv.h"
#include "tools/table/mem_table/table_text.h"

namespace vistarel::table {

namespace {

// One line cut at the separator, each value unescaped: "\n" or "\N" a line break (CR LF),
// "\r" a CR, "\l" a LF, "\" and any other character that character, a final "\" itself.
std::vector<std::string> SplitEscaped(std::string_view line, const std::string &separator) {
    // There is at least one value from the start, so an empty line gives one empty value, and "a;"
    // cut at ";" gives "a" and an empty one.
    std::vector<std::string> values(1);
    size_t pos = 0;
    while (pos < line.size()) {
        if (!separator.empty() && line.substr(pos, separator.size()) == separator) {
            values.emplace_back();
            pos += separator.size();
            continue;
        }
        std::string &value = values.back();
        if (line[pos] != '\\') {
            // A run up to the next backslash or separator: both start a character of the
            // (valid UTF-8) text, so no character is cut.
            const char stop = separator.empty() ? '\\' : separator[0];
            // Starting one byte further guarantees progress when this byte equals the first byte
            // of the separator but the full separator does not follow.
            size_t end = pos + 1;
            while (end < line.size() && line[end] != '\\' && line[end] != stop)
                ++end;
            value.append(line.substr(pos, end - pos));
            pos = end;
            continue;
        }
        // The character after the backslash is consumed below without being tested as a separator:
        // with ";", the line "a\;b;c" gives "a;b" and "c".
        if (++pos == line.size()) {
            value += '\\';
            break;
        }
        const char next = line[pos];
        if (next == 'n' || next == 'N') {
            value += "\r\n";
            ++pos;
        } else if (next == 'r') {
            value += '\r';
            ++pos;
        } else if (next == 'l') {
            value += '\n';
            ++pos;
        } else {
            const size_t start = pos;
            // Moves pos past the whole code point, so an escaped character of several bytes is
            // copied complete.
            NextCodePoint(line, pos);
            value.append(line.substr(start, pos - start));
        }
    }
    return values;
}

} // namespace

TableContent ReadCsv(std::string_view bytes, const std::string &separator, bool headerOnly) {
    TableContent content;
    const std::string text = DecodeTextFile(bytes);
    const auto lines = SplitLines(text);
    if (lines.empty())
        return content;
    if (!TrimBlanks(lines[0]).empty()) {
        content.fields = ColumnNames(SplitEscaped(lines[0], separator));
        content.types.assign(content.fields.size(), kTypeString);
    }
    if (headerOnly)
        return content;
    content.rows.reserve(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i) {
        if (TrimBlanks(lines[i]).empty())
            continue;
        auto values = SplitEscaped(lines[i], separator);
        // Every row must have exactly one value per field, since the table indexes rows without
        // checking their length. With three fields, "a;b" gains an empty third value.
        values.resize(content.fields.size());
        content.rows.push_back(std::move(values));
    }
    return content;
}

WrittenTable WriteCsv(const std::vector<std::string> &fields, const std::vector<TableRow> &rows,
                      const std::string &separator, bool withHeader, bool windows1252) {
    WrittenTable out;
    if (fields.empty()) {
        out.failure = {kErrorCannotKeep, kNoFields};
        return out;
    }
    if (!UsableCsvSeparator(separator)) {
        out.failure = {kErrorCannotKeep, UnusableSeparatorText(separator)};
        return out;
    }
    TMemTableParseCSV codec;
    codec.CSVSeparator = FirstCharacter(separator);
    // Builds one line without its line end in the caller's buffer, and answers false when the line
    // would be empty of any character and so lost on reading.
    const auto lineOf = [&](const std::vector<std::string> &values, std::string &line) {
        line.clear();
        std::vector<std::string> escaped;
        escaped.reserve(values.size());
        for (const std::string &v : values)
            escaped.push_back(codec.ToN(v));
        // A line of blanks only is skipped when read: a backslash before the first blank
        // of the first value that has one keeps it.
        size_t length = 0;
        for (const std::string &e : escaped)
            length += e.size();
        bool blank = true;
        for (size_t i = 0; i < escaped.size() && blank; ++i)
            blank = TrimBlanks(escaped[i]).empty();
        // A visible separator is enough to keep the line: two empty values give ";". With a tab as
        // separator the line would still be blank, so the steps below apply.
        if (blank && escaped.size() > 1 && static_cast<unsigned char>(codec.CSVSeparator[0]) > ' ')
            blank = false;
        if (blank) {
            if (length == 0)
                return false;
            for (std::string &e : escaped) {
                if (!e.empty()) {
                    // Reading turns a backslash and a blank back into that blank, so the value
                    // itself does not change.
                    e.insert(0, "\\");
                    break;
                }
            }
        }
        for (size_t i = 0; i < escaped.size(); ++i) {
            if (i > 0)
                line += codec.CSVSeparator;
            line += escaped[i];
        }
        return true;
    };
    size_t estimate = 0;
    for (const TableRow &row : rows)
        for (const std::string &value : row)
            estimate += value.size() + 1;
    // Only a capacity guess: one byte per value for separators, a sixteenth more for escapes, two
    // per row for CR LF. A wrong guess costs a reallocation, not data.
    out.bytes.reserve(estimate + estimate / 16 + 2 * rows.size() + 64);
    std::string line;
    if (withHeader) {
        lineOf(fields, line);
        // A first name that starts like a byte-order mark would lose it when read.
        if (line.starts_with("\xEF\xBB\xBF"))
            line.insert(0, "\\");
        out.bytes += line + "\r\n";
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!lineOf(rows[r], line)) {
            out.failure = {kErrorCannotKeep,
                           "La ligne " + std::to_string(r + 1) +
                               " n'a que des valeurs vides, qu'un fichier CSV ne peut pas garder"};
            // Drops the header and the rows already built, so a failure never carries part of a
            // file.
            out.bytes.clear();
            return out;
        }
        out.bytes += line;
        out.bytes += "\r\n";
    }
    if (windows1252) {
        // Converted once, after all lines are joined, so a single character outside Windows-1252
        // refuses the whole table.
        auto converted = text::Utf8ToWindows1252(out.bytes);
        if (!converted) {
            out.failure = {kErrorCannotKeep,
                           "Une valeur a un caractère que le codage Windows-1252 du fichier ne "
                           "peut pas contenir"};
            out.bytes.clear();
            return out;
        }
        out.bytes = std::move(*converted);
    }
    return out;
}

} // namespace vistarel::table
