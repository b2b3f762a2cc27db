// Ordering rows: sorts, shuffle, the two copy slots and duplicates.
#include "tools/table/mem_table/mem_table.h"

#include "tools/table/mem_table/stable_order.h"

#include <chrono>
#include <numeric>
#include <random>
#include <unordered_set>

using vistarel::table::StableOrder;

// Sorts the rows from..to, 1-based and both included; 2 to 4 gives the positions 1, 2, 3. A range
// of fewer than two rows is refused, so sorting a table of one row answers false. The comparison
// receives 0-based positions in data, which stays unmoved until the order is settled.
template <class Less> bool TMemTable::SortRange(int from, int to, const Less &less) {
    if (from < 1 || from >= to || to > RowCount())
        return false;
    std::vector<size_t> order(size_t(to - from + 1));
    std::iota(order.begin(), order.end(), size_t(from - 1));
    StableOrder(order, less);
    std::vector<TRow> sorted;
    sorted.reserve(order.size());
    // The rows go through a second vector: moved straight to their places, they would overwrite
    // rows not yet placed.
    for (const size_t i : order)
        sorted.push_back(std::move(data[i]));
    std::move(sorted.begin(), sorted.end(), data.begin() + (from - 1));
    return true;
}

bool TMemTable::SortByData(const std::string &field, bool ascending) {
    return RangeSortByData(field, ascending, 1, RowCount());
}

bool TMemTable::SortByFloat(const std::string &field, bool ascending) {
    return RangeSortByFloat(field, ascending, 1, RowCount());
}

bool TMemTable::RangeSortByData(const std::string &field, bool ascending, int from, int to) {
    const int f = FieldSlot(field);
    if (f < 0)
        return false;
    // Stored values, character code by character code.
    return SortRange(from, to, [&](size_t a, size_t b) {
        const std::string &x = data[a][size_t(f)];
        const std::string &y = data[b][size_t(f)];
        // Descending swaps the operands instead of negating the result, so equal rows answer false
        // both ways and keep their order. As texts, "10" comes before "9".
        return ascending ? x < y : y < x;
    });
}

bool TMemTable::RangeSortByFloat(const std::string &field, bool ascending, int from, int to) {
    const int f = FieldSlot(field);
    // The range is checked here as well as in SortRange, because the loop below already reads data
    // with it.
    if (f < 0 || from < 1 || from >= to || to > RowCount())
        return false;
    // One key per row of the table, not of the range, so that the comparison can use row positions
    // directly. Each value is converted once rather than at every comparison.
    std::vector<double> keys(data.size());
    for (int i = from - 1; i < to; ++i)
        keys[size_t(i)] = RobustStrToFloat(data[size_t(i)][size_t(f)]);
    return SortRange(from, to, [&](size_t a, size_t b) {
        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });
}

bool TMemTable::CustomSort(const TSortCompare &compare) {
    return RangeCustomSort(compare, 1, RowCount());
}

bool TMemTable::RangeCustomSort(const TSortCompare &compare, int from, int to) {
    if (!compare)
        return false;
    // A negative answer puts the first row before the second. The positions handed over are
    // 0-based and those from before the sort.
    return SortRange(from, to, [&](size_t a, size_t b) {
        return compare(data[a], data[b], int(a), int(b)) < 0;
    });
}

void TMemTable::RandomSort() {
    const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
    RandomSort(std::uint64_t(clock) ^ std::random_device{}());
}

// The seed decides the whole shuffle, so the same seed and rows give the same order with the same
// standard library. The empty table is turned away first, since size() - 1 would wrap around.
void TMemTable::RandomSort(std::uint64_t seed) {
    if (IsEmpty())
        return;
    std::mt19937_64 generator(seed);
    // From the last row down, each place is swapped with one drawn from 0 to i. Place i itself
    // must be in the draw, or a row could never stay where it is and the orders would not be
    // equally likely.
    for (size_t i = data.size() - 1; i > 0; --i) {
        std::uniform_int_distribution<size_t> pick(0, i);
        std::swap(data[i], data[pick(generator)]);
    }
    // The new first row also goes into slot 1, replacing what CopyRow had put there.
    rowcopy[0] = data.front();
}

bool TMemTable::CopyRow() {
    return CopyRowBySlot(1);
}

bool TMemTable::PasteRow() {
    return PasteRowBySlot(1);
}

// Slots are numbered 1 and 2. The slot holds a copy, so later changes to the row do not reach it.
bool TMemTable::CopyRowBySlot(int slot) {
    if (IsEmpty() || slot < 1 || slot > 2 || !HasCurrent())
        return false;
    rowcopy[size_t(slot - 1)] = data[size_t(current)];
    return true;
}

bool TMemTable::PasteRowBySlot(int slot) {
    if (IsEmpty() || slot < 1 || slot > 2 || !HasCurrent())
        return false;
    data[size_t(current)] = rowcopy[size_t(slot - 1)];
    return true;
}

// Keeps the first of equal rows, in their order: A, B, A, C becomes A, B, C. The set holds row
// positions; its hash and its equality look the values up in data, which must therefore not change
// while the set is in use.
void TMemTable::MakeDistinct() {
    const auto hash = [this](size_t i) {
        size_t h = 0;
        for (const std::string &value : data[i])
            h = h * 1000003u ^ std::hash<std::string>{}(value);
        return h;
    };
    const auto same = [this](size_t a, size_t b) { return data[a] == data[b]; };
    std::unordered_set<size_t, decltype(hash), decltype(same)> seen(data.size(), hash, same);
    // A first pass only marks the rows to keep and a second one moves them; moving at once would
    // empty rows that later ones are still compared with.
    std::vector<bool> first(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        first[i] = seen.insert(i).second;
    seen.clear();
    std::vector<TRow> kept;
    for (size_t i = 0; i < data.size(); ++i)
        if (first[i])
            kept.push_back(std::move(data[i]));
    data = std::move(kept);
    // Fewer rows may be left than the current position counts on.
    KeepCurrentInside();
}

// Row numbers are 1-based, and one outside the table answers false. Values are compared exactly,
// letter case and double quotes included.
bool TMemTable::AreSameRows(int k, int l) const {
    if (k < 1 || l < 1 || k > RowCount() || l > RowCount())
        return false;
    return data[size_t(k - 1)] == data[size_t(l - 1)];
}
