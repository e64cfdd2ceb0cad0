#pragma once

#include "platform/spreadsheet/model/RowEncoder.h"
#include "platform/spreadsheet/model/ScratchFile.h"
#include "platform/spreadsheet/model/WorkbookData.h"
#include "platform/spreadsheet/xls/XlsWorksheet.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quelvar::spreadsheet::biff {

// A sheet's rows to be saved as .xls, encoded as they go to disk into the record blocks of the sheets they
// will be split into, in a scratch file the save copies in. Their looks are taken when the first row comes,
// and the save checks they still hold. The records are made on a helper thread of the encoder's own from
// batches of rows handed to it, so the thread filling the workbook only copies them.
class XlsRowEncoder final : public RowEncoder {
public:
    XlsRowEncoder(const WorkbookData& book, const SheetData& sheet);
    ~XlsRowEncoder() override;

    bool add(std::uint32_t row, const Cell* cells, std::size_t count) noexcept override;
    // The rows ready for the part-th sheet that this sheet is split into, or nothing when none are or when
    // the save would no longer write them so (other looks).
    std::optional<RowsAhead> ready(std::size_t part, const CellStyles::SheetLooks& looks) const;

    // Appends to the scratch file through a buffer, for the row blocks to write straight into.
    class ScratchSink {
    public:
        explicit ScratchSink(ScratchFile& file) : file_(file), buffer_(new unsigned char[Capacity]) {}
        unsigned char* claim(std::size_t n) {
            if (used_ + n > Capacity) flush();
            return buffer_.get() + used_;
        }
        void commit(const unsigned char* end) { used_ = std::size_t(end - buffer_.get()); }
        std::uint64_t position() const { return file_.size() + used_; }
        void flush() {
            if (used_) file_.append(buffer_.get(), used_);
            used_ = 0;
        }
        static constexpr std::size_t Capacity = 1 << 16;

    private:
        ScratchFile& file_;
        std::unique_ptr<unsigned char[]> buffer_;
        std::size_t used_ = 0;
    };

private:
    struct Batch {
        struct Row {
            std::uint32_t local;
            std::uint32_t count;
            bool startsPart;
        };
        std::vector<Row> rows;
        std::vector<Cell> cells;
    };
    // What the helper wrote of each part: where its bytes start in the scratch file, and what they add up to.
    struct Written {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        RowsWritten counts;
    };
    static constexpr std::size_t BatchCells = 1 << 15;
    static constexpr std::size_t BatchesInFlight = 2;

    void handOn(bool mayStartHelper) const;
    void drain() const;
    void run() const;
    void write(const Batch& batch) const noexcept;
    void endPart() const;

    const WorkbookData& book_;
    const SheetData& sheet_;
    std::optional<CellStyles::SheetLooks> looks_;
    std::vector<Cell> header_;            // the sheet's first row, which each continuation sheet repeats
    std::vector<std::uint32_t> lastRows_; // of each part add() took, in the sheet
    mutable Batch batch_;                 // rows not yet handed on

    // Handed between the threads under mutex_.
    mutable std::mutex mutex_;
    mutable std::condition_variable work_, done_;
    mutable std::deque<Batch> queue_;
    mutable std::vector<Batch> spare_;
    mutable bool busy_ = false, stopping_ = false;
    mutable std::thread helper_; // started with the first batch; none: the batches are written in place
    mutable bool helperTried_ = false;
    mutable std::atomic<bool> broken_ = false; // a row could not be written: the save writes them all itself

    // The helper's own, and the save's once drain() has returned.
    mutable ScratchFile file_;
    mutable ScratchSink sink_{file_};
    mutable std::deque<Written> written_; // a deque: the last part's blocks hold on to its counts
    mutable std::unique_ptr<RowBlocks<ScratchSink>> blocks_; // the last part's
};

} // namespace quelvar::spreadsheet::biff
