#pragma once

#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/model/CellStore.h"
#include "platform/spreadsheet/model/RowEncoder.h"
#include "platform/spreadsheet/model/RowSpool.h"
#include "platform/spreadsheet/model/StringTable.h"

#include <QString>

#include <map>
#include <optional>
#include <memory>
#include <vector>

namespace quelvar::spreadsheet {

enum class PageOrientation { Portrait = 1, Landscape = 2 };

// One sheet as the writers read it. Filled in row order, its finished rows go to disk a batch at a time, so
// memory holds only the last few; a write to, or a read of, a row already on disk brings them all back, and
// the sheet then stays in memory.
struct SheetData {
    QString name;
    PageOrientation orientation = PageOrientation::Portrait;
    CellStore cells;  // the rows in memory, all after those on disk
    RowSpool spooled; // the rows on disk
    // Column widths in characters, for the columns that were fitted.
    std::map<std::uint16_t, double> columnWidths;
    // The widest shown text of each column among the rows on disk, gathered as they go (-1: none).
    std::vector<double> spooledWidths;
    bool keptInMemory = false; // read back once: no more rows go to disk
    // The rows on disk encoded for the file the workbook will be saved as, or null. Dropped when a row on
    // disk is read back or changed.
    std::unique_ptr<RowEncoder> encoder;

    // How the sheet is shown, none of it part of a cell: the rows and columns above and left of the split,
    // kept in view when frozen; the autofilter's area (header row first); the number format of whole columns.
    std::uint32_t splitRows = 0;
    std::uint16_t splitColumns = 0;
    bool frozen = false;
    std::optional<CellArea> autoFilter;
    std::map<std::uint16_t, QString> columnFormats;
    bool hasBoldCells = false; // some cell was made bold: the writers then need a bold font

    // Visits the rows in [first, last], those on disk first, each with its cells by column.
    template <class Visit> void forEachRow(std::uint32_t first, std::uint32_t last, Visit&& visit) const {
        if (!spooled.empty() && first <= spooled.lastRow()) spooled.forEachRow(first, last, visit);
        cells.forEachRow(first, last, visit);
    }
    // The highest row that holds a cell, or -1.
    std::int64_t lastRow() const {
        const std::int64_t inMemory = cells.lastRow();
        return inMemory >= 0 || spooled.empty() ? inMemory : std::int64_t(spooled.lastRow());
    }
    // Whether the cell lies in a row on disk, which must be read back before it is read or written.
    bool onDisk(std::uint32_t row) const { return !spooled.empty() && row <= spooled.lastRow(); }
};

// How many cells a sheet holds before its finished rows go to disk.
constexpr std::size_t SpoolCells = 1 << 16;

// Moves every row held in memory to disk, noting their widths for AutoFit, then the texts only they used.
// Throws WriteError.
void spoolRows(SheetData& sheet, StringTable& strings);
// Brings the rows on disk back into memory, for good. Throws WriteError.
void readBackRows(SheetData& sheet, StringTable& strings);
void clearSheet(SheetData& sheet);

// A workbook as the writers read it: its sheets and the texts they share.
struct WorkbookData {
    std::vector<std::unique_ptr<SheetData>> sheets;
    StringTable strings;
};

} // namespace quelvar::spreadsheet
