#pragma once

#include "platform/spreadsheet/model/RowEncoder.h"
#include "platform/spreadsheet/model/WorkbookData.h"
#include "platform/spreadsheet/xlsx/SheetRows.h"

#include <memory>
#include <optional>
#include <vector>

namespace quelvar::spreadsheet::xlsx {

// A sheet's rows to be saved as .xlsx, written as they go to disk as the rows of its <sheetData> and deflated
// on the pool into a scratch file, one run for each sheet the rows will be split into; the save splices them
// in. Their number formats and weights are taken when the first row comes, and the save checks they still
// hold.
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
    struct Part {
        std::uint64_t offset = 0; // where its run starts in the scratch file
        PartStream::Run run;
        SheetExtent extent;
        std::uint32_t lastRow = 0;
    };
    void startPart();
    void endPart();

    const WorkbookData& book_;
    const SheetData& sheet_;
    std::shared_ptr<ParallelDeflate> deflate_;
    const std::uint32_t rowsPerSheet_;
    std::optional<CellStyles::SheetLooks> looks_;
    std::optional<CellOpenings> openings_;
    std::vector<Cell> header_; // the sheet's first row, which each continuation sheet repeats
    std::vector<Part> parts_;  // the last is being filled
    mutable ScratchFile file_;
    mutable std::unique_ptr<PartStream> stream_; // the last part's
    mutable bool broken_ = false;
};

} // namespace quelvar::spreadsheet::xlsx
