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

// The longest cell: <c r="XFD1048576" s="65535"><v>-1.7976931348623157e+308</v></c>
constexpr std::size_t MaxCellBytes = 64;
constexpr std::size_t MaxRowBytes = 32; // <row r="1048576"></row>
// Column letters are looked up, not worked out, for every cell.
struct ColumnTable {
    char letters[MaxSheetColumns][3];
    std::uint8_t length[MaxSheetColumns];
    ColumnTable() {
        for (std::uint16_t c = 0; c < MaxSheetColumns; ++c)
            length[c] = std::uint8_t(xml::column(letters[c], c) - letters[c]);
    }
};
const ColumnTable& columns() {
    static const ColumnTable table;
    return table;
}

template <std::size_t N> char* put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// Every cell keeps its reference: Gnumeric places a cell without one in column A.
char* cellStart(char* p, std::uint16_t col, const char* row, std::size_t rowLength) {
    const ColumnTable& t = columns();
    p = put(p, "<c r=\"");
    std::memcpy(p, t.letters[col], 3);
    p += t.length[col];
    std::memcpy(p, row, rowLength);
    return put(p + rowLength, "\"");
}

// What goes between a cell's reference and its value, by column, kind and weight: its look (s="n" unless
// the plain general one), its type and the value's opening tag. Worked out once per sheet, so that a cell
// with a look costs one copy, as one without.
class CellOpenings {
public:
    explicit CellOpenings(const CellStyles::SheetLooks& looks) : columns_(looks.columns()) {
        openings_.resize((columns_ + 1) * KindsAndWeights);
        for (std::size_t col = 0; col <= columns_; ++col)
            for (std::uint8_t kind = 0; kind < Kinds; ++kind)
                for (std::uint8_t bold = 0; bold < 2; ++bold) {
                    Cell c;
                    c.col = std::uint16_t(std::min<std::size_t>(col, MaxSheetColumns - 1));
                    c.kind = CellKind(kind);
                    c.flags = bold ? Cell::BoldFlag : 0;
                    openings_[col * KindsAndWeights + kind * 2u + bold] = opening(looks.of(c), c.kind);
                }
    }
    // Copies the opening of the cell's column, kind and weight; returns where it ends.
    char* put(char* p, const Cell& c) const {
        const std::size_t col = std::min<std::size_t>(c.col, columns_);
        const Opening& o =
            openings_[col * KindsAndWeights + std::size_t(c.kind) * 2u + (c.flags & Cell::BoldFlag)];
        std::memcpy(p, o.bytes, sizeof o.bytes);
        return p + o.length;
    }

private:
    static constexpr std::size_t Kinds = std::size_t(CellKind::Time) + 1;
    static constexpr std::size_t KindsAndWeights = Kinds * 2;
    struct Opening {
        char bytes[23]; // s="65535" t="s"><v>
        std::uint8_t length = 0;
    };
    static Opening opening(std::uint16_t look, CellKind kind) {
        Opening o{};
        char* p = o.bytes;
        if (look != 0) p = xlsx::put(xml::unsignedNumber(xlsx::put(p, " s=\""), look), "\"");
        if (kind == CellKind::Bool) p = xlsx::put(p, " t=\"b\"");
        if (kind == CellKind::String) p = xlsx::put(p, " t=\"s\"");
        o.length = std::uint8_t(xlsx::put(p, "><v>") - o.bytes);
        return o;
    }
    std::size_t columns_;
    std::vector<Opening> openings_;
};

char* cell(char* p, const Cell& c, const char* row, std::size_t rowLength, const CellOpenings& openings) {
    p = openings.put(cellStart(p, c.col, row, rowLength), c);
    switch (c.kind) {
    case CellKind::Empty: // not stored; never reached
    case CellKind::Number:
    case CellKind::Date:
    case CellKind::DateTime:
    case CellKind::Time:
        break;
    case CellKind::Bool:
        *p++ = c.boolean() ? '1' : '0';
        return put(p, "</v></c>");
    case CellKind::String:
        return put(xml::unsignedNumber(p, c.stringIndex()), "</v></c>");
    }
    return put(xml::number(p, c.number()), "</v></c>");
}

