/*
 * Copies a sheet's rows into batches and turns each batch into record blocks in a scratch file,
 * which a later save can take over. Control runs from add() through handOn() to write(), on the
 * helper thread or, when there is none, on the caller's. Batches cross under the mutex, while the
 * sink and the blocks belong to whoever is writing, so ready() drains the queue before it reads
 * them. Once a failure sets broken_, ready() offers nothing.
 */
#include "platform/spreadsheet/xls/XlsRowEncoder.h"

#include "platform/core/HelperThread.h"
#include "platform/spreadsheet/model/SheetParts.h"

#include <system_error>

namespace quelvar::spreadsheet::biff {

XlsRowEncoder::XlsRowEncoder(const WorkbookData& book, const SheetData& sheet) : book_(book), sheet_(sheet) {}

// Batches still queued are dropped, as run() looks at the stop flag before the queue; one being
// written is finished before the join returns.
XlsRowEncoder::~XlsRowEncoder() {
    if (!helper_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    helper_.join();
}

bool XlsRowEncoder::add(std::uint32_t row, const Cell* cells, std::size_t count) noexcept {
    // A cell past the last column: the save refuses the sheet with its own message.
    if (broken_ || count == 0 || cells[count - 1].col >= MaxSheetColumns) return false;
    try {
        if (!looks_) looks_ = CellStyles(book_).forSheet(sheet_);
        const std::size_t part = sheetPartOf(row, MaxSheetRows);
        bool startsPart = false;
        if (lastRows_.empty() || part != lastRows_.size() - 1) {
            // Parts must come in order without gaps, since a part's index here is also its index
            // in written_.
            if (part != lastRows_.size()) return false; // a sheet with no rows of its own between
            lastRows_.push_back(row);
            startsPart = true;
        }
        if (row == 0) header_.assign(cells, cells + count);
        // A continuation sheet's rows follow its copied header.
        const std::uint32_t local =
            part == 0 ? row : std::uint32_t(row - sheetPartFirstRow(part, MaxSheetRows) + 1);
        lastRows_.back() = row;
        batch_.rows.push_back({local, std::uint32_t(count), startsPart});
        batch_.cells.insert(batch_.cells.end(), cells, cells + count);
        // Tested after a whole row, so a row's cells are never divided between batches.
        if (batch_.cells.size() >= BatchCells) handOn(true);
        return true;
    } catch (...) {
        broken_ = true;
        return false;
    }
}

void XlsRowEncoder::handOn(bool mayStartHelper) const {
    if (batch_.rows.empty()) return;
    if (!helperTried_ && mayStartHelper) {
        helperTried_ = true;
        try {
            helper_ = core::helperThread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: the rows are written here, as they are handed on.
        }
    }
    if (!helper_.joinable()) {
        write(batch_);
        batch_.rows.clear();
        batch_.cells.clear();
        return;
    }
    Batch next;
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return queue_.size() < BatchesInFlight; });
        queue_.push_back(std::move(batch_));
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    work_.notify_one();
    batch_ = std::move(next);
}

void XlsRowEncoder::drain() const {
    // A sheet too short to fill a batch is written here: a thread started only to be waited for gains
    // nothing.
    handOn(false);
    if (!helper_.joinable()) return;
    std::unique_lock lock(mutex_);
    // The queue is already empty while its last batch is being written, so busy_ is needed as
    // well.
    done_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void XlsRowEncoder::run() const {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        write(batch);
        batch.rows.clear();
        batch.cells.clear();
        lock.lock();
        spare_.push_back(std::move(batch));
        busy_ = false;
        done_.notify_all();
    }
}

void XlsRowEncoder::endPart() const {
    // As the save ends each sheet: the last block, however short.
    blocks_->flush();
    written_.back().size = sink_.position() - written_.back().offset;
}

// An exception leaving the helper thread would end the program, so a failure is kept in broken_
// and later batches are skipped.
void XlsRowEncoder::write(const Batch& batch) const noexcept {
    if (broken_) return;
    try {
        const Cell* cells = batch.cells.data();
        for (const Batch::Row& r : batch.rows) {
            if (r.startsPart) {
                // Must come before the new entry is pushed, because endPart() sets the size of the
                // last one.
                if (blocks_) endPart();
                written_.push_back({sink_.position(), 0, {}});
                blocks_ = std::make_unique<RowBlocks<ScratchSink>>(sink_, written_.back().counts, *looks_);
                if (written_.size() > 1 && !header_.empty()) blocks_->add(0, header_.data(), header_.size());
            }
            blocks_->add(r.local, cells, r.count);
            cells += r.count;
        }
    } catch (...) {
        broken_ = true;
    }
}

std::optional<RowsAhead> XlsRowEncoder::ready(std::size_t part, const CellStyles::SheetLooks& looks) const {
    if (broken_ || !looks_ || !(looks == *looks_) || part >= lastRows_.size()) return std::nullopt;
    try {
        drain();
        // Offsets also count bytes still in the buffer, so these must reach the file before it is
        // read.
        if (!broken_) sink_.flush();
    } catch (...) {
        broken_ = true;
    }
    if (broken_) return std::nullopt; // the save writes every row itself
    const Written& w = written_[part];
    RowsAhead ahead{&file_, w.offset, w.size, w.counts, {}, {}, lastRows_[part]};
    // The last part is still open: endPart() hasn't set its size, and up to 31 rows may wait in
    // its block. Its dims already include those rows, but its stringRefs don't, as flush() counts
    // them.
    if (part + 1 == written_.size()) {
        ahead.size = sink_.position() - w.offset;
        ahead.pendingRows = blocks_->pendingRows();
        ahead.pendingCells = blocks_->pendingCells();
    }
    return ahead;
}

} // namespace quelvar::spreadsheet::biff
