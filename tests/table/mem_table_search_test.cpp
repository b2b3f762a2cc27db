// Search, patterns, sorts, shuffle, copy slots, duplicates and merge, as tables of cases;
// patterns against Python's fnmatch and sorts against Python's sorted, both stable oracles.
#include "tools/table/mem_table/concordances.h"
#include "tools/table/mem_table/mem_table.h"

#include "tests/support/test_support.h"
#include "tests/table/table_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using table_test::FieldsOf;
using table_test::Fill;
using table_test::Rows;
using table_test::RowsOf;
using table_test::TypesOf;
using vistarel::test::RunCommand;

// After BeginSeek each successful seek goes on from the row after the last match: "b" is found at
// 2, then at 4. When no further row matches, the seek answers false and the current row stays on
// the last match. Field names are found whatever their case, as "K" shows.
TEST(MemTableSeek, ForwardFromABeginSeek) {
    TMemTable table;
    Fill(table, {"k", "v"}, {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"b", "4"}});
    table.Go(1);
    EXPECT_TRUE(table.BeginSeek(true));
    EXPECT_TRUE(table.SeekData("k", "=", "b"));
    EXPECT_EQ(table.GetCurrentRow(), 2);
    EXPECT_TRUE(table.SeekData("K", "=", "b"));
    EXPECT_EQ(table.GetCurrentRow(), 4);
    EXPECT_FALSE(table.SeekData("k", "=", "b"));
    EXPECT_EQ(table.GetCurrentRow(), 4);
    EXPECT_TRUE(table.EndSeek());

    // The mark makes the current row the first one tested.
    table.Go(2);
    table.BeginSeek(true);
    // Row 2 holds 2 and satisfies the test itself, so the first seek stays there. Only the second
    // one moves on to row 3.
    EXPECT_TRUE(table.SeekFloat("v", ">=", 2));
    EXPECT_EQ(table.GetCurrentRow(), 2);
    EXPECT_TRUE(table.SeekFloat("v", ">=", 2));
    EXPECT_EQ(table.GetCurrentRow(), 3);
}

TEST(MemTableSeek, BackwardAndWithoutCurrentRow) {
    TMemTable table;
    Fill(table, {"k"}, {{"x"}, {"y"}, {"z"}});
    table.GoLast();
    // false walks towards the first row: from z at row 3 the seek passes y and stops on x at row
    // 1, with nothing left before it.
    table.BeginSeek(false);
    EXPECT_TRUE(table.SeekData("k", "=", "x"));
    EXPECT_EQ(table.GetCurrentRow(), 1);
    EXPECT_FALSE(table.SeekData("k", "=", "x"));
    EXPECT_EQ(table.GetCurrentRow(), 1);

    TMemTable fresh;
    Fill(fresh, {"k"}, {{"x"}, {"y"}});
    TMemTable loaded;
    // Assign leaves the copy with no current row, 0. A seek without BeginSeek then starts at row
    // 1.
    loaded.Assign(fresh);
    EXPECT_EQ(loaded.GetCurrentRow(), 0);
    EXPECT_TRUE(loaded.SeekData("k", "=", "x"));
    EXPECT_EQ(loaded.GetCurrentRow(), 1);
    // Assigned again to get back to row 0. The failed seek leaves it at 0, and EndSeek then puts
    // the table on row 2, its last.
    loaded.Assign(fresh);
    EXPECT_FALSE(loaded.SeekData("k", "=", "none"));
    EXPECT_EQ(loaded.GetCurrentRow(), 0);
    EXPECT_TRUE(loaded.EndSeek());
    EXPECT_EQ(loaded.GetCurrentRow(), 2);

    TMemTable empty;
    // A field but no row: there is nothing to stand on, so the three calls answer false, even when
    // an empty text is looked for.
    empty.AddField("k");
    EXPECT_FALSE(empty.BeginSeek(true));
    EXPECT_FALSE(empty.EndSeek());
    EXPECT_FALSE(empty.SeekData("k", "=", ""));
}

