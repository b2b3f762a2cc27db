// The table's model: life cycle, fields, rows and navigation, values and numbers.
#include "tools/table/mem_table/mem_table.h"

#include "tools/table/mem_table/table_content.h"
#include "tools/table/mem_table/table_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using namespace vistarel::table;

namespace {

constexpr int kMajorVersion = 2;
constexpr int kMinorVersion = 2;
const char *const kProductName = "Moteur de tables Vistarel";

} // namespace

// LIKE searches ignore letter case but count blanks. Init leaves these flags alone, so setting
// them once is enough for the table's lifetime.
TMemTable::TMemTable() {
    LikeAgent.case_matching = false;
    LikeAgent.space_matching = true;
    LikeAgent.like_matching = true;
    Init();
}

// Both flags true together with current at -1 is the state without a current row. The table's
// name, its separators and the LIKE settings survive.
void TMemTable::Init() {
    ClearError();
    fields.clear();
    ftypes.clear();
    data.clear();
    rowcopy[0].clear();
    rowcopy[1].clear();
    current = -1;
    position = -1;
    firstseek = false;
    BeginningOfFile = true;
    EndOfFile = true;
}

// Init empties everything, so what must survive is moved aside first. The copy slots are kept too:
// they still fit the fields, and a row copied before Clear stays available after it.
void TMemTable::Clear() {
    auto keptFields = std::move(fields);
    auto keptTypes = std::move(ftypes);
    auto keptSlots = std::move(rowcopy);
    Init();
    fields = std::move(keptFields);
    ftypes = std::move(keptTypes);
    rowcopy = std::move(keptSlots);
}

void TMemTable::Assign(const TMemTable &other) {
    // Copied first: the other table may be this one.
    auto otherFields = other.fields;
    auto otherTypes = other.ftypes;
    auto otherData = other.data;
    Init();
    fields = std::move(otherFields);
    ftypes = std::move(otherTypes);
    data = std::move(otherData);
    // The slots get one empty value per new field, because a slot must always be as long as the
    // field list.
    rowcopy[0].assign(fields.size(), std::string());
    rowcopy[1].assign(fields.size(), std::string());
}

std::string TMemTable::GetVersion() {
    ClearError();
    return fmt::format("{} version {}.{:02d}", kProductName, kMajorVersion, kMinorVersion);
}

int TMemTable::GetVersionNumber() {
    ClearError();
    // Major 2 and minor 2 give 202, which GetVersion words as "2.02".
    return kMajorVersion * 100 + kMinorVersion;
}

void TMemTable::ClearError() {
    TableError = 0;
    TableErrorComment.clear();
    TableSystemError = 0;
}

// The answer is always false, so that a caller can record the error and return in one statement.
bool TMemTable::Fail(int code, const std::string &comment, int systemError) {
    TableError = code;
    TableErrorComment = comment;
    TableSystemError = systemError;
    return false;
}

// Replaces the whole table, so the content must be complete before the call: Init has already
// dropped the old rows when the new ones arrive. Each row must have one value per field, which the
// accessors take for granted.
void TMemTable::Install(TableContent &&content) {
    Init();
    fields = std::move(content.fields);
    ftypes = std::move(content.types);
    data = std::move(content.rows);
    rowcopy[0].assign(fields.size(), std::string());
    rowcopy[1].assign(fields.size(), std::string());
}

void TMemTable::KeepCurrentInside() {
    // When the rows end above the current one, the last row becomes current. On an empty table
    // this gives 0 - 1 = -1, the value for no current row.
    if (current >= RowCount())
        current = RowCount() - 1;
}

// Fields

int TMemTable::FieldSlot(const std::string &name) const {
    // A linear scan that returns the first match. AddField and FieldNameWrite refuse duplicates
    // under this same comparison.
    for (size_t i = 0; i < fields.size(); ++i)
        if (SameTextIgnoringCase(fields[i], name))
            return int(i);
    return -1;
}

bool TMemTable::AddField(const std::string &name) {
    if (TrimLeftBlanks(name).empty() || FieldSlot(name) >= 0)
        return false;
    // The names, the types, both copy slots and every row grow together. If one were left out, a
    // valid field number would index past its end.
    fields.push_back(name);
    ftypes.push_back(kTypeString);
    rowcopy[0].emplace_back();
    rowcopy[1].emplace_back();
    for (TRow &row : data)
        row.emplace_back();
    return true;
}

bool TMemTable::RemoveField(const std::string &name) {
    const int f = FieldSlot(name);
    if (f < 0)
        return false;
    fields.erase(fields.begin() + f);
    ftypes.erase(ftypes.begin() + f);
    // The copy slots lose the same column, so that a copied row still lines up with the remaining
    // fields.
    for (TRow &slot : rowcopy)
        slot.erase(slot.begin() + f);
    for (TRow &row : data)
        row.erase(row.begin() + f);
    return true;
}

