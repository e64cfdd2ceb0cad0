/*
 * Handles the writes that cannot be appended and the reads that must combine two places: the
 * row-ordered cell array and the sorted side table. A position lives in one of them, since setSlow
 * looks in the array first and appends go past everything written before. Emptied array cells stay
 * as Empty placeholders, which readers skip. Public methods settle pending text numbers before
 * they touch cells; the private helpers rely on that having been done.
 */
#include "platform/spreadsheet/model/CellStore.h"

namespace quelvar::spreadsheet {

namespace {
std::uint64_t sideKey(std::uint32_t row, std::uint16_t col) {
    // The row sits above the 16 column bits, so the map sorts by row, then column, and
    // sideKey(row, 0) is the lower bound of a whole row.
    return (std::uint64_t(row) << 16) | col;
}
std::uint32_t sideRow(std::uint64_t key) {
    return std::uint32_t(key >> 16);
}
} // namespace

// Index of the first stored row at or after the given one, or rows_.size() when there is none. The
// binary search holds because appends keep rows ascending.
std::size_t CellStore::lowerRow(std::uint32_t row) const {
    std::size_t lo = 0, hi = rows_.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (rows_[mid].row < row)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// May return an emptied cell: setSlow wants it for reuse, while find filters it out.
Cell* CellStore::findMain(std::uint32_t row, std::uint16_t col) {
    std::size_t r = lowerRow(row);
    if (r == rows_.size() || rows_[r].row != row) return nullptr;
    std::size_t lo = rows_[r].first, hi = rowEnd(r);
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (cells_[mid].col < col)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < rowEnd(r) && cells_[lo].col == col ? &cells_[lo] : nullptr;
}

const Cell* CellStore::find(std::uint32_t row, std::uint16_t col) const {
    awaitNumbers();
    const Cell* c = const_cast<CellStore*>(this)->findMain(row, col);
    if (!c) {
        auto it = side_.find(sideKey(row, col));
        if (it != side_.end()) c = &it->second;
    }
    return c && c->kind != CellKind::Empty ? c : nullptr;
}

void CellStore::setSlow(std::uint32_t row, const Cell& cell) {
    awaitNumbers(); // the cell written over may be waiting for a number
    if (Cell* existing = findMain(row, cell.col)) {
        *existing = cell;
        // Removing the cell would shift those after it and spoil the rows' first indices, so it
        // stays as Empty. The mark sends forEachRow to the merging path until the store is cleared
        // or reset.
        if (cell.kind == CellKind::Empty) cleared_ = true;
        return;
    }
    if (cell.kind == CellKind::Empty)
        side_.erase(sideKey(row, cell.col));
    else
        side_[sideKey(row, cell.col)] = cell;
}

void CellStore::setFlag(std::uint32_t firstRow, std::uint32_t lastRow, std::uint16_t firstCol,
                        std::uint16_t lastCol, std::uint8_t flag, bool on) {
    awaitNumbers(); // the table may still be writing into these cells
    auto apply = [&](Cell& c) { c.flags = on ? std::uint8_t(c.flags | flag) : std::uint8_t(c.flags & ~flag); };
    for (std::size_t r = lowerRow(firstRow); r < rows_.size() && rows_[r].row <= lastRow; ++r)
        for (std::size_t i = rows_[r].first, end = rowEnd(r); i < end; ++i)
            if (cells_[i].col >= firstCol && cells_[i].col <= lastCol) apply(cells_[i]);
    // Key order runs through whole rows, so the column range has to be tested cell by cell.
    for (auto it = side_.lower_bound(sideKey(firstRow, 0)); it != side_.end() && sideRow(it->first) <= lastRow;
         ++it)
        if (it->second.col >= firstCol && it->second.col <= lastCol) apply(it->second);
}

std::int64_t CellStore::lastRow() const {
    std::int64_t last = -1;
    // The last entry of rows_ will not do: its cells may have been emptied, or the side table may
    // be all that is left. The walk skips such rows but costs a pass over the sheet.
    forEachRow(0, UINT32_MAX, [&](std::uint32_t row, const Cell*, std::size_t) { last = row; });
    return last;
}

void CellStore::clear() {
    // The table may still hold addresses of these cells, so it must finish writing before they go.
    awaitNumbers();
    cells_.clear();
    rows_.clear();
    side_.clear();
    lastCol_ = 0;
    cleared_ = false;
}

void CellStore::reset() {
    awaitNumbers();
    cells_.truncate();
    rows_.truncate();
    side_.clear();
    lastCol_ = 0;
    cleared_ = false;
}

void CellStore::forEachMerged(std::uint32_t first, std::uint32_t last, const RowVisitor& visit) const {
    std::vector<Cell> scratch;
    std::size_t r = lowerRow(first);
    auto side = side_.lower_bound(sideKey(first, 0));
    for (;;) {
        const bool mainLeft = r < rows_.size() && rows_[r].row <= last;
        const bool sideLeft = side != side_.end() && sideRow(side->first) <= last;
        if (!mainLeft && !sideLeft) break;
        // The lower of the two next rows goes first; when both sides hold it, both advance, so a
        // row is visited once.
        const std::uint32_t row = !sideLeft   ? rows_[r].row
                                  : !mainLeft ? sideRow(side->first)
                                              : std::min(rows_[r].row, sideRow(side->first));
        // A row found in the side table alone leaves this range empty; merge is then true, so end
        // - 1 below is not reached with end at 0.
        std::size_t begin = 0, end = 0;
        if (mainLeft && rows_[r].row == row) {
            begin = rows_[r].first;
            end = rowEnd(r);
            ++r;
        }
        // Nothing records which row lost a cell, so one emptied cell makes every row take the
        // filtered copy.
        const bool merge = (sideLeft && sideRow(side->first) == row) || cleared_;
        if (!merge) {
            // Cells of one row never straddle a block boundary unless the row is long; copy only then.
            const Cell* p = &cells_[begin];
            if (begin >> Cells::Shift == (end - 1) >> Cells::Shift) {
                visit(row, p, end - begin);
                continue;
            }
        }
        scratch.clear();
        for (std::size_t i = begin; i < end; ++i)
            scratch.push_back(cells_[i]);
        if (sideLeft && sideRow(side->first) == row) {
            std::size_t mid = scratch.size();
            for (; side != side_.end() && sideRow(side->first) == row; ++side)
                scratch.push_back(side->second);
            // Both halves are already in column order: 0, 2, 5 and 1, 3 become 0, 1, 2, 3, 5.
            std::inplace_merge(scratch.begin(), scratch.begin() + mid, scratch.end(),
                               [](const Cell& a, const Cell& b) { return a.col < b.col; });
        }
        std::erase_if(scratch, [](const Cell& c) { return c.kind == CellKind::Empty; });
        // A row whose cells were all emptied is not visited.
        if (!scratch.empty()) visit(row, scratch.data(), scratch.size());
    }
}

} // namespace quelvar::spreadsheet
