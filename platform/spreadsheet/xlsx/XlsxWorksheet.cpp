/*
 * Measures the rows of one sheet part and writes that part's worksheet XML. The extent that
 * measure() returns is handed to worksheet(), because <dimension> comes before the rows it
 * describes. Both functions walk the same rows in the same way: the header copy at local row 0,
 * then the part's own rows moved up by rowShift, or only the rows after those deflated ahead. They
 * must therefore get the same part and the same rows ahead, or the stated range would not match
 * the rows written.
 */
#include "platform/spreadsheet/xlsx/XlsxWorksheet.h"

#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/model/WriteError.h"
#include "platform/spreadsheet/xlsx/Package.h"
#include "platform/spreadsheet/xlsx/XmlText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quelvar::spreadsheet::xlsx {

namespace {

// The sheet's view: the tab selected or not, and a frozen pane below and right of the split.
void sheetView(PartStream& out, const SheetPart& part) {
    const SheetData& sheet = *part.sheet;
    out.append(part.selected ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\""
                             : "<sheetViews><sheetView workbookViewId=\"0\"");
    // Frozen with no split on either axis leaves nothing to freeze, so the view closes itself
    // without a pane.
    if (!sheet.frozen || (sheet.splitRows == 0 && sheet.splitColumns == 0)) {
        out.append("/></sheetViews>");
        return;
    }
    const std::string_view pane = sheet.splitRows && sheet.splitColumns ? "bottomRight"
                                  : sheet.splitRows                      ? "bottomLeft"
                                                                         : "topRight";
    // The first cell that scrolls: the split counts serve as its zero-based position, so 2 columns
    // and 1 row give "C2". The sum is taken in 64 bits and cannot wrap.
    const std::string topLeft = columnName(sheet.splitColumns).toStdString() + std::to_string(sheet.splitRows + 1ull);
    out.append("><pane");
    if (sheet.splitColumns) out.append(" xSplit=\"" + std::to_string(sheet.splitColumns) + "\"");
    if (sheet.splitRows) out.append(" ySplit=\"" + std::to_string(sheet.splitRows) + "\"");
    out.append(" topLeftCell=\"" + topLeft + "\" activePane=\"");
    out.append(pane);
    out.append("\" state=\"frozen\"/><selection pane=\"");
    out.append(pane);
    out.append("\" activeCell=\"" + topLeft + "\" sqref=\"" + topLeft + "\"/></sheetView></sheetViews>");
}

void autoFilter(PartStream& out, const SheetPart& part) {
    if (!part.autoFilter) return;
    const CellArea& f = *part.autoFilter;
    char* p = out.room(64);
    p = put(p, "<autoFilter ref=\"");
    // Rows and columns are counted from zero here and from one in the reference: (0, 0) to row 9,
    // column 2 gives "A1:C10".
    p = xml::unsignedNumber(xml::column(p, f.first.col), f.first.row + 1ull);
    *p++ = ':';
    p = xml::unsignedNumber(xml::column(p, f.last.col), f.last.row + 1ull);
    out.commit(put(p, "\"/>"));
}

void cellRange(PartStream& out, const SheetExtent& e) {
    char* p = out.room(64);
    p = put(p, "<dimension ref=\"");
    // With no cells the extent has no corners to name, so the range is given as A1.
    if (e.cells == 0) {
        out.commit(put(p, "A1\"/>"));
        return;
    }
    p = xml::unsignedNumber(xml::column(p, e.firstCol), e.firstRow + 1ull);
    *p++ = ':';
    p = xml::unsignedNumber(xml::column(p, e.lastCol), e.lastRow + 1ull);
    out.commit(put(p, "\"/>"));
}

// Stored widths count the cell's padding as well: for the default font's 7-pixel digits and 5 pixels of
// padding, 8.43 characters are stored as 9.140625.
double storedWidth(double characters) {
    // The trunc cuts the width down to whole 1/256ths. For 10 characters: 75 / 7 = 10.714...,
    // times 256 is 2742.86, cut to 2742, which is stored as 10.7109375.
    return std::trunc((characters * 7 + 5) / 7 * 256) / 256;
}

void columnWidths(PartStream& out, const SheetData& sheet) {
    bool any = false;
    for (const auto& [col, width] : sheet.columnWidths) {
        // Leaving the loop instead of skipping one entry counts on the widths coming in ascending
        // column order. Widths past the last column are dropped without an error, while a cell
        // there makes measure() throw.
        if (col >= MaxSheetColumns) break;
        char* p = out.room(128);
        // <cols> opens with the first width written, since the schema does not allow it to be
        // empty.
        if (!any) p = put(p, "<cols>");
        any = true;
        p = put(p, "<col min=\"");
        p = xml::unsignedNumber(p, col + 1u);
        p = put(p, "\" max=\"");
        p = xml::unsignedNumber(p, col + 1u);
        p = put(p, "\" width=\"");
        p = xml::number(p, storedWidth(width));
        out.commit(put(p, "\" customWidth=\"1\"/>"));
    }
    if (any) out.append("</cols>");
}

} // namespace

