/*
 * Puts one value that arrived as text into a RowStore, as a number when the text can be read as
 * one and as the unchanged text otherwise. The kind picks the path: integers and floats are tried
 * by parsing alone, while numerics must first pass a count of their digits. Each path that fails
 * falls back to the text, so no value is dropped or reported as an error.
 */
#include "platform/data/ServerTextValues.h"

#include <charconv>
#include <cmath>

namespace quelvar::data {

namespace {

// A double gives back every decimal of at most 15 significant digits.
constexpr int ExactDigits = 15;

void putText(RowStore& store, const char* text, qsizetype size) {
    store.putText(text, size);
}

// The whole text must be consumed: "42" becomes an integer, but "42 " stops at the blank and stays
// text. So does 9223372036854775808, one above the qint64 range.
void putInteger(RowStore& store, const char* text, qsizetype size) {
    qint64 value = 0;
    const auto [end, ec] = std::from_chars(text, text + size, value);
    if (ec == std::errc() && end == text + size)
        store.putInt(value);
    else
        putText(store, text, size);
}

// Besides a full parse this demands a finite result, because from_chars also accepts "nan" and
// "inf". value is meaningful only when true is returned.
bool readDouble(const char* text, qsizetype size, double& value) {
    const auto [end, ec] = std::from_chars(text, text + size, value);
    return ec == std::errc() && end == text + size && std::isfinite(value);
}

// NaN and the infinities stay the server's words for them.
void putFloat(RowStore& store, const char* text, qsizetype size) {
    double value;
    if (readDouble(text, size, value))
        store.putDouble(value);
    else
        putText(store, text, size);
}

// Counts from the first to the last non-zero digit, passing over the sign and the point. In
// "0.00120" these are digits 4 and 5, which gives 2; a text of zeros alone gives 0.
int significantDigits(const char* text, qsizetype size) {
    int seen = 0, first = 0, last = 0; // places among the digits, counted from 1
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9') continue;
        ++seen;
        if (text[i] == '0') continue;
        if (!first) first = seen;
        last = seen;
    }
    return first ? last - first + 1 : 0;
}

// The digit count decides before parsing, since a longer decimal would parse without error yet
// come back rounded. "1234.50" has 5 digits and becomes a double; "1234567890.123456" has 16 and
// stays text.
void putNumeric(RowStore& store, const char* text, qsizetype size) {
    double value;
    if (significantDigits(text, size) <= ExactDigits && readDouble(text, size, value))
        store.putDouble(value);
    else
        putText(store, text, size);
}

} // namespace

void putServerText(RowStore& store, ServerTextKind kind, const char* text, qsizetype size) {
    switch (kind) {
    case ServerTextKind::Text:
        return putText(store, text, size);
    case ServerTextKind::Integer:
        return putInteger(store, text, size);
    case ServerTextKind::Float:
        return putFloat(store, text, size);
    case ServerTextKind::Numeric:
        return putNumeric(store, text, size);
    }
}

} // namespace quelvar::data