std::string TMemTable::GetFieldName(int i) const {
    return FieldNameRead(i);
}

std::string TMemTable::FieldNameRead(int i) const {
    return i >= 1 && i <= FieldCount() ? fields[size_t(i - 1)] : std::string();
}

bool TMemTable::FieldNameWrite(int i, const std::string &name) {
    if (i < 1 || i > FieldCount() || TrimLeftBlanks(name).empty())
        return false;
    const int other = FieldSlot(name);
    // A match on the field itself is allowed, so a rename may change only the letter case, as from
    // "speed" to "Speed".
    if (other >= 0 && other != i - 1)
        return false;
    fields[size_t(i - 1)] = name;
    return true;
}

int TMemTable::GetFieldIndex(const std::string &name) const {
    // FieldSlot gives -1 for a missing name, which becomes 0 here. The accessors by index reject
    // 0, so callers can pass the result on without a test.
    return FieldSlot(name) + 1;
}

int TMemTable::FieldPositionRead(const std::string &name) const {
    return FieldSlot(name);
}

std::string TMemTable::DataTypeRead(int i) const {
    return i >= 1 && i <= FieldCount() ? ftypes[size_t(i - 1)] : std::string();
}

void TMemTable::DataTypeWrite(int i, const std::string &type) {
    if (i >= 1 && i <= FieldCount())
        ftypes[size_t(i - 1)] = type;
}

// Rows and navigation

void TMemTable::AddRow() {
    data.emplace_back(fields.size());
    GoLast();
}

bool TMemTable::InsertRow(bool after) {
    // With row 3 current (index 2), after gives place 3 and otherwise place 2. Behind the last row
    // the place equals the row count, which insert accepts as an append.
    const int at = HasCurrent() ? current + (after ? 1 : 0) : 0;
    data.insert(data.begin() + at, TRow(fields.size()));
    current = at;
    BeginningOfFile = EndOfFile = false;
    return true;
}

bool TMemTable::RemoveRowByIndex(int k) {
    if (k < 1 || k > RowCount())
        return false;
    data.erase(data.begin() + (k - 1));
    // The current row stays the same row when another one goes.
    if (k - 1 < current)
        --current;
    KeepCurrentInside();
    return true;
}

bool TMemTable::RemoveRow() {
    if (!HasCurrent())
        return false;
    data.erase(data.begin() + current);
    KeepCurrentInside();
    return true;
}

bool TMemTable::Go(int r) {
    if (r < 1 || r > RowCount()) {
        // A refused move changes only the flags; the current row stays where it was.
        BeginningOfFile = EndOfFile = true;
        return false;
    }
    current = r - 1;
    BeginningOfFile = EndOfFile = false;
    return true;
}

bool TMemTable::GoFirst() {
    if (IsEmpty()) {
        current = -1;
        BeginningOfFile = EndOfFile = true;
        return false;
    }
    return Go(1);
}

bool TMemTable::GoLast() {
    if (IsEmpty()) {
        current = -1;
        BeginningOfFile = EndOfFile = true;
        return false;
    }
    return Go(RowCount());
}

bool TMemTable::GoNext() {
    // current counts from 0 and Go from 1, so the next row is current + 2. Without a current row
    // this is 1, the first row.
    if (current + 1 < RowCount())
        return Go(current + 2);
    // Past the end the last row stays current and only the flag tells that the move failed. A loop
    // can therefore start with GoFirst and call GoNext until EndOfFile is true.
    EndOfFile = true;
    BeginningOfFile = IsEmpty();
    return false;
}

bool TMemTable::GoPrevious() {
    // Go counts from 1, so passing the 0-based current index names the row above: index 2 goes to
    // row 2, which is index 1.
    if (current >= 1 && current - 1 < RowCount())
        return Go(current);
    BeginningOfFile = true;
    EndOfFile = IsEmpty();
    return false;
}

bool TMemTable::SavePosition() {
    if (!HasCurrent())
        return false;
    // The place is kept as an index, not tied to a row's content: after an insertion above it,
    // RestorePosition goes to whichever row stands there.
    position = current;
    return true;
}

bool TMemTable::RestorePosition() {
    if (position < 0 || position >= RowCount())
        return false;
    return Go(position + 1);
}

void TMemTable::ForceRows(int n) {
    const int previous = GetCurrentRow();
    // A negative count is taken as 0. New rows have one empty value per field, as AddRow gives
    // them.
    data.resize(size_t(std::max(n, 0)), TRow(fields.size()));
    if (!Go(previous))
        KeepCurrentInside();
}

