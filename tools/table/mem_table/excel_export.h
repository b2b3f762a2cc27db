// The spreadsheet export of the table engine: a binary interchange file (BIFF) worksheet of
// text cells, the field names on row 0 and the table's rows below, texts in Windows-1252 cut
// at 255 characters. No Qt here.
#pragma once

#include "tools/table/mem_table/table_content.h"

namespace vistarel::table {

// Refused (nothing written) when the table has no field, does not fit a worksheet (16383 rows
// below the names, 256 columns), or holds a character that Windows-1252 cannot write.
WrittenTable WriteExcel(const std::vector<std::string> &fields, const std::vector<TableRow> &rows);

} // namespace vistarel::table
