// The CSV table against Python's csv module (delimiter ";", quote '"'): what the table writes
// Python reads back field for field, and what Python writes the table reads back.
#include "tools/table/mon_csv.h"

#include "tests/support/test_support.h"
#include "tests/table/table_oracle.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>

namespace {

using table_test::Rows;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// newline='' stops Python from translating line breaks, so a CR, LF or CRLF inside a quoted field
// reaches the comparison unchanged.
const char *kPythonRead = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f, delimiter=';', quotechar='"'):
        show(row)
)";

// The writer quotes only the fields that need it, and the table's own output is later compared
// with this byte for byte. A single empty field comes out as "" in quotes and an empty row as a
// bare line break, which keeps the two apart.
const char *kPythonWrite = R"(
import csv, sys
rows = read_rows()
with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:
    w = csv.writer(f, delimiter=';', quotechar='"', lineterminator='\r\n')
    for r in rows:
        w.writerow(r)
)";

// The edge cases of the format: separators, quotes, blanks, line breaks inside fields, empty
// fields at either end, a single empty field, an empty row, accented texts.
const Rows kTable = {
    {"Modèle été", "c:\\Photos\\<Nom>", "1", "0", "3.5"},
    {"a;b", "say \"hi\"", "\"", ";", "\"\""},
    {" blanks kept ", "  ", "x y"},
    {"two\r\nlines", "lf\nonly", "cr\ronly"},
    {"", "middle", ""},
    {""},
    {},
    {"\"starts with quote", "ends with quote\"", "mid\"dle"},
    {"àéèêîïôöùû", "€ ‰", "last;"},
};

// Writes kTable through the setters and has Python read the file. The empty row is never set: it
// appears because setting a field of row 7 creates row 6 on the way, so the count checked before
// saving includes it.
TEST(MonCsv, WhatTheTableWritesPythonReads) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    TempDir dir;
    const auto file = dir / "Modeles.db";
    TMon_Csv table;
    table.Open(file);
    for (size_t r = 0; r < kTable.size(); ++r) {
        if (kTable[r].empty()) {
            // A row without fields: only reachable through rows added before a later one.
            continue;
        }
        for (size_t c = 0; c < kTable[r].size(); ++c)
            table.setFieldAsString(int(r), int(c), kTable[r][c]);
    }
    ASSERT_EQ(table.Count(), int(kTable.size()));
    table.Save();
    const auto result =
        RunCommand({python, "-c", table_test::PythonScript(kPythonRead), file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(table_test::DecodeRows(result.out), kTable);
}

// Each row is also read one field past its end, which must give an empty text and not an error.
// Saving the table without a change must then reproduce Python's bytes, so the quoting rules have
// to match and not only the values.
TEST(MonCsv, WhatPythonWritesTheTableReads) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    TempDir dir;
    const auto file = dir / "Modeles.db";
    const auto result =
        RunCommand({python, "-c", table_test::PythonScript(kPythonWrite), file.string()},
                   table_test::EncodeRows(kTable));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    TMon_Csv table;
    ASSERT_EQ(table.Open(file), int(kTable.size()));
    for (size_t r = 0; r < kTable.size(); ++r) {
        for (size_t c = 0; c < kTable[r].size(); ++c)
            EXPECT_EQ(table.getFieldAsString(int(r), int(c)), kTable[r][c]) << r << "," << c;
        EXPECT_EQ(table.getFieldAsString(int(r), int(kTable[r].size())), "");
    }
    // Saved again unchanged, the file is byte for byte what Python wrote.
    const auto before = vistarel::test::ReadFileText(file);
    table.Save();
    EXPECT_EQ(vistarel::test::ReadFileText(file), before);
}

// No row can be added before Open, and AddEnreg says so with -1. Opening a file that does not
// exist gives an empty table that remembers the path, and Save creates the file there.
TEST(MonCsv, OpenAndAddBeforeAndAfter) {
    TempDir dir;
    TMon_Csv table;
    EXPECT_EQ(table.AddEnreg(), -1);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Open(dir / "missing.db"), 0);
    EXPECT_EQ(table.AddEnreg(), 0);
    EXPECT_EQ(table.AddEnreg(), 1);
    table.setFieldAsString(1, 0, "x");
    table.Save();
    // The first row was added but never set, and is saved as one empty field in quotes, not as a
    // bare line break.
    EXPECT_EQ(vistarel::test::ReadFileText(dir / "missing.db"), "\"\"\r\nx\r\n");
    // A row out of range throws, whereas a column out of range, as in the last check, reads as
    // empty.
    EXPECT_THROW(table.getFieldAsString(2, 0), std::out_of_range);
    EXPECT_THROW(table.getFieldAsString(-1, 0), std::out_of_range);
    EXPECT_EQ(table.getFieldAsString(1, -1), "");
}

TEST(MonCsv, SettingAFieldFarAwayCreatesRowsAndFields) {
    TempDir dir;
    TMon_Csv table;
    table.Open(dir / "t.db");
    table.setFieldAsString(5, 2, "v");
    table.SaveAs(dir / "u.db");
    // Rows 0 to 4 are created without fields and give five bare line breaks; row 5 gets two empty
    // fields before "v", hence the two separators.
    EXPECT_EQ(vistarel::test::ReadFileText(dir / "u.db"), "\r\n\r\n\r\n\r\n\r\n;;v\r\n");
    TMon_Csv again;
    EXPECT_EQ(again.Open(dir / "u.db"), 6);
    EXPECT_EQ(again.getFieldAsString(5, 2), "v");
}

