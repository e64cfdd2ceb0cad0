/*
 * Writes one sheet's substream: settings, extent, rows with their cells, then the window record.
 * When out.counting() is true, the run also gathers the extent and the number of string cells into
 * the SheetPart. DIMENSIONS stands ahead of the rows it describes, so a counting run must come
 * before the run that writes the real bytes. Rows pass through RowBlocks, which holds them until a
 * block is full.
 */
#include "platform/spreadsheet/xls/Worksheet.h"

#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/xls/Biff.h"

#include <cmath>
#include <vector>

namespace biff {

namespace {

// The format groups rows in blocks of at most 32.
constexpr std::size_t RowsPerBlock = 32;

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
        // Stopping here, rather than skipping, relies on the widths coming in ascending column
        // order.
        if (col >= MaxSheetColumns) break;
        header(out, rtColInfo, 12);
        out.u16(col);
        out.u16(col);
        // Widths are in 1/256 of a character: 10.5 becomes 2688. The cap at 255 gives 65280, while
        // 256 would need 65536 and no longer fit 16 bits.
        out.u16(std::uint16_t(std::lround(std::min(width, 255.0) * 256)));
        out.u16(xfGeneral);
        out.u16(0);
        out.u16(0);
    }
}

void dimensions(ByteSink& out, const Dimensions& d) {
    header(out, rtDimensions, 14);
    out.u32(d.firstRow);
    // The end row and end column are one past the last used: rows 0 to 9 give 0 and 10.
    out.u32(d.endRow);
    out.u16(d.firstCol);
    out.u16(d.endCol);
    out.u16(0);
}

void window2(ByteSink& out, bool selected) {
    header(out, rtWindow2, 18);
    // Grid lines, headings, zeros, automatic grid colour, outline symbols; the active sheet is also
    // selected and shown in page view.
    out.u16(selected ? 0x06B6 : 0x00B6);
    out.u16(0);
    out.u16(0);
    out.u32(0x40);
    out.u16(0);
    out.u16(0);
    out.u32(0);
}

// A number as an RK value when that keeps it exact: a 30-bit integer, or a double whose low 34 bits are 0.
bool rkValue(double d, std::uint32_t& rk) {
    // The range is that of a signed 30-bit integer, and testing it first keeps the cast to int32
    // within bounds.
    if (d >= -536870912.0 && d <= 536870911.0 && d == std::floor(d)) {
        // The low two bits are flags, and 2 marks an integer: 5 becomes 5 * 4 + 2 = 22.
        rk = (std::uint32_t(std::int32_t(d)) << 2) | 2;
        return !(d == 0 && std::signbit(d)); // minus zero keeps its sign only as a double
    }
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // Only the top 32 bits are kept, and the lowest two of those must be 0 because they are the
    // flags. 0.5 is 0x3FE0000000000000 and gives 0x3FE00000; 0.1 has low bits set and needs a
    // NUMBER record.
    if ((bits & 0x3FFFFFFFFULL) == 0) {
        rk = std::uint32_t(bits >> 32);
        return true;
    }
    return false;
}

void cellRecord(ByteSink& out, std::uint16_t row, const Cell& c) {
    switch (c.kind) {
    // Leaves no record, though add() still counts the cell's column in the extents.
    case CellKind::Empty:
        return;
    case CellKind::Bool:
        header(out, rtBoolErr, 8);
        out.u16(row);
        out.u16(c.col);
        out.u16(xfGeneral);
        out.u8(c.boolean() ? 1 : 0);
        // Marks the byte before it as a boolean and not an error code.
        out.u8(0);
        return;
    case CellKind::String:
        header(out, rtLabelSst, 10);
        out.u16(row);
        out.u16(c.col);
        out.u16(xfGeneral);
        out.u32(c.stringIndex());
        return;
    case CellKind::Number:
    case CellKind::Date:
    case CellKind::DateTime:
    case CellKind::Time: {
        // Dates and times are stored as plain numbers; the cell format alone makes them show as
        // such.
        const std::uint16_t xf = c.kind == CellKind::Date       ? xfDate
                                 : c.kind == CellKind::DateTime ? xfDateTime
                                 : c.kind == CellKind::Time     ? xfTime
                                                                : xfGeneral;
        const double d = c.number();
        std::uint32_t rk;
        if (rkValue(d, rk)) {
            header(out, rtRk, 10);
            out.u16(row);
            out.u16(c.col);
            out.u16(xf);
            out.u32(rk);
        } else {
            header(out, rtNumber, 14);
            out.u16(row);
            out.u16(c.col);
            out.u16(xf);
            out.f64(d);
        }
        return;
    }
    }
}

