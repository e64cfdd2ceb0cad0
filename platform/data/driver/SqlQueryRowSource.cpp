/*
 * Turns the rows of an executed QSqlQuery into RowStore values. The constructor looks at each
 * column once and settles two things: the type and size reported to users, and a Reading that says
 * how its values must be converted. fetch then moves one row at a time, sending plain values and
 * nulls through putValue and the others through the helper for their Reading. sqlQueryOpen is the
 * usual way in, since the record can only be read after the statement has run.
 */
#include "platform/data/driver/SqlQueryRowSource.h"

#include "platform/core/Exception.h"
#include "platform/data/ServerTextValues.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTime>
#include <charconv>
#include <cmath>
#include <limits>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

// Types without a case, QString among them, become ftString, in step with putValue, which stores
// such values as text.
TFieldType fieldTypeFromMetaType(const QMetaType& type) {
    switch (type.id()) {
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
        return ftInteger;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Float:
    case QMetaType::Double:
        return ftFloat;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftString;
    }
}

void putText(RowStore& store, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    store.putText(utf8.constData(), utf8.size());
}

// The Julian day of 1970-01-01, so that stored dates count from there: 1970-01-02 becomes 1.
constexpr qint64 JulianDay1970 = 2440588;

void putValue(RowStore& store, const QVariant& value) {
    if (value.isNull()) {
        store.putNull();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        store.putInt(value.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // putInt takes a signed number: anything above 9223372036854775807 would wrap to a
        // negative, so it is kept as its digits.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            putText(store, value.toString());
        else
            store.putInt(value.toLongLong());
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        store.putDouble(value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        store.putBlob(bytes.constData(), bytes.size());
        break;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        // Years outside 1 to 9999 are kept as text instead of a day count.
        if (date.year() >= 1 && date.year() <= 9999)
            store.putDate(date.toJulianDay() - JulianDay1970);
        else
            putText(store, date.toString(Qt::ISODate));
        break;
    }
    case QMetaType::QTime:
        putText(store, value.toTime().toString(Qt::ISODateWithMs));
        break;
    case QMetaType::QDateTime: {
        // A time with no zone is the server's wall clock: kept as it reads, never shifted through our zone.
        const QDateTime dt = value.toDateTime();
        // Milliseconds since 1970 on the wall clock: 1970-01-02 00:00:01 gives 1 * 86400000 + 1000
        // = 86401000. A value with a zone or an offset takes the other branch and is written as
        // text in local time.
        if (dt.timeSpec() == Qt::LocalTime && dt.date().year() >= 1 && dt.date().year() <= 9999)
            store.putWallDateTime((dt.date().toJulianDay() - JulianDay1970) * 86400000 +
                                  dt.time().msecsSinceStartOfDay());
        else
            putText(store, dt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        break;
    }
    default:
        putText(store, value.toString());
        break;
    }
}

void putFloatText(RowStore& store, const QVariant& value) {
    // Only a string needs parsing as a server's number; a value that came as a real double is
    // stored as it is.
    if (value.typeId() != QMetaType::QString) return putValue(store, value);
    const QByteArray text = value.toString().toLatin1();
    putServerText(store, ServerTextKind::Float, text.constData(), text.size());
}

// The driver reads a TINYINT into an unsigned int whatever its sign: a negative one comes back wrapped.
void putTinyInteger(RowStore& store, const QVariant& value) {
    const qint64 number = value.toLongLong();
    // A wrapped -1 arrives as 4294967295, and taking away 2^32 restores it. Values up to 255 are
    // left alone, so an unsigned 200 stays 200.
    store.putInt(number > 255 ? number - (qint64(1) << 32) : number);
}

void putExactDecimal(RowStore& store, const QVariant& value) {
    // Kept as digits all the way: going through a double could change a long decimal's last ones.
    if (value.typeId() != QMetaType::QString) return putValue(store, value);
    const QByteArray text = value.toString().toLatin1();
    putServerText(store, ServerTextKind::Numeric, text.constData(), text.size());
}

// The driver hands a scaled integer over as a double. Its digits come back whole while the integer fits a
// double's 15 exact digits; past that the driver has rounded it already and the double is all there is.
void putScaledInteger(RowStore& store, const QVariant& value, int scale) {
    const double number = value.toDouble();
    // Rounding removes the binary error of the product: 0.29 * 100 comes out just under 29 and
    // must not be cut to 28.
    const double unscaled = std::round(number * std::pow(10.0, scale));
    // This must come before the cast below, which is undefined for infinities, NaN and doubles
    // beyond the range of qint64.
    if (!std::isfinite(number) || std::fabs(unscaled) >= 1e15) return store.putDouble(number);
    const qint64 whole = qint64(unscaled);
    // Zeros on the left ensure a digit before the point. With scale 2, -0.05 gives whole -5, then
    // "005", "0.05" and at last "-0.05"; 27.8 gives "2780" and "27.80", so the trailing zero is
    // kept.
    QByteArray digits = QByteArray::number(whole < 0 ? -whole : whole).rightJustified(scale + 1, '0');
    digits.insert(digits.size() - scale, '.');
    if (whole < 0) digits.prepend('-');
    putServerText(store, ServerTextKind::Numeric, digits.constData(), digits.size());
}

// A single-precision value widened to a double shows digits it never had: read the float's shortest text.
void putSinglePrecision(RowStore& store, const QVariant& value) {
    // Stored as 0.1f, a value widens to 0.10000000149011612; narrowed back, its shortest text is
    // "0.1". The 32 characters hold any float's shortest text, so the result's error code needs no
    // check.
    const float single = float(value.toDouble());
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, single).ptr;
    putServerText(store, ServerTextKind::Float, text, end - text);
}

// Fixed-length text comes padded to the column's bytes, several for each character in a multibyte set.
void putPaddedChar(RowStore& store, const QVariant& value, int characters) {
    QString text = value.toString();
    qsizetype end = text.size();
    // Only blanks past the declared length go. A 3-character column of 12 bytes holding "ab"
    // arrives with 10 blanks and keeps one, "ab ". The loop stops at the first character that is
    // not a blank, so no real text is lost.
    while (end > characters && text[end - 1] == QLatin1Char(' '))
        --end;
    text.truncate(end);
    putText(store, text);
}

// Firebird's type numbers, their lowest bit saying whether NULL is allowed.
enum : int { FbText = 452, FbFloat = 482, FbLong = 496, FbShort = 500, FbBlob = 520, FbInt64 = 580 };
// ODBC's type numbers.
enum : int {
    OdbcChar = 1,
    OdbcNumeric = 2,
    OdbcDecimal = 3,
    OdbcFloat = 6,
    OdbcReal = 7,
    OdbcDouble = 8,
    OdbcLongText = -1,
    OdbcTinyint = -6,
    OdbcWideChar = -8,
    OdbcWideLongText = -10
};

// Fixed and long texts, which the driver reads as any other string.
TFieldType odbcTextType(int odbcType, TFieldType readAs) {
    switch (odbcType) {
    case OdbcChar:
    case OdbcWideChar:
        return ftFixedChar;
    case OdbcLongText:
    case OdbcWideLongText:
        return ftMemo;
    default:
        return readAs;
    }
}

// Picks a column's Reading from the driver's class name and its own type number. The scale
// argument is written only for a scaled integer, as decimals, and for padded text, as characters;
// otherwise it keeps the caller's value. Other drivers get Plain for all columns.
SqlQueryRowSource::Reading readingOf(const QString& driver, const QSqlField& field, int& scale) {
    using Reading = SqlQueryRowSource::Reading;
    if (driver == QLatin1String("QIBaseDriver")) {
        // Clears the bit for NULL, so 496 and 497 both compare equal to FbLong.
        const int type = field.typeID() & ~1;
        // A precision of 0 means a whole number, which Plain reads without a detour through a
        // double.
        if ((type == FbShort || type == FbLong || type == FbInt64) && field.precision() > 0) {
            scale = field.precision();
            return Reading::ScaledInteger;
        }
        if (type == FbFloat) return Reading::SinglePrecision;
        if (type == FbBlob && field.precision() != 0) return Reading::TextBlob;
        // The set's widest character is 4 bytes: UTF8, the connection's set unless the alias names another.
        if (type == FbText) {
            // The length is in bytes: 12 gives 3 characters. The minimum of 1 covers a length
            // under 4.
            scale = std::max(1, field.length() / 4);
            return Reading::PaddedChar;
        }
    } else if (driver == QLatin1String("QODBCDriver")) {
        switch (field.typeID()) {
        case OdbcNumeric:
        case OdbcDecimal:
            return Reading::ExactDecimal;
        // Asked for exact decimals, the driver hands every floating column over as its text too.
        case OdbcFloat:
        case OdbcReal:
        case OdbcDouble:
            return Reading::FloatText;
        case OdbcTinyint:
            return Reading::TinyInteger;
        }
    }
    return Reading::Plain;
}

} // namespace

