#include "platform/spreadsheet/xls/XlsWorksheet.h"

#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/xls/Biff.h"

#include <cmath>
#include <vector>

namespace quelvar::spreadsheet::biff {

namespace {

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

// A number as an RK value when that keeps it exact: a 30-bit integer, or a double whose low 34 bits are 0.
bool rkValue(double d, std::uint32_t& rk) {
    if (d >= -536870912.0 && d <= 536870911.0) {
        const std::int32_t i = std::int32_t(d);
        if (double(i) == d) {
            rk = (std::uint32_t(i) << 2) | 2;
            return !(i == 0 && std::signbit(d)); // minus zero keeps its sign only as a double
        }
    }
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    if ((bits & 0x3FFFFFFFFULL) == 0) {
        rk = std::uint32_t(bits >> 32);
        return true;
    }
    return false;
}

// Stores straight into the sink's buffer.
unsigned char* put16(unsigned char* p, std::uint16_t v) {
    return core::putLittleEndian(p, v);
}
unsigned char* put32(unsigned char* p, std::uint32_t v) {
    return core::putLittleEndian(p, v);
}
unsigned char* put64(unsigned char* p, std::uint64_t v) {
    return core::putLittleEndian(p, v);
}

// The record header and the three fields every cell record starts with.
unsigned char* cellStart(unsigned char* p, std::uint16_t type, std::uint16_t length, std::uint16_t row,
                         std::uint16_t col, std::uint16_t xf) {
    return put16(put16(put16(put16(put16(p, type), length), row), col), xf);
}

// The largest cell record, NUMBER, in bytes.
constexpr std::size_t MaxCellRecord = 18;

unsigned char* cellRecord(unsigned char* p, std::uint16_t row, const Cell& c, const CellStyles::SheetLooks& looks) {
    const std::uint16_t xf = std::uint16_t(xfGeneral + looks.of(c));
    switch (c.kind) {
    case CellKind::Empty:
        return p;
    case CellKind::Bool:
        p = cellStart(p, rtBoolErr, 8, row, c.col, xf);
        *p++ = c.boolean() ? 1 : 0;
        *p++ = 0;
        return p;
    case CellKind::String:
        return put32(cellStart(p, rtLabelSst, 10, row, c.col, xf), c.stringIndex());
    case CellKind::Number:
    case CellKind::Date:
    case CellKind::DateTime:
    case CellKind::Time: {
        const double d = c.number();
        std::uint32_t rk;
        if (rkValue(d, rk)) return put32(cellStart(p, rtRk, 10, row, c.col, xf), rk);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return put64(cellStart(p, rtNumber, 14, row, c.col, xf), bits);
    }
    }
    return p;
}

constexpr std::size_t RowRecordSize = 20;
static_assert(MaxSheetColumns * MaxCellRecord <= ByteSink::Capacity &&
                  RowsPerBlock * RowRecordSize <= ByteSink::Capacity,
              "a row's records and a block's ROW records each fit in the sink's buffer");

unsigned char* rowRecord(unsigned char* p, std::uint16_t row, std::uint16_t firstCol, std::uint16_t endCol) {
    p = put16(put16(p, rtRow), 16);
    p = put16(put16(put16(p, row), firstCol), endCol);
    p = put16(p, 0x00FF); // default height
    p = put16(put16(p, 0), 0);
    p = put16(p, 0x0100); // flags: the one reserved bit that must be set
    return put16(p, xfGeneral);
}

// Rows go out in blocks: the block's ROW records, then its cells.
class RowBlocks {
public:
    RowBlocks(ByteSink& out, SheetPart& part, const CellStyles::SheetLooks& looks)
        : out_(out), part_(part), looks_(looks) {}

    void add(std::uint32_t localRow, const Cell* cells, std::size_t n) {
        const std::uint16_t endCol = cells[n - 1].col + 1;
        if (endCol > MaxSheetColumns) {
            throw WriteError(
                QStringLiteral("A planilha \"%1\" tem uma célula na coluna %2, depois de IV, a última das %3 "
                               "colunas de uma planilha .xls; salve como .xlsx para guardá-la")
                    .arg(part_.sheet->name, columnName(cells[n - 1].col))
                    .arg(MaxSheetColumns));
        }
        Dimensions& d = part_.dims;
        if (d.endRow == 0) {
            d.firstRow = localRow;
            d.firstCol = cells[0].col;
        }
        d.endRow = localRow + 1;
        d.firstCol = std::min(d.firstCol, cells[0].col);
        d.endCol = std::max(d.endCol, endCol);
        rows_.push_back({localRow, cells_.size()});
        cells_.insert(cells_.end(), cells, cells + n);
        if (rows_.size() == RowsPerBlock) flush();
    }

    void flush() {
        unsigned char* p = out_.claim(rows_.size() * RowRecordSize);
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const std::size_t end = r + 1 < rows_.size() ? rows_[r + 1].begin : cells_.size();
            p = rowRecord(p, std::uint16_t(rows_[r].row), cells_[rows_[r].begin].col,
                          cells_[end - 1].col + 1);
        }
        out_.commit(p);
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const std::size_t end = r + 1 < rows_.size() ? rows_[r + 1].begin : cells_.size();
            // A row holds at most 256 cells, so its records always fit in the sink's buffer.
            p = out_.claim((end - rows_[r].begin) * MaxCellRecord);
            const std::uint16_t row = std::uint16_t(rows_[r].row);
            // Counted apart: the record bytes written through p may alias any member.
            std::uint32_t strings = 0;
            for (std::size_t k = rows_[r].begin; k < end; ++k) {
                strings += cells_[k].kind == CellKind::String;
                p = cellRecord(p, row, cells_[k], looks_);
            }
            part_.stringRefs += strings;
            out_.commit(p);
        }
        rows_.clear();
        cells_.clear();
    }

private:
    struct Row {
        std::uint32_t row;
        std::size_t begin;
    };
    ByteSink& out_;
    SheetPart& part_;
    const CellStyles::SheetLooks& looks_;
    std::vector<Row> rows_;
    std::vector<Cell> cells_;
};

} // namespace

void worksheet(ByteSink& out, SheetPart& part, const CellStyles& styles) {
    const CellStyles::SheetLooks looks = styles.forSheet(*part.sheet);
    part.dims = Dimensions();
    part.stringRefs = 0;
    bof(out, 0x0010);
    sheetSettings(out);
    setup(out, part.sheet->orientation);
    columns(out, *part.sheet);
    autoFilterInfo(out, part);
    const std::uint64_t dimensionsAt = dimensions(out);

    RowBlocks blocks(out, part, looks);
    if (part.withHeader)
        part.sheet->forEachRow(
            0, 0, [&](std::uint32_t, const Cell* cells, std::size_t n) { blocks.add(0, cells, n); });
    part.sheet->forEachRow(part.firstRow, part.lastRow,
                                 [&](std::uint32_t row, const Cell* cells, std::size_t n) {
                                     blocks.add(row - part.rowShift, cells, n);
                                 });
    blocks.flush();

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
