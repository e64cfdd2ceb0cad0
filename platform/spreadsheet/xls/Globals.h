#pragma once

#include "platform/spreadsheet/model/StringTable.h"
#include "platform/spreadsheet/xls/ByteSink.h"

#include <vector>

namespace biff {

struct SheetEntry {
    QString name;
    std::uint32_t offset = 0; // stream position of the sheet's BOF
};

// The workbook globals substream: fonts, formats, cell styles, the sheet list and the shared strings.
void workbookGlobals(ByteSink& out, const std::vector<SheetEntry>& sheets, const StringTable& strings,
                     std::uint32_t stringRefs);

} // namespace biff
