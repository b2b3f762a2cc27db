// libFuzzer target: a TBL table file's bytes read by the table engine, which must refuse
// damaged counts and lengths without trusting them; a table read, written again, reads back
// the same.
#include "tools/table/mem_table/tbl_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vistarel::table;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const TblRead read = ReadTbl(std::string_view(reinterpret_cast<const char *>(data), size));
    if (read.failure.code != 0)
        return 0;
    const TableContent &content = read.content;
    if (content.types.size() != content.fields.size())
        std::abort();
    for (const TableRow &row : content.rows)
        if (row.size() != content.fields.size())
            std::abort();
    const WrittenTable written =
        WriteTbl(content.name, content.fields, content.types, content.rows);
    if (!written.ok())
        std::abort();
    const TblRead again = ReadTbl(written.bytes);
    if (again.failure.code != 0 || again.content.name != content.name ||
        again.content.fields != content.fields || again.content.types != content.types ||
        again.content.rows != content.rows)
        std::abort();
    return 0;
}
