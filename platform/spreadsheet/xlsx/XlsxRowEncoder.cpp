#include "platform/spreadsheet/xlsx/XlsxRowEncoder.h"

#include "platform/spreadsheet/model/SheetParts.h"

#include <algorithm>

namespace quelvar::spreadsheet::xlsx {

XlsxRowEncoder::XlsxRowEncoder(const WorkbookData& book, const SheetData& sheet,
                               std::shared_ptr<ParallelDeflate> deflate, std::uint32_t rowsPerSheet)
    : book_(book), sheet_(sheet), deflate_(std::move(deflate)),
      rowsPerSheet_(std::clamp<std::uint32_t>(rowsPerSheet, 2, MaxSheetRows)) {}

XlsxRowEncoder::~XlsxRowEncoder() = default;

void XlsxRowEncoder::startPart() {
    if (stream_) endPart();
    Part part;
    part.offset = file_.size();
    parts_.push_back(part);
    stream_ = std::make_unique<PartStream>(*deflate_, file_);
    if (parts_.size() > 1 && !header_.empty()) {
        parts_.back().extent.add(0, header_.data(), header_.size());
        row(*stream_, 0, header_.data(), header_.size(), *openings_);
    }
}

void XlsxRowEncoder::endPart() {
    stream_->cut();
    stream_->settle();
    parts_.back().run = stream_->run();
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
        if (parts_.empty() || part != parts_.size() - 1) {
            if (part != parts_.size()) return false; // a sheet with no rows of its own between
            startPart();
        }
        if (row == 0) header_.assign(cells, cells + count);
        // A continuation sheet's rows follow its copied header.
        const std::uint32_t local = part == 0 ? row : std::uint32_t(row - sheetPartFirstRow(part, rowsPerSheet_) + 1);
        parts_.back().extent.add(local, cells, count);
        parts_.back().lastRow = row;
        xlsx::row(*stream_, local, cells, count, *openings_);
        return true;
    } catch (...) {
        broken_ = true;
        return false;
    }
}

std::optional<RowsAhead> XlsxRowEncoder::ready(std::size_t part, std::uint32_t rowsPerSheet,
                                               const CellStyles::SheetLooks& looks) const {
    if (broken_ || rowsPerSheet != rowsPerSheet_ || !looks_ || !(looks == *looks_) || part >= parts_.size())
        return std::nullopt;
    const Part& p = parts_[part];
    RowsAhead ahead{{&file_, p.offset, p.run, {}}, p.extent, p.lastRow};
    if (part + 1 == parts_.size()) {
        try {
            stream_->settle();
        } catch (...) {
            broken_ = true; // the save writes every row itself
            return std::nullopt;
        }
        ahead.rows.run = stream_->run();
        ahead.rows.unsent = stream_->unsent();
    }
    return ahead;
}

} // namespace quelvar::spreadsheet::xlsx
