#pragma once

#include "platform/spreadsheet/model/RowEncoder.h"
#include "platform/spreadsheet/model/WorkbookData.h"
#include "platform/spreadsheet/xlsx/SheetRows.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quelvar::spreadsheet::xlsx {

// A sheet's rows to be saved as .xlsx, written as they go to disk as the rows of its <sheetData> and deflated
// on the pool into a scratch file, one run for each sheet the rows will be split into; the save splices them
// in. Their number formats and weights are taken when the first row comes, and the save checks they still
// hold. The text is made on a helper thread of the encoder's own from batches of rows handed to it, so the
// thread filling the workbook only copies them.
class XlsxRowEncoder final : public RowEncoder {
public:
    XlsxRowEncoder(const WorkbookData& book, const SheetData& sheet, std::shared_ptr<ParallelDeflate> deflate,
                   std::uint32_t rowsPerSheet = MaxSheetRows);
    ~XlsxRowEncoder() override;

    bool add(std::uint32_t row, const Cell* cells, std::size_t count) noexcept override;
    // The rows ready for the part-th sheet that this sheet is split into, or nothing when none are or when
    // the save would no longer write them so (another sheet length, other looks). rowsPerSheet as the
    // writer clamps it.
    std::optional<RowsAhead> ready(std::size_t part, std::uint32_t rowsPerSheet,
                                   const CellStyles::SheetLooks& looks) const;

private:
    // Rows as add() took them, for the helper to write: each with the part it opens, if any.
    struct Batch {
        struct Row {
            std::uint32_t local;
            std::uint32_t count;
            bool startsPart;
        };
        std::vector<Row> rows;
        std::vector<Cell> cells;
    };
    // What the helper knows of each part: where its run starts in the scratch file, and the run.
    struct Written {
        std::uint64_t offset = 0;
        PartStream::Run run;
    };
    // What add() knows of each part.
    struct Taken {
        SheetExtent extent;
        std::uint32_t lastRow = 0;
    };
    static constexpr std::size_t BatchCells = 1 << 15;
    static constexpr std::size_t BatchesInFlight = 2;

    // Hands the rows taken so far to the helper, waiting while it is two batches behind; with no helper yet,
    // starts one if it may, else writes them in place.
    void handOn(bool mayStartHelper) const;
    // Hands on the rows taken, then waits until the helper has written every one.
    void drain() const;
    void run() const;
    void write(const Batch& batch) const noexcept;
    void startPart() const;
    void endPart() const;

    const WorkbookData& book_;
    const SheetData& sheet_;
    std::shared_ptr<ParallelDeflate> deflate_;
    const std::uint32_t rowsPerSheet_;
    std::optional<CellStyles::SheetLooks> looks_;
    std::optional<CellOpenings> openings_;
    std::vector<Cell> header_; // the sheet's first row, which each continuation sheet repeats
    std::vector<Taken> taken_; // the last is being filled
    mutable Batch batch_;      // rows not yet handed on

    // Handed between the threads under mutex_.
    mutable std::mutex mutex_;
    mutable std::condition_variable work_, done_;
    mutable std::deque<Batch> queue_;
    mutable std::vector<Batch> spare_; // written, kept for their room
    mutable bool busy_ = false, stopping_ = false;
    mutable std::thread helper_; // started with the first batch; none: the batches are written in place
    mutable bool helperTried_ = false;
    mutable std::atomic<bool> broken_ = false; // a row could not be written: the save writes them all itself

    // The helper's own, and the save's once drain() has returned.
    mutable std::vector<Written> written_;
    mutable ScratchFile file_;
    mutable std::unique_ptr<PartStream> stream_; // the last part's
};

} // namespace quelvar::spreadsheet::xlsx