TEST(MemTableSeek, Operators) {
    struct Case {
        const char *value;
        const char *op;
        const char *text;
        bool data;
        double number;
        bool floatResult;
    };
    // Texts compare character by character, so "10" comes before "9", while the numbers say the
    // opposite. For MatchFloat a value that is no number counts as 0, which is why "b" is below 3
    // and "a" equals 0. Quotes around a stored value are left out of the comparison. LIKE is
    // accepted in any case, ignores the case of the text, and is false for numbers. "<>" and "=="
    // are not operators here: both answer false, even where the values do differ or are equal.
    const Case cases[] = {
        {"b", "<", "c", true, 3, true},         {"b", ">", "a", true, 0, false},
        {"10", "<", "9", true, 9, false},       {"10", ">", "9", false, 9, true},
        {"\"a\"", "=", "a", true, 0, true},     {"a", "=", "A", false, 0, true},
        {"é", ">", "z", true, 0, false},        {"2,5", "<=", "2,5", true, 2.5, true},
        {"x", ">=", "x", true, 0, true},        {"abc", "LIKE", "A*", true, 0, false},
        {"abc", "like", "a?C", true, 0, false}, {"a b", "Like", "a b", true, 0, false},
        {"abc", "<>", "x", false, 1, false},    {"abc", "==", "abc", false, 0, false},
    };
    for (const auto &c : cases) {
        TMemTable table;
        Fill(table, {"f"}, {{c.value}});
        EXPECT_EQ(table.MatchData("f", c.op, c.text), c.data) << c.value << c.op << c.text;
        EXPECT_EQ(table.MatchFloat("f", c.op, c.number), c.floatResult)
            << c.value << c.op << c.number;
        // A field that does not exist answers false and raises nothing.
        EXPECT_FALSE(table.MatchData("missing", c.op, c.text));
    }
}

// Prints "1" or "0" per line: pattern and text in hex, then the flags (blanks, case).
const char *kPythonMatch = R"(
import fnmatch, sys
for line in sys.stdin.read().splitlines():
    p, t, blanks, case = line.split(' ')
    p, t = bytes.fromhex(p).decode(), bytes.fromhex(t).decode()
    if blanks == '0':
        p, t = p.replace(' ', ''), t.replace(' ', '')
    if case == '0':
        p, t = p.upper(), t.upper()
    print('1' if fnmatch.fnmatchcase(t, p.replace('#', '[0-9]')) else '0')
)";

TEST(MemTablePatterns, AgainstPythonFnmatch) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    struct Case {
        const char *pattern;
        const char *text;
    };
    // Only patterns on which both sides have the same rules belong here. fnmatch takes an unclosed
    // "[" as a plain character and lets € belong to a set, which the engine does not; those cases
    // are in RulesOfTheSets. "#" for a digit is unknown to fnmatch, so the script turns it into
    // [0-9] first.
    const Case cases[] = {
        {"a*b", "axxb"},
        {"a*b", "ab"},
        {"a?c", "abc"},
        {"a?c", "ac"},
        {"[a-c]x", "bx"},
        {"[!a-c]x", "bx"},
        {"[!a-c]x", "dx"},
        {"##", "12"},
        {"##", "1a"},
        {"#", "12"},
        {"*.jpg", "a.b.jpg"},
        {"*a", "aba"},
        {"*", ""},
        {"", ""},
        {"", "a"},
        {"*?", ""},
        {"*?", "a"},
        {"a**", "a"},
        {"a*?", "a"},
        {"*#", "ab12"},
        {"IMG_####.JPG", "IMG_0042.JPG"},
        {"IMG_####.JPG", "IMG_42.JPG"},
        {"[é-ê]t[a-z]", "été"},
        {"[a-]x", "-x"},
        {"[-a]x", "-x"},
        {"[ac-]", "b"},
        {"[c-a]", "b"},
        {"*é*", "Pré vert"},
        {"?", "é"},
        {"?", "€"},
        {"*[0-9]", "v12"},
        {"a*b*c", "aXbYbZc"},
        {"a*b*c", "aXcYb"},
        {"Été*", "été 2023"},
        {"pré vert", "Pré Vert"},
        {"pré*vert", "PRÉ  VERT"},
    };
    std::string input;
    // The engine's answers are gathered first, four per case, and Python is then started once for
    // the whole list.
    std::vector<bool> ours;
    for (const auto &c : cases) {
        for (const bool blanks : {true, false}) {
            for (const bool letterCase : {true, false}) {
                TConcordances matcher;
                matcher.like_matching = true;
                matcher.space_matching = blanks;
                matcher.case_matching = letterCase;
                ours.push_back(matcher.SI_VERIFICATION(c.pattern, c.text));
                // Hex keeps blanks in a pattern from being taken for the blanks between the four
                // parts. The script splits on exactly one blank, so an empty pattern or text still
                // counts as a part.
                input += table_test::Hex(c.pattern) + " " + table_test::Hex(c.text) + " " +
                         (blanks ? "1" : "0") + " " + (letterCase ? "1" : "0") + "\n";
            }
        }
    }
    const auto result = RunCommand({python, "-c", table_test::PythonScript(kPythonMatch)}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string expected;
    for (const bool b : ours)
        expected += b ? "1\n" : "0\n";
    // This check does not stop the test, so the loop below also stops at the end of a short
    // output.
    EXPECT_EQ(result.out.size(), expected.size());
    // Each answer is a digit and a line break, so answer i is at 2 * i. The order of the loops
    // gives the case back: i = 6 is cases[1], with blanks removed (6 / 2 = 3, odd) and letter case
    // respected (6 is even).
    for (size_t i = 0; i < ours.size() && 2 * i < result.out.size(); ++i)
        EXPECT_EQ(result.out[2 * i] == '1', ours[i])
            << cases[i / 4].pattern << " / " << cases[i / 4].text << " blanks "
            << ((i / 2) % 2 == 0) << " case " << (i % 2 == 0);
}

