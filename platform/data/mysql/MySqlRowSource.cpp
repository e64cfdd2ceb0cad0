/*
 * Runs SQL text through the MySQL client library and hands its rows over one at a time. mysqlOpen
 * sends the text, steps past statements without rows and wraps the first result in a
 * MySqlRowSource, whose constructor settles how each column is to be stored. fetch then turns one
 * server row into one store row per call. Results are unbuffered, so the connection is busy until
 * finish() has released the current result and drained those behind it.
 */
#include "platform/data/mysql/MySqlRowSource.h"

#include "platform/core/Exception.h"
#include "platform/data/ServerTextValues.h"

#include <QSqlDriver>
#include <QVariant>
#include <mysql.h>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

constexpr unsigned BinaryCharset = 63;

// Text and number both describe the connection's latest call, so take them before making another
// one.
QString errorText(MYSQL* conn) {
    const QString text = QString::fromUtf8(mysql_error(conn)).trimmed();
    if (text.isEmpty()) return QStringLiteral("Erro desconhecido do banco de dados");
    return QStringLiteral("%1 (%2)").arg(text).arg(mysql_errno(conn));
}

// Reads and drops what the statements after the one being read return; the connection takes no other
// command until they are all read.
void drainResults(MYSQL* conn) {
    while (mysql_more_results(conn)) {
        // Nonzero covers both the end of the results (-1) and an error (above 0); either way
        // nothing is left to drain.
        if (mysql_next_result(conn) != 0) return;
        if (MYSQL_RES* rest = mysql_use_result(conn)) mysql_free_result(rest);
    }
}

TFieldType fieldType(const MYSQL_FIELD& field) {
    // TEXT and BLOB columns share the same type codes, and only the character set tells them
    // apart.
    const bool binary = field.charsetnr == BinaryCharset;
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR:
        return ftSmallint;
    case MYSQL_TYPE_INT24:
        return ftInteger;
    case MYSQL_TYPE_LONG:
        // An unsigned 32-bit value reaches 4294967295, past the signed limit of 2147483647, hence
        // the wider type.
        return field.flags & UNSIGNED_FLAG ? ftLargeint : ftInteger;
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_BIT:
        return ftLargeint;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return ftBCD;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return ftFloat;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return ftDate;
    case MYSQL_TYPE_TIME:
        return ftTime;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return ftDateTime;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return binary ? ftBlob : ftMemo;
    case MYSQL_TYPE_GEOMETRY:
        return ftBlob;
    case MYSQL_TYPE_STRING:
        return binary ? ftBytes : ftFixedChar;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        return binary ? ftVarBytes : ftString;
    default:
        return ftString;
    }
}

} // namespace

MySqlRowSource::MySqlRowSource(MYSQL* conn, MYSQL_RES* result) : conn_(conn), result_(result) {
    const unsigned count = mysql_num_fields(result_);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result_);
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = fields[i];
        const TFieldType type = fieldType(f);
        const bool decimal = type == ftBCD;
        columns_.append({QString::fromUtf8(f.name, f.name_length), type, decimal ? int(f.length) : 0,
                         decimal ? int(f.decimals) : 0});
        Kind kind = Kind::Text;
        // BIT goes first: fieldType reports it as ftLargeint, so the next test would take its raw
        // bytes for decimal digits.
        if (f.type == MYSQL_TYPE_BIT)
            kind = Kind::Bits;
        else if (type == ftSmallint || type == ftInteger || type == ftLargeint)
            kind = f.flags & UNSIGNED_FLAG ? Kind::Unsigned : Kind::Integer;
        else if (type == ftFloat)
            kind = Kind::Float;
        else if (decimal)
            kind = Kind::Decimal;
        else if (f.charsetnr == BinaryCharset && type != ftDate && type != ftTime && type != ftDateTime)
            kind = Kind::Binary;
        // kinds_ stays parallel to columns_; fetch uses the same index for the row's values.
        kinds_.push_back(kind);
    }
}

MySqlRowSource::~MySqlRowSource() {
    finish();
}

void MySqlRowSource::finish() {
    // The pointer is cleared on release, so the destructor does nothing after fetch has already
    // reached the end.
    if (!result_) return;
    // Freeing reads the rest of the rows off the wire: the connection is usable again after it.
    mysql_free_result(std::exchange(result_, nullptr));
    drainResults(conn_);
}

