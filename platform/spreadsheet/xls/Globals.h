#pragma once

#include "platform/spreadsheet/model/CellStyles.h"
#include "platform/spreadsheet/model/SheetParts.h"
#include "platform/spreadsheet/model/StringTable.h"
#include "platform/spreadsheet/xls/ByteSink.h"

#include <vector>

namespace quelvar::spreadsheet::biff {

// Where the globals hold fields that are known only once the sheets are written.
struct GlobalsPlaces {
    std::vector<std::uint64_t> sheetOffsets; // each sheet's BOF position, in the sheet list
    std::uint64_t stringRefs = 0;            // the shared strings' count of references
};

// The workbook globals substream: fonts, formats, cell styles, the sheet list, the autofilters' hidden
// names and the shared strings. The sheets' offsets are written as 0 and the string references as given,
// to be patched in later.
GlobalsPlaces workbookGlobals(ByteSink& out, const std::vector<spreadsheet::SheetPart>& parts,
                              const CellStyles& styles, const StringTable& strings, std::uint32_t stringRefs);

} // namespace quelvar::spreadsheet::biff
