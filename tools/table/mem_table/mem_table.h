// The in-memory table of the table engine, which holds the GPS track tables: named fields,
// rows of text values, a current row, typed reading and writing of values; its files (CSV,
// quoted text, its own binary "TBL" format, a spreadsheet export); search, sort and merge.
//
// Plain C++, no Qt. Texts are UTF-8. Numbers are written with a decimal point and read with a
// point or a comma, whatever the locale. Fields and rows are numbered from 1; a missing
// field or row gives an empty text, 0 or false, never an exception. Loads and saves answer
// false and set TableError with its text; a failed load leaves the table as it was, a failed
// save leaves the file as it was (every file is written beside and renamed into place).
// Not thread-safe: a table belongs to one thread.
#pragma once

#include "tools/table/mem_table/concordances.h"
#include "tools/table/mem_table/mem_table_parse_csv.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vistarel::table {
struct TableContent;
struct WrittenTable;
} // namespace vistarel::table

class TMemTable {
public:
    using TRow = std::vector<std::string>;
    // Negative when Row1 comes first; Id1 and Id2 are the rows' 0-based places before the sort.
    using TSortCompare = std::function<int(const TRow &Row1, const TRow &Row2, int Id1, int Id2)>;

    TMemTable();

    // Life cycle
    // Clears the error, the fields, their types and the rows; no current or saved row.
    void Init();
    // As Init, keeping the fields and their types.
    void Clear();
    // The other table's fields, types and rows in place of these (no current row).
    void Assign(const TMemTable &other);
    std::string GetVersion();
    int GetVersionNumber();

    const std::string &Name() const { return name_; }
    void SetName(const std::string &name) { name_ = name; }

    // Fields; names compare without regard to letter case.
    // False for a blank name or one that exists; else a text field, empty in every row.
    bool AddField(const std::string &name);
    bool RemoveField(const std::string &name);
    int FieldCount() const { return int(fields.size()); }
    std::string GetFieldName(int i) const;
    std::string FieldNameRead(int i) const;
    // False (nothing renamed) outside 1..count, for a blank name or another field's name.
    bool FieldNameWrite(int i, const std::string &name);
    // 1-based; 0 when missing.
    int GetFieldIndex(const std::string &name) const;
    // 0-based; -1 when missing.
    int FieldPositionRead(const std::string &name) const;
    // "STRING" or "FLOAT"; empty outside 1..count.
    std::string DataTypeRead(int i) const;
    void DataTypeWrite(int i, const std::string &type);

    // Rows and navigation: every move that succeeds sets both flags false.
    int RowCount() const { return int(data.size()); }
    bool IsEmpty() const { return data.empty(); }
    // 1-based; 0 without a current row.
    int GetCurrentRow() const { return current + 1; }
    int GetPosition() const { return current + 1; }
    // Appends a row of empty values and makes it current.
    void AddRow();
    // A row of empty values behind the current row (after) or in its place, made current;
    // without a current row, at the top.
    bool InsertRow(bool after);
    bool RemoveRowByIndex(int k);
    // False without a current row; else the following row becomes current, or the last.
    bool RemoveRow();
    bool Go(int r);
    bool GoFirst();
    bool GoLast();
    bool GoNext();
    bool GoPrevious();
    bool SavePosition();
    bool RestorePosition();
    // Removes rows from the end or appends empty ones until there are n.
    void ForceRows(int n);

    // Values of the current row.
    // The value without its double quotes.
    std::string GetData(const std::string &name) const;
    void SetData(const std::string &name, const std::string &text);
    std::string GetDataByIndex(int i) const;
    void SetDataByIndex(int i, const std::string &text);
    double GetFloat(const std::string &name) const;
    double GetFloatByIndex(int i) const;
    void SetFloat(const std::string &name, double value);
    void SetFloatByIndex(int i, double value);
    // GetFloat truncated toward zero.
    std::int64_t GetInteger(const std::string &name) const;
    void SetInteger(const std::string &name, std::int64_t value);
    // The same value in every row; false on an empty table or a missing field.
    bool InitFieldWithData(const std::string &name, const std::string &text);
    bool InitFieldWithValue(const std::string &name, double value);
    // Any row's value (field and row 1-based); empty when either does not exist.
    std::string AccessDataRead(int field, int row) const;

