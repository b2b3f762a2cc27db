/*
 * Lets the table tests compare the engine with Python without the exchange itself altering a
 * value. Rows are encoded as hex words for a script's standard input, and what the script prints
 * in the same form is decoded back into rows, so quotes, blanks and line breaks inside values
 * cannot be mistaken for structure. Other helpers move such rows into and out of a TMemTable,
 * whose fields and rows count from 1 while the vectors count from 0. The data is generated from a
 * seed, so a failure can be repeated.
 */
#include "tests/table/table_oracle.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>

namespace table_test {

// The loop variable must be unsigned: a negative char would be widened to an int and print as
// ffffffe9 instead of e9. The buffer holds two digits and the final zero.
std::string Hex(const std::string &s) {
    std::string out;
    char b[3];
    for (const unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

namespace {

// Takes the digits in pairs, "c3a9" giving the two bytes of "é". A last unpaired digit is ignored,
// and std::stoi throws on a pair that does not start with a hex digit.
std::string Unhex(const std::string &h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += char(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

} // namespace

std::string PythonScript(const char *body) {
    return std::string(R"(
import sys
def read_rows():
    return [[bytes.fromhex(w).decode() if w != '-' else '' for w in line.split()[1:]]
            for line in sys.stdin.read().splitlines()]
def show(values):
    print('R' + ''.join(' ' + (x.encode().hex() if x else '-') for x in values))
)") + body;
}

// An empty value needs the "-" because both sides split the line on blanks and would lose it:
// {"a", ""} becomes "R 61 -". A row without fields is a lone "R".
std::string EncodeRows(const Rows &rows) {
    std::string out;
    for (const auto &row : rows) {
        out += "R";
        for (const auto &value : row)
            out += " " + (value.empty() ? std::string("-") : Hex(value));
        out += "\n";
    }
    return out;
}

Rows DecodeRows(const std::string &text) {
    Rows rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        // Skips whatever else the script may have printed.
        if (word != "R")
            continue;
        std::vector<std::string> row;
        while (words >> word)
            row.push_back(word == "-" ? std::string() : Unhex(word));
        rows.push_back(row);
    }
    return rows;
}

// Relies on AddRow making the new row the one that SetDataByIndex writes to. A refused field name
// is reported as a test failure but does not stop the filling.
void Fill(TMemTable &table, const std::vector<std::string> &fields, const Rows &rows) {
    table.Init();
    for (const auto &name : fields)
        EXPECT_TRUE(table.AddField(name)) << name;
    for (const auto &row : rows) {
        table.AddRow();
        for (size_t i = 0; i < row.size(); ++i)
            table.SetDataByIndex(int(i + 1), row[i]);
    }
}

std::vector<std::string> FieldsOf(const TMemTable &table) {
    std::vector<std::string> out;
    for (int i = 1; i <= table.FieldCount(); ++i)
        out.push_back(table.FieldNameRead(i));
    return out;
}

std::vector<std::string> TypesOf(const TMemTable &table) {
    std::vector<std::string> out;
    for (int i = 1; i <= table.FieldCount(); ++i)
        out.push_back(table.DataTypeRead(i));
    return out;
}

Rows RowsOf(const TMemTable &table) {
    Rows rows;
    for (int r = 1; r <= table.RowCount(); ++r) {
        std::vector<std::string> row;
        // The field comes first and the row second, the reverse of the order in Rows.
        for (int f = 1; f <= table.FieldCount(); ++f)
            row.push_back(table.AccessDataRead(f, r));
        rows.push_back(row);
    }
    return rows;
}

// A value joins zero to four pieces, so outside the first column, which starts with "v", it may be
// empty. The list of pieces must not be empty, or size() - 1 would wrap around.
Rows GeneratedRows(std::uint32_t seed, size_t rowCount, size_t columns,
                   const std::vector<std::string> &pieces) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<size_t> count(0, 4);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    Rows rows(rowCount);
    for (auto &row : rows) {
        for (size_t c = 0; c < columns; ++c) {
            std::string value = c == 0 ? "v" : "";
            for (size_t n = count(generator); n > 0; --n)
                value += pieces[pick(generator)];
            row.push_back(value);
        }
    }
    return rows;
}

const std::vector<std::string> &TrickyPieces() {
    static const std::vector<std::string> pieces = {"a", "é",   "Œ",    "€",  ";",   ",",    "\"",
                                                    "'", "\\",  " ",    "\t", "x y", "1.5",  "-2",
                                                    "",  "\\n", "\r\n", "\n", "\r",  "\"\"", "''"};
    return pieces;
}

const std::vector<std::string> &TrickyPiecesOnOneLine() {
    static const std::vector<std::string> pieces = {"a",   "é",  "Œ",  "€",   ";",    ",",
                                                    "\"",  "'",  "\\", " ",   "\t",   "x y",
                                                    "1.5", "-2", "",   "\\n", "\"\"", "''"};
    return pieces;
}

std::string PythonWithModule(const std::string &module) {
    // Failures are remembered too, as an empty name, so a missing module is looked for only once
    // per run.
    static std::map<std::string, std::string> found;
    if (const auto known = found.find(module); known != found.end())
        return known->second;
    // The system's own first: it starts far faster than a version manager's shim.
    for (const std::string python : {"/usr/bin/python3", "python3"}) {
        const auto result = vistarel::test::RunCommand({python, "-c", "import " + module});
        if (result.exitCode == 0)
            return found[module] = python;
    }
    return found[module] = std::string();
}

} // namespace table_test
