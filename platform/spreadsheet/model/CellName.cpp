/*
 * Turns zero-based cell addresses and rectangles into A1-style text and back. Output builds on
 * columnName and cellName. parseAreaName tries the two halves of a range as cells, then as
 * columns, then as rows, and fills its argument on success alone; single cells go through
 * parseCellName from the header.
 */
#include "platform/spreadsheet/model/CellName.h"

namespace quelvar::spreadsheet {

QString columnName(std::uint16_t col) {
    char16_t buf[4];
    int n = 0;
    std::uint32_t c = col + 1u;
    // Letters count from 1 with no zero digit, hence the minus one at each step. Column 27 gives c
    // = 28: 27 % 26 is B, then c = 1 gives A, so "AB". The letters fill buf from its end.
    while (c > 0) {
        buf[3 - n++] = char16_t(u'A' + (c - 1) % 26);
        c = (c - 1) / 26;
    }
    return QString(reinterpret_cast<const QChar*>(buf + 4 - n), n);
}

QString cellName(CellAddress address) {
    return columnName(address.col) + QString::number(address.row + 1);
}

bool columnBeyondLast(QStringView name) noexcept {
    std::uint32_t col = 0;
    qsizetype i = 0;
    // Four letters are enough to pass XFD: "XFE1" sums to 16385 and is reported, while a fifth
    // letter fails the digit test below.
    for (; i < name.size() && i < 4; ++i) {
        const unsigned letter = unsigned((name[i].unicode() | 0x20) - u'a');
        if (letter >= 26) break;
        col = col * 26 + letter + 1;
    }
    if (i == 0 || i == name.size() || unsigned(name[i].unicode() - u'1') >= 9) return false;
    for (qsizetype k = i; k < name.size(); ++k)
        if (unsigned(name[k].unicode() - u'0') >= 10) return false;
    return col > MaxColumns;
}

} // namespace quelvar::spreadsheet

namespace quelvar::spreadsheet {

namespace {

// Letters only: a column counted from zero.
bool parseColumn(QStringView text, std::uint16_t& col) {
    if (text.isEmpty() || text.size() > 3) return false;
    std::uint32_t c = 0;
    for (QChar ch : text) {
        const unsigned letter = unsigned((ch.unicode() | 0x20) - u'a');
        if (letter >= 26) return false;
        c = c * 26 + letter + 1;
    }
    if (c > MaxColumns) return false;
    col = std::uint16_t(c - 1);
    return true;
}

// Digits only, no leading zero: a row counted from zero.
bool parseRow(QStringView text, std::uint32_t& row) {
    // Ten digits can pass 32 bits, hence the 64-bit sum; refusing a leading zero also keeps r - 1
    // from wrapping.
    if (text.isEmpty() || text.size() > 10 || text[0] == u'0') return false;
    std::uint64_t r = 0;
    for (QChar ch : text) {
        const unsigned digit = unsigned(ch.unicode() - u'0');
        if (digit >= 10) return false;
        r = r * 10 + digit;
    }
    if (r > MaxRows) return false;
    row = std::uint32_t(r - 1);
    return true;
}

} // namespace

bool parseAreaName(QStringView name, CellArea& area) {
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0) {
        CellAddress at;
        if (!parseCellName(name, at)) return false;
        area = {at, at};
        return true;
    }
    const QStringView a = name.left(colon), b = name.mid(colon + 1);
    CellArea found;
    // Both halves must be of one kind: "A1:C" matches no branch.
    if (parseCellName(a, found.first) && parseCellName(b, found.last)) {
    } else if (parseColumn(a, found.first.col) && parseColumn(b, found.last.col)) {
        found.first.row = 0;
        found.last.row = MaxRows - 1;
    } else if (parseRow(a, found.first.row) && parseRow(b, found.last.row)) {
        found.first.col = 0;
        found.last.col = MaxColumns - 1;
    } else {
        return false;
    }
    // Rows and columns are ordered separately, so "C1:A10" becomes A1 to C10.
    area.first = {std::min(found.first.row, found.last.row), std::min(found.first.col, found.last.col)};
    area.last = {std::max(found.first.row, found.last.row), std::max(found.first.col, found.last.col)};
    return true;
}

QString areaName(const CellArea& area) {
    // Whole columns come back as corners: "A:A" is written "A1:A2147483647".
    if (area.first == area.last) return cellName(area.first);
    return cellName(area.first) + QLatin1Char(':') + cellName(area.last);
}

} // namespace quelvar::spreadsheet
