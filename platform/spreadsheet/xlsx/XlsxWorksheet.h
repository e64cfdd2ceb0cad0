#pragma once

#include "platform/spreadsheet/model/CellStyles.h"
#include "platform/spreadsheet/model/SheetParts.h"
#include "platform/spreadsheet/xlsx/PartStream.h"

namespace quelvar::spreadsheet::xlsx {

constexpr std::uint32_t MaxSheetRows = 1048576;
constexpr std::uint16_t MaxSheetColumns = 16384;

// What a sheet holds, found before it is written: its extent for the dimension and a bound on its size.
struct SheetExtent {
    std::uint64_t rows = 0, cells = 0;
    std::uint32_t firstRow = 0, lastRow = 0; // as written, counted from zero
    std::uint16_t firstCol = MaxSheetColumns, lastCol = 0;
    // An upper bound on the part's bytes, which decides whether its zip entry takes the ZIP64 form.
    std::uint64_t maxBytes() const;
};

// Throws WriteError when a cell lies beyond the last column.
SheetExtent measure(const SheetPart& part);
void worksheet(PartStream& out, const SheetPart& part, const SheetExtent& extent, const CellStyles& styles);

} // namespace quelvar::spreadsheet::xlsx
