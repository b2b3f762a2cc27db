// The spreadsheet export read back by two independent readers: Python's xlrd (Windows-1252
// texts) and LibreOffice converting it to CSV. Every value comes back as a text cell.
#include "tools/table/mem_table/mem_table.h"

#include "tests/support/test_support.h"
#include "tests/table/table_oracle.h"

#include <gtest/gtest.h>

namespace {

using table_test::Fill;
using table_test::Rows;
using vistarel::test::ReadFileText;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// Prints every row, the kinds of its cells ("t" text, "e" empty, "o" other) and the record
// numbers of the file in order.
const char *kXlrdRead = R"(
import struct, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252')
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    cells = [sheet.cell(r, c) for c in range(sheet.ncols)]
    show([c.value for c in cells])
    print('K ' + ''.join({xlrd.XL_CELL_TEXT: 't', xlrd.XL_CELL_EMPTY: 'e'}.get(c.ctype, 'o')
                         for c in cells))
data = open(sys.argv[1], 'rb').read()
pos, numbers = 0, []
while pos < len(data):
    number, length = struct.unpack_from('<HH', data, pos)
    numbers.append('%04x' % number)
    pos += 4 + length
print('N ' + ' '.join(numbers))
)";

// `show` is not defined in the script itself, so the script cannot be given to Python bare: the
// test passes it through PythonScript, as is done with kXlrdRead. newline='' leaves the line ends
// to the csv module instead of having them translated first.
const char *kCsvRead = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        show(row)
)";

