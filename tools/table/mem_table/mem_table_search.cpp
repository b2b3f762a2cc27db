// Finding rows: a field compared with a text or a number, patterns through the matcher.
#include "tools/table/mem_table/mem_table.h"

namespace {

enum class Op { Less, Greater, Equal, LessEqual, GreaterEqual, Like, None };

// LIKE is accepted in any letter case. An unknown operator becomes None, for which Compare answers
// false, so it finds no row instead of raising an error.
Op OperatorOf(const std::string &op) {
    if (op == "<")
        return Op::Less;
    if (op == ">")
        return Op::Greater;
    if (op == "=")
        return Op::Equal;
    if (op == "<=")
        return Op::LessEqual;
    if (op == ">=")
        return Op::GreaterEqual;
    if (op.size() == 4) {
        std::string upper = op;
        for (char &c : upper)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        if (upper == "LIKE")
            return Op::Like;
    }
    return Op::None;
}

template <class T> bool Compare(Op op, const T &value, const T &reference) {
    switch (op) {
    case Op::Less:
        return value < reference;
    case Op::Greater:
        return value > reference;
    case Op::Equal:
        return value == reference;
    case Op::LessEqual:
        return value <= reference;
    case Op::GreaterEqual:
        return value >= reference;
    // Like and None end here, so LIKE against a number is false for every row.
    default:
        return false;
    }
}

} // namespace

bool TMemTable::TestRow(size_t row, int field, const std::string &op,
                        const std::string &text) const {
    // A field that does not exist arrives as a negative slot; refusing it here lets the callers
    // pass the result of FieldSlot unchecked.
    if (field < 0 || row >= data.size())
        return false;
    std::string value = data[row][size_t(field)];
    // Double quotes are removed from a copy, the stored value keeps them. The text compared with
    // is not treated so: one that contains a double quote equals no value.
    std::erase(value, '"');
    const Op o = OperatorOf(op);
    if (o == Op::Like)
        return LikeAgent.SI_VERIFICATION(text, value);
    // Texts compare character code by character code, letter case included.
    return Compare(o, value, text);
}

bool TMemTable::TestRow(size_t row, int field, const std::string &op, double number) const {
    if (field < 0 || row >= data.size())
        return false;
    return Compare(OperatorOf(op), RobustStrToFloat(data[row][size_t(field)]), number);
}

// Sets the direction for the seeks that follow and lets the first of them test the current row
// itself. The direction is kept even when the table is empty and the answer false.
bool TMemTable::BeginSeek(bool forward) {
    direction = forward;
    if (IsEmpty())
        return false;
    firstseek = true;
    return true;
}

bool TMemTable::EndSeek() {
    if (IsEmpty())
        return false;
    if (!HasCurrent())
        current = RowCount() - 1;
    firstseek = false;
    return true;
}

// Moves to the next row that passes the test. When none does, the current row is put back and the
// answer is false.
template <class Test> bool TMemTable::Seek(const Test &test) {
    if (IsEmpty())
        return false;
    const int remembered = GetCurrentRow();
    // Signed, so that a backward search can step to -1 and stop there.
    const long step = direction ? 1 : -1;
    // With position 4 current and a forward direction, the first seek after BeginSeek starts at 4
    // and the following ones at current + 1; backward, they start at current - 1.
    long i = !HasCurrent() ? 0 : firstseek ? current : current + step;
    for (; i >= 0 && i < long(data.size()); i += step) {
        if (test(size_t(i))) {
            // Without this, the next seek would test the row just found and stop on it again. Go
            // takes a 1-based row, hence the + 1.
            firstseek = false;
            return Go(int(i) + 1);
        }
    }
    firstseek = false;
    Go(remembered);
    return false;
}

bool TMemTable::SeekData(const std::string &field, const std::string &op, const std::string &text) {
    const int f = FieldSlot(field);
    return Seek([&](size_t row) { return TestRow(row, f, op, text); });
}

bool TMemTable::SeekFloat(const std::string &field, const std::string &op, double number) {
    const int f = FieldSlot(field);
    return Seek([&](size_t row) { return TestRow(row, f, op, number); });
}

// Tests the current row without moving. HasCurrent comes first, as the position is converted to an
// unsigned one for TestRow.
bool TMemTable::MatchData(const std::string &field, const std::string &op,
                          const std::string &text) const {
    return HasCurrent() && TestRow(size_t(current), FieldSlot(field), op, text);
}

bool TMemTable::MatchFloat(const std::string &field, const std::string &op, double number) const {
    return HasCurrent() && TestRow(size_t(current), FieldSlot(field), op, number);
}
