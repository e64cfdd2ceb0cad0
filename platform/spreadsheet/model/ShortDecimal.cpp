/*
 * Splits a double into sign, whole part and up to four decimals by scaling it to an integer and
 * checking that the way back is exact, then counts digits from those pieces.
 */
#include "platform/spreadsheet/model/ShortDecimal.h"

#include <cmath>

namespace quelvar::spreadsheet {

namespace {
int digitsOf(std::uint64_t v) {
    int n = 1;
    for (; v >= 10; v /= 10)
        ++n;
    return n;
}

int wholeDigits(const ShortDecimal& s) {
    return digitsOf(s.whole);
}
} // namespace

std::optional<ShortDecimal> shortDecimal(double d) {
    constexpr double Scale = 10000;
    const double a = std::fabs(d);
    // Written as a negation so that NaN is refused too.
    if (!(a < 1e11)) return std::nullopt;
    // Truncating after adding a half rounds: a candidate lies within 0.2 of the scaled value, far from a tie.
    const std::uint64_t scaled = std::uint64_t(a * Scale + 0.5);
    // 0.1 + 0.2 scales to 3000, but 3000 / 10000 is a different double, so it gives none.
    if (double(scaled) / Scale != a) return std::nullopt;
    ShortDecimal s;
    s.negative = std::signbit(d);
    s.whole = scaled / 10000;
    s.fraction = std::uint32_t(scaled % 10000);
    s.decimals = 4;
    // 1.05 ends as fraction 5 with decimals 2, which keeps the leading zero.
    while (s.decimals > 0 && s.fraction % 10 == 0) {
        s.fraction /= 10;
        --s.decimals;
    }
    return s;
}

int significantDigits(const ShortDecimal& s) {
    if (s.whole == 0) return s.decimals ? digitsOf(s.fraction) : 1;
    int n = wholeDigits(s) + s.decimals;
    if (s.decimals == 0)
        for (std::uint64_t w = s.whole; w % 10 == 0; w /= 10)
            --n;
    return n;
}

int plainLength(const ShortDecimal& s) {
    return (s.negative ? 1 : 0) + wholeDigits(s) + (s.decimals ? s.decimals + 1 : 0);
}

} // namespace quelvar::spreadsheet