SheetExtent measure(const SheetPart& part, const RowsAhead* ahead) {
    // Rows deflated ahead are not read again; their extent is the starting point and the remaining
    // rows are added to it.
    SheetExtent e = ahead ? ahead->extent : SheetExtent();
    auto add = [&](std::uint32_t localRow, const Cell* cells, std::size_t n) {
        // Only the row's last cell is tested, so its cells must be in column order and there must
        // be at least one.
        if (cells[n - 1].col >= MaxSheetColumns)
            throw WriteError(
                QStringLiteral("A planilha \"%1\" tem uma célula na coluna %2, depois de XFD, a última das "
                               "16.384 colunas de uma planilha")
                    .arg(part.sheet->name, columnName(cells[n - 1].col)));
        e.add(localRow, cells, n);
    };
    if (part.withHeader && !ahead)
        part.sheet->forEachRow(
            0, 0, [&](std::uint32_t, const Cell* cells, std::size_t n) { add(0, cells, n); });
    // lastRow is a row number of the whole sheet, like firstRow, and only the callback turns it
    // into a local one. For a part with a header copy and firstRow 1048576, a rowShift of 1048575
    // puts that row at local 1, just below the copy.
    part.sheet->forEachRow(
        ahead ? ahead->lastRow + 1 : part.firstRow, part.lastRow,
        [&](std::uint32_t r, const Cell* cells, std::size_t n) { add(r - part.rowShift, cells, n); });
    return e;
}

// The elements go out in the sequence the worksheet schema prescribes, so a new one has to be put
// in its proper place and not simply at the end.
void worksheet(PartStream& out, const SheetPart& part, const SheetExtent& extent, const CellStyles& styles,
               const RowsAhead* ahead) {
    const CellOpenings openings(styles.forSheet(*part.sheet));
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
    cellRange(out, extent);
    sheetView(out, part);
    out.append("<sheetFormatPr defaultRowHeight=\"15\"/>");
    columnWidths(out, *part.sheet);
    out.append("<sheetData>");
    // The rows start a chunk of their own and end one, as rows deflated ahead did.
    out.cut();
    // The spliced run already begins with the header copy where the part has one, so the header is
    // written only when nothing is spliced.
    if (ahead)
        out.splice(ahead->rows);
    else if (part.withHeader)
        part.sheet->forEachRow(
            0, 0, [&](std::uint32_t, const Cell* cells, std::size_t n) { row(out, 0, cells, n, openings); });
    // Picks up right after the spliced rows, with the same bounds and shift as in measure().
    part.sheet->forEachRow(ahead ? ahead->lastRow + 1 : part.firstRow, part.lastRow,
                           [&](std::uint32_t r, const Cell* cells, std::size_t n) {
                               row(out, r - part.rowShift, cells, n, openings);
                           });
    out.cut();
    out.append("</sheetData>");
    autoFilter(out, part);
    out.append("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
               "footer=\"0.3\"/>");
    out.append(part.sheet->orientation == PageOrientation::Landscape
                   ? "<pageSetup paperSize=\"9\" orientation=\"landscape\"/>"
                   : "<pageSetup paperSize=\"9\" orientation=\"portrait\"/>");
    out.append("</worksheet>");
}

} // namespace quelvar::spreadsheet::xlsx