bool MySqlRowSource::fetch(RowStore& store) {
    if (!result_) return false;
    MYSQL_ROW row = mysql_fetch_row(result_);
    if (!row) {
        // A null row means either the end or a failure. The error is copied before finish(), whose
        // own calls on the connection could replace it.
        const bool failed = mysql_errno(conn_) != 0;
        const QString message = failed ? errorText(conn_) : QString();
        finish();
        if (failed) throw EDatabaseError(message);
        return false;
    }
    const unsigned long* lengths = mysql_fetch_lengths(result_);
    store.beginRow();
    for (size_t i = 0; i < kinds_.size(); ++i) {
        const char* text = row[i];
        const qsizetype size = qsizetype(lengths[i]);
        // NULL is a null pointer, while an empty string is a valid pointer with length 0, so the
        // two stay distinct.
        if (!text) {
            store.putNull();
            continue;
        }
        switch (kinds_[i]) {
        case Kind::Integer:
            putServerText(store, ServerTextKind::Integer, text, size);
            break;
        case Kind::Unsigned:
            // Past the largest signed integer it stays text, every digit kept.
            putServerText(store, ServerTextKind::Integer, text, size);
            break;
        case Kind::Float:
            putServerText(store, ServerTextKind::Float, text, size);
            break;
        case Kind::Decimal:
            putServerText(store, ServerTextKind::Numeric, text, size);
            break;
        case Kind::Binary:
            store.putBlob(text, size);
            break;
        case Kind::Bits: {
            // A BIT column comes as its bytes, most significant first.
            quint64 value = 0;
            // Bytes 0x01 0x02 give 1, then 1 * 256 + 2 = 258.
            for (qsizetype b = 0; b < size; ++b)
                value = value << 8 | static_cast<unsigned char>(text[b]);
            // A BIT(64) with its top bit set exceeds qint64, so it is stored as decimal text
            // instead of turning negative.
            if (value > quint64(std::numeric_limits<qint64>::max())) {
                const QByteArray digits = QByteArray::number(value);
                store.putText(digits.constData(), digits.size());
            } else {
                store.putInt(qint64(value));
            }
            break;
        }
        case Kind::Text:
            store.putText(text, size);
            break;
        }
    }
    store.endRow();
    return true;
}

MYSQL* mysqlHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return nullptr;
    // The variant holds the pointer itself, so data() is the address of a MYSQL*; the type name
    // check above makes this cast valid.
    return *static_cast<MYSQL* const*>(handle.data());
}

std::unique_ptr<MySqlRowSource> mysqlOpen(MYSQL* conn, const QByteArray& sql) {
    if (mysql_real_query(conn, sql.constData(), sql.size()) != 0) throw EDatabaseError(errorText(conn));
    for (;;) {
        if (MYSQL_RES* result = mysql_use_result(conn)) return std::make_unique<MySqlRowSource>(conn, result);
        // No result but a nonzero field count means the statement had rows that could not be
        // delivered; a zero count means it yields none, as with an UPDATE.
        if (mysql_field_count(conn) != 0) {
            const QString message = errorText(conn);
            drainResults(conn);
            throw EDatabaseError(message);
        }
        if (!mysql_more_results(conn)) return nullptr;
        // More results are known to exist here, so only a positive return, an error, needs
        // handling. For "UPDATE ...; SELECT ..." the second pass returns the SELECT's rows.
        if (mysql_next_result(conn) > 0) throw EDatabaseError(errorText(conn));
    }
}

// Walks through every result like mysqlOpen but frees each one, which also reads off its unread
// rows so that the next statement's result can be reached. An error in a later statement surfaces
// from mysql_next_result, after the earlier ones have run.
void mysqlExec(MYSQL* conn, const QByteArray& sql) {
    if (mysql_real_query(conn, sql.constData(), sql.size()) != 0) throw EDatabaseError(errorText(conn));
    for (;;) {
        if (MYSQL_RES* result = mysql_use_result(conn))
            mysql_free_result(result);
        else if (mysql_field_count(conn) != 0)
            throw EDatabaseError(errorText(conn));
        if (!mysql_more_results(conn)) return;
        if (mysql_next_result(conn) > 0) throw EDatabaseError(errorText(conn));
    }
}

} // namespace quelvar::data
