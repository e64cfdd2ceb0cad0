#pragma once

#include <cstdint>
#include <cstring>

namespace quelvar::spreadsheet {

// What a cell holds; dates and times are day serial numbers shown with a date format.
enum class CellKind : std::uint8_t { Empty, Number, Bool, String, Date, DateTime, Time };

// One stored cell: twelve bytes, the payload being a double, a string index or a Boolean.
struct Cell {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    std::uint16_t col = 0;
    CellKind kind = CellKind::Empty;
    std::uint8_t flags = 0; // look of the cell beside its value: BoldFlag

    static constexpr std::uint8_t BoldFlag = 1;
    bool bold() const { return flags & BoldFlag; }

    double number() const {
        std::uint64_t bits = (std::uint64_t(hi) << 32) | lo;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::uint32_t stringIndex() const { return lo; }
    bool boolean() const { return lo != 0; }
    bool isNumeric() const { return kind == CellKind::Number || kind >= CellKind::Date; }

    static Cell makeNumber(double d, CellKind kind = CellKind::Number) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        Cell c;
        c.lo = std::uint32_t(bits);
        c.hi = std::uint32_t(bits >> 32);
        c.kind = kind;
        return c;
    }
    static Cell makeString(std::uint32_t index) {
        Cell c;
        c.lo = index;
        c.kind = CellKind::String;
        return c;
    }
    static Cell makeBool(bool b) {
        Cell c;
        c.lo = b;
        c.kind = CellKind::Bool;
        return c;
    }
};
static_assert(sizeof(Cell) == 12, "cells are kept compact");

} // namespace quelvar::spreadsheet
