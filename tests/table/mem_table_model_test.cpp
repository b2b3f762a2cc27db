// The table's model: fields, rows and navigation, values, numbers without the locale, and the
// CSV loading that the GPS injection reads its track tables with.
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
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// Without a current row the position is 0 and both end flags are true at once. The last 13
// characters of the version text are exactly " version 2.02", and the size check demands a name in
// front of them.
TEST(MemTableModel, NewTableAndVersion) {
    TMemTable table;
    EXPECT_EQ(table.CSVSeparator, ";");
    EXPECT_EQ(table.QuoteSeparator, "\"");
    EXPECT_TRUE(table.BeginningOfFile);
    EXPECT_TRUE(table.EndOfFile);
    EXPECT_EQ(table.GetCurrentRow(), 0);
    EXPECT_EQ(table.GetVersionNumber(), 202);
    const std::string version = table.GetVersion();
    EXPECT_EQ(version.substr(version.size() - 13), " version 2.02");
    EXPECT_GT(version.size(), 13u);
}

// Names are compared without regard to letter case, accented letters included, but stored as
// given. Spaces count as part of a name: " lon" keeps its leading space, while a name made of
// spaces alone is refused.
TEST(MemTableModel, FieldsAreNamedOnceWhateverTheLetterCase) {
    TMemTable table;
    EXPECT_TRUE(table.AddField("Lat"));
    EXPECT_FALSE(table.AddField("lat"));
    EXPECT_FALSE(table.AddField("LAT"));
    EXPECT_FALSE(table.AddField(""));
    EXPECT_FALSE(table.AddField("   "));
    EXPECT_TRUE(table.AddField("Élévation"));
    EXPECT_FALSE(table.AddField("élévation"));
    EXPECT_TRUE(table.AddField(" lon"));
    EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"Lat", "Élévation", " lon"}));
    // The two lookups count differently. GetFieldIndex starts at 1 and answers 0 for a missing
    // name; FieldPositionRead starts at 0 and answers -1. So the 1 for "lat" is the first field
    // and the 1 for "ÉLÉVATION" is the second.
    EXPECT_EQ(table.GetFieldIndex("lat"), 1);
    EXPECT_EQ(table.FieldPositionRead("ÉLÉVATION"), 1);
    EXPECT_EQ(table.GetFieldIndex("missing"), 0);
    EXPECT_EQ(table.FieldPositionRead("missing"), -1);
    // Reading a name by number starts at 1, so with three fields both 0 and 4 are outside and give
    // an empty text.
    EXPECT_EQ(table.GetFieldName(0), "");
    EXPECT_EQ(table.FieldNameRead(4), "");
    EXPECT_EQ(table.DataTypeRead(1), "STRING");
    table.DataTypeWrite(1, "FLOAT");
    // A type written to a field that does not exist is dropped silently; the read of field 9 below
    // still gives "".
    table.DataTypeWrite(9, "FLOAT");
    EXPECT_EQ(table.DataTypeRead(1), "FLOAT");
    EXPECT_EQ(table.DataTypeRead(9), "");

    // Renaming keeps the names distinct and not blank.
    EXPECT_FALSE(table.FieldNameWrite(2, "LAT"));
    EXPECT_FALSE(table.FieldNameWrite(2, " "));
    EXPECT_FALSE(table.FieldNameWrite(5, "x"));
    // Changing only the case of a field's own name is allowed: the check for a repeated name must
    // leave out the field being renamed, or "Lat" could not become "lat".
    EXPECT_TRUE(table.FieldNameWrite(1, "lat"));
    EXPECT_TRUE(table.FieldNameWrite(2, "alt"));
    EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"lat", "alt", " lon"}));
}

// Every row must hold one value per field, so adding a field appends an empty value to the
// existing rows and removing one takes its value out of them.
TEST(MemTableModel, AddingAndRemovingFieldsKeepsEveryRowInStep) {
    TMemTable table;
    Fill(table, {"a", "b"}, {{"1", "2"}, {"3", "4"}});
    EXPECT_TRUE(table.AddField("c"));
    EXPECT_EQ(RowsOf(table), (Rows{{"1", "2", ""}, {"3", "4", ""}}));
    EXPECT_TRUE(table.RemoveField("A"));
    EXPECT_FALSE(table.RemoveField("a"));
    EXPECT_EQ(RowsOf(table), (Rows{{"2", ""}, {"4", ""}}));
    // The copy is taken while the table has two fields and pasted once it has three. The copied
    // {"4", ""} must be widened to {"4", "", ""}, or the pasted row would be shorter than the
    // others.
    EXPECT_TRUE(table.CopyRow());
    EXPECT_TRUE(table.AddField("d"));
    table.AddRow();
    EXPECT_TRUE(table.PasteRow());
    EXPECT_EQ(RowsOf(table).back(), (std::vector<std::string>{"4", "", ""}));
}

