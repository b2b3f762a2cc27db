// The quoted text format against Python's csv module: values between quote characters,
// doubled quotes, line breaks inside values; quoted values are texts, unquoted ones numbers.
#include "tools/table/mem_table/mem_table.h"

#include "tests/support/test_support.h"
#include "tests/table/table_oracle.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using table_test::FieldsOf;
using table_test::Fill;
using table_test::Rows;
using table_test::RowsOf;
using table_test::TypesOf;
using vistarel::test::ReadFileText;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// Each row: the values, then "T" and per value "s" when Python read it as quoted text, "f"
// when it read an unquoted number.
const char *kPythonRead = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    text = f.read()
import io
plain = list(csv.reader(io.StringIO(text), delimiter=sys.argv[2], quotechar=sys.argv[3]))
typed = list(csv.reader(io.StringIO(text), delimiter=sys.argv[2], quotechar=sys.argv[3],
                        quoting=csv.QUOTE_NONNUMERIC))
for row, kinds in zip(plain, typed):
    show(row)
    print('T ' + ''.join('s' if isinstance(k, str) else 'f' for k in kinds))
)";

// Rows on standard input; the last field holds numbers, written unquoted.
const char *kPythonWrite = R"(
import csv, io, sys
rows = read_rows()
out = io.StringIO()
end = sys.argv[4].encode().decode('unicode_escape')
w = csv.writer(out, delimiter=sys.argv[2], quotechar=sys.argv[3], quoting=csv.QUOTE_NONNUMERIC,
               lineterminator=end)
w.writerow(rows[0])
for i, r in enumerate(rows[1:]):
    w.writerow(r[:-1] + [float(r[-1])])
text = out.getvalue()
if sys.argv[6] == 'cut':
    text = text[:-len(end)]
with open(sys.argv[1], 'w', newline='', encoding=sys.argv[5]) as f:
    f.write(text)
# What was written for each number, as the file holds it.
for r in csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[2], quotechar=sys.argv[3]):
    show(r)
)";

// Dealt out in turn to the last field, so the seventh row gets 1.5 again. They are spelled as the
// engine must give them back, since the first test compares them as texts.
const std::vector<std::string> kNumbers = {"1.5", "-2", "48.8566", "1e-07", "0", "12345678.25"};

TEST(MemTableQuotedOracle, WhatTheEngineWritesPythonReads) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    TempDir dir;
    const auto file = dir / "q.txt";
    // The names carry both quote characters and a semicolon, so either quote has something to
    // double and the separator ";" has to be protected in the header too.
    const std::vector<std::string> fields = {"nom \"é\"", "l'autre;x", "lat"};
    Rows rows = table_test::GeneratedRows(17, 80, 2, table_test::TrickyPieces());
    // The generated rows hold two texts; the number added here is the third value, for the field
    // lat.
    for (size_t r = 0; r < rows.size(); ++r)
        rows[r].push_back(kNumbers[r % kNumbers.size()]);
    for (const char *quote : {"\"", "'"}) {
        for (const char *separator : {";", ",", "\t"}) {
            TMemTable table;
            // The file does not say which characters it was written with. The same pair must go to
            // the writing table, to Python and to the table that reads back.
            table.QuoteSeparator = quote;
            table.CSVSeparator = separator;
            Fill(table, fields, rows);
            // Fields count from 1, so 3 is lat. The type is what makes its values go out without
            // quotes.
            table.DataTypeWrite(3, "FLOAT");
            ASSERT_TRUE(table.SaveToISAMFile(file)) << table.TableErrorComment;
            const auto result = RunCommand({python, "-c", table_test::PythonScript(kPythonRead),
                                            file.string(), separator, quote});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            Rows expected = {fields};
            expected.insert(expected.end(), rows.begin(), rows.end());
            EXPECT_EQ(table_test::DecodeRows(result.out), expected) << quote << separator;
            // Names and texts quoted, numbers not.
            std::string kinds;
            // Collects the letters of each "T" line: "T ssf" adds "ssf|". The first match stands
            // on the T and the later ones on the line break before it; in both cases the next
            // space is the one before the letters. at + 1 steps past the current match, without
            // which the loop would not end.
            for (size_t at = result.out.find("T "); at != std::string::npos;
                 at = result.out.find("\nT ", at + 1))
                kinds += result.out.substr(result.out.find(' ', at) + 1, 3) + "|";
            std::string wanted = "sss|";
            for (size_t r = 0; r < rows.size(); ++r)
                wanted += "ssf|";
            EXPECT_EQ(kinds, wanted) << quote << separator;

            // A new table has no types of its own, so FLOAT for lat can only come from the missing
            // quotes in the file.
            TMemTable again;
            again.QuoteSeparator = quote;
            again.CSVSeparator = separator;
            ASSERT_TRUE(again.LoadFromISAMFile(file));
            EXPECT_EQ(FieldsOf(again), fields);
            EXPECT_EQ(TypesOf(again), (std::vector<std::string>{"STRING", "STRING", "FLOAT"}));
            EXPECT_EQ(RowsOf(again), rows);
        }
    }
}