void row(PartStream& out, std::uint32_t localRow, const Cell* cells, std::size_t n,
         const CellOpenings& openings) {
    char digits[12];
    const std::size_t length = std::size_t(xml::unsignedNumber(digits, localRow + 1ull) - digits);
    char* p = out.room(MaxRowBytes + n * MaxCellBytes);
    p = put(p, "<row r=\"");
    std::memcpy(p, digits, length);
    p = put(p + length, "\">");
    for (std::size_t k = 0; k < n; ++k)
        if (cells[k].kind != CellKind::Empty) p = cell(p, cells[k], digits, length, openings);
    out.commit(put(p, "</row>"));
}

// The sheet's view: the tab selected or not, and a frozen pane below and right of the split.
void sheetView(PartStream& out, const SheetPart& part) {
    const SheetData& sheet = *part.sheet;
    out.append(part.selected ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\""
                             : "<sheetViews><sheetView workbookViewId=\"0\"");
    if (!sheet.frozen || (sheet.splitRows == 0 && sheet.splitColumns == 0)) {
        out.append("/></sheetViews>");
        return;
    }
    const std::string_view pane = sheet.splitRows && sheet.splitColumns ? "bottomRight"
                                  : sheet.splitRows                      ? "bottomLeft"
                                                                         : "topRight";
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
    p = xml::unsignedNumber(xml::column(p, f.first.col), f.first.row + 1ull);
    *p++ = ':';
    p = xml::unsignedNumber(xml::column(p, f.last.col), f.last.row + 1ull);
    out.commit(put(p, "\"/>"));
}

void cellRange(PartStream& out, const SheetExtent& e) {
    char* p = out.room(64);
    p = put(p, "<dimension ref=\"");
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
    return std::trunc((characters * 7 + 5) / 7 * 256) / 256;
}

void columnWidths(PartStream& out, const SheetData& sheet) {
    bool any = false;
    for (const auto& [col, width] : sheet.columnWidths) {
        if (col >= MaxSheetColumns) break;
        char* p = out.room(128);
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

std::uint64_t SheetExtent::maxBytes() const {
    return 4096 + std::uint64_t(MaxSheetColumns) * 128 + rows * MaxRowBytes + cells * MaxCellBytes;
}

SheetExtent measure(const SheetPart& part) {
    SheetExtent e;
    auto add = [&](std::uint32_t localRow, const Cell* cells, std::size_t n) {
        if (cells[n - 1].col >= MaxSheetColumns)
            throw WriteError(
                QStringLiteral("A planilha \"%1\" tem uma célula na coluna %2, depois de XFD, a última das "
                               "16.384 colunas de uma planilha")
                    .arg(part.sheet->name, columnName(cells[n - 1].col)));
        if (e.cells == 0) e.firstRow = localRow;
        e.lastRow = localRow;
        e.firstCol = std::min(e.firstCol, cells[0].col);
        e.lastCol = std::max(e.lastCol, cells[n - 1].col);
        e.rows += 1;
        e.cells += n;
    };
    if (part.withHeader)
        part.sheet->forEachRow(
            0, 0, [&](std::uint32_t, const Cell* cells, std::size_t n) { add(0, cells, n); });
    part.sheet->forEachRow(
        part.firstRow, part.lastRow,
        [&](std::uint32_t r, const Cell* cells, std::size_t n) { add(r - part.rowShift, cells, n); });
    return e;
}

void worksheet(PartStream& out, const SheetPart& part, const SheetExtent& extent, const CellStyles& styles) {
    const CellOpenings openings(styles.forSheet(*part.sheet));
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
    cellRange(out, extent);
    sheetView(out, part);
    out.append("<sheetFormatPr defaultRowHeight=\"15\"/>");
    columnWidths(out, *part.sheet);
    out.append("<sheetData>");
    if (part.withHeader)
        part.sheet->forEachRow(
            0, 0, [&](std::uint32_t, const Cell* cells, std::size_t n) { row(out, 0, cells, n, openings); });
    part.sheet->forEachRow(part.firstRow, part.lastRow,
                           [&](std::uint32_t r, const Cell* cells, std::size_t n) {
                               row(out, r - part.rowShift, cells, n, openings);
                           });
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
