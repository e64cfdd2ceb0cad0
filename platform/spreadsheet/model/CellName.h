#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A cell address, counted from zero.
struct CellAddress {
    std::uint32_t row = 0;
    std::uint16_t col = 0;
    friend bool operator==(const CellAddress&, const CellAddress&) = default;
};

constexpr std::uint32_t MaxRows = 1048576;
constexpr std::uint16_t MaxColumns = 16384;

// Parses an A1-style name ("B12", "xfd1048576"); nothing for anything else, including spaces and "$".
std::optional<CellAddress> parseCellName(QStringView name) noexcept;
// Column letters of a column counted from zero: 0 is "A", 26 is "AA".
QString columnName(std::uint16_t col);
QString cellName(CellAddress address);
