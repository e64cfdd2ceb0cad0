#pragma once

#include "platform/spreadsheet/model/Cell.h"
#include "platform/spreadsheet/model/ScratchFile.h"
#include "platform/spreadsheet/model/WriteError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quelvar::spreadsheet {

// A sheet's finished rows, moved out of memory to disk in ascending row order, each as its cells; the
// writers read them back once more at the save. Rows must come in ascending order, each after the last.
class RowSpool {
public:
    using RowVisitor = std::function<void(std::uint32_t row, const Cell* cells, std::size_t count)>;

    bool empty() const { return rows_ == 0; }
    std::uint64_t rowCount() const { return rows_; }
    // The last row held; only when not empty.
    std::uint32_t lastRow() const { return lastRow_; }
    // Throws WriteError.
    void append(std::uint32_t row, const Cell* cells, std::size_t count);
    // Visits the rows in [first, last] in order. Throws WriteError.
    void forEachRow(std::uint32_t first, std::uint32_t last, const RowVisitor& visit) const;
    void clear();

private:
    // Where a row begins in the file, every so many rows, so a later run of rows is found without reading
    // those before it.
    struct Mark {
        std::uint32_t row;
        std::uint64_t offset;
    };
    static constexpr std::uint64_t RowsPerMark = 4096;

    mutable ScratchFile file_;
    std::vector<Mark> marks_;
    std::uint64_t rows_ = 0;
    std::uint32_t lastRow_ = 0;
    std::optional<WriteError> broken_; // a failed write: the rows on disk are incomplete from then on
};

} // namespace quelvar::spreadsheet
