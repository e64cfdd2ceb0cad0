/*
 * Deflates a sheet's rows into a scratch file while they are still being added, so that a save can
 * splice them in. add() records what it has taken in taken_ and gathers rows into batches;
 * handOn() passes full batches to a helper thread, whose write() turns them into deflated runs
 * recorded in written_. Both lists have one entry per sheet part, in the same order. ready() first
 * drains the batches, then describes one part's run. An exception on either thread sets broken_,
 * after which no more rows are taken and ready() returns nothing.
 */
#include "platform/spreadsheet/xlsx/XlsxRowEncoder.h"

#include "platform/core/HelperThread.h"
#include "platform/spreadsheet/model/SheetParts.h"

#include <algorithm>
#include <system_error>

namespace quelvar::spreadsheet::xlsx {

// At least two rows to a sheet, because a continuation sheet spends its first on the copied
// header.
XlsxRowEncoder::XlsxRowEncoder(const WorkbookData& book, const SheetData& sheet,
                               std::shared_ptr<ParallelDeflate> deflate, std::uint32_t rowsPerSheet)
    : book_(book), sheet_(sheet), deflate_(std::move(deflate)),
      rowsPerSheet_(std::clamp<std::uint32_t>(rowsPerSheet, 2, MaxSheetRows)) {}

XlsxRowEncoder::~XlsxRowEncoder() {
    if (!helper_.joinable()) return;
    {
        // run() looks at stopping_ before the queue, so batches still queued are dropped, not
        // written.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    helper_.join();
}

void XlsxRowEncoder::startPart() const {
    if (stream_) endPart();
    // Any earlier part is settled by now, so the file's size is where this part's run begins.
    written_.push_back({file_.size(), {}});
    stream_ = std::make_unique<PartStream>(*deflate_, file_);
    if (written_.size() > 1 && !header_.empty()) row(*stream_, 0, header_.data(), header_.size(), *openings_);
}

void XlsxRowEncoder::endPart() const {
    // cut() hands on the partly filled chunk and settle() writes it; the run is complete only
    // after both.
    stream_->cut();
    stream_->settle();
    written_.back().run = stream_->run();
    stream_.reset();
}

bool XlsxRowEncoder::add(std::uint32_t row, const Cell* cells, std::size_t count) noexcept {
    if (broken_ || count == 0 || cells[count - 1].col >= MaxSheetColumns) return false;
    try {
        if (!looks_) {
            looks_ = CellStyles(book_).forSheet(sheet_);
            openings_.emplace(*looks_);
        }
        const std::size_t part = sheetPartOf(row, rowsPerSheet_);
        bool startsPart = false;
        // Parts are taken in order without gaps: with parts 0 and 1 taken, a row of part 1 goes
        // on, one of part 2 opens a new part, and one of part 0 or 3 is refused.
        if (taken_.empty() || part != taken_.size() - 1) {
            if (part != taken_.size()) return false; // a sheet with no rows of its own between
            taken_.emplace_back();
            startsPart = true;
            if (taken_.size() > 1 && !header_.empty())
                taken_.back().extent.add(0, header_.data(), header_.size());
        }
        if (row == 0) header_.assign(cells, cells + count);
        // A continuation sheet's rows follow its copied header.
        const std::uint32_t local = part == 0 ? row : std::uint32_t(row - sheetPartFirstRow(part, rowsPerSheet_) + 1);
        // The first row of a continuation sheet has local 1 and so is numbered 2, below the header
        // at local 0.
        taken_.back().extent.add(local, cells, count);
        taken_.back().lastRow = row;
        batch_.rows.push_back({local, std::uint32_t(count), startsPart});
        batch_.cells.insert(batch_.cells.end(), cells, cells + count);
        if (batch_.cells.size() >= BatchCells) handOn(true);
        return true;
    } catch (...) {
        broken_ = true;
        return false;
    }
}

void XlsxRowEncoder::handOn(bool mayStartHelper) const {
    if (batch_.rows.empty()) return;
    if (!helperTried_ && mayStartHelper) {
        // Set before the attempt, so a failed start is not tried again with every batch.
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
        // Holds the caller back when the helper falls behind, which bounds the memory that waiting
        // rows take.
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

void XlsxRowEncoder::drain() const {
    // A sheet too short to fill a batch is written here: a thread started only to be waited for gains
    // nothing.
    handOn(false);
    if (!helper_.joinable()) return;
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: run() takes a batch off before writing it, and busy_ covers
    // that time.
    done_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void XlsxRowEncoder::run() const {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // Writing without the lock lets add() queue more batches meanwhile.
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

void XlsxRowEncoder::write(const Batch& batch) const noexcept {
    // After a failure batches are still taken off the queue but not written, so drain() does not
    // wait forever.
    if (broken_) return;
    try {
        const Cell* cells = batch.cells.data();
        for (const Batch::Row& r : batch.rows) {
            if (r.startsPart) startPart();
            row(*stream_, r.local, cells, r.count, *openings_);
            cells += r.count;
        }
    } catch (...) {
        broken_ = true;
    }
}

std::optional<RowsAhead> XlsxRowEncoder::ready(std::size_t part, std::uint32_t rowsPerSheet,
                                               const CellStyles::SheetLooks& looks) const {
    // The looks and the row numbering are already in the deflated bytes, so rows made with others
    // cannot be used.
    if (broken_ || rowsPerSheet != rowsPerSheet_ || !looks_ || !(looks == *looks_) || part >= taken_.size())
        return std::nullopt;
    try {
        drain();
    } catch (...) {
        broken_ = true;
    }
    if (broken_) return std::nullopt; // the save writes every row itself
    const Written& w = written_[part];
    RowsAhead ahead{{&file_, w.offset, w.run, {}}, taken_[part].extent, taken_[part].lastRow};
    if (part + 1 == taken_.size()) {
        try {
            // The last part is still open. Settling without a cut leaves its unfilled chunk as it
            // is, so rows added later go on in it and chunks end where they would have anyway.
            stream_->settle();
        } catch (...) {
            broken_ = true;
            return std::nullopt;
        }
        ahead.rows.run = stream_->run();
        // A view into the open chunk's buffer, to be used before more rows are added.
        ahead.rows.unsent = stream_->unsent();
        ahead.rows.before = stream_->before();
    }
    return ahead;
}

} // namespace quelvar::spreadsheet::xlsx
