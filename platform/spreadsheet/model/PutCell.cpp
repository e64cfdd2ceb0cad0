#include "platform/spreadsheet/model/PutCell.h"

#include "platform/spreadsheet/model/CellValue.h"

namespace quelvar::spreadsheet {

bool putCell(SheetData& sheet, StringTable& strings, CellAddress at, const QVariant& value, QString& error,
             bool* cut) {
    // A new row past enough held cells: the rows before it are finished and go to disk. A cell of a row
    // already there brings them all back instead.
    if (sheet.cells.cellCount() >= SpoolCells && !sheet.keptInMemory && sheet.cells.startsRowAt(at.row))
        spoolRows(sheet, strings);
    else if (sheet.onDisk(at.row)) [[unlikely]]
        readBackRows(sheet, strings);
    // The fast path of a bulk write: a text appended in filling order is copied now and numbered later, so
    // the write never waits on the table's look-up.
    // A typed null text holds an empty one, so the empty-text test below sends it the general way.
    if (value.typeId() == QMetaType::QString && sheet.cells.appendsAt(at.row, at.col)) {
        const QString& text = *static_cast<const QString*>(value.constData());
        if (!text.isEmpty() && text.size() <= MaxCellText) {
            sheet.cells.appendText(at.row, at.col, text, strings);
            return true;
        }
    }
    Cell cell;
    if (!toCell(value, strings, cell, error, cut)) return false;
    cell.col = at.col;
    sheet.cells.set(at.row, cell);
    return true;
}

} // namespace quelvar::spreadsheet
