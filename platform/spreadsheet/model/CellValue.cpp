#include "platform/spreadsheet/model/CellValue.h"

#include <QDateTime>
#include <QUuid>

#include <cmath>
#include <cstdlib>

namespace quelvar::spreadsheet {

namespace {

constexpr qint64 SerialBase = 2415019;     // Julian day of 1899-12-30, serial day 0
constexpr qint64 FirstSerialDay = 2415080; // 1900-03-01: earlier serials carry the 1900 leap-year bug
constexpr qint64 LastSerialDay = 5373484;  // 9999-12-31

bool fitsFifteenDigits(quint64 magnitude) {
    if (magnitude < 1000000000000000ULL) return true;
    while (magnitude % 10 == 0)
        magnitude /= 10;
    // Trailing zeros are not significant, but the value must still be exact as a double.
    return magnitude < 1000000000000000ULL;
}

// A text longer than a cell holds is cut to what it holds, never split inside a character, and the caller is
// told through cut; without cut such a text is refused, with a message.
bool textCell(QStringView text, StringTable& strings, Cell& cell, QString& error, bool* cut = nullptr) {
    if (text.size() > MaxCellText) [[unlikely]] {
        if (!cut) {
            error = QStringLiteral("Um texto de %1 caracteres passa dos %2 que uma célula comporta")
                        .arg(text.size())
                        .arg(MaxCellText);
            return false;
        }
        *cut = true;
        text = text.first(cutCellTextLength(text));
    }
    cell = text.isEmpty() ? Cell() : Cell::makeString(strings.add(text));
    return true;
}

bool integerCell(qint64 v, StringTable& strings, Cell& cell, QString& error) {
    const quint64 magnitude = v < 0 ? 0 - quint64(v) : quint64(v);
    const double d = double(v);
    if (fitsFifteenDigits(magnitude) && d < 9.2233720368547758e18 && qint64(d) == v) {
        cell = Cell::makeNumber(double(v));
        return true;
    }
    return textCell(QString::number(v), strings, cell, error);
}

bool doubleCell(double d, StringTable& strings, Cell& cell, QString& error) {
    if (std::isfinite(d)) {
        cell = Cell::makeNumber(d);
        return true;
    }
    const QString text = std::isnan(d) ? QStringLiteral("NaN")
                         : d > 0       ? QStringLiteral("Infinity")
                                       : QStringLiteral("-Infinity");
    return textCell(text, strings, cell, error);
}

// The value of the variant's own type, read in place: one conversion per cell is the hot path of an export,
// and the converting accessors cost more than the rest of the write.
template <class T> const T& held(const QVariant& value) {
    return *static_cast<const T*>(value.constData());
}

double dayFraction(QTime t) {
    return t.msecsSinceStartOfDay() / 86400000.0;
}

} // namespace

qsizetype cutCellTextLength(QStringView text) {
    if (text.size() <= MaxCellText) return text.size();
    // A character outside the basic plane takes two units: keep both or neither.
    return text[MaxCellText - 1].isHighSurrogate() ? MaxCellText - 1 : MaxCellText;
}

bool dateSerial(QDate date, double& serial) {
    const qint64 jd = date.toJulianDay();
    if (!date.isValid() || jd < FirstSerialDay || jd > LastSerialDay) return false;
    serial = double(jd - SerialBase);
    return true;
}

QDate dateFromSerial(double serial) {
    return QDate::fromJulianDay(qint64(std::floor(serial)) + SerialBase);
}

bool toCell(const QVariant& value, StringTable& strings, Cell& cell, QString& error, bool* cut) {
    cell = Cell();
    if (value.isNull()) return true;
    const int type = value.typeId();
    switch (type) {
    case QMetaType::Bool:
        cell = Cell::makeBool(held<bool>(value));
        return true;
    case QMetaType::Int:
        cell = Cell::makeNumber(held<int>(value));
        return true;
    case QMetaType::Short:
        cell = Cell::makeNumber(held<short>(value));
        return true;
    case QMetaType::SChar:
        cell = Cell::makeNumber(held<signed char>(value));
        return true;
    case QMetaType::Long:
        return integerCell(held<long>(value), strings, cell, error);
    case QMetaType::LongLong:
        return integerCell(held<qlonglong>(value), strings, cell, error);
    case QMetaType::UInt:
        cell = Cell::makeNumber(held<uint>(value));
        return true;
    case QMetaType::UShort:
        cell = Cell::makeNumber(held<ushort>(value));
        return true;
    case QMetaType::UChar:
        cell = Cell::makeNumber(held<uchar>(value));
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 u = type == QMetaType::ULong ? quint64(held<ulong>(value)) : held<qulonglong>(value);
        if (u <= quint64(LLONG_MAX)) return integerCell(qint64(u), strings, cell, error);
        return textCell(QString::number(u), strings, cell, error, cut);
    }
    case QMetaType::Double:
        return doubleCell(held<double>(value), strings, cell, error);
    case QMetaType::Float:
        return doubleCell(held<float>(value), strings, cell, error);
    case QMetaType::QString:
        return textCell(held<QString>(value), strings, cell, error, cut);
    case QMetaType::QChar:
    case QMetaType::Char:
        return textCell(value.toString(), strings, cell, error, cut);
    case QMetaType::QDate: {
        const QDate& date = held<QDate>(value);
        double serial;
        if (!date.isValid()) return true;
        if (dateSerial(date, serial)) {
            cell = Cell::makeNumber(serial, CellKind::Date);
            return true;
        }
        return textCell(date.toString(Qt::ISODate), strings, cell, error, cut);
    }
    case QMetaType::QTime: {
        const QTime& t = held<QTime>(value);
        if (t.isValid()) cell = Cell::makeNumber(dayFraction(t), CellKind::Time);
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime& dt = held<QDateTime>(value);
        if (!dt.isValid()) return true;
        // The wall-clock time as the database gave it; cells have no time zone.
        const QDate date = dt.date();
        double serial;
        if (dateSerial(date, serial)) {
            // Readers round to the second they show: on the last day a spreadsheet holds, a fraction of the
            // last second would show as a day it cannot hold.
            QTime time = dt.time();
            if (date.toJulianDay() == LastSerialDay && time >= QTime(23, 59, 59)) time = QTime(23, 59, 59);
            cell = Cell::makeNumber(serial + dayFraction(time), CellKind::DateTime);
            return true;
        }
        // Out of the spreadsheet's range: the text the grid shows, with the milliseconds when there are any.
        const QString format = dt.time().msec() ? QStringLiteral("dd/MM/yyyy hh:mm:ss.zzz")
                                                : QStringLiteral("dd/MM/yyyy hh:mm:ss");
        return textCell(dt.toString(format), strings, cell, error, cut);
    }
    case QMetaType::QByteArray: {
        const QByteArray& bytes = held<QByteArray>(value);
        const QString text = QString::fromUtf8(bytes);
        // Bytes that are not UTF-8 text are shown in hexadecimal rather than as replacement characters.
        if (text.contains(QChar::ReplacementCharacter))
            return textCell(QLatin1String("0x") + QString::fromLatin1(bytes.toHex().toUpper()), strings, cell,
                            error, cut);
        return textCell(text, strings, cell, error, cut);
    }
    case QMetaType::QUuid:
    case QMetaType::QUrl:
        return textCell(value.toString(), strings, cell, error, cut);
    default:
        break;
    }
    error = QStringLiteral("Um valor do tipo %1 não cabe numa célula")
                .arg(QLatin1String(value.metaType().name()));
    return false;
}

QVariant fromCell(const Cell& cell, const StringTable& strings) {
    switch (cell.kind) {
    case CellKind::Empty:
        return QVariant();
    case CellKind::Number:
        return cell.number();
    case CellKind::Bool:
        return cell.boolean();
    case CellKind::String:
        return strings.text(cell.stringIndex());
    case CellKind::Date:
        return dateFromSerial(cell.number());
    case CellKind::Time:
        return QTime::fromMSecsSinceStartOfDay(int(std::llround(cell.number() * 86400000.0)) % 86400000);
    case CellKind::DateTime: {
        const double serial = cell.number();
        const double days = std::floor(serial);
        const qint64 ms = std::llround((serial - days) * 86400000.0);
        return QDateTime(dateFromSerial(days), QTime(0, 0)).addMSecs(ms);
    }
    }
    return QVariant();
}

} // namespace quelvar::spreadsheet
