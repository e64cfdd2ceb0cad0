#pragma once

#include "platform/spreadsheet/model/CellStyles.h"
#include "platform/spreadsheet/model/SheetParts.h"
#include "platform/spreadsheet/xls/ByteSink.h"

namespace quelvar::spreadsheet::biff {

// The used area of a sheet, end-exclusive as DIMENSIONS keeps it.
struct Dimensions {
    std::uint32_t firstRow = 0, endRow = 0;
    std::uint16_t firstCol = 0, endCol = 0;
};

// One sheet of the file, with what is found while writing it.
struct SheetPart : spreadsheet::SheetPart {
    Dimensions dims;
    std::uint32_t stringRefs = 0;
};

// Writes the sheet substream, gathering its dimensions (patched into its DIMENSIONS record) and its
// string references.
void worksheet(ByteSink& out, SheetPart& part, const CellStyles& styles);

} // namespace quelvar::spreadsheet::biff