// Picks the output lines that begin with `kind`, drops that letter and the space after it, and
// closes each with "|" so that row boundaries stay visible in one string. The output "K tt\nK
// te\n" read with 'K' gives "tt|te|"; an output without such a line gives "".
std::string Lines(const std::string &out, char kind) {
    std::string lines;
    for (size_t at = 0; at < out.size();) {
        // On a last line without a line end, `end` is npos: the count end - at is then huge,
        // substr stops at the end of the text, and `at` becomes out.size(), which ends the loop.
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        if (!line.empty() && line[0] == kind)
            lines += line.substr(2) + "|";
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

TEST(MemTableExcelOracle, XlrdReadsEveryValueAsText) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "xlrd");
    TempDir dir;
    const std::vector<std::string> fields = {"nom", "Été \"q\"", "note;x"};
    Rows rows = table_test::GeneratedRows(31, 150, 3, table_test::TrickyPieces());
    // The cut at 255 characters falls inside the run of 'x', so the "é" must vanish too. This row
    // and the next put a too long and an empty text at known places.
    rows[3][1] = std::string(300, 'x') + "é";
    rows[4][2] = "";
    TMemTable table;
    Fill(table, fields, rows);
    const auto file = dir / "t.xls";
    ASSERT_TRUE(table.SaveToExcelFile(file)) << table.TableErrorComment;
    const auto result =
        RunCommand({python, "-c", table_test::PythonScript(kXlrdRead), file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    Rows expected = {fields};
    // The names take the top row of the sheet, so data row r is expected at index r + 1: the long
    // text put in rows[3] is cut in expected[4].
    expected.insert(expected.end(), rows.begin(), rows.end());
    // A text cell holds 255 characters at most.
    expected[4][1] = std::string(255, 'x');
    EXPECT_EQ(table_test::DecodeRows(result.out), expected);
    // Every cell is a text cell, the empty texts too.
    std::string kinds;
    // The values alone cannot show this, since xlrd gives "" for an absent cell as well as for an
    // empty text. The kinds can: a row with an empty value must print "ttt", not "tte".
    for (const auto &row : expected)
        kinds += std::string(row.size(), 't') + "|";
    EXPECT_EQ(Lines(result.out, 'K'), kinds);
}

// The largest table the export takes is read whole by xlrd, which refuses a row more.
TEST(MemTableExcelOracle, XlrdReadsTheLargestSheet) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "xlrd");
    TempDir dir;
    TMemTable table;
    table.AddField("n");
    table.AddField("x");
    // AddRow makes the new row current, so each number lands in its own row. With the names above
    // them, the 16383 rows fill 16384 rows of the sheet.
    for (int i = 1; i <= 16383; ++i) {
        table.AddRow();
        table.SetDataByIndex(1, std::to_string(i));
    }
    ASSERT_TRUE(table.SaveToExcelFile(dir / "big.xls")) << table.TableErrorComment;
    const auto result = RunCommand(
        {python, "-c",
         "import sys, xlrd\n"
         "s = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252').sheet_by_index(0)\n"
         "print(s.nrows, s.cell_value(s.nrows - 1, 0))\n",
         (dir / "big.xls").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // xlrd counts rows from 0 and nrows includes the names, so the last index is 16383 and its
    // cell holds the last value of i.
    EXPECT_EQ(result.out, "16384 16383\n");
}

// Two fields and three rows: the beginning, the dimensions, 2 × 4 text cells, the end.
TEST(MemTableExcelOracle, RecordsOfASmallTable) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "xlrd");
    TempDir dir;
    TMemTable table;
    Fill(table, {"a", "b"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}});
    ASSERT_TRUE(table.SaveToExcelFile(dir / "s.xls"));
    const auto result =
        RunCommand({python, "-c", table_test::PythonScript(kXlrdRead), (dir / "s.xls").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The whole list is compared, so one more record of whatever kind fails the test. None of
    // these records names a code page, which is why the xlrd scripts pass encoding_override.
    EXPECT_EQ(Lines(result.out, 'N'), "0809 0200 0004 0004 0004 0004 0004 0004 0004 0004 000a|");
}

TEST(MemTableExcelOracle, LibreOfficeReadsEveryValue) {
    VISTAREL_REQUIRE_TOOL("soffice");
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    TempDir dir;
    const std::vector<std::string> fields = {"nom", "Été \"q\"", "note;x"};
    Rows rows = table_test::GeneratedRows(37, 120, 3, table_test::TrickyPiecesOnOneLine());
    rows[5][2] = std::string(260, 'y');
    TMemTable table;
    Fill(table, fields, rows);
    ASSERT_TRUE(table.SaveToExcelFile(dir / "t.xls"));
    // The profile inside the temporary directory keeps the run apart from the user's settings and
    // from a LibreOffice already open. The filter options must agree with kCsvRead, which expects
    // commas, double quotes and UTF-8.
    const auto converted =
        RunCommand({"soffice", "-env:UserInstallation=file://" + (dir / "profile").string(),
                    "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                    "--outdir", (dir / "out").string(), (dir / "t.xls").string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const auto result = RunCommand(
        {python, "-c", table_test::PythonScript(kCsvRead), (dir / "out" / "t.csv").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Rows expected = {fields};
    expected.insert(expected.end(), rows.begin(), rows.end());
    // rows[5] sits one lower under the names, and its 260 characters are cut to 255.
    expected[6][2] = std::string(255, 'y');
    EXPECT_EQ(table_test::DecodeRows(result.out), expected);
}

// A refused export must not truncate a file that already exists, so the file gets a known content
// first and is read back after the refusals.
TEST(MemTableExcel, RefusalsLeaveTheFileAsItWas) {
    TempDir dir;
    const auto file = dir / "t.xls";
    WriteFileText(file, "before");
    struct Case {
        const char *what;
        std::vector<std::string> fields;
        Rows rows;
        int error;
    };
    // Refusals caused by the content of the table answer 4. The 257 empty strings only set the
    // number of columns, one more than the 256 an .xls sheet can hold.
    const Case cases[] = {
        {"no field", {}, {}, 4},
        {"a character outside Windows-1252", {"a"}, {{"中"}}, 4},
        {"a field name outside Windows-1252", {"Ω"}, {}, 4},
        {"too many columns", std::vector<std::string>(257), {}, 4},
    };
    for (const auto &c : cases) {
        TMemTable table;
        table.Init();
        // AddField refuses blank and repeated names, so the empty strings become "f0" to "f256";
        // otherwise the table would never reach 257 columns.
        for (size_t i = 0; i < c.fields.size(); ++i)
            table.AddField(c.fields[i].empty() ? "f" + std::to_string(i) : c.fields[i]);
        for (const auto &row : c.rows) {
            table.AddRow();
            table.SetDataByIndex(1, row[0]);
        }
        EXPECT_FALSE(table.SaveToExcelFile(file)) << c.what;
        EXPECT_EQ(table.TableError, c.error) << c.what;
        EXPECT_FALSE(table.TableErrorComment.empty()) << c.what;
        EXPECT_EQ(ReadFileText(file), "before") << c.what;
    }
    // A worksheet holds 16384 rows: the names and 16383 rows below them.
    TMemTable table;
    table.AddField("a");
    // One row too many: 16384 rows and the names would need 16385.
    table.ForceRows(16384);
    EXPECT_FALSE(table.SaveToExcelFile(file));
    EXPECT_EQ(table.TableError, 4);
    EXPECT_NE(table.TableErrorComment.find("16 383 lignes"), std::string::npos)
        << table.TableErrorComment;
    EXPECT_EQ(ReadFileText(file), "before");
    // The same table with one row less is accepted, so an earlier refusal does not stick to it.
    // This call does replace the "before" content.
    table.ForceRows(16383);
    EXPECT_TRUE(table.SaveToExcelFile(file));
    // A file that cannot be created answers false; nothing is thrown.
    EXPECT_FALSE(table.SaveToExcelFile(dir / "missing" / "t.xls"));
    // A file that cannot be opened gives 3, unlike the 4 of a table that cannot be represented.
    EXPECT_EQ(table.TableError, 3);
    EXPECT_EQ(table.TableErrorComment, "1-Unable to open the file for writing");
}

} // namespace
