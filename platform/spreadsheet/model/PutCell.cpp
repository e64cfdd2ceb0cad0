#include "platform/spreadsheet/model/PutCell.h"

#include "platform/spreadsheet/model/CellValue.h"

bool putCell(SheetData& sheet, StringTable& strings, CellAddress at, const QVariant& value, QString& error) {
    const bool appends = sheet.cells.appendsAt(at.row, at.col);
    const QVariant::Private& d = value.data_ptr();
    if (appends && !d.is_null && d.typeId() == QMetaType::QString) {
        const QString& text = d.get<QString>();
        if (!text.isEmpty() && text.size() <= MaxCellText) {
            Cell cell = Cell::makeString(0);
            cell.col = at.col;
            // An appended cell never moves, so its number can be written into it later.
            strings.addLater(text, &sheet.cells.appendCell(at.row, cell).lo);
            return true;
        }
    }
    // A write anywhere else may replace a cell still waiting for its text's number.
    if (!appends) strings.settle();
    Cell cell;
    if (!toCell(value, strings, cell, error)) return false;
    cell.col = at.col;
    sheet.cells.set(at.row, cell);
    return true;
}
