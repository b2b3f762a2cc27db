// The table engine's binary format ("TBL"): a signature, a byte-order flag, one table block
// with the table's name, its typed fields and its rows, every text a 32-bit length and its
// bytes. Texts are written in UTF-8 and read as UTF-8, or as Windows-1252 when they are not
// valid UTF-8. Every count and length read is checked against the bytes that remain, so a
// damaged file is refused, never trusted. No Qt here.
#pragma once

#include "tools/table/mem_table/table_content.h"

#include <string>
#include <string_view>

namespace vistarel::table {

struct TblRead {
    TableContent content;
    // Code 0 when the table was read.
    TableFailure failure;
};

TblRead ReadTbl(std::string_view bytes);

// Little-endian, byte-order flag 1. Refused when a size does not fit its 32 bits.
WrittenTable WriteTbl(const std::string &name, const std::vector<std::string> &fields,
                      const std::vector<std::string> &types, const std::vector<TableRow> &rows);

} // namespace vistarel::table
