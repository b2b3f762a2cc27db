// What the table engine's file formats read and write: field names, their types and the rows.
// The readers and writers work on bytes, so that the fuzz targets and the tests reach them
// without files. No Qt here.
#pragma once

#include <string>
#include <vector>

namespace vistarel::table {

using TableRow = std::vector<std::string>;

inline const char *const kTypeString = "STRING";
inline const char *const kTypeFloat = "FLOAT";

struct TableContent {
    std::string name;
    std::vector<std::string> fields;
    std::vector<std::string> types;
    // Each row holds exactly one value per field.
    std::vector<TableRow> rows;
};

// A reader's or writer's failure: the table's error code and its text.
struct TableFailure {
    int code = 0;
    std::string comment;
};

// The bytes of a file to write, or why it cannot be written.
struct WrittenTable {
    std::string bytes;
    TableFailure failure;
    bool ok() const { return failure.code == 0; }
};

// Field names for the columns of a file, in their places: a column whose name is blank or
// repeats an earlier one (letter case aside) is named "Champ" and its number, so that every
// value stays under its own column.
std::vector<std::string> ColumnNames(const std::vector<std::string> &names);

// Error codes and texts shared by the formats.
inline constexpr int kErrorStructure = 2;
inline constexpr int kErrorFile = 3;
// The table holds something the format cannot keep: nothing is written.
inline constexpr int kErrorCannotKeep = 4;
inline const char *const kCannotWrite = "1-Unable to open the file for writing";
inline const char *const kNoFields =
    "La table n'a aucun champ : ce format ne peut pas l'enregistrer";

// Whether `separator` (one character) can separate the fields of a file whose values are
// escaped with backslashes (CSV) or quoted with `quote` (quoted format).
bool UsableCsvSeparator(const std::string &separator);
bool UsableQuotedSeparators(const std::string &separator, const std::string &quote);
std::string UnusableSeparatorText(const std::string &separator);
std::string UnusableQuotedSeparatorsText(const std::string &separator, const std::string &quote);

} // namespace vistarel::table
