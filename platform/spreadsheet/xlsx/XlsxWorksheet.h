#pragma once

#include "platform/spreadsheet/model/CellStyles.h"
#include "platform/spreadsheet/model/SheetParts.h"
#include "platform/spreadsheet/xlsx/PartStream.h"
#include "platform/spreadsheet/xlsx/SheetRows.h"

namespace quelvar::spreadsheet::xlsx {

// Throws WriteError when a cell lies beyond the last column. With rows ahead, only the rows after them are
// read.
SheetExtent measure(const SheetPart& part, const RowsAhead* ahead = nullptr);
void worksheet(PartStream& out, const SheetPart& part, const SheetExtent& extent, const CellStyles& styles,
               const RowsAhead* ahead = nullptr);

} // namespace quelvar::spreadsheet::xlsx