TEST(MemTablePatterns, RulesOfTheSets) {
    struct Case {
        const char *pattern;
        const char *text;
        bool match;
    };
    const Case cases[] = {
        // A set left open matches nothing, and reads nothing past the pattern.
        {"[abc", "a", false},
        {"a[", "a[", false},
        {"[!", "x", false},
        // Only characters up to 255 belong to a set.
        {"[€]", "€", false},
        {"[!€]", "€", true},
        {"[é]", "é", true},
        // "]" right after "[" closes an empty set.
        {"[]", "a", false},
        {"[!]", "a", true},
    };
    // Concordance is called directly, without the switches that SI_VERIFICATION applies first.
    for (const auto &c : cases)
        EXPECT_EQ(TConcordances::Concordance(c.pattern, c.text), c.match)
            << c.pattern << " / " << c.text;
    // By default blanks and case count and patterns are off, so "a*" is plain text and matches
    // only itself.
    TConcordances plain;
    EXPECT_TRUE(plain.space_matching && plain.case_matching && !plain.like_matching);
    EXPECT_TRUE(plain.SI_VERIFICATION("a*", "a*"));
    EXPECT_FALSE(plain.SI_VERIFICATION("a*", "ab"));
    plain.case_matching = false;
    plain.space_matching = false;
    // With both switches off the blanks are dropped and case is ignored for accented letters too:
    // "é t é" becomes "été" and meets "ÉTÉ".
    EXPECT_TRUE(plain.SI_VERIFICATION("é t é", "ÉTÉ"));
}

// Rows on standard input, then sorted by Python (stable) by the field and key asked.
const char *kPythonSort = R"(
import sys
rows = read_rows()
field, kind, descending, first, last = int(sys.argv[1]), sys.argv[2], sys.argv[3] == '1', \
    int(sys.argv[4]) - 1, int(sys.argv[5])
key = (lambda r: float(r[field])) if kind == 'float' else (lambda r: r[field])
rows[first:last] = sorted(rows[first:last], key=key, reverse=descending)
for r in rows:
    show(r)
)";