void rowRecord(ByteSink& out, std::uint16_t row, std::uint16_t firstCol, std::uint16_t endCol) {
    header(out, rtRow, 16);
    out.u16(row);
    out.u16(firstCol);
    out.u16(endCol);
    out.u16(0x00FF); // default height
    out.u16(0);
    out.u16(0);
    out.u16(0x0100); // flags: the one reserved bit that must be set
    out.u16(xfGeneral);
}

// Rows go out in blocks: the block's ROW records, then its cells.
class RowBlocks {
public:
    RowBlocks(ByteSink& out, SheetPart& part) : out_(out), part_(part) {}

    // Needs at least one cell, in ascending column order, since the first and last entries are
    // taken as the row's extent. Rows must come in ascending order too, as firstRow is set only
    // once and endRow is overwritten each time.
    void add(std::uint32_t localRow, const Cell* cells, std::size_t n) {
        const std::uint16_t endCol = cells[n - 1].col + 1;
        // Column 255, which is IV, gives 256 and passes; column 256 gives 257 and is refused.
        if (endCol > MaxSheetColumns) {
            throw WriteError(
                QStringLiteral("Sheet \"%1\" has a cell in column %2, beyond IV, the last of the %3 "
                               "columns an .xls sheet holds; save as .xlsx to keep it")
                    .arg(part_.sheet->name, columnName(cells[n - 1].col))
                    .arg(MaxSheetColumns));
        }
        if (out_.counting()) {
            Dimensions& d = part_.dims;
            // endRow is at least 1 once a row has been seen, so 0 means that this is the first.
            if (d.endRow == 0) {
                d.firstRow = localRow;
                d.firstCol = cells[0].col;
            }
            d.endRow = localRow + 1;
            d.firstCol = std::min(d.firstCol, cells[0].col);
            d.endCol = std::max(d.endCol, endCol);
            for (std::size_t k = 0; k < n; ++k)
                part_.stringRefs += cells[k].kind == CellKind::String;
        }
        // The start is taken before the cells are appended: rows of 3 and 2 cells begin at 0 and
        // 3.
        rows_.push_back({localRow, cells_.size()});
        cells_.insert(cells_.end(), cells, cells + n);
        if (rows_.size() == RowsPerBlock) flush();
    }

    // Writes nothing when no rows are held, so a last call after a full block does no harm. A
    // row's cells end where the next row's begin, or at the end of cells_ for the last row.
    void flush() {
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const std::size_t end = r + 1 < rows_.size() ? rows_[r + 1].begin : cells_.size();
            rowRecord(out_, std::uint16_t(rows_[r].row), cells_[rows_[r].begin].col, cells_[end - 1].col + 1);
        }
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const std::size_t end = r + 1 < rows_.size() ? rows_[r + 1].begin : cells_.size();
            for (std::size_t k = rows_[r].begin; k < end; ++k)
                cellRecord(out_, std::uint16_t(rows_[r].row), cells_[k]);
        }
        rows_.clear();
        cells_.clear();
    }

private:
    // An index rather than a pointer, because cells_ may move its storage as it grows.
    struct Row {
        std::uint32_t row;
        std::size_t begin;
    };
    ByteSink& out_;
    SheetPart& part_;
    std::vector<Row> rows_;
    std::vector<Cell> cells_;
};

} // namespace

void worksheet(ByteSink& out, SheetPart& part) {
    // add() sums into these fields, so a repeated counting run would otherwise count the strings
    // twice.
    if (out.counting()) {
        part.dims = Dimensions();
        part.stringRefs = 0;
    }
    bof(out, 0x0010);
    sheetSettings(out);
    setup(out, part.sheet->orientation);
    columns(out, *part.sheet);
    dimensions(out, part.dims);

    RowBlocks blocks(out, part);
    // The header is the sheet's row 0 and goes to local row 0 whatever rows this part holds.
    if (part.withHeader)
        part.sheet->cells.forEachRow(
            0, 0, [&](std::uint32_t, const Cell* cells, std::size_t n) { blocks.add(0, cells, n); });
    part.sheet->cells.forEachRow(part.firstRow, part.lastRow,
                                 [&](std::uint32_t row, const Cell* cells, std::size_t n) {
                                     // With a rowShift of 9, sheet row 10 becomes local row 1,
                                     // just under a header.
                                     blocks.add(row - part.rowShift, cells, n);
                                 });
    // Sends out the last block, which may have fewer than 32 rows, before the records that follow
    // the cells.
    blocks.flush();

    window2(out, part.selected);
    eof(out);
}

} // namespace biff
