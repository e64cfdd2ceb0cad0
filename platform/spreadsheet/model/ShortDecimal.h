#pragma once

#include <cstdint>
#include <optional>

namespace quelvar::spreadsheet {

// A number with at most four decimals below 1e11: counts, prices, days. Most cells hold one, and its text
// can be written without the general search for the shortest digits that read back as the same double.
struct ShortDecimal {
    bool negative = false;
    std::uint64_t whole = 0;
    std::uint32_t fraction = 0; // the digits after the point, as an integer
    int decimals = 0;           // their count, 0 to 4, no trailing zero
};

// The number's decimal digits when it is such a number (zero included), else none. Below 1e11 a double's
// neighbours lie closer than 1e-4, so the nearest four-decimal value is the only candidate, and it is the
// number's shortest text exactly when dividing it by an exact power of ten gives the double back.
std::optional<ShortDecimal> shortDecimal(double d);

// Significant digits; the length of the plain text (sign, whole, point, decimals).
int significantDigits(const ShortDecimal& s);
int plainLength(const ShortDecimal& s);

} // namespace quelvar::spreadsheet
