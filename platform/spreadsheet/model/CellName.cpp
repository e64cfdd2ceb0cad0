#include "platform/spreadsheet/model/CellName.h"

namespace quelvar::spreadsheet {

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
