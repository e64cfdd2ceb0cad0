#include "platform/spreadsheet/xls/XlsWorksheet.h"

#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/xls/Biff.h"

#include <algorithm>
#include <cmath>

namespace quelvar::spreadsheet::biff {

namespace {

static_assert(MaxSheetColumns * rows::MaxCellRecord <= ByteSink::Capacity &&
                  RowBlocks<ByteSink>::RowsPerBlock * rows::RowRecordSize <= ByteSink::Capacity,
              "a row's records and a block's ROW records each fit in the sink's buffer");

void sheetSettings(ByteSink& out) {
    header(out, rtDefaultRowHeight, 4);
    out.u16(0);
    out.u16(0x00FF); // 12.75 points
    header(out, rtWsBool, 2);
    out.u16(0x04C1); // show automatic page breaks, outline symbols, fit to page off
}

void setup(ByteSink& out, PageOrientation orientation) {
    header(out, rtSetup, 34);
    out.u16(9);   // A4
    out.u16(100); // scale
    out.u16(1);   // first page number
    out.u16(1);   // fit to one page wide
    out.u16(1);   // and one page tall
    out.u16(orientation == PageOrientation::Portrait ? 0x0002 : 0x0000);
    out.u16(600); // resolution
    out.u16(600);
    out.f64(0.5); // header and footer margins, inches
    out.f64(0.5);
    out.u16(1); // copies
}

void columns(ByteSink& out, const SheetData& sheet) {
    header(out, rtDefColWidth, 2);
    out.u16(8);
    for (const auto& [col, width] : sheet.columnWidths) {
        if (col >= MaxSheetColumns) break;
        header(out, rtColInfo, 12);
        out.u16(col);
        out.u16(col);
        out.u16(std::uint16_t(std::lround(std::min(width, 255.0) * 256)));
        out.u16(xfGeneral);
        out.u16(0);
        out.u16(0);
    }
}

// The record's body, after its header.
void dimensionsBody(unsigned char* p, const Dimensions& d) {
    p = core::putLittleEndian(p, d.firstRow);
    p = core::putLittleEndian(p, d.endRow);
    p = core::putLittleEndian(p, d.firstCol);
    p = core::putLittleEndian(p, d.endCol);
    core::putLittleEndian(p, std::uint16_t(0));
}

// Returns where the body goes, to be patched once the sheet's extent is known.
std::uint64_t dimensions(ByteSink& out) {
    header(out, rtDimensions, 14);
    const std::uint64_t at = out.position();
    out.zeros(14);
    return at;
}

void window2(ByteSink& out, bool selected, bool frozen) {
    header(out, rtWindow2, 18);
    // Grid lines, headings, zeros, automatic grid colour, outline symbols; the active sheet is also
    // selected and shown in page view; frozen panes are frozen without a split bar.
    out.u16(std::uint16_t((selected ? 0x06B6 : 0x00B6) | (frozen ? 0x0108 : 0)));
    out.u16(0);
    out.u16(0);
    out.u32(0x40);
    out.u16(0);
    out.u16(0);
    out.u32(0);
}

// The frozen rows and columns, and the cell selected in the pane below and right of them.
void pane(ByteSink& out, const SheetData& sheet) {
    const std::uint16_t rows = std::uint16_t(std::min<std::uint32_t>(sheet.splitRows, MaxSheetRows - 1));
    const std::uint16_t cols = std::min<std::uint16_t>(sheet.splitColumns, MaxSheetColumns - 1);
    // Panes: 0 bottom right, 1 top right, 2 bottom left.
    const std::uint8_t active = rows && cols ? 0 : rows ? 2 : 1;
    header(out, rtPane, 10);
    out.u16(cols);
    out.u16(rows);
    out.u16(rows);
    out.u16(cols);
    out.u16(active);
    header(out, rtSelection, 15);
    out.u8(active);
    out.u16(rows);
    out.u16(cols);
    out.u16(0); // the one area below
    out.u16(1);
    out.u16(rows);
    out.u16(rows);
    out.u8(std::uint8_t(cols));
    out.u8(std::uint8_t(cols));
}

// The filter's columns; its area is the sheet's _FilterDatabase name in the globals.
void autoFilterInfo(ByteSink& out, const SheetPart& part) {
    if (!part.autoFilter) return;
    header(out, rtAutoFilterInfo, 2);
    out.u16(std::uint16_t(part.autoFilter->last.col - part.autoFilter->first.col + 1));
}

// The bytes of rows encoded ahead, straight into the sink's buffer.
void splice(ByteSink& out, const RowsAhead& ahead) {
    for (std::uint64_t at = ahead.offset, left = ahead.size; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, ByteSink::Capacity));
        unsigned char* p = out.claim(n);
        ahead.file->read(at, p, n);
        out.commit(p + n);
        at += n;
        left -= n;
    }
}

} // namespace

void worksheet(ByteSink& out, SheetPart& part, const CellStyles& styles, const RowsAhead* ahead) {
    const CellStyles::SheetLooks looks = styles.forSheet(*part.sheet);
    bof(out, 0x0010);
    sheetSettings(out);
    setup(out, part.sheet->orientation);
    columns(out, *part.sheet);
    autoFilterInfo(out, part);
    const std::uint64_t dimensionsAt = dimensions(out);

    RowsWritten written;
    RowBlocks<ByteSink> blocks(out, written, looks);
    const QString& name = part.sheet->name;
    auto add = [&](std::uint32_t localRow, const Cell* cells, std::size_t n) {
        if (cells[n - 1].col >= MaxSheetColumns) {
            throw WriteError(
                QStringLiteral("A planilha \"%1\" tem uma célula na coluna %2, depois de IV, a última das %3 "
                               "colunas de uma planilha .xls; salve como .xlsx para guardá-la")
                    .arg(name, columnName(cells[n - 1].col))
                    .arg(MaxSheetColumns));
        }
        blocks.add(localRow, cells, n);
    };
    std::uint64_t from = part.firstRow;
    if (ahead) {
        written = ahead->written;
        splice(out, *ahead);
        const std::vector<BlockRow>& pending = ahead->pendingRows;
        for (std::size_t r = 0; r < pending.size(); ++r) {
            const std::size_t end =
                r + 1 < pending.size() ? pending[r + 1].begin : ahead->pendingCells.size();
            blocks.add(pending[r].row, ahead->pendingCells.data() + pending[r].begin, end - pending[r].begin);
        }
        from = std::uint64_t(ahead->lastRow) + 1;
    } else if (part.withHeader) {
        part.sheet->forEachRow(0, 0,
                               [&](std::uint32_t, const Cell* cells, std::size_t n) { add(0, cells, n); });
    }
    if (from <= part.lastRow)
        part.sheet->forEachRow(
            std::uint32_t(from), part.lastRow,
            [&](std::uint32_t row, const Cell* cells, std::size_t n) { add(row - part.rowShift, cells, n); });
    blocks.flush();
    part.dims = written.dims;
    part.stringRefs = written.stringRefs;

    const SheetData& sheet = *part.sheet;
    const bool frozen = sheet.frozen && (sheet.splitRows || sheet.splitColumns);
    window2(out, part.selected, frozen);
    if (frozen) pane(out, sheet);
    eof(out);
    unsigned char body[14];
    dimensionsBody(body, part.dims);
    out.patch(dimensionsAt, body, sizeof body);
}

} // namespace quelvar::spreadsheet::biff
