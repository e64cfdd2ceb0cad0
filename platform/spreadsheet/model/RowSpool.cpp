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
// Holds the longest row, all 16,384 columns, with room to spare.
constexpr std::size_t Piece = 1 << 20;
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
    std::uint64_t offset = mark->offset;
    const std::uint64_t end = file_.size();
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(Piece);
    std::size_t have = 0, at = 0;
    auto need = [&](std::size_t bytes) {
        if (have - at >= bytes) return;
        std::memmove(buffer.get(), buffer.get() + at, have - at);
        have -= at;
        at = 0;
        const std::size_t more = std::size_t(std::min<std::uint64_t>(Piece - have, end - offset));
        file_.read(offset, buffer.get() + have, more);
        offset += more;
        have += more;
        if (have < bytes) throw WriteError(QStringLiteral("O arquivo temporário das linhas está danificado"));
    };
    std::vector<Cell> cells;
    while (offset < end || at < have) {
        need(sizeof(RowHead));
        RowHead head;
        std::memcpy(&head, buffer.get() + at, sizeof head);
        at += sizeof head;
        if (head.row > last) return;
        const std::size_t bytes = std::size_t(head.count) * sizeof(Cell);
        need(bytes);
        if (head.row >= first) {
            cells.resize(head.count);
            std::memcpy(cells.data(), buffer.get() + at, bytes);
            visit(head.row, cells.data(), cells.size());
        }
        at += bytes;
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
