#pragma once

#include "platform/spreadsheet/model/Cell.h"

#include <cstddef>
#include <cstdint>

namespace quelvar::spreadsheet {

// Encodes a sheet's rows for the file the workbook is to be saved as while they go to disk, so that the
// save has the bulk of them ready instead of reading them back. The writer of that format decides at the
// save whether what was encoded still holds.
class RowEncoder {
public:
    virtual ~RowEncoder() = default;
    // A row on its way to disk, after every row before it. False when the encoder cannot go on; the rows are
    // then written at the save as if it had never been.
    virtual bool add(std::uint32_t row, const Cell* cells, std::size_t count) noexcept = 0;
};

} // namespace quelvar::spreadsheet
