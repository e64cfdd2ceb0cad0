#pragma once

#include <QString>

#include <cstdint>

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

// Parses an A1-style name ("B12", "xfd1048576"); false for anything else, including spaces and "$", and
// then leaves the address alone. A column past XFD is not a name either: columnBeyondLast tells that case
// apart for its message. Called once per cell written, so it is inline: an address handed back through
// memory was stored piece by piece and read whole, a store-forwarding stall on every call.
inline bool parseCellName(QStringView name, CellAddress& address) noexcept {
    const char16_t* p = name.utf16();
    const qsizetype n = name.size();
    if (n < 2 || n > 13) return false; // "A1" to "XFD2147483647"
    std::uint32_t col = 0;
    qsizetype i = 0;
    for (; i < 3 && i < n; ++i) {
        // Folding bit 5 maps A-Z onto a-z; every other character lands outside a-z.
        const unsigned letter = unsigned((p[i] | 0x20) - u'a');
        if (letter >= 26) break;
        col = col * 26 + letter + 1;
    }
    if (i == 0 || col > MaxColumns || i == n) return false;
    if (unsigned(p[i] - u'1') >= 9) return false; // no row, a fourth letter, or a leading zero
    std::uint64_t row = 0;
    for (; i < n; ++i) {
        const unsigned digit = unsigned(p[i] - u'0');
        if (digit >= 10) return false;
        row = row * 10 + digit;
    }
    if (row > MaxRows) return false;
    address.row = std::uint32_t(row - 1);
    address.col = std::uint16_t(col - 1);
    return true;
}

// A rectangle of cells, corners included.
struct CellArea {
    CellAddress first, last;
    friend bool operator==(const CellArea&, const CellArea&) = default;
};

// Parses a range name: a cell ("B2"), two corners ("A1:C10"), whole columns ("C:C", "A:C") or whole rows
// ("1:1"); false for anything else. Corners may come in any order.
bool parseAreaName(QStringView name, CellArea& area);
// "A1", or "A1:C10" for more than one cell.
QString areaName(const CellArea& area);

// Column letters of a column counted from zero: 0 is "A", 26 is "AA".
QString columnName(std::uint16_t col);
bool columnBeyondLast(QStringView name) noexcept;
QString cellName(CellAddress address);

} // namespace quelvar::spreadsheet
