#include "platform/spreadsheet/model/RowSpool.h"

#include "platform/spreadsheet/model/WriteError.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace quelvar::spreadsheet {

namespace {
// A row on disk: its number and cell count, then the cells as they are kept in memory.
struct RowHead {
    std::uint32_t row;
    std::uint32_t count;
};
// A read piece holds the longest row, all 16,384 columns, with room to spare.
static_assert(sizeof(RowHead) + 16384 * sizeof(Cell) <= ScratchReader::Piece);
} // namespace

void RowSpool::append(std::uint32_t row, const Cell* cells, std::size_t count) {
    // After a failed write (a full disk, a file-size limit) the spool cannot be trusted: every later row
    // fails the same way, so the workbook is never saved half-written.
    if (broken_) throw *broken_;
    Q_ASSERT(rows_ == 0 || row > lastRow_);
    if (rows_ % RowsPerMark == 0) marks_.push_back({row, file_.size()});
    const RowHead head{row, std::uint32_t(count)};
    try {
        file_.append(&head, sizeof head);
        file_.append(cells, count * sizeof(Cell));
    } catch (const WriteError& e) {
        broken_ = e;
        throw;
    }
    ++rows_;
    lastRow_ = row;
}

void RowSpool::forEachRow(std::uint32_t first, std::uint32_t last, const RowVisitor& visit) const {
    if (rows_ == 0 || first > lastRow_ || last < marks_.front().row) return;
    // The last mark at or before the first row wanted.
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), first,
                                 [](std::uint32_t r, const Mark& m) { return r < m.row; });
    if (mark != marks_.begin()) --mark;
    ScratchReader reader(file_, mark->offset, "O arquivo temporário das linhas está danificado");
    std::vector<Cell> cells;
    while (!reader.atEnd()) {
        reader.need(sizeof(RowHead));
        RowHead head;
        std::memcpy(&head, reader.data(), sizeof head);
        reader.skip(sizeof head);
        if (head.row > last) return;
        const std::size_t bytes = std::size_t(head.count) * sizeof(Cell);
        reader.need(bytes);
        if (head.row >= first) {
            cells.resize(head.count);
            std::memcpy(cells.data(), reader.data(), bytes);
            visit(head.row, cells.data(), cells.size());
        }
        reader.skip(bytes);
    }
}

void RowSpool::clear() {
    file_.clear();
    broken_.reset();
    marks_.clear();
    rows_ = 0;
    lastRow_ = 0;
}

} // namespace quelvar::spreadsheet
