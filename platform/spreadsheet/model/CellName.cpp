#include "platform/spreadsheet/model/CellName.h"

std::optional<CellAddress> parseCellName(QStringView name) noexcept {
    const char16_t* p = name.utf16();
    const char16_t* end = p + name.size();
    std::uint32_t col = 0;
    int letters = 0;
    for (; p != end && letters <= 3; ++p, ++letters) {
        char16_t c = *p | 0x20; // folds A-Z onto a-z; other characters stay outside a-z
        if (c < u'a' || c > u'z') break;
        col = col * 26 + (c - u'a' + 1);
    }
    if (letters == 0 || letters > 3 || col > MaxColumns) return std::nullopt;
    if (p == end || *p < u'1' || *p > u'9') return std::nullopt; // no row, or a leading zero
    std::uint32_t row = 0;
    int digits = 0;
    for (; p != end; ++p, ++digits) {
        if (*p < u'0' || *p > u'9' || digits == 7) return std::nullopt;
        row = row * 10 + (*p - u'0');
    }
    if (row > MaxRows) return std::nullopt;
    return CellAddress{row - 1, std::uint16_t(col - 1)};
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
