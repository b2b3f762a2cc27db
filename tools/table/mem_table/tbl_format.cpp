/*
 * Reads a TBL file from a byte string into a table, and writes a table out in the same layout.
 * ReadTbl goes through the bytes once with a Cursor and collects the raw texts in one list,
 * because their encoding can be settled only when all of them are known; the list is then cut into
 * the name, the fields and the rows. WriteTbl appends to one string and fills in each size after
 * the data it measures. On failure both clear what they have built and return a code with a
 * message.
 */
#include "tools/table/mem_table/tbl_format.h"

#include "platform/base/text_encoding.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace vistarel::table {

namespace {

const char *const kDamaged = "5-Fichier TBL tronqué ou endommagé";

// Reads numbers in the file's byte order (text lengths always little-endian) and refuses
// anything past the end.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

    size_t Remaining() const { return bytes_.size() - pos_; }
    void SetBigEndian(bool big) { big_ = big; }

    // A refused read leaves the position where it was. The value is built from its highest byte
    // down, so only the index depends on the byte order: bytes 01 02 give 0x0102 in big-endian and
    // 0x0201 in little-endian order. `size` must be at most 4 to fit the result.
    std::optional<std::uint32_t> Number(size_t size, bool littleEndian) {
        if (Remaining() < size)
            return std::nullopt;
        std::uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            const auto byte =
                static_cast<unsigned char>(bytes_[pos_ + (littleEndian ? size - 1 - i : i)]);
            value = value << 8 | byte;
        }
        pos_ += size;
        return value;
    }
    std::optional<std::uint32_t> U16() { return Number(2, !big_); }
    std::optional<std::uint32_t> U32() { return Number(4, !big_); }
    std::optional<std::uint8_t> Byte() {
        if (Remaining() < 1)
            return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    // A 32-bit signed count, refused when negative or larger than `limit`.
    std::optional<size_t> Count(size_t limit) {
        const auto raw = U32();
        // The sign test is needed besides the limit, because with a very large input `limit`
        // itself can exceed the signed 32-bit range.
        if (!raw || std::int32_t(*raw) < 0 || *raw > limit)
            return std::nullopt;
        return size_t(*raw);
    }
    std::optional<std::string> Text() {
        const auto length = Number(4, true);
        // The length must be checked before the cut: substr would quietly shorten the text, while
        // pos_ would still move past the end.
        if (!length || std::int32_t(*length) < 0 || *length > Remaining())
            return std::nullopt;
        std::string text(bytes_.substr(pos_, *length));
        pos_ += *length;
        return text;
    }

private:
    std::string_view bytes_;
    // Must not exceed bytes_.size(), or the unsigned subtraction in Remaining would wrap to a huge
    // number and the length checks would pass.
    size_t pos_ = 0;
    bool big_ = false;
};

