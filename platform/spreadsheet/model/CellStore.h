#pragma once

#include "platform/spreadsheet/model/Cell.h"
#include "platform/spreadsheet/model/ChunkedArray.h"
#include "platform/spreadsheet/model/StringTable.h"

#include <functional>
#include <map>
#include <vector>

namespace quelvar::spreadsheet {

// The cells of one sheet. Cells written in row order, left to right, are appended; any other write finds
// its cell in place or goes to a small sorted side table merged back when rows are read. A text cell may
// be appended before its text has a number: every reader and every other write waits for it first.
class CellStore {
public:
    void set(std::uint32_t row, const Cell& cell) {
        if (!appendsAt(row, cell.col)) return setSlow(row, cell);
        if (cell.kind != CellKind::Empty) appendCell(row, cell);
    }
    // Appends a text cell (appendsAt must hold) whose number the table writes into it later.
    void appendText(std::uint32_t row, std::uint16_t col, QStringView text, StringTable& strings) {
        Cell cell = Cell::makeString(0);
        cell.col = col;
        // An appended cell never moves, so the table can write into it.
        strings.addLater(text, &appendCell(row, cell).lo);
        numbering_ = &strings;
    }
    // Whether a cell there goes on the end: rows in ascending order, each left to right.
    bool appendsAt(std::uint32_t row, std::uint16_t col) const {
        return rows_.empty() || row > rows_.back().row || (row == rows_.back().row && col > lastCol_);
    }

    const Cell* find(std::uint32_t row, std::uint16_t col) const;
    // Sets or clears a look flag (Cell::BoldFlag) on every stored cell of rows [firstRow, lastRow] and
    // columns [firstCol, lastCol]; empty cells have no look to keep.
    void setFlag(std::uint32_t firstRow, std::uint32_t lastRow, std::uint16_t firstCol, std::uint16_t lastCol,
                 std::uint8_t flag, bool on);

    // Visits the non-empty rows in [first, last] in ascending order, each with its cells by column.
    template <class Visit> void forEachRow(std::uint32_t first, std::uint32_t last, Visit&& visit) const {
        awaitNumbers();
        if (!side_.empty() || cleared_) return forEachMerged(first, last, visit);
        // Only appended rows: each is a run of the cell array, passed in place unless it straddles a block.
        std::vector<Cell> scratch;
        for (std::size_t r = lowerRow(first); r < rows_.size() && rows_[r].row <= last; ++r) {
            const std::size_t begin = rows_[r].first, end = rowEnd(r);
            if (begin >> Cells::Shift == (end - 1) >> Cells::Shift) {
                visit(rows_[r].row, &cells_[begin], end - begin);
                continue;
            }
            scratch.clear();
            for (std::size_t i = begin; i < end; ++i)
                scratch.push_back(cells_[i]);
            visit(rows_[r].row, scratch.data(), scratch.size());
        }
    }

    bool empty() const { return rows_.empty() && side_.empty(); }
    // Whether a cell there starts a row after every row held.
    bool startsRowAt(std::uint32_t row) const { return !rows_.empty() && row > rows_.back().row; }
    std::size_t cellCount() const { return cells_.size() + side_.size(); }
    // The highest row that holds a cell, or -1.
    std::int64_t lastRow() const;
    std::size_t bytes() const { return cells_.bytes() + rows_.bytes() + side_.size() * 64; }
    void clear();
    // Empties the store but keeps its memory for the rows that follow.
    void reset();

private:
    void awaitNumbers() const {
        if (!numbering_) return;
        numbering_->settle();
        numbering_ = nullptr;
    }
    // Appends a cell and gives it back; appendsAt must hold.
    Cell& appendCell(std::uint32_t row, const Cell& cell) {
        if (rows_.empty() || row > rows_.back().row) rows_.push_back({row, std::uint32_t(cells_.size())});
        cells_.push_back(cell);
        lastCol_ = cell.col;
        return cells_.back();
    }

    struct RowEntry {
        std::uint32_t row;
        std::uint32_t first; // index of the row's first cell
    };

    void setSlow(std::uint32_t row, const Cell& cell);
    Cell* findMain(std::uint32_t row, std::uint16_t col);
    std::size_t rowEnd(std::size_t rowIndex) const {
        return rowIndex + 1 < rows_.size() ? rows_[rowIndex + 1].first : cells_.size();
    }
    std::size_t lowerRow(std::uint32_t row) const;
    using RowVisitor = std::function<void(std::uint32_t row, const Cell* cells, std::size_t count)>;
    // The general case: side-table cells merged in and emptied cells left out.
    void forEachMerged(std::uint32_t first, std::uint32_t last, const RowVisitor& visit) const;

    using Cells = ChunkedArray<Cell>;

    Cells cells_;
    ChunkedArray<RowEntry> rows_;
    std::uint16_t lastCol_ = 0;
    bool cleared_ = false; // some stored cell was emptied later
    std::map<std::uint64_t, Cell> side_;
    mutable StringTable* numbering_ = nullptr; // the table still to write numbers into appended cells
};

} // namespace quelvar::spreadsheet