// A failed move changes the end flags but not the current row. Stepping past one end sets that
// end's flag alone, while an empty table or a row number out of range sets both.
TEST(MemTableModel, Navigation) {
    TMemTable table;
    table.AddField("n");
    EXPECT_FALSE(table.GoFirst());
    EXPECT_TRUE(table.BeginningOfFile && table.EndOfFile);
    EXPECT_FALSE(table.GoLast());
    EXPECT_FALSE(table.GoNext());
    EXPECT_TRUE(table.BeginningOfFile && table.EndOfFile);
    EXPECT_FALSE(table.GoPrevious());
    EXPECT_TRUE(table.BeginningOfFile && table.EndOfFile);

    // An added row becomes the current one and clears both flags, even when it is the first or the
    // last row: the flags tell of a move that failed, not of standing on an end row.
    for (const char *v : {"1", "2", "3"}) {
        table.AddRow();
        table.SetData("n", v);
        EXPECT_FALSE(table.BeginningOfFile || table.EndOfFile);
    }
    EXPECT_EQ(table.GetCurrentRow(), 3);
    // Row 3 is the last, so the step fails and raises EndOfFile while row 3 stays current. A loop
    // must therefore stop on the result or the flag, not on the row number.
    EXPECT_FALSE(table.GoNext());
    EXPECT_TRUE(table.EndOfFile);
    EXPECT_FALSE(table.BeginningOfFile);
    EXPECT_EQ(table.GetCurrentRow(), 3);
    EXPECT_TRUE(table.GoFirst());
    EXPECT_FALSE(table.GoPrevious());
    EXPECT_TRUE(table.BeginningOfFile);
    EXPECT_FALSE(table.EndOfFile);
    EXPECT_EQ(table.GetPosition(), 1);
    EXPECT_TRUE(table.GoNext());
    EXPECT_EQ(table.GetData("n"), "2");
    // Go(4) with three rows is refused and both flags go up, but the table stays on row 2, where
    // GoNext had left it.
    EXPECT_FALSE(table.Go(4));
    EXPECT_TRUE(table.BeginningOfFile && table.EndOfFile);
    EXPECT_EQ(table.GetCurrentRow(), 2);
    EXPECT_FALSE(table.Go(0));
    EXPECT_TRUE(table.GoLast());
    EXPECT_EQ(table.GetData("n"), "3");

    EXPECT_TRUE(table.Go(2));
    EXPECT_TRUE(table.SavePosition());
    EXPECT_TRUE(table.GoFirst());
    EXPECT_TRUE(table.RestorePosition());
    EXPECT_EQ(table.GetCurrentRow(), 2);
    // Cutting the table to one row removes the saved row 2, so restoring it is refused, and the
    // current row is pulled back to 1.
    table.ForceRows(1);
    EXPECT_FALSE(table.RestorePosition());
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.GetCurrentRow(), 1);
    // Growing the table adds rows of empty values below and leaves the current row where it was.
    table.ForceRows(3);
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.GetCurrentRow(), 1);
    EXPECT_EQ(table.AccessDataRead(1, 3), "");
    // With no rows left there is no current row, hence no position to save.
    table.ForceRows(0);
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.GetCurrentRow(), 0);
    EXPECT_FALSE(table.SavePosition());
}