QString sqlErrorText(const QSqlError& error) {
    // The server's own message comes first, the driver's next, and a fixed text last, so the
    // result is never empty.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    return text.isEmpty() ? QStringLiteral("Erro desconhecido do banco de dados") : text;
}

SqlQueryRowSource::SqlQueryRowSource(QSqlQuery query) : query_(std::move(query)) {
    const QSqlRecord record = query_.record();
    const QString driver =
        query_.driver() ? QLatin1String(query_.driver()->metaObject()->className()) : QString();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        Column column;
        // column.scale is what fetch will use, while the local scale below is what users of the
        // column see. They are kept apart because for padded text the first is a number of
        // characters, which must not be reported as decimals.
        column.reading = readingOf(driver, field, column.scale);
        TFieldType type = fieldTypeFromMetaType(field.metaType());
        int size = 0;
        int scale = 0;
        switch (column.reading) {
        case Reading::ScaledInteger:
        case Reading::ExactDecimal:
            type = ftBCD;
            size = field.length();
            // The drivers give a decimal's digits after the point as its precision.
            scale = std::max(0, field.precision());
            break;
        case Reading::TextBlob:
            type = ftMemo;
            break;
        case Reading::PaddedChar:
            type = ftFixedChar;
            break;
        case Reading::FloatText:
            type = ftFloat;
            break;
        case Reading::TinyInteger:
            type = ftSmallint;
            break;
        case Reading::Plain:
            // The driver widens a small integer to int: the column's own type says what it holds.
            if (driver == QLatin1String("QIBaseDriver") && (field.typeID() & ~1) == FbShort)
                type = ftSmallint;
            // Only the reported type changes here: fixed and long ODBC texts are still read as
            // Plain, with no blanks trimmed.
            if (driver == QLatin1String("QODBCDriver")) type = odbcTextType(field.typeID(), type);
            break;
        // SinglePrecision lands here and keeps the type found from the metatype.
        default:
            break;
        }
        columns_.append({field.name(), type, size, scale});
        // Both lists grow together, so one index serves both in fetch.
        readings_.push_back(column);
    }
}