TEST(MemTableQuotedOracle, WhatPythonWritesTheEngineReads) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    TempDir dir;
    const auto file = dir / "p.txt";
    const std::vector<std::string> fields = {"nom \"é\"", "l'autre;x", "lat"};
    Rows rows = table_test::GeneratedRows(19, 60, 2, table_test::TrickyPieces());
    for (size_t r = 0; r < rows.size(); ++r)
        rows[r].push_back(kNumbers[r % kNumbers.size()]);
    // The script takes its first row as the names and writes them as texts. Only the rows after it
    // have their last value turned into a number.
    Rows all = {fields};
    all.insert(all.end(), rows.begin(), rows.end());
    struct Variant {
        const char *separator;
        const char *quote;
        const char *lineEnd;
        const char *encoding;
        const char *finalLineEnd;
    };
    // Line ends are spelled with backslashes and decoded by the script, so no raw line break
    // travels in an argument; the tab is passed as it is. "cut" drops the final line end, leaving
    // the last value closed by the end of the file. In the cp1252 variants Python refuses a
    // character outside that set, so the generated texts must stay within it.
    const Variant variants[] = {
        {";", "\"", "\\r\\n", "utf-8", "keep"},
        {",", "'", "\\n", "utf-8-sig", "cut"},
        {";", "\"", "\\r", "cp1252", "cut"},
        {"\t", "\"", "\\n", "cp1252", "keep"},
    };
    for (const auto &v : variants) {
        const auto result =
            RunCommand({python, "-c", table_test::PythonScript(kPythonWrite), file.string(),
                        v.separator, v.quote, v.lineEnd, v.encoding, v.finalLineEnd},
                       table_test::EncodeRows(all));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The expected rows are what Python wrote, not what it was given: "0" goes through float
        // and lands in the file as 0.0, "-2" as -2.0.
        const Rows written = table_test::DecodeRows(result.out);
        TMemTable table;
        table.CSVSeparator = v.separator;
        table.QuoteSeparator = v.quote;
        // LoadFromFile is told no format, and names the table after the file without its
        // extension, "p" for p.txt.
        ASSERT_TRUE(table.LoadFromFile(file));
        EXPECT_EQ(table.Name(), "p");
        EXPECT_EQ(FieldsOf(table), fields) << v.encoding << v.lineEnd;
        EXPECT_EQ(TypesOf(table), (std::vector<std::string>{"STRING", "STRING", "FLOAT"}));
        // The first row written is the names, already checked against fields.
        EXPECT_EQ(RowsOf(table), Rows(written.begin() + 1, written.end()))
            << v.encoding << v.lineEnd;
        table.GoFirst();
        // The first row holds the first of kNumbers, 1.5, here read as a number and not as text.
        EXPECT_EQ(table.GetFloat("lat"), 1.5);
    }
}