TEST(MemTableSort, AgainstPythonSorted) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    // A fixed seed gives the same rows at each run, so a failure can be repeated.
    std::mt19937 generator(41);
    const std::vector<std::string> words = {"10", "9",   "100", "-2", "é", "e",   "E", "Z",
                                            "",   "1e3", "0.5", "ab", "a", "b\"", "€", "𝄞"};
    const std::vector<std::string> numbers = {"10", "9", "100", "-2", "1e3", "0.5", "-0.5", "2"};
    Rows rows;
    // Sixty rows over sixteen words must repeat some, and the third value is the row's own number,
    // so the result shows whether equal keys kept their order.
    for (int i = 0; i < 60; ++i)
        rows.push_back({words[generator() % words.size()], numbers[generator() % numbers.size()],
                        std::to_string(i)});
    // The table takes the field by name, Python by index from 0. from and to count rows from 1 and
    // include both ends.
    struct Case {
        const char *field;
        int index;
        bool number;
        bool ascending;
        int from;
        int to;
    };
    const Case cases[] = {
        {"w", 0, false, true, 1, 60}, {"w", 0, false, false, 1, 60}, {"n", 1, true, true, 1, 60},
        {"N", 1, true, false, 1, 60}, {"w", 0, false, true, 10, 30}, {"n", 1, true, false, 2, 3},
    };
    for (const auto &c : cases) {
        TMemTable table;
        Fill(table, {"w", "n", "id"}, rows);
        // The whole table goes through SortBy..., a part of it through RangeSortBy..., so both
        // ways in are compared with Python.
        const bool whole = c.from == 1 && c.to == 60;
        const bool sorted =
            c.number ? (whole ? table.SortByFloat(c.field, c.ascending)
                              : table.RangeSortByFloat(c.field, c.ascending, c.from, c.to))
                     : (whole ? table.SortByData(c.field, c.ascending)
                              : table.RangeSortByData(c.field, c.ascending, c.from, c.to));
        ASSERT_TRUE(sorted);
        // The script asks for descending, so the flag is turned round. It takes 1 from the first
        // row only: 10 to 30 becomes the slice [9:30]. Python's reverse keeps equal rows in their
        // first order, so a descending sort here must do so too, and is not an ascending one read
        // backwards.
        const auto result =
            RunCommand({python, "-c", table_test::PythonScript(kPythonSort),
                        std::to_string(c.index), c.number ? "float" : "text",
                        c.ascending ? "0" : "1", std::to_string(c.from), std::to_string(c.to)},
                       table_test::EncodeRows(rows));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(RowsOf(table), table_test::DecodeRows(result.out))
            << c.field << c.ascending << c.from << c.to;
    }
}

TEST(MemTableSort, TextAndNumberOrderAndWrongRanges) {
    TMemTable table;
    Fill(table, {"v"}, {{"10"}, {"9"}, {"100"}});
    // As texts "10" begins "100" and both come before "9"; as numbers the order is 9, 10, 100.
    ASSERT_TRUE(table.SortByData("v", true));
    EXPECT_EQ(RowsOf(table), (Rows{{"10"}, {"100"}, {"9"}}));
    ASSERT_TRUE(table.SortByFloat("v", true));
    EXPECT_EQ(RowsOf(table), (Rows{{"9"}, {"10"}, {"100"}}));

    // Wrong ranges and fields move nothing.
    for (const auto &[from, to] :
         std::vector<std::pair<int, int>>{{0, 2}, {2, 2}, {3, 2}, {1, 4}}) {
        // The table has 3 rows: {0, 2} starts before the first and {1, 4} ends after the last. {2,
        // 2} is a single row and {3, 2} runs backwards; a range needs at least two rows in order.
        EXPECT_FALSE(table.RangeSortByData("v", false, from, to));
        EXPECT_FALSE(table.RangeSortByFloat("v", false, from, to));
        EXPECT_FALSE(table.RangeCustomSort([](auto &, auto &, int, int) { return 0; }, from, to));
    }
    // An unknown field and an empty comparison are refused like a wrong range, and the rows keep
    // the order of the last good sort.
    EXPECT_FALSE(table.SortByData("none", true));
    EXPECT_FALSE(table.CustomSort(nullptr));
    EXPECT_EQ(RowsOf(table), (Rows{{"9"}, {"10"}, {"100"}}));
    TMemTable one;
    Fill(one, {"v"}, {{"1"}});
    // A single row leaves nothing to sort and also gives false, so false does not have to mean a
    // wrong argument.
    EXPECT_FALSE(one.SortByData("v", true));
}