bool SqlQueryRowSource::fetch(RowStore& store) {
    if (done_) return false;
    if (!query_.next()) {
        // Set before the throw, so a call after a failure returns false instead of asking the
        // driver again.
        done_ = true;
        if (query_.lastError().isValid()) throw EDatabaseError(sqlErrorText(query_.lastError()));
        return false;
    }
    store.beginRow();
    for (int i = 0; i < columns_.size(); ++i) {
        const QVariant value = query_.value(i);
        const Column& column = readings_[size_t(i)];
        // Nulls are taken out first, whatever the Reading: the helpers would turn one into a 0 or
        // an empty text.
        if (value.isNull() || column.reading == Reading::Plain) {
            putValue(store, value);
            continue;
        }
        switch (column.reading) {
        case Reading::ExactDecimal:
            putExactDecimal(store, value);
            break;
        case Reading::ScaledInteger:
            putScaledInteger(store, value, column.scale);
            break;
        case Reading::SinglePrecision:
            putSinglePrecision(store, value);
            break;
        case Reading::TextBlob:
            // The driver gives a text blob as bytes, which are decoded as UTF-8 here; Plain would
            // store them as binary.
            putText(store, QString::fromUtf8(value.toByteArray()));
            break;
        case Reading::PaddedChar:
            putPaddedChar(store, value, column.scale);
            break;
        case Reading::FloatText:
            putFloatText(store, value);
            break;
        case Reading::TinyInteger:
            putTinyInteger(store, value);
            break;
        case Reading::Plain:
            break;
        }
    }
    store.endRow();
    return true;
}

std::unique_ptr<SqlQueryRowSource> sqlQueryOpen(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    // Forward-only has to be set before exec to take effect; it spares the driver from caching
    // rows that are read just once.
    query.setForwardOnly(true);
    if (!query.exec(sql)) throw EDatabaseError(sqlErrorText(query.lastError()));
    // By now the statement has run, so nullptr means that it gave no rows, not that it failed.
    if (!query.isSelect()) return nullptr;
    return std::make_unique<SqlQueryRowSource>(std::move(query));
}

void sqlQueryExec(const QSqlDatabase& db, const QString& sql) {
    // Any result is dropped unread when the query goes out of scope.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) throw EDatabaseError(sqlErrorText(query.lastError()));
}

} // namespace quelvar::data
