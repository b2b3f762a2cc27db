// The table engine's CSV files and their field codec, against Python's csv module reading
// and writing the same dialect (separator, backslash escapes, no quoting).
#include "tools/table/mem_table/mem_table.h"
#include "tools/table/mem_table/mem_table_parse_csv.h"

#include "tests/support/test_support.h"
#include "tests/table/table_oracle.h"

#include <gtest/gtest.h>

namespace {

using table_test::FieldsOf;
using table_test::Fill;
using table_test::Rows;
using table_test::RowsOf;
using vistarel::test::ReadFileText;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

TEST(MemTableParseCSV, EscapeAndUnescape) {
    TMemTableParseCSV codec;
    EXPECT_EQ(codec.CSVSeparator, ";");
    struct Case {
        std::string text;
        std::string escaped;
    };
    // CR LF is one break and becomes \n, while a lone CR becomes \r and a lone LF \l; the reversed
    // pair LF CR is therefore two lone breaks, \l\r. A backslash followed by a semicolon becomes
    // four characters: the backslash doubled, then the separator with its own backslash.
    const Case cases[] = {
        {"a\r\nb", "a\\nb"},        {"a;b", "a\\;b"},          {"c:\\d", "c:\\\\d"},
        {"lone\rcr", "lone\\rcr"},  {"lone\nlf", "lone\\llf"}, {"\n\r", "\\l\\r"},
        {"\\n", "\\\\n"},           {"\\;", "\\\\\\;"},        {"", ""},
        {"été \"x\"", "été \"x\""},
    };
    // The same table is read both ways, so each escaped form must lead back to exactly one text.
    for (const auto &c : cases) {
        EXPECT_EQ(codec.ToN(c.text), c.escaped) << c.text;
        EXPECT_EQ(codec.FromN(c.escaped), c.text) << c.escaped;
    }
    // Escapes of other programs: the backslash stays before any other character.
    EXPECT_EQ(codec.FromN("a\\xb\\"), "a\\xb\\");
    // Escape letters are case-sensitive: \N is not a line break.
    EXPECT_EQ(codec.FromN("\\N"), "\\N");
    // Escaping follows the current separator. Once it is a tab, a semicolon is plain text, and \;
    // keeps its backslash like any unknown escape.
    codec.CSVSeparator = "\t";
    EXPECT_EQ(codec.ToN("a\tb;c"), "a\\\tb;c");
    EXPECT_EQ(codec.FromN("a\\\tb\\;c"), "a\tb\\;c");
}

TEST(MemTableParseCSV, Splitting) {
    struct Case {
        const char *line;
        std::vector<std::string> fields;
    };
    // Fields come out still escaped; undoing that is left to FromN. A separator splits only after
    // an even number of backslashes: in a\\;b the two form an escaped backslash and the semicolon
    // splits, in a\\\;b the third one protects it. Empty fields at the start or in the middle are
    // reported, but an empty one at the end is not, so "a;" gives one field and "" none.
    const Case cases[] = {
        {"a\\;b;c", {"a\\;b", "c"}},
        {"a\\\\;b", {"a\\\\", "b"}},
        {"a\\\\\\;b;c", {"a\\\\\\;b", "c"}},
        {"a;;b", {"a", "", "b"}},
        {";b", {"", "b"}},
        {"a;", {"a"}},
        {"", {}},
        {"é;€\\", {"é", "€\\"}},
    };
    TMemTableParseCSV codec;
    for (const auto &c : cases) {
        codec.Init(c.line);
        std::vector<std::string> fields;
        std::string field;
        while (codec.NextField(field))
            fields.push_back(field);
        EXPECT_EQ(fields, c.fields) << c.line;
        // Once the line is used up, further calls must keep answering false.
        EXPECT_FALSE(codec.NextField(field));
    }
}

TEST(MemTableParseCSV, EveryTextComesBack) {
    const Rows rows = table_test::GeneratedRows(7, 200, 3, table_test::TrickyPieces());
    TMemTableParseCSV codec;
    // The euro sign takes three bytes in UTF-8, so this also covers a separator longer than one
    // byte.
    for (const char *separator : {";", ",", "\t", "€"}) {
        codec.CSVSeparator = separator;
        for (const auto &row : rows) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i)
                line += (i ? separator : "") + codec.ToN(row[i]);
            codec.Init(line);
            std::string field;
            for (const auto &value : row) {
                // A last empty value has no field to read, as with "a;" above, so NextField may
                // fail there. The comparison that follows then requires field to have been left
                // empty, not holding the previous value.
                ASSERT_TRUE(codec.NextField(field) || value.empty()) << line;
                EXPECT_EQ(codec.FromN(field), value) << line;
            }
        }
    }
}

