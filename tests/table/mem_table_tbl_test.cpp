// The binary table format: files built by Python's struct module in both byte orders are
// read, what the engine writes is parsed by Python, and damaged files are refused cleanly.
#include "tools/table/mem_table/mem_table.h"

#include "tests/support/test_support.h"
#include "tests/table/table_oracle.h"

#include <gtest/gtest.h>

#include <cstdint>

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

// Rows on standard input: the name, the field names, their type bytes, then the rows.
const char *kPythonWrite = R"(
import struct, sys
rows = read_rows()
name, fields, types, data = rows[0][0], rows[1], [int(t) for t in rows[2]], rows[3:]
flag, enc = int(sys.argv[2]), sys.argv[3]
o = '<' if flag == 1 else '>'
def text(s):
    b = s.encode(enc)
    return struct.pack('<i', len(b)) + b
body = text(name) + struct.pack(o + 'ii', len(fields), len(data))
for t, f in zip(types, fields):
    body += bytes([t]) + text(f)
for r in data:
    rb = b''.join(text(v) for v in r)
    body += struct.pack(o + 'i', len(rb)) + rb
head = b'TBL' + bytes([2, 2, flag]) + struct.pack(o + 'HHHIH', 1, 0, 0, len(body) + 2, 0)
open(sys.argv[1], 'wb').write(head + body)
)";

// Parses the engine's file, checking every size it holds, and prints the name, the fields,
// their type bytes and the rows.
const char *kPythonRead = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:6] == b'TBL\x02\x02\x01', data[:6]
count, reserved, block, size, reserved2 = struct.unpack_from('<HHHIH', data, 6)
assert (count, reserved, block, reserved2) == (1, 0, 0, 0)
assert size == len(data) - 16, (size, len(data))
pos = 18
def text():
    global pos
    n, = struct.unpack_from('<i', data, pos)
    s = data[pos + 4:pos + 4 + n].decode('utf-8')
    pos += 4 + n
    return s
name = text()
nf, nr = struct.unpack_from('<ii', data, pos)
pos += 8
fields, types = [], []
for i in range(nf):
    types.append(str(data[pos]))
    pos += 1
    fields.append(text())
show([name]); show(fields); show(types)
for r in range(nr):
    rowsize, = struct.unpack_from('<i', data, pos)
    pos += 4
    start = pos
    show([text() for i in range(nf)])
    assert rowsize == pos - start, (rowsize, pos - start)
assert pos == len(data)
)";

// The script packs the header, counts and row sizes in the byte order that the flag selects, but
// the length before each string stays little-endian, so the loader must not swap every integer
// alike. All six mixes of flag and encoding must give back the same name, fields and rows.
TEST(MemTableTblOracle, FilesBuiltByPythonInBothByteOrders) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    TempDir dir;
    const std::vector<std::string> fields = {"nom", "lat", "note"};
    const Rows rows = table_test::GeneratedRows(23, 40, 3, table_test::TrickyPieces());
    // The third row carries the type bytes as text for the script to convert. Byte 0 loads as
    // STRING and 1 as FLOAT; 7 must load as STRING too instead of making the file unreadable.
    Rows input = {{"Trace été"}, fields, {"0", "1", "7"}};
    input.insert(input.end(), rows.begin(), rows.end());
    // The script packs little-endian for 1 and big-endian for anything else, so 2 checks that the
    // loader compares the flag with 1 and not with 0.
    for (const char *flag : {"1", "0", "2"}) {
        // The header is built the same way for both encodings and names neither, so the loader has
        // to tell them apart by the text's bytes: "é" is the single byte E9 in cp1252 and the pair
        // C3 A9 in UTF-8. The lengths count encoded bytes, not characters.
        for (const char *encoding : {"utf-8", "cp1252"}) {
            const auto file = dir / "p.tbl";
            const auto result = RunCommand({python, "-c", table_test::PythonScript(kPythonWrite),
                                            file.string(), flag, encoding},
                                           table_test::EncodeRows(input));
            ASSERT_EQ(result.exitCode, 0) << result.err;
            TMemTable table;
            ASSERT_TRUE(table.LoadFromFile(file)) << table.TableErrorComment;
            EXPECT_EQ(table.Name(), "Trace été") << flag << encoding;
            EXPECT_EQ(FieldsOf(table), fields);
            EXPECT_EQ(TypesOf(table), (std::vector<std::string>{"STRING", "FLOAT", "STRING"}));
            EXPECT_EQ(RowsOf(table), rows) << flag << encoding;
        }
    }
}

