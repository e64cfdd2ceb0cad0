#pragma once

#include "platform/spreadsheet/model/WorkbookData.h"

namespace quelvar::spreadsheet {

// Width in characters that a cell's shown text takes: wide East Asian characters count twice.
double shownWidth(const Cell& cell, const StringTable& strings);

// Fits each column that holds cells to its longest shown text, between the default and the format's
// maximum of 255 characters.
void autoFitColumns(SheetData& sheet, const StringTable& strings);

constexpr double DefaultColumnWidth = 8.43;
constexpr double MaxColumnWidth = 255.0;

} // namespace quelvar::spreadsheet
