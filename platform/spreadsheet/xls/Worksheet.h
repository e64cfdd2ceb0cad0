#pragma once

#include "platform/spreadsheet/model/SheetData.h"
#include "platform/spreadsheet/xls/ByteSink.h"

namespace biff {

// The used area of a sheet, end-exclusive as DIMENSIONS keeps it.
struct Dimensions {
    std::uint32_t firstRow = 0, endRow = 0;
    std::uint16_t firstCol = 0, endCol = 0;
};

// One sheet of the file: a run of a model sheet's rows, moved up by rowShift, optionally after a copy of
// the model's first row (the header of a continuation sheet).
struct SheetPart {
    const SheetData* sheet = nullptr;
    QString name;
    std::uint32_t firstRow = 0, lastRow = 0;
    std::uint32_t rowShift = 0;
    bool withHeader = false;
    bool selected = false;
    Dimensions dims;              // found while writing
    std::uint32_t stringRefs = 0; // likewise
};

// Writes the sheet substream, gathering its dimensions (patched into its DIMENSIONS record) and its
// string references.
void worksheet(ByteSink& out, SheetPart& part);

} // namespace biff
