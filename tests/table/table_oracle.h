// What the table engine's tests share: tables exchanged with the Python oracles as text (one
// line per row, "R" and each value in hex, "-" for an empty value), generated tables full
// of the characters that the file formats must carry, and the tables' contents.
#pragma once

#include "tools/table/mem_table/mem_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace table_test {

using Rows = std::vector<std::vector<std::string>>;

std::string EncodeRows(const Rows &rows);
Rows DecodeRows(const std::string &text);
std::string Hex(const std::string &bytes);

// A Python script with the two helpers of that exchange before it: read_rows() (the rows on
// standard input) and show(values) (one row printed).
std::string PythonScript(const char *body);

// The table made of these fields (all "STRING") and rows.
void Fill(TMemTable &table, const std::vector<std::string> &fields, const Rows &rows);
std::vector<std::string> FieldsOf(const TMemTable &table);
std::vector<std::string> TypesOf(const TMemTable &table);
Rows RowsOf(const TMemTable &table);

// Rows of values drawn (from the seed) out of the given pieces, one to four pieces a value;
// the first value of a row always holds something besides blanks, so that no row is blank.
Rows GeneratedRows(std::uint32_t seed, size_t rowCount, size_t columns,
                   const std::vector<std::string> &pieces);

// Pieces that every text format must carry: accents of Windows-1252 (é, Œ, €), both quote
// characters, separators, a backslash, blanks, a tab, and line breaks of every kind.
const std::vector<std::string> &TrickyPieces();
// The same without line breaks.
const std::vector<std::string> &TrickyPiecesOnOneLine();

// The Python interpreter that can import the module (the system's own, else "python3" on
// the path), or empty.
std::string PythonWithModule(const std::string &module);

} // namespace table_test

// Skips the test when no Python has the module; fails under CI, where scripts/setup installs it.
#define TABLE_REQUIRE_PYTHON_MODULE(var, module)                                                   \
    const std::string var = ::table_test::PythonWithModule(module);                                \
    if (var.empty()) {                                                                             \
        if (::vistarel::test::RunningInCI())                                                       \
            GTEST_FAIL() << "Python module missing under CI: " << (module);                        \
        GTEST_SKIP() << "Python module missing: " << (module);                                     \
    }                                                                                              \
    static_assert(true)
