#pragma once

#include "platform/spreadsheet/model/Cell.h"
#include "platform/spreadsheet/model/CellStyles.h"
#include "platform/spreadsheet/xlsx/PartStream.h"

#include <cstring>
#include <vector>

namespace quelvar::spreadsheet::xlsx {

constexpr std::uint32_t MaxSheetRows = 1048576;
constexpr std::uint16_t MaxSheetColumns = 16384;

// Copies a literal's bytes; returns where they end.
template <std::size_t N> char* put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// What a sheet holds, found before it is written: its extent for the dimension and a bound on its size.
struct SheetExtent {
    std::uint64_t rows = 0, cells = 0;
    std::uint32_t firstRow = 0, lastRow = 0; // as written, counted from zero
    std::uint16_t firstCol = MaxSheetColumns, lastCol = 0;
    // Counts a row of cells by column, the last within the format's columns.
    void add(std::uint32_t localRow, const Cell* cells, std::size_t n);
    // An upper bound on the part's bytes, which decides whether its zip entry takes the ZIP64 form.
    std::uint64_t maxBytes() const;
};

// Rows of a part deflated ahead of the save: their run, their extent, and the last of the sheet's rows they
// hold; the rows after it are still in memory.
struct RowsAhead {
    PartStream::Spliced rows;
    SheetExtent extent;
    std::uint32_t lastRow = 0;
};

// What goes between a cell's reference and its value, by column, kind and weight: its look (s="n" unless
// the plain general one), its type and the value's opening tag. Worked out once per sheet, so that a cell
// with a look costs one copy, as one without.
class CellOpenings {
public:
    explicit CellOpenings(const CellStyles::SheetLooks& looks);
    // Copies the opening of the cell's column, kind and weight; returns where it ends.
    char* put(char* p, const Cell& c) const {
        const std::size_t col = std::min<std::size_t>(c.col, columns_);
        const Opening& o =
            openings_[col * KindsAndWeights + std::size_t(c.kind) * 2u + (c.flags & Cell::BoldFlag)];
        std::memcpy(p, o.bytes, sizeof o.bytes);
        return p + o.length;
    }

private:
    static constexpr std::size_t Kinds = std::size_t(CellKind::Time) + 1;
    static constexpr std::size_t KindsAndWeights = Kinds * 2;
    struct Opening {
        char bytes[23]; // s="65535" t="s"><v>
        std::uint8_t length = 0;
    };
    static Opening opening(std::uint16_t look, CellKind kind);
    std::size_t columns_;
    std::vector<Opening> openings_;
};

// Writes one row of <sheetData>, numbered localRow + 1.
void row(PartStream& out, std::uint32_t localRow, const Cell* cells, std::size_t n,
         const CellOpenings& openings);

} // namespace quelvar::spreadsheet::xlsx
