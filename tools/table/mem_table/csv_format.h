// The table engine's CSV files: a header line of field names and one line per row, values
// separated by one character and escaped with backslashes ("\n" a line break, "\;" the
// separator, "\\" a backslash); double quotes have no meaning. Read as UTF-8 or
// Windows-1252 with any line end, written in UTF-8 with CR LF. No Qt here.
#pragma once

#include "tools/table/mem_table/table_content.h"

#include <string>
#include <string_view>

namespace vistarel::table {

// The fields (from the first line, even a blank one) and the rows of a file's bytes; blank
// lines add no row; values beyond the last field are left out. With headerOnly, no rows.
TableContent ReadCsv(std::string_view bytes, const std::string &separator, bool headerOnly);

// The lines of a table: the header line first when asked, then one line per row, each ended
// by CR LF; in Windows-1252 rather than UTF-8 when asked. Refused (nothing written) when the
// table has no field, when the separator cannot be used, when a row has only empty values
// that a blank line would lose, or when Windows-1252 cannot hold a character.
WrittenTable WriteCsv(const std::vector<std::string> &fields, const std::vector<TableRow> &rows,
                      const std::string &separator, bool withHeader, bool windows1252);

} // namespace vistarel::table
