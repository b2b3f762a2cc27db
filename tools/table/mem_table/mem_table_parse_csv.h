// The field codec of the table engine's CSV files: a value is written with its line breaks,
// backslashes and separators escaped by a backslash, and a line is split at the separators
// that no backslash escapes. Plain C++, no Qt; texts are UTF-8.
#pragma once

#include <string>

class TMemTableParseCSV {
public:
    TMemTableParseCSV() = default;

    // The line to split, from its start.
    void Init(const std::string &line);
    // The next field, as it stands in the line (escapes kept); false at the end of the line.
    bool NextField(std::string &field);

    // Escape: CR LF as "\n", a lone CR as "\r", a lone LF as "\l", "\" as "\\" and the
    // separator as "\" and the separator. FromN undoes it, so every text comes back whole.
    std::string ToN(const std::string &text) const;
    std::string FromN(const std::string &text) const;

    // One character (its first is used); ";" by default.
    std::string CSVSeparator = ";";

private:
    std::string csvline;
    // 1-based position of the next character.
    size_t index = 1;
};
