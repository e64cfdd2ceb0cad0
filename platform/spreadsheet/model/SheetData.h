#pragma once

#include "platform/spreadsheet/model/CellStore.h"
#include "platform/spreadsheet/model/StringTable.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace quelvar::spreadsheet {

enum class PageOrientation { Portrait = 1, Landscape = 2 };

// One sheet as the writers read it.
struct SheetData {
    QString name;
    PageOrientation orientation = PageOrientation::Portrait;
    CellStore cells;
    // Column widths in characters, for the columns that were fitted.
    std::map<std::uint16_t, double> columnWidths;
};

// A workbook as the writers read it: its sheets and the texts they share.
struct WorkbookData {
    std::vector<std::unique_ptr<SheetData>> sheets;
    StringTable strings;
};

} // namespace quelvar::spreadsheet
