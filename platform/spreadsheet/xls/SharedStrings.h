#pragma once

#include "platform/spreadsheet/model/StringTable.h"
#include "platform/spreadsheet/xls/ByteSink.h"

namespace quelvar::spreadsheet::biff {

// The shared string table: SST and its CONTINUE records, then EXTSST, the index into it. totalRefs is
// the number of cells that refer to a string; returns where it was written, for a later patch.
std::uint64_t sharedStrings(ByteSink& out, const StringTable& strings, std::uint32_t totalRefs);

} // namespace quelvar::spreadsheet::biff