// Both scripts go through table_test::PythonScript before running, and show and read_rows are not
// defined in them. newline='' hands line ends to the csv module untouched, and the raw string lets
// Python see '\\', a single backslash.
const char *kPythonRead = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f, delimiter=sys.argv[2], quoting=csv.QUOTE_NONE, escapechar='\\',
                          quotechar=None):
        show(row)
)";

// Arguments in order: file, separator, line end, encoding, and "cut" to drop the final line end.
// The line end travels as visible text such as \r\n and is decoded in the script; newline='' then
// keeps Python from translating it on writing.
const char *kPythonWrite = R"(
import csv, io, sys
rows = read_rows()
out = io.StringIO()
w = csv.writer(out, delimiter=sys.argv[2], quoting=csv.QUOTE_NONE, escapechar='\\',
               quotechar=None, lineterminator=sys.argv[3].encode().decode('unicode_escape'))
for r in rows:
    w.writerow(r)
text = out.getvalue()
if sys.argv[5] == 'cut':
    text = text[:-len(w.dialect.lineterminator)]
with open(sys.argv[1], 'w', newline='', encoding=sys.argv[4]) as f:
    f.write(text)
)";

// The escapes that Python's reader takes as plain letters.
std::string LineBreaksAsLetters(const std::string &value) {
    // Python drops the backslash and keeps the next character as it is. A value "a", CR LF, "b" is
    // written by the engine as a\nb, which Python reads as "anb".
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // The pair must be tested before the lone CR, and its LF skipped, or CR LF would give "rl"
        // where the file gives "n".
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            out += 'n';
            ++i;
        } else if (value[i] == '\r') {
            out += 'r';
        } else if (value[i] == '\n') {
            out += 'l';
        } else {
            out += value[i];
        }
    }
    return out;
}

TEST(MemTableCsvOracle, WhatTheEngineWritesPythonReads) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    TempDir dir;
    const std::vector<std::string> fields = {"nom;é", "c:\\x", "Œ \"q\""};
    const Rows rows = table_test::GeneratedRows(11, 120, 3, table_test::TrickyPieces());
    for (const char *separator : {";", ",", "\t"}) {
        TMemTable table;
        table.CSVSeparator = separator;
        Fill(table, fields, rows);
        const auto file = dir / "t.csv";
        ASSERT_TRUE(table.SaveToCSVFile(file)) << table.TableErrorComment;
        EXPECT_EQ(table.TableError, 0);
        const auto result = RunCommand(
            {python, "-c", table_test::PythonScript(kPythonRead), file.string(), separator});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The field names hold no line break, so they are expected unchanged; their semicolon,
        // backslash and quotes still test escaping in the header line.
        Rows expected = {fields};
        for (const auto &row : rows) {
            expected.emplace_back();
            for (const auto &value : row)
                expected.back().push_back(LineBreaksAsLetters(value));
        }
        EXPECT_EQ(table_test::DecodeRows(result.out), expected) << separator;
        // Every line ends with CR LF.
        const std::string text = ReadFileText(file);
        // One line feed per row plus one for the header also proves that no value let a raw line
        // feed into the file.
        size_t lf = 0, crlf = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            lf += text[i] == '\n';
            crlf += text[i] == '\n' && i > 0 && text[i - 1] == '\r';
        }
        EXPECT_EQ(lf, rows.size() + 1);
        EXPECT_EQ(crlf, lf);
        // And the engine reads it back whole, line breaks included.
        TMemTable again;
        // The separator must be set before loading, to the one the file was written with.
        again.CSVSeparator = separator;
        ASSERT_TRUE(again.LoadFromCSVFile(file));
        EXPECT_EQ(FieldsOf(again), fields);
        EXPECT_EQ(RowsOf(again), rows);
    }
}