TEST(MemTableQuotedLoad, Cases) {
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> fields;
        std::vector<std::string> types;
        Rows rows;
    };
    // Types follow the quotes: an unquoted 12 makes a FLOAT field, a quoted value a STRING one,
    // and a field with only an empty unquoted value, like z, is STRING. Unquoted blanks vanish
    // even inside a value, "1 2" giving "12", while " a " in quotes keeps its own. An empty name
    // takes its position, Champ2, and so does one that repeats an earlier name in another case,
    // "A" after "a" giving Champ3. A value beyond the last field is dropped.
    const Case cases[] = {
        {"a header of two quoted names", "\"x\";\"y\"\r\n", {"x", "y"}, {"STRING", "STRING"}, {}},
        {"a final value ended by the end of the file",
         "\"x\";\"y\"\r\n\"a\";12",
         {"x", "y"},
         {"STRING", "FLOAT"},
         {{"a", "12"}}},
        {"an unclosed quote at the end", "\"x\"\r\n\"a b", {"x"}, {"STRING"}, {{"a b"}}},
        {"LF only",
         "\"x\";\"y\"\n1;\"a\"\n2;\"b\"\n",
         {"x", "y"},
         {"FLOAT", "STRING"},
         {{"1", "a"}, {"2", "b"}}},
        {"CR only", "\"x\"\r\"a\"\r", {"x"}, {"STRING"}, {{"a"}}},
        {"each field typed",
         "x;y;z\r\n1;\"a\";\r\n",
         {"x", "y", "z"},
         {"FLOAT", "STRING", "STRING"},
         {{"1", "a", ""}}},
        {"an empty unquoted value keeps the type",
         "x\r\n1\r\n\r\n",
         {"x"},
         {"FLOAT"},
         {{"1"}, {""}}},
        {"blanks outside quotes",
         " \"x\" ; y \r\n 1 2 ; \" a \" \r\n",
         {"x", "y"},
         {"FLOAT", "STRING"},
         {{"12", " a "}}},
        {"line breaks and quotes inside",
         "\"x\"\r\n\"a\r\nb\"\"c\"\r\n",
         {"x"},
         {"STRING"},
         {{"a\r\nb\"c"}}},
        {"blank and repeated names",
         "\"a\";\"\";\"A\"\r\n1;2;3\r\n",
         {"a", "Champ2", "Champ3"},
         {"FLOAT", "FLOAT", "FLOAT"},
         {{"1", "2", "3"}}},
        {"more values than fields", "\"a\"\r\n1;2\r\n", {"a"}, {"FLOAT"}, {{"1"}}},
        {"Windows-1252", "\"\xe9t\xe9\"\r\n\"\x80\"\r\n", {"été"}, {"STRING"}, {{"€"}}},
        {"empty", "", {}, {}, {}},
    };
    TempDir dir;
    for (const auto &c : cases) {
        // One path is rewritten for each case, and a new table reads it, so nothing carries over
        // from the case before.
        WriteFileText(dir / "c.txt", c.bytes);
        TMemTable table;
        ASSERT_TRUE(table.LoadFromISAMFile(dir / "c.txt")) << c.what;
        EXPECT_EQ(FieldsOf(table), c.fields) << c.what;
        EXPECT_EQ(TypesOf(table), c.types) << c.what;
        EXPECT_EQ(RowsOf(table), c.rows) << c.what;
    }
    // A failed load must leave the table as it was: the error is 3 and the row filled in before is
    // still there.
    TMemTable table;
    Fill(table, {"kept"}, {{"1"}});
    EXPECT_FALSE(table.LoadFromISAMFile(dir / "missing.txt"));
    EXPECT_EQ(table.TableError, 3);
    EXPECT_EQ(RowsOf(table), (Rows{{"1"}}));
}

TEST(MemTableQuotedSave, NumbersAndQuotes) {
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // setlocale may reuse the memory it returns, so the name is copied before the next call.
    const std::string saved = previous ? previous : "C";
    // A French locale prints 1.5 with a comma, which is also the separator chosen here; a number
    // formatted by the locale would split into two values. Where that locale is not installed the
    // call changes nothing and the same bytes are expected.
    std::setlocale(LC_ALL, "fr_FR.UTF-8");
    TempDir dir;
    TMemTable table;
    table.CSVSeparator = ",";
    table.QuoteSeparator = "'";
    // With ' as the quote character, the ' in l'"a" is doubled and the " goes out as it is.
    Fill(table, {"nom", "lat"}, {{"l'\"a\"", ""}, {"b", ""}, {"c", ""}});
    table.DataTypeWrite(2, "FLOAT");
    table.GoFirst();
    table.SetFloat("lat", 1.5);
    table.GoNext();
    // Text in a FLOAT field: the value contains the separator and is no plain number, so it is
    // written in quotes. The third row stays empty and is written as nothing after the comma.
    table.SetData("lat", "1,5 km");
    ASSERT_TRUE(table.SaveToISAMFile(dir / "n.txt"));
    // A number keeps its point; a value that would not read back unquoted is quoted.
    EXPECT_EQ(ReadFileText(dir / "n.txt"),
              "'nom','lat'\r\n'l''\"a\"',1.5\r\n'b','1,5 km'\r\n'c',\r\n");
    std::setlocale(LC_ALL, saved.c_str());

    // Refused pairs: the same character twice, a blank on either side, a line break as separator,
    // and no quote character. The table itself was saved just above, so error 4 can only come from
    // the pair.
    for (const auto &[separator, quote] : std::vector<std::pair<std::string, std::string>>{
             {";", ";"}, {" ", "\""}, {";", " "}, {"\r", "\""}, {";", ""}}) {
        table.CSVSeparator = separator;
        table.QuoteSeparator = quote;
        EXPECT_FALSE(table.SaveToISAMFile(dir / "n.txt")) << separator << quote;
        EXPECT_EQ(table.TableError, 4);
    }
    // A table without fields is refused before a file is created.
    TMemTable empty;
    EXPECT_FALSE(empty.SaveToISAMFile(dir / "e.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "e.txt"));
}

} // namespace