// The reading script accepts only flag 1 and UTF-8 text, which pins the writer to one form
// although the reader takes several. The same file is then loaded into a second table, so a change
// of format has to satisfy both Python and the engine's own reader.
TEST(MemTableTblOracle, WhatTheEngineWritesPythonParses) {
    TABLE_REQUIRE_PYTHON_MODULE(python, "csv");
    TempDir dir;
    const std::vector<std::string> fields = {"nom", "lat", "autre"};
    const Rows rows = table_test::GeneratedRows(29, 40, 3, table_test::TrickyPieces());
    TMemTable table;
    Fill(table, fields, rows);
    table.SetName("Trace été");
    table.DataTypeWrite(2, "FLOAT");
    // Columns count from 1, so this is "autre". The file keeps no INTEGER type: the column is
    // written with byte 0, as the expected rows below show, and comes back as STRING.
    table.DataTypeWrite(3, "INTEGER");
    const auto file = dir / "t.tbl";
    ASSERT_TRUE(table.SaveToTBLFile(file));
    const auto result =
        RunCommand({python, "-c", table_test::PythonScript(kPythonRead), file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Rows expected = {{"Trace été"}, fields, {"0", "1", "0"}};
    expected.insert(expected.end(), rows.begin(), rows.end());
    EXPECT_EQ(table_test::DecodeRows(result.out), expected);

    TMemTable again;
    ASSERT_TRUE(again.LoadFromTBLFile(file));
    EXPECT_EQ(again.Name(), "Trace été");
    EXPECT_EQ(FieldsOf(again), fields);
    EXPECT_EQ(TypesOf(again), (std::vector<std::string>{"STRING", "FLOAT", "STRING"}));
    EXPECT_EQ(RowsOf(again), rows);
}

// A small file spelled out byte by byte, with its counts and the name's length to choose.
struct Tbl {
    // With 1, Bytes() writes its counts little-endian, with any other value big-endian. The
    // damaged cases set these members through designated initialisers, which must follow the order
    // of declaration.
    std::uint8_t flag = 1;
    // Only the number written changes with this member: Bytes() puts out two fields and two rows
    // whatever the counts claim, which is how a case makes them disagree with the content.
    std::uint32_t fieldCount = 2;
    std::uint32_t rowCount = 2;
    // The length written before the name, whose text remains the single byte "t".
    std::uint32_t nameLength = 1;
    std::uint32_t rowSize = 10;
    std::string signature = "TBL";
    std::uint16_t tableCount = 1;
    std::uint16_t blockType = 0;

    std::string Bytes() const {
        std::string b = signature + "\x02\x02";
        b += char(flag);
        const bool big = flag != 1;
        // Appends the low `size` bytes of v, one at a time. For v = 2 and size = 4, big-endian
        // shifts by 24, 16, 8 and 0 and gives 00 00 00 02; little-endian shifts by 0, 8, 16 and 24
        // and gives 02 00 00 00.
        const auto put = [&](std::uint32_t v, int size, bool bigEndian) {
            for (int i = 0; i < size; ++i)
                b += char(v >> (8 * (bigEndian ? size - 1 - i : i)) & 0xFF);
        };
        put(tableCount, 2, big);
        put(0, 2, big);
        put(blockType, 2, big);
        put(0, 4, big); // block size, not needed to read
        put(0, 2, big);
        // String lengths are little-endian whatever the flag says, here and in the fields and rows
        // below.
        put(nameLength, 4, false);
        b += "t";
        put(fieldCount, 4, big);
        put(rowCount, 4, big);
        for (const char *name : {"a", "b"}) {
            // The type byte comes from the comparison: 0 (STRING) for "a", 1 (FLOAT) for "b".
            b += char(name[0] == 'b');
            put(1, 4, false);
            b += name;
        }
        for (const char *value : {"1", "2"}) {
            put(rowSize, 4, big);
            put(1, 4, false);
            b += value;
            // The second value of the row is empty: a length of zero with no bytes after it.
            put(0, 4, false);
        }
        return b;
    }
};

TEST(MemTableTbl, HandBuiltFiles) {
    TempDir dir;
    for (const std::uint8_t flag : {1, 0}) {
        Tbl good;
        good.flag = flag;
        WriteFileText(dir / "g.tbl", good.Bytes());
        TMemTable table;
        ASSERT_TRUE(table.LoadFromTBLFile(dir / "g.tbl")) << table.TableErrorComment;
        EXPECT_EQ(table.Name(), "t");
        EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(TypesOf(table), (std::vector<std::string>{"STRING", "FLOAT"}));
        EXPECT_EQ(RowsOf(table), (Rows{{"1", ""}, {"2", ""}}));
        // Row sizes are not needed, so a wrong one does no harm.
        good.rowSize = 0xFFFFFFFF;
        WriteFileText(dir / "g.tbl", good.Bytes());
        EXPECT_TRUE(table.LoadFromTBLFile(dir / "g.tbl"));
    }
}

// The table is filled once and serves for every refused load, so the checks at the end prove that
// no failure, early or late in a file, altered its fields or rows. A loader that fills the table
// while it parses would fail here.
TEST(MemTableTbl, DamagedFilesAreRefused) {
    struct Case {
        const char *what;
        Tbl tbl;
        const char *comment;
    };
    const char *damaged = "5-Fichier TBL tronqué ou endommagé";
    // The first three cases have their own messages and the others share one, but all set
    // TableError to 2. Counts are taken as signed, so 0xFFFFFFFF is -1, while 0x7FFFFFFF is the
    // largest positive count and must be refused without trying to make room for it. With three
    // rows announced, the third would start exactly at the end of the file.
    const Case cases[] = {
        {"signature", {.signature = "TBX"}, "1-File's Signature must be TBL"},
        {"no table", {.tableCount = 0}, "2-number of tables must be at least 1"},
        {"block type", {.blockType = 1}, "3-First Block must be a TABLE"},
        {"huge field count", {.fieldCount = 0x7FFFFFFF}, damaged},
        {"negative field count", {.fieldCount = 0xFFFFFFFF}, damaged},
        {"huge row count", {.rowCount = 0x7FFFFFFF}, damaged},
        {"negative row count", {.rowCount = 0x80000000}, damaged},
        {"one row too many", {.rowCount = 3}, damaged},
        {"negative name length", {.nameLength = 0xFFFFFFFF}, damaged},
        {"name past the end", {.nameLength = 1000}, damaged},
        {"huge field count, big-endian", {.flag = 0, .fieldCount = 0x7FFFFFFF}, damaged},
        {"negative row count, big-endian", {.flag = 0, .rowCount = 0xFFFFFFFF}, damaged},
        {"one row too many, big-endian", {.flag = 0, .rowCount = 3}, damaged},
    };
    TempDir dir;
    TMemTable table;
    Fill(table, {"kept"}, {{"1"}});
    for (const auto &c : cases) {
        WriteFileText(dir / "d.tbl", c.tbl.Bytes());
        EXPECT_FALSE(table.LoadFromTBLFile(dir / "d.tbl")) << c.what;
        EXPECT_EQ(table.TableError, 2) << c.what;
        EXPECT_EQ(table.TableErrorComment, c.comment) << c.what;
    }
    // Every file cut short.
    const std::string whole = Tbl{}.Bytes();
    // The whole file is 69 bytes, so the cuts run from an empty file to one lacking only its last
    // byte. Only the error code is compared, not the message.
    for (size_t size = 0; size < whole.size(); ++size) {
        WriteFileText(dir / "d.tbl", whole.substr(0, size));
        EXPECT_FALSE(table.LoadFromTBLFile(dir / "d.tbl")) << size;
        EXPECT_EQ(table.TableError, 2) << size;
    }
    // A file that cannot be opened has a code of its own, 3, apart from the 2 of a file that was
    // read and refused.
    EXPECT_FALSE(table.LoadFromTBLFile(dir / "missing.tbl"));
    EXPECT_EQ(table.TableError, 3);
    EXPECT_EQ(table.TableErrorComment, "4-Unable to open file for reading");
    // Nothing of a refused file reached the table.
    EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(RowsOf(table), (Rows{{"1"}}));
}

TEST(MemTableTbl, RepeatedNamesAndEmptyTables) {
    TempDir dir;
    Tbl same;
    std::string bytes = same.Bytes();
    // The second field named "a" as well.
    const std::string second("\x01\x01\x00\x00\x00"
                             "b",
                             6);
    // The pattern is the second field's type byte, its four length bytes and its name, so offset 5
    // is the name itself. Its size is given as 6 because the zero bytes would otherwise end the
    // string early.
    bytes[bytes.find(second) + 5] = 'a';
    WriteFileText(dir / "r.tbl", bytes);
    TMemTable table;
    ASSERT_TRUE(table.LoadFromTBLFile(dir / "r.tbl"));
    // The duplicate is renamed after its position, 2, instead of making the load fail.
    EXPECT_EQ(FieldsOf(table), (std::vector<std::string>{"a", "Champ2"}));

    TMemTable empty;
    ASSERT_TRUE(empty.SaveToTBLFile(dir / "e.tbl"));
    // The table still holds the fields and rows of the previous file, so this also checks that
    // loading an empty table clears them.
    ASSERT_TRUE(table.LoadFromTBLFile(dir / "e.tbl"));
    EXPECT_EQ(table.FieldCount(), 0);
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.Name(), "");
}

} // namespace
