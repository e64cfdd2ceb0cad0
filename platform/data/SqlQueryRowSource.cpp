/*
 * Runs SQL through QSqlQuery and copies its result, row by row, into a RowStore. sqlQueryOpen
 * executes the statement and hands the query to a SqlQueryRowSource, which fixes its columns at
 * construction; each fetch then advances the query and writes one cell per column in that order.
 * Column types come from the field's declared meta type, while cells are stored by the type of the
 * value itself. Failures surface as EDatabaseError with the text that sqlErrorText picks.
 */
#include "platform/data/SqlQueryRowSource.h"

#include "platform/core/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTime>
#include <limits>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

// Types not listed here are shown as strings, matching the default branch of putValue, which
// stores their text.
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

// The UTF-8 copy is held in a local so that its bytes outlive the call that reads them.
void putText(RowStore& store, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    store.putText(utf8.constData(), utf8.size());
}

// The null test comes first, because a null QVariant can still carry a type and would otherwise be
// stored as 0 or an empty text.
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
        // A cell's integer is signed. 9223372036854775807 still fits; one more would turn
        // negative, so from there on the number is kept as its decimal text.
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
    // Dates are kept as ISO text, the form in which they are read back for date fields.
    case QMetaType::QDate:
        putText(store, value.toDate().toString(Qt::ISODate));
        break;
    case QMetaType::QTime:
        putText(store, value.toTime().toString(Qt::ISODateWithMs));
        break;
    case QMetaType::QDateTime:
        // The time is converted to local time before formatting, since the text carries no offset:
        // 12:00 UTC in a zone two hours east is stored as 14:00:00.000.
        putText(store, value.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        break;
    default:
        putText(store, value.toString());
        break;
    }
}

} // namespace

// Prefers the database's message, then the driver's, then a fixed one, so the result is never
// empty.
QString sqlErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    return text.isEmpty() ? QStringLiteral("Erro desconhecido do banco de dados") : text;
}

// The query must already have been executed, as its record supplies the columns.
SqlQueryRowSource::SqlQueryRowSource(QSqlQuery query) : query_(std::move(query)) {
    const QSqlRecord record = query_.record();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        columns_.append({field.name(), fieldTypeFromMetaType(field.metaType())});
    }
}

bool SqlQueryRowSource::fetch(RowStore& store) {
    // Once the end or an error has been met the query is not advanced again; later calls just
    // return false.
    if (done_) return false;
    if (!query_.next()) {
        done_ = true;
        // next() returns false both at the end of the rows and on a failure; only lastError tells
        // them apart.
        if (query_.lastError().isValid()) throw EDatabaseError(sqlErrorText(query_.lastError()));
        return false;
    }
    store.beginRow();
    for (int i = 0; i < columns_.size(); ++i)
        putValue(store, query_.value(i));
    store.endRow();
    return true;
}

std::unique_ptr<SqlQueryRowSource> sqlQueryOpen(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    // Must be set before exec. It spares the driver from caching rows, at the price that they can
    // be read only once and in order.
    query.setForwardOnly(true);
    if (!query.exec(sql)) throw EDatabaseError(sqlErrorText(query.lastError()));
    // The statement has run by now; nullptr tells the caller only that there are no rows to read.
    if (!query.isSelect()) return nullptr;
    return std::make_unique<SqlQueryRowSource>(std::move(query));
}

// Any result the statement yields is discarded with the local query.
void sqlQueryExec(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) throw EDatabaseError(sqlErrorText(query.lastError()));
}

} // namespace quelvar::data