    // Files. By the last three letters of the name: "TXT" the quoted format, "CSV" CSV,
    // "TBL" the binary format, anything else CSV.
    bool LoadFromFile(const std::filesystem::path &file);
    bool LoadFromCSVFile(const std::filesystem::path &file);
    // The fields of the file's first line, no rows; false for an empty file.
    bool LoadFieldsFromCSVFile(const std::filesystem::path &file);
    bool SaveToFile(const std::filesystem::path &file);
    bool SaveToCSVFile(const std::filesystem::path &file);
    // The rows (no header) at the end of an existing file, in its encoding.
    bool AppendToCSVFile(const std::filesystem::path &file);
    bool LoadFromISAMFile(const std::filesystem::path &file);
    bool SaveToISAMFile(const std::filesystem::path &file);
    bool LoadFromTBLFile(const std::filesystem::path &file);
    bool SaveToTBLFile(const std::filesystem::path &file);
    bool SaveToExcelFile(const std::filesystem::path &file);

    // A number read from a text: "," or "." as the decimal separator, blanks, letters and
    // other characters left out, 0 for anything that is not then a plain decimal number.
    static double RobustStrToFloat(const std::string &text);
    // Up to 15 significant digits, with a decimal point.
    static std::string RobustFloatToStr(double value);

    // Search. Operators "<", ">", "=", "<=", ">=" and "LIKE" (texts only, by pattern).
    bool BeginSeek(bool direction);
    bool EndSeek();
    bool SeekData(const std::string &field, const std::string &op, const std::string &text);
    bool SeekFloat(const std::string &field, const std::string &op, double number);
    bool MatchData(const std::string &field, const std::string &op, const std::string &text) const;
    bool MatchFloat(const std::string &field, const std::string &op, double number) const;

    // Stable sorts of rows 1..count or from..to (1 <= from < to <= count, else false).
    bool SortByData(const std::string &field, bool ascending);
    bool SortByFloat(const std::string &field, bool ascending);
    bool RangeSortByData(const std::string &field, bool ascending, int from, int to);
    bool RangeSortByFloat(const std::string &field, bool ascending, int from, int to);
    // The compare must not change the table.
    bool CustomSort(const TSortCompare &compare);
    bool RangeCustomSort(const TSortCompare &compare, int from, int to);
    // The rows in a random order; copy slot 1 then holds the first row.
    void RandomSort();
    // The same with a given seed: one seed, one order.
    void RandomSort(std::uint64_t seed);

    // The current row to or from copy slot 1 or 2.
    bool CopyRow();
    bool PasteRow();
    bool CopyRowBySlot(int slot);
    bool PasteRowBySlot(int slot);
    // Removes every row equal to an earlier one in every field.
    void MakeDistinct();
    bool AreSameRows(int k, int l) const;
    // A new table in destination made of this table's rows and then the source's, with the
    // fields the list names ("COMMON" or "ALL" first, names, "*"). Destination may
    // be this table or the source.
    bool Fusion(TMemTable &destination, const TMemTable &source, const std::string &fieldSpecs);

    std::string QuoteSeparator = "\"";
    std::string CSVSeparator = ";";
    bool BeginningOfFile = true;
    bool EndOfFile = true;
    int TableError = 0;
    std::string TableErrorComment;
    // The system's error number behind a file that could not be read or written (ENOENT,
    // EACCES, ENOSPC...), 0 otherwise: callers word the reason for the user from it.
    int TableSystemError = 0;

protected:
    std::string name_;
    int current = -1;
    int position = -1;
    std::vector<std::string> fields;
    std::vector<std::string> ftypes;
    std::vector<TRow> data;
    TMemTableParseCSV psv;
    std::array<TRow, 2> rowcopy;
    bool firstseek = false;
    TConcordances LikeAgent;
    bool direction = true;

private:
    // 0-based; -1 when missing.
    int FieldSlot(const std::string &name) const;
    bool HasCurrent() const { return current >= 0 && size_t(current) < data.size(); }
    void ClearError();
    bool Fail(int code, const std::string &comment, int systemError = 0);
    // Init, then the content's fields, types and rows.
    void Install(vistarel::table::TableContent &&content);
    bool WriteFile(const std::filesystem::path &file, const vistarel::table::WrittenTable &written);
    bool TestRow(size_t row, int field, const std::string &op, const std::string &text) const;
    bool TestRow(size_t row, int field, const std::string &op, double number) const;
    template <class Test> bool Seek(const Test &test);
    template <class Less> bool SortRange(int from, int to, const Less &less);
    void KeepCurrentInside();
};
