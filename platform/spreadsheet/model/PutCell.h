#pragma once

#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/model/WorkbookData.h"

#include <QVariant>

namespace quelvar::spreadsheet {

// Writes a value into a sheet's cell, as toCell turns it (false with a message when it has no cell form).
// A text longer than a cell holds is cut to fit and *cut set when cut is given, else refused.
// This is the one fast path of Range.Value: written in filling order, texts are numbered in batches, and
// the sheet's cells and the table wait for those numbers before anything reads them. Throws WriteError when
// the rows cannot go to disk or come back.
bool putCell(SheetData& sheet, StringTable& strings, CellAddress at, const QVariant& value, QString& error,
             bool* cut = nullptr);

} // namespace quelvar::spreadsheet
