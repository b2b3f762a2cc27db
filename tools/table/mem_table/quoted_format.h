// The table engine's quoted text format: a header line of field names and one line per row,
// values separated by one character; a value between two quote characters keeps everything
// (separators and line breaks included, a doubled quote standing for one); outside quotes
// blanks are skipped. A quoted value marks its field as text ("STRING"), an unquoted one as
// a number ("FLOAT"). Read as UTF-8 or Windows-1252 with any line end, written in UTF-8
// with CR LF. No Qt here.
#pragma once

#include "tools/table/mem_table/table_content.h"

#include <string>
#include <string_view>

namespace vistarel::table {

TableContent ReadQuoted(std::string_view bytes, const std::string &separator,
                        const std::string &quote);

// Every name and every value of a text field quoted; a value of any other type unquoted
// when it reads back the same so (a number), else quoted too. Refused when the table has no
// field or when the separator and the quote cannot be used.
WrittenTable WriteQuoted(const std::vector<std::string> &fields,
                         const std::vector<std::string> &types, const std::vector<TableRow> &rows,
                         const std::string &separator, const std::string &quote);

} // namespace vistarel::table