TEST(MemTableCsvOracle, WhatPythonWritesTheEngineReads) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    TempDir dir;
    const std::vector<std::string> fields = {"nom;é", "c:\\x", "Œ \"q\""};
    // Values stay on one line because Python's writer has no letter escapes for line breaks,
    // unlike the engine.
    const Rows rows = table_test::GeneratedRows(13, 60, 3, table_test::TrickyPiecesOnOneLine());
    Rows all = {fields};
    all.insert(all.end(), rows.begin(), rows.end());
    struct Variant {
        const char *separator;
        const char *lineEnd;
        const char *encoding;
        const char *finalLineEnd;
    };
    // The table is told only the separator, so it has to cope with the line end and encoding by
    // itself. utf-8-sig puts a byte order mark first, which must not end up in the first field
    // name. "cut" leaves the last row ending at the end of the file.
    const Variant variants[] = {
        {";", "\\r\\n", "utf-8", "keep"},
        {",", "\\n", "utf-8-sig", "cut"},
        {";", "\\r", "cp1252", "keep"},
        {"\t", "\\r\\n", "cp1252", "cut"},
    };
    for (const auto &v : variants) {
        const auto file = dir / "p.csv";
        // The rows reach the script through standard input, so no value passes through the command
        // line.
        const auto result =
            RunCommand({python, "-c", table_test::PythonScript(kPythonWrite), file.string(),
                        v.separator, v.lineEnd, v.encoding, v.finalLineEnd},
                       table_test::EncodeRows(all));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        TMemTable table;
        table.CSVSeparator = v.separator;
        ASSERT_TRUE(table.LoadFromCSVFile(file));
        EXPECT_EQ(FieldsOf(table), fields) << v.encoding << v.lineEnd;
        EXPECT_EQ(RowsOf(table), rows) << v.encoding << v.lineEnd;
    }
}

TEST(MemTableCsvSave, WhatCannotBeKeptIsRefused) {
    TempDir dir;
    const auto file = dir / "t.csv";
    // This content must survive each refusal below, so a refused save may not truncate the file
    // first.
    WriteFileText(file, "before");
    struct Case {
        const char *what;
        std::vector<std::string> fields;
        Rows rows;
        const char *separator;
    };
    // One empty value makes an empty line, and two empty values around a tab make a line holding
    // only that tab: both would be lost as blank lines on reading. With "n" as separator, \n could
    // mean either an escaped separator or a CR LF; a backslash would clash with the escape sign
    // itself.
    const Case cases[] = {
        {"no field", {}, {}, ";"},
        {"a row of one empty value", {"a"}, {{"x"}, {""}}, ";"},
        {"a row of empty values between blank separators", {"a", "b"}, {{"", ""}}, "\t"},
        {"the separator is a backslash", {"a"}, {{"x"}}, "\\"},
        {"the separator is an escape letter", {"a"}, {{"x"}}, "n"},
        {"the separator is a line end", {"a"}, {{"x"}}, "\n"},
        {"no separator", {"a"}, {{"x"}}, ""},
    };
    for (const auto &c : cases) {
        TMemTable table;
        Fill(table, c.fields, c.rows);
        table.CSVSeparator = c.separator;
        EXPECT_FALSE(table.SaveToCSVFile(file)) << c.what;
        EXPECT_EQ(table.TableError, 4) << c.what;
        EXPECT_FALSE(table.TableErrorComment.empty()) << c.what;
        EXPECT_EQ(ReadFileText(file), "before") << c.what;
    }
    // A table that could be saved, with a path whose folder does not exist: the error is 3, for
    // the file, and not 4, for content that cannot be kept.
    TMemTable table;
    Fill(table, {"a"}, {{"x"}});
    EXPECT_FALSE(table.SaveToCSVFile(dir / "missing" / "t.csv"));
    EXPECT_EQ(table.TableError, 3);
    EXPECT_EQ(table.TableErrorComment, "1-Unable to open the file for writing");
}

