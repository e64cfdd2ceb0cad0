/*
 * Moves a sheet's rows between memory and disk. spoolRows empties the cell store into the spool,
 * and into the encoder while there is one; readBackRows refills the store and drops the encoder.
 * Both deal with the string table last.
 */
#include "platform/spreadsheet/model/WorkbookData.h"

#include "platform/spreadsheet/model/AutoFit.h"
#include "platform/spreadsheet/model/CellName.h"

namespace quelvar::spreadsheet {

void spoolRows(SheetData& sheet, StringTable& strings) {
    if (sheet.spooledWidths.empty()) sheet.spooledWidths.assign(MaxColumns, -1.0);
    double* widths = sheet.spooledWidths.data();
    const std::vector<NumberShape> shapes = numberShapes(sheet);
    sheet.cells.forEachRow(0, UINT32_MAX, [&](std::uint32_t row, const Cell* cells, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            double& widest = widths[cells[k].col];
            // The limit spares the measuring: with widest at 12, a cell whose limit is 10 never
            // reaches shownWidth.
            if (widthLimit(cells[k], strings, shapes) > widest)
                widest = std::max(widest, shownWidth(cells[k], strings, shapes));
        }
        sheet.spooled.append(row, cells, n);
        if (sheet.encoder && !sheet.encoder->add(row, cells, n)) sheet.encoder.reset();
    });
    sheet.cells.reset();
    // Must follow the reset: these texts may go to disk only once no cell in memory refers to
    // them.
    strings.writeOutUnshared();
}

void readBackRows(SheetData& sheet, StringTable& strings) {
    // Filled aside, since the visit reads sheet.cells too; a read that throws leaves the sheet's
    // rows as they were.
    CellStore all;
    sheet.forEachRow(0, UINT32_MAX, [&](std::uint32_t row, const Cell* cells, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k)
            all.set(row, cells[k]);
    });
    sheet.cells = std::move(all);
    sheet.spooled.clear();
    sheet.encoder.reset();
    strings.loadWrittenOut();
    // Every cell is in memory again, where AutoFit measures it.
    sheet.spooledWidths.clear();
    sheet.keptInMemory = true;
}

void clearSheet(SheetData& sheet) {
    sheet.cells.clear();
    sheet.spooled.clear();
    sheet.spooledWidths.clear();
    sheet.encoder.reset();
}

} // namespace quelvar::spreadsheet
