#pragma once

#include "platform/core/LittleEndian.h"
#include "platform/spreadsheet/model/Cell.h"
#include "platform/spreadsheet/model/CellStyles.h"
#include "platform/spreadsheet/xls/Biff.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quelvar::spreadsheet::biff {

// The used area of a sheet, end-exclusive as DIMENSIONS keeps it.
struct Dimensions {
    std::uint32_t firstRow = 0, endRow = 0;
    std::uint16_t firstCol = 0, endCol = 0;
};

// What a sheet's rows add up to, for the records written before and after them.
struct RowsWritten {
    Dimensions dims;
    std::uint32_t stringRefs = 0;
};

namespace rows {

// A number as an RK value when that keeps it exact: a 30-bit integer, or a double whose low 34 bits are 0.
inline bool rkValue(double d, std::uint32_t& rk) {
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

inline unsigned char* put16(unsigned char* p, std::uint16_t v) {
    return core::putLittleEndian(p, v);
}
inline unsigned char* put32(unsigned char* p, std::uint32_t v) {
    return core::putLittleEndian(p, v);
}
inline unsigned char* put64(unsigned char* p, std::uint64_t v) {
    return core::putLittleEndian(p, v);
}

// The record header and the three fields every cell record starts with.
inline unsigned char* cellStart(unsigned char* p, std::uint16_t type, std::uint16_t length, std::uint16_t row,
                                std::uint16_t col, std::uint16_t xf) {
    return put16(put16(put16(put16(put16(p, type), length), row), col), xf);
}

// The largest cell record, NUMBER, in bytes.
constexpr std::size_t MaxCellRecord = 18;
constexpr std::size_t RowRecordSize = 20;

inline unsigned char* cellRecord(unsigned char* p, std::uint16_t row, const Cell& c,
                                 const CellStyles::SheetLooks& looks) {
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

inline unsigned char* rowRecord(unsigned char* p, std::uint16_t row, std::uint16_t firstCol,
                                std::uint16_t endCol) {
    p = put16(put16(p, rtRow), 16);
    p = put16(put16(put16(p, row), firstCol), endCol);
    p = put16(p, 0x00FF); // default height
    p = put16(put16(p, 0), 0);
    p = put16(p, 0x0100); // flags: the one reserved bit that must be set
    return put16(p, xfGeneral);
}

} // namespace rows

// A sheet's rows as the file holds them, in blocks: the block's ROW records, then its cells. Whoever
// fills it checks first that no cell lies past the format's last column. Sink: anything with claim(n),
// room for n bytes of at least a row's records, and commit(end).
// A row of a block not yet written: its number in the sheet and where its cells begin.
struct BlockRow {
    std::uint32_t row;
    std::size_t begin;
};

template <class Sink> class RowBlocks {
public:
    static constexpr std::size_t RowsPerBlock = 32;

    RowBlocks(Sink& out, RowsWritten& written, const CellStyles::SheetLooks& looks)
        : out_(out), written_(written), looks_(looks) {}

    void add(std::uint32_t localRow, const Cell* cells, std::size_t n) {
        const std::uint16_t endCol = cells[n - 1].col + 1;
        Dimensions& d = written_.dims;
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

    // The rows of a block not yet full, and their cells: written only by flush().
    const std::vector<BlockRow>& pendingRows() const { return rows_; }
    const std::vector<Cell>& pendingCells() const { return cells_; }

    void flush() {
        using namespace rows;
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
            written_.stringRefs += strings;
            out_.commit(p);
        }
        rows_.clear();
        cells_.clear();
    }

private:
    Sink& out_;
    RowsWritten& written_;
    const CellStyles::SheetLooks& looks_;
    std::vector<BlockRow> rows_;
    std::vector<Cell> cells_;
};

} // namespace quelvar::spreadsheet::biff