// Values

std::string TMemTable::GetData(const std::string &name) const {
    std::string value = GetDataByIndex(FieldSlot(name) + 1);
    // Only reading by name drops the quotes; GetDataByIndex returns the stored text unchanged.
    std::erase(value, '"');
    return value;
}

void TMemTable::SetData(const std::string &name, const std::string &text) {
    SetDataByIndex(FieldSlot(name) + 1, text);
}

std::string TMemTable::GetDataByIndex(int i) const {
    if (!HasCurrent() || i < 1 || i > FieldCount())
        return {};
    return data[size_t(current)][size_t(i - 1)];
}

void TMemTable::SetDataByIndex(int i, const std::string &text) {
    if (HasCurrent() && i >= 1 && i <= FieldCount())
        data[size_t(current)][size_t(i - 1)] = text;
}

double TMemTable::GetFloat(const std::string &name) const {
    return GetFloatByIndex(FieldSlot(name) + 1);
}

double TMemTable::GetFloatByIndex(int i) const {
    return RobustStrToFloat(GetDataByIndex(i));
}

void TMemTable::SetFloat(const std::string &name, double value) {
    SetFloatByIndex(FieldSlot(name) + 1, value);
}

void TMemTable::SetFloatByIndex(int i, double value) {
    SetDataByIndex(i, RobustFloatToStr(value));
}

std::int64_t TMemTable::GetInteger(const std::string &name) const {
    const double value = std::trunc(GetFloat(name));
    // This literal rounds to 2^63 as a double, one more than the largest 64-bit integer.
    // Converting such a value would be undefined, so both ends are clamped before the cast.
    constexpr double kLimit = 9223372036854775807.0;
    if (value >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

void TMemTable::SetInteger(const std::string &name, std::int64_t value) {
    // The value passes through a double and then 15 significant digits, so a longer integer is
    // rounded: 1234567890123456 is stored as "1.23456789012346e+15".
    SetFloat(name, double(value));
}

bool TMemTable::InitFieldWithData(const std::string &name, const std::string &text) {
    const int f = FieldSlot(name);
    if (IsEmpty() || f < 0)
        return false;
    for (TRow &row : data)
        row[size_t(f)] = text;
    return true;
}

bool TMemTable::InitFieldWithValue(const std::string &name, double value) {
    return InitFieldWithData(name, RobustFloatToStr(value));
}

std::string TMemTable::AccessDataRead(int field, int row) const {
    if (row < 1 || row > RowCount() || field < 1 || field > FieldCount())
        return {};
    return data[size_t(row - 1)][size_t(field - 1)];
}

// Numbers

double TMemTable::RobustStrToFloat(const std::string &text) {
    // Filters first and checks the form afterwards: "1 234,5 km" becomes "1234.5". The letter e is
    // kept for exponents, so "12 metres" becomes "12ee" and gives 0.
    std::string kept;
    for (const char c : text) {
        if (c == ',')
            kept += '.';
        else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')
            kept += c;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // The first kept character must be a sign or a digit, so ".5" gives 0.
    if (kept.empty() || !(kept[0] == '+' || kept[0] == '-' || isDigit(kept[0])))
        return 0;
    size_t i = 1;
    while (i < kept.size() && isDigit(kept[i]))
        ++i;
    if (i < kept.size() && kept[i] == '.') {
        ++i;
        while (i < kept.size() && isDigit(kept[i]))
            ++i;
    }
    if (i < kept.size()) {
        // After the digits and one optional fraction only an exponent may follow. A second decimal
        // mark ends here: "1.234,5" becomes "1.234.5" and gives 0.
        if (kept[i] != 'e' && kept[i] != 'E')
            return 0;
        ++i;
        if (i < kept.size() && !(kept[i] == '+' || kept[i] == '-' || isDigit(kept[i])))
            return 0;
        ++i;
        while (i < kept.size())
            if (!isDigit(kept[i++]))
                return 0;
    }
    // std::from_chars accepts a leading minus but no plus, so the plus is stepped over.
    const char *begin = kept.data() + (kept[0] == '+' ? 1 : 0);
    const char *end = kept.data() + kept.size();
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // A lone sign, an exponent without digits or a number out of range is no number.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return 0;
    return value;
}

std::string TMemTable::RobustFloatToStr(double value) {
    // Fifteen digits hide the rounding noise of binary fractions: 0.1 + 0.2 is written "0.3". The
    // fmt library ignores the locale here, so the decimal mark stays a point.
    return fmt::format("{:.15g}", value);
}
