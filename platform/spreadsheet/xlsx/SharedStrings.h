#pragma once

#include "platform/spreadsheet/model/StringTable.h"
#include "platform/spreadsheet/xlsx/PartStream.h"

namespace quelvar::spreadsheet::xlsx {

// Every text of the workbook, in the table's order, so a cell's string index is its place here.
void sharedStrings(PartStream& out, const StringTable& strings);
// An upper bound on the part's bytes.
std::uint64_t sharedStringsMaxBytes(const StringTable& strings);

} // namespace quelvar::spreadsheet::xlsx
