// libFuzzer target: a CSV table file's bytes (after a first byte that picks the separator)
// read by the table engine; every row holds one value per field, and the table written
// again reads back the same, unless the writer refuses what it cannot keep.
#include "tools/table/mem_table/csv_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vistarel::table;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const char first = char(data[0]);
    const std::string separator =
        first == ',' || first == '\t' || first == '|' ? std::string(1, first) : ";";
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    const TableContent content = ReadCsv(bytes, separator, false);
    for (const TableRow &row : content.rows)
        if (row.size() != content.fields.size())
            std::abort();
    const WrittenTable written = WriteCsv(content.fields, content.rows, separator, true, false);
    if (!written.ok())
        return 0;
    const TableContent again = ReadCsv(written.bytes, separator, false);
    if (again.fields != content.fields || again.rows != content.rows)
        std::abort();
    return 0;
}
