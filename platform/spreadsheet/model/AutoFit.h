#pragma once

#include "platform/spreadsheet/model/WorkbookData.h"

namespace quelvar::spreadsheet {

// Width in characters that a cell's shown text takes: wide East Asian characters count twice.
double shownWidth(const Cell& cell, const StringTable& strings);

// How a column shows its numbers when its format is a plain number format ("0", "#,##0.00"): digits after
// the point and whether thousands are grouped; decimals -1 for any other format, general included.
struct NumberShape {
    int decimals = -1;
    bool grouped = false;
};
// One per column up to the last with such a format; empty when there is none.
std::vector<NumberShape> numberShapes(const SheetData& sheet);
// Width of a number shown in that shape.
double shapedWidth(double d, NumberShape shape);
// shownWidth, for a cell of a column whose numbers take shapes[col].
inline double shownWidth(const Cell& cell, const StringTable& strings, const std::vector<NumberShape>& shapes) {
    if (cell.kind == CellKind::Number && cell.col < shapes.size() && shapes[cell.col].decimals >= 0) [[unlikely]]
        return shapedWidth(cell.number(), shapes[cell.col]);
    return shownWidth(cell, strings);
}

// A width the cell's shown text cannot exceed, found without measuring it: a long column's cells seldom beat
// the widest seen so far, and measuring each one cost the writing thread a tenth of its time.
double widthLimit(const Cell& cell, const StringTable& strings, const std::vector<NumberShape>& shapes);

// Fits each column that holds cells to its longest shown text, between the default and the format's
// maximum of 255 characters.
void autoFitColumns(SheetData& sheet, const StringTable& strings);

constexpr double DefaultColumnWidth = 8.43;
constexpr double MaxColumnWidth = 255.0;

} // namespace quelvar::spreadsheet