TEST(MemTableModel, InsertingAndRemovingRows) {
    TMemTable table;
    table.AddField("n");
    // Without a current row a new row goes to the top.
    EXPECT_TRUE(table.InsertRow(false));
    table.SetData("n", "b");
    // false inserts above the current row and true below it, and the new row becomes current. Here
    // "a" goes above "b"; then, from row 2, "c" goes below it as row 3.
    EXPECT_TRUE(table.InsertRow(false));
    table.SetData("n", "a");
    EXPECT_TRUE(table.Go(2));
    EXPECT_TRUE(table.InsertRow(true));
    table.SetData("n", "c");
    EXPECT_EQ(table.GetCurrentRow(), 3);
    EXPECT_EQ(RowsOf(table), (Rows{{"a"}, {"b"}, {"c"}}));

    // The current row stays the same row when another one goes.
    EXPECT_TRUE(table.RemoveRowByIndex(1));
    // Row 1 went while row 3 was current, so the current number must drop to 2 to stay on "c".
    // Without that shift it would point past the two rows left.
    EXPECT_EQ(table.GetData("n"), "c");
    EXPECT_FALSE(table.RemoveRowByIndex(0));
    EXPECT_FALSE(table.RemoveRowByIndex(3));
    // Removing the last row makes the new last row current.
    EXPECT_TRUE(table.RemoveRow());
    EXPECT_EQ(table.GetData("n"), "b");
    EXPECT_TRUE(table.RemoveRow());
    EXPECT_EQ(table.GetCurrentRow(), 0);
    // Without a current row nothing is removed.
    EXPECT_FALSE(table.RemoveRow());
    table.AddRow();
    table.AddRow();
    // Removing a row that is not the last keeps the number: the row below moves up and becomes
    // current as row 1.
    table.Go(1);
    EXPECT_TRUE(table.RemoveRow());
    EXPECT_EQ(table.GetCurrentRow(), 1);
}

// Reading a field or row that does not exist gives "" or 0, and writing to one does nothing, so
// callers get no error to handle. The price is that a misspelt field name looks like an empty
// value.
TEST(MemTableModel, MissingFieldsAndRowsGiveNothing) {
    TMemTable table;
    Fill(table, {"x"}, {{"1"}});
    TMemTable empty;
    empty.AddField("x");
    EXPECT_EQ(empty.GetData("x"), "");
    EXPECT_EQ(empty.GetFloat("x"), 0);
    EXPECT_EQ(empty.AccessDataRead(1, 0), "");
    EXPECT_EQ(empty.AccessDataRead(1, 1), "");
    empty.SetData("x", "lost");
    // Comparing with "" is still false here: a missing row is not treated as a row with an empty
    // value.
    EXPECT_FALSE(empty.MatchData("x", "=", ""));
    EXPECT_FALSE(empty.InitFieldWithData("x", "v"));

    EXPECT_EQ(table.GetData("y"), "");
    EXPECT_EQ(table.GetDataByIndex(2), "");
    EXPECT_EQ(table.AccessDataRead(0, 1), "");
    EXPECT_EQ(table.AccessDataRead(2, 1), "");
    EXPECT_EQ(table.AccessDataRead(1, 2), "");
    EXPECT_EQ(table.AccessDataRead(1, 1), "1");
    // The write neither creates the field "y" nor touches the existing value, as the row check
    // below shows.
    table.SetData("y", "lost");
    EXPECT_EQ(RowsOf(table), (Rows{{"1"}}));
}

// Quotes stay in the stored value. GetData by name drops them, inner ones included, so a "b" reads
// as a b, while GetDataByIndex gives the stored text untouched.
TEST(MemTableModel, ValuesTypedAndWithoutQuotes) {
    TMemTable table;
    Fill(table, {"lat", "name"}, {{"\"45.5\"", "a \"b\""}, {"", ""}});
    table.GoFirst();
    EXPECT_EQ(table.GetData("LAT"), "45.5");
    EXPECT_EQ(table.GetDataByIndex(1), "\"45.5\"");
    EXPECT_EQ(table.GetFloat("lat"), 45.5);
    EXPECT_EQ(table.GetFloatByIndex(1), 45.5);
    EXPECT_EQ(table.GetData("name"), "a b");
    table.SetFloat("lat", -0.25);
    EXPECT_EQ(table.GetDataByIndex(1), "-0.25");
    table.SetFloatByIndex(2, 3);
    EXPECT_EQ(table.GetData("name"), "3");
    table.SetInteger("lat", -42);
    EXPECT_EQ(table.GetDataByIndex(1), "-42");
    table.SetData("lat", "-7.9");
    // The fraction is cut towards zero, so -7.9 gives -7 and not -8. A value too large for 64
    // bits, such as 1e300 below, is held at INT64_MAX.
    EXPECT_EQ(table.GetInteger("lat"), -7);
    table.SetData("lat", "1e300");
    EXPECT_EQ(table.GetInteger("lat"), INT64_MAX);

    // These two fill the field in all rows, not just the current one, and leave the current row
    // where it was.
    EXPECT_TRUE(table.InitFieldWithValue("name", 0.5));
    EXPECT_TRUE(table.InitFieldWithData("Lat", "z"));
    EXPECT_FALSE(table.InitFieldWithData("none", "z"));
    EXPECT_EQ(table.GetCurrentRow(), 1);
    EXPECT_EQ(RowsOf(table), (Rows{{"z", "0.5"}, {"z", "0.5"}}));
}