TEST(MemTableSort, CustomSortAndHostileInput) {
    TMemTable table;
    Rows rows;
    // i % 7 leaves seven keys for fifty rows, so the order among equal keys shows in id.
    for (int i = 0; i < 50; ++i)
        rows.push_back({std::to_string(i % 7), std::to_string(i)});
    Fill(table, {"k", "id"}, rows);
    std::vector<std::pair<int, int>> seen;
    ASSERT_TRUE(
        table.CustomSort([&](const TMemTable::TRow &a, const TMemTable::TRow &b, int ia, int ib) {
            seen.emplace_back(ia, ib);
            // The two numbers given to the comparison count from 0 and are the places the rows had
            // before the sort, whatever has moved since.
            EXPECT_EQ(a, rows[size_t(ia)]);
            EXPECT_EQ(b, rows[size_t(ib)]);
            // The second key minus the first puts the larger key in front: the sort is descending,
            // as in the stable_sort it is checked against.
            return std::stoi(b[0]) - std::stoi(a[0]);
        }));
    EXPECT_FALSE(seen.empty());
    Rows expected = rows;
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
        return std::stoi(a[0]) > std::stoi(b[0]);
    });
    EXPECT_EQ(RowsOf(table), expected);

    // A comparison that answers at random still leaves every row, once.
    std::mt19937 generator(5);
    ASSERT_TRUE(
        table.CustomSort([&](auto &, auto &, int, int) { return int(generator() % 3) - 1; }));
    // No order can be expected here, so both sides are sorted and compared as collections. A row
    // lost or doubled would show.
    Rows after = RowsOf(table);
    std::sort(after.begin(), after.end());
    Rows before = rows;
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before);

    // Sorted, reversed and all-equal columns of many rows: no deep recursion, right order.
    const int many = 200000;
    TMemTable big;
    big.AddField("n");
    big.ForceRows(many);
    for (int i = 1; i <= many; ++i) {
        big.Go(i);
        // Odd rows rise and even rows fall: the column starts 1, 199998, 3, 199996. The sort has
        // to bring two opposite runs together.
        big.SetData("n", std::to_string(i % 2 ? i : many - i));
    }
    ASSERT_TRUE(big.SortByFloat("n", true));
    // Starts at 2 because each row is compared with the one before. AccessDataRead takes the field
    // first, then the row, both from 1.
    for (int i = 2; i <= many; ++i)
        ASSERT_LE(std::stod(big.AccessDataRead(1, i - 1)), std::stod(big.AccessDataRead(1, i)));
    // Every key is now the same, the case where a poorly chosen pivot would split off one row at a
    // time.
    big.InitFieldWithData("n", "same");
    ASSERT_TRUE(big.SortByData("n", false));
}

