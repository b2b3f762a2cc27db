/*
 * Builds a worksheet in memory as a run of binary records: an opening record, the dimensions, one
 * text cell per name and value, and a closing record. Each record is a number, a body length and
 * the body, all integers being 16 bits with the low byte first. Size limits are checked before
 * anything is written, and a character that cannot be converted discards what was built.
 */
#include "tools/table/mem_table/excel_export.h"

#include "platform/base/text_encoding.h"

#include <cstdint>

namespace vistarel::table {

namespace {

constexpr std::uint16_t kBeginningOfFile = 0x0809;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kTextCell = 0x0004;
constexpr std::uint16_t kEndOfFile = 0x000A;
// A worksheet of this format holds rows 0 to 16383: the names and 16383 rows below them.
constexpr size_t kMaxRows = 16383;
constexpr size_t kMaxColumns = 256;
constexpr size_t kMaxText = 255;

void Put16(std::string &out, std::uint32_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// The length field has 16 bits. The largest body built here is a text cell of 8 + 255 = 263 bytes,
// far below that limit.
void Record(std::string &out, std::uint16_t number, const std::string &body) {
    Put16(out, number);
    Put16(out, std::uint16_t(body.size()));
    out += body;
}

void TextCell(std::string &out, size_t row, size_t column, const std::string &text) {
    std::string body;
    Put16(body, std::uint16_t(row));
    Put16(body, std::uint16_t(column));
    body.append(3, '\0');
    // The length takes one byte, so the caller must cut the text to 255 bytes first: 256 would be
    // written as 0.
    body += char(text.size());
    body += text;
    Record(out, kTextCell, body);
}

} // namespace

WrittenTable WriteExcel(const std::vector<std::string> &fields, const std::vector<TableRow> &rows) {
    WrittenTable out;
    if (fields.empty()) {
        out.failure = {kErrorCannotKeep, kNoFields};
        return out;
    }
    // Row and column numbers start at 0 and the names take row 0, so 16383 table rows end exactly
    // on row 16383.
    if (rows.size() > kMaxRows || fields.size() > kMaxColumns) {
        out.failure = {kErrorCannotKeep,
                       "La table dépasse la taille d'une feuille de calcul Excel : "
                       "16 383 lignes sous les noms des champs et 256 champs au plus"};
        return out;
    }
    std::string &b = out.bytes;
    std::string body;
    Put16(body, 0);
    Put16(body, 0x0010); // worksheet
    Put16(body, 0);
    Record(b, kBeginningOfFile, body);
    body.clear();
    for (const std::uint16_t v : {0, 100, 0, 100, 0})
        Put16(body, v);
    Record(b, kDimensions, body);
    for (size_t column = 0; column < fields.size(); ++column) {
        for (size_t row = 0; row <= rows.size(); ++row) {
            // Sheet row 1 is rows[0], because of the names above it. Every row must hold at least
            // as many values as there are fields.
            const std::string &value = row == 0 ? fields[column] : rows[row - 1][column];
            auto text = text::Utf8ToWindows1252(value);
            if (!text) {
                out.bytes.clear();
                out.failure = {kErrorCannotKeep,
                               (row == 0 ? "Le nom du champ " + std::to_string(column + 1)
                                         : "La valeur de la ligne " + std::to_string(row) +
                                               ", champ " + std::to_string(column + 1)) +
                                   ", a un caractère qu'une feuille de calcul ne peut pas "
                                   "contenir"};
                return out;
            }
            // One length byte: a longer text is cut, never written with a wrong length.
            if (text->size() > kMaxText)
                text->resize(kMaxText);
            TextCell(b, row, column, *text);
        }
    }
    Record(b, kEndOfFile, {});
    return out;
}

} // namespace vistarel::table
