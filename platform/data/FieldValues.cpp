#include "platform/data/FieldValues.h"

#include "platform/data/IsoDateText.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace quelvar::data {

QVariant nullFieldValue(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return QVariant(QMetaType::fromType<int>());
    case ftLargeint:
        return QVariant(QMetaType::fromType<qlonglong>());
    case ftBoolean:
        return QVariant(QMetaType::fromType<bool>());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return QVariant(QMetaType::fromType<double>());
    case ftDate:
        return QVariant(QMetaType::fromType<QDate>());
    case ftTime:
        return QVariant(QMetaType::fromType<QTime>());
    case ftDateTime:
    case ftTimeStamp:
        return QVariant(QMetaType::fromType<QDateTime>());
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
        return QVariant(QMetaType::fromType<QByteArray>());
    case ftUnknown:
        return QVariant();
    default:
        return QVariant(QMetaType::fromType<QString>());
    }
}

namespace {

// A wall-clock time that the local zone skips is kept as the same fields in UTC: a timestamp without a zone
// is the same cell and the same text in every zone (the store keeps every other one as its local date-time).
QDateTime skippedWallClock(qint64 msecs) {
    return QDateTime(wallDate(msecs), wallTime(msecs), Qt::UTC);
}

QVariant integerValue(qint64 v, TFieldType type) {
    switch (type) {
    case ftBoolean:
        return QVariant(v != 0);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return QVariant(double(v));
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        // SQLite integers are 64-bit whatever the column says: a value that does not fit stays whole.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return QVariant(int(v));
        return QVariant(qlonglong(v));
    default:
        return QVariant(qlonglong(v));
    }
}

// What QString::fromUtf8 makes of the bytes, in the buffer's storage: resizing an unshared string keeps its
// capacity.
void decodeInto(QString& buffer, const char* bytes, qsizetype size) {
    buffer.resize(size);
    // ASCII is checked and widened in two plain loops, which the compiler vectorizes: a single loop that
    // stopped at the first other byte would not be.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    unsigned char high = 0;
    for (qsizetype k = 0; k < size; ++k)
        high |= in[k];
    char16_t* out = reinterpret_cast<char16_t*>(buffer.data());
    if (high < 0x80) {
        for (qsizetype k = 0; k < size; ++k)
            out[k] = in[k];
        return;
    }
    qsizetype i = 0;
    while (in[i] < 0x80) {
        out[i] = in[i];
        ++i;
    }
    // fromUtf8 drops a byte-order mark only at the very start.
    QStringDecoder decoder(QStringDecoder::Utf8, i == 0 ? QStringDecoder::Flag::Stateless
                                                        : QStringDecoder::Flag::Stateless |
                                                              QStringDecoder::Flag::ConvertInitialBom);
    buffer.resize(i + decoder.requiredSpace(size - i));
    const QChar* end = decoder.appendToBuffer(buffer.data() + i, QByteArrayView(bytes + i, size - i));
    buffer.resize(end - buffer.constData());
}

// A text cell as its field reads it: a date, a time or a date-time when the field is one and the text
// parses; otherwise nullopt, and the cell is a text.
std::optional<QVariant> parsedText(const Cell& cell, TFieldType type) {
    switch (type) {
    case ftDate: {
        QDate date;
        if (parseIsoDate(cell.bytes, cell.size, date)) return date;
        break;
    }
    case ftTime: {
        QTime time;
        if (parseIsoTime(cell.bytes, cell.size, time)) return time;
        break;
    }
    case ftDateTime:
    case ftTimeStamp: {
        QDateTime dateTime;
        if (parseIsoDateTime(cell.bytes, cell.size, dateTime)) return dateTime;
        break;
    }
    default:
        break;
    }
    return std::nullopt;
}

QVariant textValue(const Cell& cell, TFieldType type) {
    if (std::optional<QVariant> parsed = parsedText(cell, type)) return *std::move(parsed);
    return QString::fromUtf8(cell.bytes, cell.size);
}

} // namespace

QVariant fieldValue(const Cell& cell, TFieldType type) {
    switch (cell.tag) {
    case CellTag::Null:
        return nullFieldValue(type);
    case CellTag::Int:
        return integerValue(cell.integer, type);
    case CellTag::Double:
        return QVariant(cell.real);
    case CellTag::Text:
        return textValue(cell, type);
    case CellTag::Blob:
        return QByteArray(cell.bytes, cell.size);
    case CellTag::Date:
        return QDate::fromJulianDay(JulianDay1970 + cell.integer);
    case CellTag::LocalDateTime:
        return *cell.dateTime;
    case CellTag::WallDateTime:
        return skippedWallClock(cell.integer);
    case CellTag::DateTime:
        // Kept at its own offset: it shows the server's wall clock, whatever the local zone.
        return QDateTime(wallDate(cell.integer), wallTime(cell.integer), Qt::OffsetFromUTC, cell.offset);
    }
    return QVariant();
}

QVariant fieldValue(const Cell& cell, TFieldType type, QString& textBuffer) {
    if (cell.tag != CellTag::Text || cell.size == 0) return fieldValue(cell, type);
    if (std::optional<QVariant> parsed = parsedText(cell, type)) return *std::move(parsed);
    decodeInto(textBuffer, cell.bytes, cell.size);
    return textBuffer;
}

QString displayTextOf(const QVariant& value, int scale) {
    if (value.isNull()) return QString();
    if (scale > 0) {
        // A decimal of a declared scale: 27.8 read as a double is shown as the column holds it, 27,80.
        if (value.typeId() == QMetaType::Double && std::isfinite(value.toDouble()))
            return QString::number(value.toDouble(), 'f', std::min(scale, MaxShownScale))
                .replace(QLatin1Char('.'), QLatin1Char(','));
        // Too many digits for a double: the text the server sent, already with its scale.
        if (value.typeId() == QMetaType::QString) {
            bool number = false;
            value.toString().toDouble(&number);
            if (number) return value.toString().replace(QLatin1Char('.'), QLatin1Char(','));
        }
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Brazilian decimal comma, like the dates below.
        return QString::number(value.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    case QMetaType::QString: {
        // A NUL would end the text for the painter: show it as the control picture instead.
        QString text = value.toString();
        return text.contains(QChar(0)) ? text.replace(QChar(0), QChar(0x2400)) : text;
    }
    default:
        return value.toString();
    }
}

} // namespace quelvar::data