TEST(MemTableShuffle, OneSeedOneOrder) {
    Rows rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back({std::to_string(i)});
    TMemTable a, b, c;
    Fill(a, {"n"}, rows);
    Fill(b, {"n"}, rows);
    Fill(c, {"n"}, rows);
    // One seed must give one order on equal tables, and 99 another one. The shuffle must also have
    // moved something, hence the comparison with rows.
    a.RandomSort(1234);
    b.RandomSort(1234);
    c.RandomSort(99);
    EXPECT_EQ(RowsOf(a), RowsOf(b));
    EXPECT_NE(RowsOf(a), RowsOf(c));
    EXPECT_NE(RowsOf(a), rows);
    // Sorted back by number, since as texts "10" would come before "2". Getting rows again proves
    // that the shuffle lost and repeated nothing.
    Rows sorted = RowsOf(a);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &x, const auto &y) { return std::stoi(x[0]) < std::stoi(y[0]); });
    EXPECT_EQ(sorted, rows);
    // Copy slot 1 holds the first row.
    a.AddRow();
    // The shuffle itself filled slot 1, no CopyRow being called here. PasteRow writes it into the
    // row just added, the 31st, which must then equal the first.
    ASSERT_TRUE(a.PasteRow());
    EXPECT_EQ(a.AccessDataRead(1, 31), a.AccessDataRead(1, 1));

    TMemTable clock;
    Fill(clock, {"n"}, rows);
    // Without a seed the order cannot be foretold, so only the set of rows is checked.
    clock.RandomSort();
    Rows shuffled = RowsOf(clock);
    std::sort(shuffled.begin(), shuffled.end(),
              [](const auto &x, const auto &y) { return std::stoi(x[0]) < std::stoi(y[0]); });
    EXPECT_EQ(shuffled, rows);
    TMemTable empty;
    empty.RandomSort(1);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(MemTableSlots, CopyAndPaste) {
    TMemTable table;
    Fill(table, {"a", "b"}, {{"1", "x"}, {"2", "y"}});
    table.Go(1);
    // Slot 2 is filled from row 1. The slots go from 1 to 2; 0 and 3 are refused for copying, and
    // 3 for pasting too.
    EXPECT_TRUE(table.CopyRowBySlot(2));
    EXPECT_FALSE(table.CopyRowBySlot(0));
    EXPECT_FALSE(table.CopyRowBySlot(3));
    EXPECT_FALSE(table.PasteRowBySlot(3));
    table.Go(2);
    // CopyRow puts row 2 in slot 1 and leaves slot 2 alone, so pasting slot 2 turns row 2 into a
    // second "1", "x".
    EXPECT_TRUE(table.CopyRow());
    EXPECT_TRUE(table.PasteRowBySlot(2));
    EXPECT_EQ(RowsOf(table), (Rows{{"1", "x"}, {"1", "x"}}));
    table.Go(1);
    // Slot 1 still gives "2", "y" although row 2 has been overwritten since: a slot holds the
    // values, not a link to the row.
    EXPECT_TRUE(table.PasteRow());
    EXPECT_EQ(RowsOf(table), (Rows{{"2", "y"}, {"1", "x"}}));
    TMemTable empty;
    // With a field but no row there is nothing to copy from or paste into.
    empty.AddField("a");
    EXPECT_FALSE(empty.CopyRow());
    EXPECT_FALSE(empty.PasteRow());
}

