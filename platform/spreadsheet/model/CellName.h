#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quelvar::spreadsheet {

// A cell address, counted from zero.
struct CellAddress {
    std::uint32_t row = 0;
    std::uint16_t col = 0;
    friend bool operator==(const CellAddress&, const CellAddress&) = default;
};

// A file's sheet holds 1,048,576 rows; the writers carry further rows on to continuation sheets.
constexpr std::uint32_t MaxRows = 2147483647;
constexpr std::uint16_t MaxColumns = 16384;

// Parses an A1-style name ("B12", "xfd1048576"); nothing for anything else, including spaces and "$".
// A column past XFD is not a name either: columnBeyondLast tells that case apart for its message.
std::optional<CellAddress> parseCellName(QStringView name) noexcept;
// Column letters of a column counted from zero: 0 is "A", 26 is "AA".
QString columnName(std::uint16_t col);
bool columnBeyondLast(QStringView name) noexcept;
QString cellName(CellAddress address);

} // namespace quelvar::spreadsheet
