// libFuzzer target: a quoted text table's bytes (after two bytes that pick the separator and
// the quote) read by the table engine; every row holds one value per field, and the table
// written again reads back the same names and values.
#include "tools/table/mem_table/quoted_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vistarel::table;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const char s = char(data[0]);
    const std::string separator = s == ',' || s == '\t' || s == '|' ? std::string(1, s) : ";";
    const std::string quote = data[1] == '\'' ? "'" : "\"";
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 2, size - 2);
    const TableContent content = ReadQuoted(bytes, separator, quote);
    if (content.types.size() != content.fields.size())
        std::abort();
    for (const TableRow &row : content.rows)
        if (row.size() != content.fields.size())
            std::abort();
    const WrittenTable written =
        WriteQuoted(content.fields, content.types, content.rows, separator, quote);
    if (!written.ok())
        return 0;
    const TableContent again = ReadQuoted(written.bytes, separator, quote);
    if (again.fields != content.fields || again.rows != content.rows)
        std::abort();
    return 0;
}