// Values of blanks only would make a blank line, which reading skips: they are kept.
TEST(MemTableCsvSave, BlankValuesAreKept) {
    TempDir dir;
    // Set against the refusals above: two empty values with ";" give the line ";", which is not
    // blank, so they are accepted where a tab is refused. With a tab, a single space in either
    // value is enough for the row to be kept.
    const struct {
        std::vector<std::string> fields;
        Rows rows;
        const char *separator;
    } cases[] = {
        {{"a"}, {{" "}, {"\t"}, {"x"}}, ";"},
        {{"a", "b"}, {{"", " "}, {" ", ""}, {"", "x"}}, "\t"},
        {{"a", "b"}, {{"", ""}, {" ", " "}}, ";"},
    };
    for (const auto &c : cases) {
        TMemTable table;
        table.CSVSeparator = c.separator;
        Fill(table, c.fields, c.rows);
        ASSERT_TRUE(table.SaveToCSVFile(dir / "b.csv")) << table.TableErrorComment;
        TMemTable again;
        again.CSVSeparator = c.separator;
        ASSERT_TRUE(again.LoadFromCSVFile(dir / "b.csv"));
        // The exact comparison shows that spaces and tabs are neither trimmed nor turned into
        // empty values.
        EXPECT_EQ(RowsOf(again), c.rows);
    }
}

TEST(MemTableCsvSave, SaveToFileByName) {
    TempDir dir;
    TMemTable table;
    Fill(table, {"a", "b"}, {{"1", "x y"}});
    // The extension picks the format whatever its case; an unknown or absent one falls back to
    // CSV, with ";" as separator when none was set.
    for (const char *name : {"t.csv", "t.CSV", "t.dat", "t"}) {
        ASSERT_TRUE(table.SaveToFile(dir / name)) << name;
        EXPECT_EQ(ReadFileText(dir / name), "a;b\r\n1;x y\r\n") << name;
    }
    ASSERT_TRUE(table.SaveToFile(dir / "t.txt"));
    // The .txt form puts quotes round each value, numbers and field names included.
    EXPECT_EQ(ReadFileText(dir / "t.txt"), "\"a\";\"b\"\r\n\"1\";\"x y\"\r\n");
    ASSERT_TRUE(table.SaveToFile(dir / "t.tbl"));
    // Only the three-byte mark at the start is checked here, not the rest of the file.
    EXPECT_EQ(ReadFileText(dir / "t.tbl").substr(0, 3), "TBL");
}

TEST(MemTableCsvSave, AppendKeepsTheFileAndItsEncoding) {
    TempDir dir;
    TMemTable table;
    Fill(table, {"a", "b"}, {{"é", "1"}, {"x;y", "2"}});
    struct Case {
        const char *what;
        std::string before;
        std::string after;
    };
    // Appending adds rows without field names, even to an empty file. A missing final line end is
    // supplied first, so "a;b" does not run into the new row. Existing line ends stay as they are,
    // while new lines end with CR LF. The lone byte \xe0 before ";" is not valid UTF-8, so that
    // file is taken as Windows-1252 and é is added as the single byte \xe9.
    const Case cases[] = {
        {"UTF-8", "a;b\r\nà;0\r\n", "a;b\r\nà;0\r\né;1\r\nx\\;y;2\r\n"},
        {"no final line end", "a;b", "a;b\r\né;1\r\nx\\;y;2\r\n"},
        {"LF", "a;b\n", "a;b\né;1\r\nx\\;y;2\r\n"},
        {"Windows-1252", "a;b\r\n\xe0;0\r\n", "a;b\r\n\xe0;0\r\n\xe9;1\r\nx\\;y;2\r\n"},
        {"empty", "", "é;1\r\nx\\;y;2\r\n"},
    };
    for (const auto &c : cases) {
        WriteFileText(dir / "a.csv", c.before);
        ASSERT_TRUE(table.AppendToCSVFile(dir / "a.csv")) << c.what;
        EXPECT_EQ(ReadFileText(dir / "a.csv"), c.after) << c.what;
    }
    // Unlike saving, appending needs an existing file and does not create one.
    EXPECT_FALSE(table.AppendToCSVFile(dir / "missing.csv"));
    EXPECT_EQ(table.TableError, 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.csv"));

    // A Windows-1252 file cannot take a character outside that encoding: nothing changes.
    WriteFileText(dir / "a.csv", "a;b\r\n\xe0;0\r\n");
    TMemTable other;
    Fill(other, {"a", "b"}, {{"中", "1"}});
    EXPECT_FALSE(other.AppendToCSVFile(dir / "a.csv"));
    // The code is 4, as for a save that refuses its content, since the file itself could be
    // opened.
    EXPECT_EQ(other.TableError, 4);
    EXPECT_EQ(ReadFileText(dir / "a.csv"), "a;b\r\n\xe0;0\r\n");
}

} // namespace