void PutNumber(std::string &out, std::uint32_t value, size_t size) {
    for (size_t i = 0; i < size; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// Overwrites four bytes that are already in the string, so the caller must have reserved them with
// PutNumber first.
void PutAt(std::string &out, size_t at, std::uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

TblRead ReadTbl(std::string_view bytes) {
    TblRead read;
    const auto fail = [&read](int code, const char *comment) {
        read.content = {};
        read.failure = {code, comment};
        return read;
    };
    if (bytes.substr(0, 3) != "TBL")
        return fail(kErrorStructure, "1-File's Signature must be TBL");
    Cursor in(bytes.substr(3));
    // The version bytes are not checked.
    if (!in.U16())
        return fail(kErrorStructure, kDamaged);
    const auto flag = in.Byte();
    if (!flag)
        return fail(kErrorStructure, kDamaged);
    // Flag 1 means little-endian and any other value big-endian. It has to be set before the table
    // count, the first number whose value depends on it.
    in.SetBigEndian(*flag != 1);
    const auto tableCount = in.U16();
    if (!tableCount)
        return fail(kErrorStructure, kDamaged);
    // The count is tested only for zero; one block is read however many tables are announced.
    if (*tableCount == 0)
        return fail(kErrorStructure, "2-number of tables must be at least 1");
    const auto reserved = in.U16();
    const auto blockType = in.U16();
    if (!reserved || !blockType)
        return fail(kErrorStructure, kDamaged);
    if (*blockType != 0)
        return fail(kErrorStructure, "3-First Block must be a TABLE");
    // The block size and the reserved word after it are not needed to read the block.
    if (!in.U32() || !in.U16())
        return fail(kErrorStructure, kDamaged);

    // Holds the name, then the field names, then the values row by row. The cutting at the end
    // relies on this order.
    std::vector<std::string> texts;
    const auto name = in.Text();
    if (!name)
        return fail(kErrorStructure, kDamaged);
    texts.push_back(*name);
    // A field takes at least 5 bytes (its type and its length), a row at least 4 (its size).
    const auto fieldCount = in.Count(in.Remaining() / 5);
    if (!fieldCount)
        return fail(kErrorStructure, kDamaged);
    // A row needs its size word and a 4-byte length for each field. With 2 fields and 120 bytes
    // left, at most 120 / 12 = 10 rows are accepted, which also bounds the memory reserved for the
    // rows.
    const auto rowCount = in.Count(in.Remaining() / (4 + 4 * *fieldCount));
    if (!rowCount)
        return fail(kErrorStructure, kDamaged);
    std::vector<std::string> types;
    for (size_t i = 0; i < *fieldCount; ++i) {
        const auto type = in.Byte();
        const auto fieldName = in.Text();
        if (!type || !fieldName)
            return fail(kErrorStructure, kDamaged);
        types.push_back(*type == 1 ? kTypeFloat : kTypeString);
        texts.push_back(*fieldName);
    }
    for (size_t r = 0; r < *rowCount; ++r) {
        // The row's size is not needed: its texts say their lengths.
        if (!in.U32() || in.Remaining() < 4 * *fieldCount)
            return fail(kErrorStructure, kDamaged);
        for (size_t i = 0; i < *fieldCount; ++i) {
            auto value = in.Text();
            if (!value)
                return fail(kErrorStructure, kDamaged);
            texts.push_back(std::move(*value));
        }
    }

    // Files of the Windows program hold Windows-1252; a file is one or the other.
    bool utf8 = true;
    // One invalid text makes the whole file Windows-1252, and the texts that happen to be valid
    // UTF-8 are converted with the others.
    for (const std::string &t : texts)
        utf8 = utf8 && text::IsValidUtf8(t);
    if (!utf8)
        for (std::string &t : texts)
            t = text::Windows1252ToUtf8(t);

    TableContent &content = read.content;
    content.name = std::move(texts[0]);
    std::vector<std::string> names(texts.begin() + 1, texts.begin() + 1 + long(*fieldCount));
    content.fields = ColumnNames(names);
    content.types = std::move(types);
    content.rows.reserve(*rowCount);
    // Points to the first value. With 2 fields that is index 3, so the first row takes texts 3 and
    // 4 and the second 5 and 6. The strings are moved out, so the list must not be read again
    // afterwards.
    auto next = texts.begin() + 1 + long(*fieldCount);
    for (size_t r = 0; r < *rowCount; ++r) {
        TableRow row(std::make_move_iterator(next),
                     std::make_move_iterator(next + long(*fieldCount)));
        next += long(*fieldCount);
        content.rows.push_back(std::move(row));
    }
    return read;
}

// `types` must hold an entry for each field. A row is written with as many values as it has, and
// ReadTbl expects exactly one for each field.
WrittenTable WriteTbl(const std::string &name, const std::vector<std::string> &fields,
                      const std::vector<std::string> &types, const std::vector<TableRow> &rows) {
    WrittenTable out;
    // The limit is the signed maximum, not the unsigned one, because ReadTbl refuses sizes that
    // are negative as signed numbers.
    constexpr auto kMax = std::uint64_t(std::numeric_limits<std::int32_t>::max());
    const auto tooLarge = [&out]() {
        out.bytes.clear();
        out.failure = {kErrorCannotKeep,
                       "La table est trop grande pour un fichier TBL (plus de 2 Go)"};
        return out;
    };
    if (fields.size() > kMax || rows.size() > kMax)
        return tooLarge();
    std::string &b = out.bytes;
    const auto text = [&b](const std::string &t) {
        PutNumber(b, std::uint32_t(t.size()), 4);
        b += t;
    };
    b += "TBL";
    b += char(2);
    b += char(2);
    b += char(1);
    PutNumber(b, 1, 2); // table count
    PutNumber(b, 0, 2); // reserved
    PutNumber(b, 0, 2); // block type: table
    // The size is known only once the block is complete, so its place is remembered and filled
    // with zero for now.
    const size_t blockSizeAt = b.size();
    PutNumber(b, 0, 4);
    PutNumber(b, 0, 2); // reserved
    if (name.size() > kMax)
        return tooLarge();
    text(name);
    PutNumber(b, std::uint32_t(fields.size()), 4);
    PutNumber(b, std::uint32_t(rows.size()), 4);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].size() > kMax)
            return tooLarge();
        b += char(types[i] == kTypeFloat ? 1 : 0);
        text(fields[i]);
    }
    for (const TableRow &row : rows) {
        const size_t rowSizeAt = b.size();
        PutNumber(b, 0, 4);
        // Kept in 64 bits so that the sum cannot wrap before it is compared. It counts the length
        // words but not the size word itself: values "ab" and "" give 6 + 4 = 10.
        std::uint64_t rowSize = 0;
        for (const std::string &value : row) {
            rowSize += 4 + value.size();
            if (rowSize > kMax)
                return tooLarge();
            text(value);
        }
        PutAt(b, rowSizeAt, std::uint32_t(rowSize));
    }
    // Counts everything after the size field, starting with the reserved word. An empty name with
    // no fields and no rows gives 2 + 4 + 4 + 4 = 14.
    const std::uint64_t blockSize = b.size() - (blockSizeAt + 4);
    if (blockSize > kMax)
        return tooLarge();
    PutAt(b, blockSizeAt, std::uint32_t(blockSize));
    return out;
}

} // namespace vistarel::table
