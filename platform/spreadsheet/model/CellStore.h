#pragma once

#include "platform/spreadsheet/model/Cell.h"
#include "platform/spreadsheet/model/ChunkedArray.h"

#include <functional>
#include <map>
#include <vector>

// The cells of one sheet. Cells written in row order, left to right, are appended; any other write finds
// its cell in place or goes to a small sorted side table merged back when rows are read.
class CellStore {
public:
    void set(std::uint32_t row, const Cell& cell) {
        if (!rows_.empty()) {
            RowEntry& last = rows_.back();
            if (row == last.row && cell.col > lastCol_) return append(cell);
            if (row > last.row) return startRow(row, cell);
        } else {
            return startRow(row, cell);
        }
        setSlow(row, cell);
    }

    const Cell* find(std::uint32_t row, std::uint16_t col) const;

    // Visits the non-empty rows in [first, last] in ascending order, each with its cells by column.
    using RowVisitor = std::function<void(std::uint32_t row, const Cell* cells, std::size_t count)>;
    void forEachRow(std::uint32_t first, std::uint32_t last, const RowVisitor& visit) const;

    bool empty() const { return rows_.empty() && side_.empty(); }
    // The highest row that holds a cell, or -1.
    std::int64_t lastRow() const;
    std::size_t bytes() const { return cells_.bytes() + rows_.bytes() + side_.size() * 64; }
    void clear();

private:
    struct RowEntry {
        std::uint32_t row;
        std::uint32_t first; // index of the row's first cell
    };

    void append(const Cell& cell) {
        if (cell.kind == CellKind::Empty) return;
        cells_.push_back(cell);
        lastCol_ = cell.col;
    }
    void startRow(std::uint32_t row, const Cell& cell) {
        if (cell.kind == CellKind::Empty) return;
        rows_.push_back({row, std::uint32_t(cells_.size())});
        cells_.push_back(cell);
        lastCol_ = cell.col;
    }
    void setSlow(std::uint32_t row, const Cell& cell);
    Cell* findMain(std::uint32_t row, std::uint16_t col);
    std::size_t rowEnd(std::size_t rowIndex) const {
        return rowIndex + 1 < rows_.size() ? rows_[rowIndex + 1].first : cells_.size();
    }
    std::size_t lowerRow(std::uint32_t row) const;

    ChunkedArray<Cell> cells_;
    ChunkedArray<RowEntry> rows_;
    std::uint16_t lastCol_ = 0;
    bool cleared_ = false; // some stored cell was emptied later
    std::map<std::uint64_t, Cell> side_;
};