TEST(MemTableModel, RobustNumbers) {
    struct Case {
        const char *text;
        double value;
    };
    // Comma and point both serve as the decimal mark, and characters that cannot belong to a
    // number are dropped before reading: "N 45°30,5" comes down to "4530.5". What remains must be
    // one whole number starting with a digit after an optional sign, otherwise the answer is 0. So
    // "1,000.5", with two marks, gives 0, as do ".5", "1e+" and the overflowing "1e999", whereas
    // "4." is accepted.
    const Case cases[] = {
        {"1,5", 1.5},
        {"1.5", 1.5},
        {".5", 0},
        {"12 km", 12},
        {"-", 0},
        {"1E", 0},
        {"1e+", 0},
        {"-1.25e2", -125},
        {"+3", 3},
        {"4.", 4},
        {"1.2.3", 0},
        {"1-2", 0},
        {"E5", 0},
        {"", 0},
        {"N 45°30,5", 4530.5},
        {"1,000.5", 0},
        {"1e999", 0},
        {"--1", 0},
        {"\"45.5\"", 45.5},
        {"0,000001", 1e-6},
    };
    // The comparison is exact, not within a tolerance, so each text must give the very double that
    // the compiler makes of the literal.
    for (const auto &c : cases)
        EXPECT_EQ(TMemTable::RobustStrToFloat(c.text), c.value) << c.text;
    EXPECT_EQ(TMemTable::RobustFloatToStr(0.1), "0.1");
    // Numbers are written with at most 15 significant digits and no trailing zeros, so
    // 45.123456789012345 loses its last two digits and does not read back as the same double.
    EXPECT_EQ(TMemTable::RobustFloatToStr(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(TMemTable::RobustFloatToStr(-2), "-2");
    EXPECT_EQ(TMemTable::RobustFloatToStr(45.123456789012345), "45.1234567890123");
}

// Track tables written anywhere read the same under a French locale, whose decimal separator
// is a comma.
TEST(MemTableModel, NumbersIgnoreTheLocale) {
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // The name is copied because the next setlocale call may overwrite the text that `previous`
    // points to.
    const std::string saved = previous ? previous : "C";
    // A setlocale that fails changes nothing, so skipping here leaves no locale to restore.
    if (!std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "locale fr_FR.UTF-8 missing";
    TMemTable table;
    // The checks from here on are EXPECTs, which let the test run on to the restore at its end. An
    // ASSERT that failed would return early and leave the French locale to the tests that follow.
    Fill(table, {"lat"}, {{"1.5"}, {"2,25"}});
    table.GoFirst();
    EXPECT_EQ(table.GetFloat("lat"), 1.5);
    table.GoNext();
    EXPECT_EQ(table.GetFloat("lat"), 2.25);
    table.SetFloat("lat", 48.8566);
    EXPECT_EQ(table.GetData("lat"), "48.8566");
    EXPECT_EQ(TMemTable::RobustStrToFloat("-0,5e1"), -5);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(MemTableModel, ClearInitAndAssign) {
    TMemTable table;
    Fill(table, {"a", "b"}, {{"1", "2"}});
    table.SetName("t");
    // Clear removes the rows and keeps the fields; Init, at the end of the test, removes both.
    table.Clear();
    EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.GetCurrentRow(), 0);

    TMemTable other;
    Fill(other, {"x"}, {{"1"}, {"2"}});
    // Assign takes over the fields and the rows but not the name, and leaves no row current, so a
    // reader must call GoFirst before using the values.
    table.Assign(other);
    EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"x"}));
    EXPECT_EQ(RowsOf(table), (Rows{{"1"}, {"2"}}));
    EXPECT_EQ(table.GetCurrentRow(), 0);
    EXPECT_EQ(table.Name(), "t");
    // A table assigned to itself keeps everything.
    table.Assign(table);
    EXPECT_EQ(RowsOf(table), (Rows{{"1"}, {"2"}}));

    table.Init();
    EXPECT_EQ(table.FieldCount(), 0);
    EXPECT_TRUE(table.IsEmpty());
}