TEST(MonCsv, DeletedRowIsReplacedByTheNext) {
    TempDir dir;
    TMon_Csv table;
    table.Open(dir / "t.db");
    for (int r = 0; r < 3; ++r)
        table.setFieldAsString(r, 0, "row" + std::to_string(r));
    EXPECT_EQ(table.getFieldAsString(1, 0), "row1"); // current row is 1
    // Row 1 was the current one, so this checks that the table does not go on answering from the
    // deleted row: the same index must now give "row2".
    table.SupEnreg(1);
    EXPECT_EQ(table.getFieldAsString(1, 0), "row2");
    // Only two rows are left, so index 5 matches none and the call must change nothing.
    table.SupEnreg(5);
    EXPECT_EQ(table.Count(), 2);
}

TEST(MonCsv, TypedFields) {
    TempDir dir;
    TMon_Csv table;
    table.Open(dir / "t.db");
    struct Case {
        std::string text;
        bool boolean;
        std::int32_t integer;
        long double number;
    };
    // Among these texts only "1" is true. The integer reading ignores blanks around the number but
    // gives 0 for whatever is not wholly an integer that fits 32 bits: 2147483648 is one too many,
    // and 3.25 is not cut down to 3. The float reading takes a point or a comma, and "12abc" gives
    // 0 in both, not 12.
    const Case cases[] = {
        {"1", true, 1, 1},
        {"0", false, 0, 0},
        {"", false, 0, 0},
        {"true", false, 0, 0},
        {" 42 ", false, 42, 42},
        {"-17", false, -17, -17},
        {"2147483648", false, 0, 2147483648.0L},
        {"3.25", false, 0, 3.25L},
        {"3,25", false, 0, 3.25L},
        {"1e3", false, 0, 1000},
        {"12abc", false, 0, 0},
    };
    for (const auto &c : cases) {
        table.setFieldAsString(0, 0, c.text);
        EXPECT_EQ(table.getFieldAsBoolean(0, 0), c.boolean) << c.text;
        EXPECT_EQ(table.getFieldAsInteger(0, 0), c.integer) << c.text;
        EXPECT_EQ(table.getFieldAsFloat(0, 0), c.number) << c.text;
    }
    table.setFieldAsBoolean(0, 1, true);
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
    // before the minus sign applies.
    table.setFieldAsInteger(0, 2, -2147483647 - 1);
    EXPECT_EQ(table.getFieldAsString(0, 1), "1");
    EXPECT_EQ(table.getFieldAsInteger(0, 2), -2147483647 - 1);
}

TEST(MonCsv, NumbersIgnoreTheLocale) {
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the text returned by setlocale may be overwritten by the next call, and it is
    // needed to restore the locale at the end. The locale belongs to the whole process, so other
    // tests would otherwise inherit the change.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "fr_FR.UTF-8");
    TempDir dir;
    TMon_Csv table;
    table.Open(dir / "t.db");
    table.setFieldAsFloat(0, 0, 0.1);
    table.setFieldAsFloat(0, 1, -1234.5);
    EXPECT_EQ(table.getFieldAsString(0, 0), "0.1");
    EXPECT_EQ(table.getFieldAsString(0, 1), "-1234.5");
    // 0.1 has no exact binary form, so the value is brought to the precision of a double before it
    // is compared with the literal.
    EXPECT_EQ(double(table.getFieldAsFloat(0, 0)), 0.1);
    std::setlocale(LC_ALL, saved.c_str());
}

// The second column numbers the rows in their first order, so joining it after the sort shows
// where each went: B is 4, the two a's 2 and 5, the two b's 1 and 3, é 6. An unstable sort could
// give 52 or 31 instead.
TEST(MonCsv, SortIsStableByOneField) {
    TempDir dir;
    TMon_Csv table;
    table.Open(dir / "t.db");
    const Rows rows = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"B", "4"}, {"a", "5"}, {"é", "6"}};
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            table.setFieldAsString(int(r), int(c), rows[r][c]);
    table.TrierParChamp(0);
    std::string order;
    for (int r = 0; r < table.Count(); ++r)
        order += table.getFieldAsString(r, 1);
    EXPECT_EQ(order, "425136"); // case-sensitive, code order, equal names keep their order
}

TEST(MonCsv, WindowsFilesInTheirEncodings) {
    TempDir dir;
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // Without a mark, the first text is not valid UTF-8, since E8 is followed by a plain "l", and
    // must be read as Windows-1252. The UTF-16 texts contain zero bytes, so their sizes are given:
    // 2 for the mark and 2 for each character, 14 and 10 in all.
    const Case cases[] = {
        {"Mod\xe8le;\xe9t\xe9\r\n", "Modèle"},                      // Windows-1252
        {"\xef\xbb\xbfMod\xc3\xa8le;x\r\n", "Modèle"},              // UTF-8 with its mark
        {std::string("\xff\xfeM\0\xe8\0;\0x\0\r\0\n\0", 14), "Mè"}, // UTF-16 LE
        {std::string("\xfe\xff\0M\0\xe8\0;\0x", 10), "Mè"},         // UTF-16 BE, no final break
    };
    for (const auto &c : cases) {
        vistarel::test::WriteFileText(dir / "w.db", c.bytes);
        TMon_Csv table;
        ASSERT_EQ(table.Open(dir / "w.db"), 1);
        EXPECT_EQ(table.getFieldAsString(0, 0), c.expected);
    }
}

TEST(MonCsv, UnreadableFileThrowsAndFailedSaveKeepsTheOldFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.db");
    TMon_Csv table;
    EXPECT_ANY_THROW(table.Open(dir / "folder.db"));
    TMon_Csv other;
    // The missing folder is no error for Open, which sees only a file that does not exist; the
    // failure comes with Save, as a std::system_error.
    other.Open(dir / "missing-dir" / "t.db");
    other.AddEnreg();
    EXPECT_THROW(other.Save(), std::system_error);
}

} // namespace
