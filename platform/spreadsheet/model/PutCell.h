#pragma once

#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/model/SheetData.h"

#include <QVariant>

// Writes a value into a sheet's cell, as toCell turns it (false with a message when it has no cell form).
// Texts written in filling order are numbered in batches: settle the strings before reading any cell.
bool putCell(SheetData& sheet, StringTable& strings, CellAddress at, const QVariant& value, QString& error);
