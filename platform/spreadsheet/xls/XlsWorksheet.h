#pragma once

#include "platform/spreadsheet/model/CellStyles.h"
#include "platform/spreadsheet/model/ScratchFile.h"
#include "platform/spreadsheet/model/SheetParts.h"
#include "platform/spreadsheet/xls/ByteSink.h"
#include "platform/spreadsheet/xls/XlsRows.h"

#include <vector>

namespace quelvar::spreadsheet::biff {

// One sheet of the file, with what is found while writing it.
struct SheetPart : spreadsheet::SheetPart {
    Dimensions dims;
    std::uint32_t stringRefs = 0;
};

// A part's rows that its sheet encoded as they went to disk: the bytes of its full blocks, in a scratch
// file, then the rows of the block not yet full. The save goes on with the rows after lastRow.
struct RowsAhead {
    ScratchFile* file = nullptr;
    std::uint64_t offset = 0, size = 0;
    RowsWritten written; // of the full blocks and the rows pending
    std::vector<BlockRow> pendingRows;
    std::vector<Cell> pendingCells;
    std::uint32_t lastRow = 0; // in the sheet, not the part
};

// Writes the sheet substream, gathering its dimensions (patched into its DIMENSIONS record) and its
// string references. Rows encoded ahead, if given, are copied in instead of encoded again.
void worksheet(ByteSink& out, SheetPart& part, const CellStyles& styles, const RowsAhead* ahead = nullptr);

} // namespace quelvar::spreadsheet::biff
