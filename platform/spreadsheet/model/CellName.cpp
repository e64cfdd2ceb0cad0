#include "platform/spreadsheet/model/CellName.h"

namespace quelvar::spreadsheet {

std::optional<CellAddress> parseCellName(QStringView name) noexcept {
    const char16_t* p = name.utf16();
    const qsizetype n = name.size();
    if (n < 2 || n > 13) return std::nullopt; // "A1" to "XFD2147483647"
    std::uint32_t col = 0;
    qsizetype i = 0;
    for (; i < 3 && i < n; ++i) {
        // Folding bit 5 maps A-Z onto a-z; every other character lands outside a-z.
        const unsigned letter = unsigned((p[i] | 0x20) - u'a');
        if (letter >= 26) break;
        col = col * 26 + letter + 1;
    }
    if (i == 0 || col > MaxColumns || i == n) return std::nullopt;
    if (unsigned(p[i] - u'1') >= 9) return std::nullopt; // no row, a fourth letter, or a leading zero
    std::uint64_t row = 0;
    for (; i < n; ++i) {
        const unsigned digit = unsigned(p[i] - u'0');
        if (digit >= 10) return std::nullopt;
        row = row * 10 + digit;
    }
    if (row > MaxRows) return std::nullopt;
    return CellAddress{std::uint32_t(row - 1), std::uint16_t(col - 1)};
}

QString columnName(std::uint16_t col) {
    char16_t buf[4];
    int n = 0;
    std::uint32_t c = col + 1u;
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