// The track tables of the GPS injection: "," as the separator, a header line, rows.
TEST(MemTableCsvLoad, TrackTable) {
    TempDir dir;
    WriteFileText(dir / "Trace.csv", "time,lon,lat,elevation\r\n"
                                     "2023-05-01T10:00:00Z,2.35,\"45.5\",35\r\n"
                                     "\r\n"
                                     "2023-05-01T10:00:05Z,2.36,45.51,36\r\n"
                                     "   \r\n");
    TMemTable table;
    // The separator must be set before the load, since a new table splits on ";" and would take
    // the header line as a single field.
    table.CSVSeparator = ",";
    ASSERT_TRUE(table.LoadFromFile(dir / "Trace.csv"));
    EXPECT_EQ(table.TableError, 0);
    EXPECT_EQ(table.Name(), "Trace");
    EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"time", "lon", "lat", "elevation"}));
    EXPECT_EQ(table.FieldNameRead(1), "time");
    // The empty line and the line of spaces are skipped, so four lines below the header give two
    // rows.
    ASSERT_EQ(table.RowCount(), 2);
    // Loading leaves no row current; until GoFirst, GetData would give "".
    EXPECT_EQ(table.GetCurrentRow(), 0);
    ASSERT_TRUE(table.GoFirst());
    EXPECT_EQ(table.GetData("lat"), "45.5");
    EXPECT_EQ(table.GetFloat("lat"), 45.5);
    EXPECT_EQ(table.GetFloat("Lon"), 2.35);
    ASSERT_TRUE(table.GoNext());
    EXPECT_EQ(table.GetData("time"), "2023-05-01T10:00:05Z");
    EXPECT_EQ(table.GetFloat("elevation"), 36);
    EXPECT_FALSE(table.GoNext());
}

TEST(MemTableCsvLoad, LinesAndEncodings) {
    struct Case {
        const char *what;
        std::string bytes;
        Rows rows;
    };
    // Bytes that are not valid UTF-8 are read as Windows-1252. Rows are fitted to the two fields:
    // missing values become "" and surplus ones are dropped. A backslash makes the next character
    // plain, so "\;" does not split, while "\n" and "\N" give CR LF and a backslash ending the
    // line stays. Quotes do not protect a separator: the last case splits into "a and b", and its
    // third value is dropped.
    const Case cases[] = {
        {"CR LF", "n;v\r\n1;a\r\n2;b\r\n", {{"1", "a"}, {"2", "b"}}},
        {"LF", "n;v\n1;a\n2;b\n", {{"1", "a"}, {"2", "b"}}},
        {"CR", "n;v\r1;a\r2;b", {{"1", "a"}, {"2", "b"}}},
        {"no final line end", "n;v\r\n1;a", {{"1", "a"}}},
        {"blank lines", "n;v\r\n\r\n1;a\r\n \t \r\n\n2;b\r\n\r\n", {{"1", "a"}, {"2", "b"}}},
        {"UTF-8", "n;v\r\n1;été €\r\n", {{"1", "été €"}}},
        {"UTF-8 with its mark", "\xef\xbb\xbfn;v\r\n1;Œuf\r\n", {{"1", "Œuf"}}},
        {"Windows-1252", "n;v\r\n1;\xe9t\xe9 \x80 \x8cuf\r\n", {{"1", "été € Œuf"}}},
        {"fewer and more values", "n;v\r\n1\r\n2;b;extra;more\r\n", {{"1", ""}, {"2", "b"}}},
        {"empty values", "n;v\r\n;\r\n;x\r\n", {{"", ""}, {"", "x"}}},
        {"escapes",
         "n;v\r\na\\;b;c\\\\d\r\nl1\\nl2;\\N\\x\\\r\n",
         {{"a;b", "c\\d"}, {"l1\r\nl2", "\r\nx\\"}}},
        {"quotes mean nothing", "n;v\r\n\"a;b\";\"\"\r\n", {{"\"a", "b\""}}},
    };
    TempDir dir;
    // A new table for each case keeps the fields and rows of one load from hiding a failure of the
    // next.
    for (const auto &c : cases) {
        vistarel::test::WriteFileText(dir / "t.csv", c.bytes);
        TMemTable table;
        ASSERT_TRUE(table.LoadFromCSVFile(dir / "t.csv")) << c.what;
        EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"n", "v"})) << c.what;
        EXPECT_EQ(RowsOf(table), c.rows) << c.what;
    }
}