TEST(MemTableDistinct, Cases) {
    struct Case {
        Rows rows;
        Rows distinct;
    };
    // The first of equal rows stays, in its place. Rows are equal only when their values are
    // exactly the same: a change of case, a blank at the end or quotes around the value keep them
    // apart. Rows of empty values count as equal and shrink to one.
    const Case cases[] = {
        {{{"1", "a"}, {"2", "b"}, {"1", "a"}}, {{"1", "a"}, {"2", "b"}}},
        {{{"1", "a"}, {"1", "A"}, {"1", "a "}}, {{"1", "a"}, {"1", "A"}, {"1", "a "}}},
        {{{"", ""}, {"", ""}, {"", ""}}, {{"", ""}}},
        {{{"x", "\"y\""}, {"x", "y"}}, {{"x", "\"y\""}, {"x", "y"}}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        TMemTable table;
        Fill(table, {"n", "v"}, c.rows);
        // Rows 1 and 3 are compared, so smaller cases are left out.
        if (c.rows.size() >= 3) {
            EXPECT_EQ(table.AreSameRows(1, 3), c.rows[0] == c.rows[2]);
        }
        table.MakeDistinct();
        EXPECT_EQ(RowsOf(table), c.distinct);
        // Removing rows must not leave the current row past the new end; for the empty table this
        // allows only 0.
        EXPECT_LE(table.GetCurrentRow(), table.RowCount());
    }
    TMemTable table;
    Fill(table, {"n"}, {{"1"}, {"1"}});
    EXPECT_TRUE(table.AreSameRows(1, 2));
    // A row number past the end or 0 answers false.
    EXPECT_FALSE(table.AreSameRows(1, 3));
    EXPECT_FALSE(table.AreSameRows(0, 1));
}

TEST(MemTableFusion, FieldLists) {
    struct Case {
        // What may follow "ALL" or "COMMON" is "*" or names. "ALL;*" takes the source's fields
        // first, then those only this table has, and y gets the source's type, STRING. "COMMON;*"
        // keeps y with this table's type, FLOAT. In a list of names a repeat in another case is
        // dropped and an unknown name makes an empty STRING field. In "x;*;z" the star brings in
        // the rest of this table's fields and the z after it is not used.
        const char *fieldSpecs;
        std::vector<std::string> fields;
        std::vector<std::string> types;
        Rows rows;
    };
    // This table (x, y) and the source (y, z); y is a number here and a text there.
    const Case cases[] = {
        {"ALL;*",
         {"y", "z", "x"},
         {"STRING", "FLOAT", "STRING"},
         {{"y1", "", "x1"}, {"y2", "", "x2"}, {"Y3", "z3", ""}}},
        {"COMMON;*", {"y"}, {"FLOAT"}, {{"y1"}, {"y2"}, {"Y3"}}},
        {"z;x;X;none",
         {"z", "x", "none"},
         {"FLOAT", "STRING", "STRING"},
         {{"", "x1", ""}, {"", "x2", ""}, {"z3", "", ""}}},
        {"x;*;z", {"x", "y"}, {"STRING", "FLOAT"}, {{"x1", "y1"}, {"x2", "y2"}, {"", "Y3"}}},
        {"ALL;z", {"z"}, {"FLOAT"}, {{""}, {""}, {"z3"}}},
    };
    for (const auto &c : cases) {
        TMemTable mine, source, destination;
        // The quotes stored around y2 do not reach the destination, where y2 is expected bare.
        Fill(mine, {"x", "y"}, {{"x1", "y1"}, {"x2", "\"y2\""}});
        mine.DataTypeWrite(2, "FLOAT");
        Fill(source, {"y", "z"}, {{"Y3", "z3"}});
        source.DataTypeWrite(2, "FLOAT");
        ASSERT_TRUE(mine.Fusion(destination, source, c.fieldSpecs)) << c.fieldSpecs;
        EXPECT_EQ(FieldsOf(destination), c.fields) << c.fieldSpecs;
        EXPECT_EQ(TypesOf(destination), c.types) << c.fieldSpecs;
        // This table's rows come first, then the source's, with an empty value where a row's own
        // table lacks the field.
        EXPECT_EQ(RowsOf(destination), c.rows) << c.fieldSpecs;
    }
}

TEST(MemTableFusion, AliasingAndRefusal) {
    TMemTable table, other;
    Fill(table, {"x"}, {{"1"}, {"2"}});
    Fill(other, {"x", "y"}, {{"3", "a"}});
    // Into itself, with itself as the source.
    ASSERT_TRUE(table.Fusion(table, table, "ALL;*"));
    // The table is this table, source and destination at once, so its two rows must be read twice
    // before they are replaced.
    EXPECT_EQ(RowsOf(table), (Rows{{"1"}, {"2"}, {"1"}, {"2"}}));
    // Into itself from another table.
    ASSERT_TRUE(table.Fusion(table, other, "COMMON;*"));
    // Only x is common, so the source's y is left out and its single row adds "3" to the four
    // already there.
    EXPECT_EQ(RowsOf(table), (Rows{{"1"}, {"2"}, {"1"}, {"2"}, {"3"}}));
    // Into the source.
    ASSERT_TRUE(table.Fusion(other, other, "y;x"));
    // The fields follow the order asked, y before x, not the order in the source.
    EXPECT_EQ(FieldsOf(other), (std::vector<std::string>{"y", "x"}));
    // Five rows from this table and one from the source make six. The last is the source's own
    // row, which must have been read before the destination was emptied.
    EXPECT_EQ(RowsOf(other).size(), 6u);
    EXPECT_EQ(RowsOf(other).back(), (std::vector<std::string>{"a", "3"}));
    // An empty list of fields changes nothing.
    for (const char *fieldSpecs : {"", ";x"}) {
        // In ";x" the first name is empty and the list is refused although x follows. The refusal
        // comes before the destination is touched, so other keeps its fields.
        EXPECT_FALSE(table.Fusion(other, table, fieldSpecs));
        EXPECT_EQ(FieldsOf(other), (std::vector<std::string>{"y", "x"}));
    }
}

} // namespace
