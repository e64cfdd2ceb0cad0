#pragma once

#include "platform/spreadsheet/model/WorkbookData.h"

#include <vector>

namespace quelvar::spreadsheet {

// One sheet of a saved file: a run of a model sheet's rows, moved up by rowShift, optionally after a copy of
// the model's first row (the header of a continuation sheet).
struct SheetPart {
    const SheetData* sheet = nullptr;
    QString name;
    std::uint32_t firstRow = 0, lastRow = 0;
    std::uint32_t rowShift = 0;
    bool withHeader = false;
    bool selected = false;
    // The sheet's autofilter over this part's rows, in the part's own rows; a continuation sheet filters
    // its copy of the header and its rows when the sheet's filter starts at the header.
    std::optional<CellArea> autoFilter;
};

// Which of a sheet's parts holds a row, and the first row of a part: each continuation sheet holds one row
// fewer of the rest, its first row being the copied header.
inline std::size_t sheetPartOf(std::uint32_t row, std::uint32_t rowsPerSheet) {
    return row < rowsPerSheet ? 0 : 1 + (row - rowsPerSheet) / (rowsPerSheet - 1);
}
inline std::uint64_t sheetPartFirstRow(std::size_t part, std::uint32_t rowsPerSheet) {
    return part == 0 ? 0 : rowsPerSheet + std::uint64_t(part - 1) * (rowsPerSheet - 1);
}

// Splits the workbook's sheets into sheets of at most rowsPerSheet rows: a longer sheet goes on in sheets
// "Name (2)", "Name (3)"..., each starting with a copy of its first row. Names are kept unique and within
// the formats' 31 characters.
std::vector<SheetPart> planSheetParts(const WorkbookData& book, std::uint32_t rowsPerSheet);

} // namespace quelvar::spreadsheet