// A blank or repeated header name gets a name of its own, so the values stay under their
// columns.
TEST(MemTableCsvLoad, BlankAndRepeatedHeaderNames) {
    struct Case {
        const char *header;
        std::vector<std::string> fields;
    };
    // The substitute name is "Champ" and the column number counted from 1; if it is taken, "_2" is
    // added. In ";Champ1" the blank column takes Champ1 first, so the real Champ1 counts as
    // repeated and becomes Champ2. An empty header line is still the header: it gives no fields
    // and is not skipped in favour of the next line.
    const Case cases[] = {
        {"a;;c", {"a", "Champ2", "c"}},
        {"a;b;A", {"a", "b", "Champ3"}},
        {"a; ;b;", {"a", "Champ2", "b", "Champ4"}},
        {";Champ1", {"Champ1", "Champ2"}},
        {"Champ2;;x", {"Champ2", "Champ2_2", "x"}},
        {"", {}},
    };
    TempDir dir;
    for (const auto &c : cases) {
        WriteFileText(dir / "h.csv", std::string(c.header) + "\r\n1;2;3;4\r\n");
        TMemTable table;
        ASSERT_TRUE(table.LoadFromCSVFile(dir / "h.csv"));
        EXPECT_EQ(FieldsOf(table), c.fields) << c.header;
        if (!c.fields.empty()) {
            table.GoFirst();
            // Each value in the row is its own column number, so the last field must hold the
            // field count. A column dropped for its blank name would shift the values and show
            // here.
            EXPECT_EQ(table.GetDataByIndex(int(c.fields.size())), std::to_string(c.fields.size()))
                << c.header;
        }
    }
}

TEST(MemTableCsvLoad, NamesFormatsAndFailures) {
    TempDir dir;
    WriteFileText(dir / "trace.gpx", "a;b\r\n1;2\r\n");
    WriteFileText(dir / "noext", "a\r\n1\r\n");
    TMemTable table;
    // Anything but .txt and .tbl is CSV.
    ASSERT_TRUE(table.LoadFromFile(dir / "trace.gpx"));
    EXPECT_EQ(table.Name(), "trace");
    EXPECT_EQ(RowsOf(table), (Rows{{"1", "2"}}));
    ASSERT_TRUE(table.LoadFromFile(dir / "noext"));
    // A file name without an extension gives an empty name, which also replaces the "trace" of the
    // previous load.
    EXPECT_EQ(table.Name(), "");

    // A failed load leaves the table as it was.
    Fill(table, {"kept"}, {{"1"}});
    EXPECT_FALSE(table.LoadFromCSVFile("  "));
    EXPECT_EQ(table.TableError, 3);
    EXPECT_EQ(table.TableErrorComment, "Le nom de fichier de la base de données est vide");
    EXPECT_FALSE(table.LoadFromCSVFile(dir / "missing.csv"));
    EXPECT_EQ(table.TableError, 3);
    EXPECT_EQ(table.TableErrorComment, "1-Impossible d'ouvrir le fichier de la base de données");
    // A directory exists but cannot be read as a file, so it must be refused like a missing one.
    EXPECT_FALSE(table.LoadFromCSVFile(dir.path()));
    EXPECT_EQ(table.TableError, 3);
    EXPECT_EQ(RowsOf(table), (Rows{{"1"}}));

    // Loading only the fields has an error text of its own and refuses an empty file, which has no
    // header line to read. LoadFromCSVFile accepts the same file at the end of the test and gives
    // a table without fields.
    EXPECT_FALSE(table.LoadFieldsFromCSVFile(dir / "missing.csv"));
    EXPECT_EQ(table.TableErrorComment, "1-Unable to open the file for reading");
    WriteFileText(dir / "empty.csv", "");
    EXPECT_FALSE(table.LoadFieldsFromCSVFile(dir / "empty.csv"));
    EXPECT_EQ(table.TableError, 3);
    EXPECT_EQ(RowsOf(table), (Rows{{"1"}}));
    ASSERT_TRUE(table.LoadFieldsFromCSVFile(dir / "trace.gpx"));
    // A load that succeeds resets the error left by the failed one. It replaces the fields and
    // drops the old rows, but does not read the file's own row, hence the empty table.
    EXPECT_EQ(table.TableError, 0);
    EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(table.IsEmpty());

    ASSERT_TRUE(table.LoadFromCSVFile(dir / "empty.csv"));
    EXPECT_EQ(table.FieldCount(), 0);
}

} // namespace
