/*
 * Runs SQL text on a SQLite connection and turns the rows of its last statement into cells of a
 * RowStore. sqliteOpen goes through the text statement by statement and hands the last one, still
 * open, to a SqliteRowSource when it has columns; sqliteExec runs everything and returns nothing.
 * The row source owns that statement and steps it once per fetch until the end or an error sets
 * done_. The connection is only borrowed: nothing here closes it, so it must outlive the row
 * source.
 */
#include "platform/data/sqlite/SqliteRowSource.h"

#include "platform/core/Exception.h"
#include "platform/data/DeclaredType.h"
#include "platform/data/IsoDateText.h"

#include <QSqlDriver>
#include <QVariant>
#include <cstring>
#include <sqlite3.h>
#include <utility>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

// Reads the connection's latest message, so it must run before the failed statement is finalized;
// callers still hold the statement when they throw from here.
[[noreturn]] void fail(sqlite3* db) {
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Owns a prepared statement until release() hands it on; the destructor then finalizes null, which
// SQLite ignores.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
    sqlite3_stmt* release() { return std::exchange(handle, nullptr); }
};

// True when nothing but blanks, semicolons and comments is left, so the statement before is the last.
bool nothingLeft(const char* p) {
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == ';')
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            // SQLite lets an unclosed block comment run to the end of the text, so no statement
            // can follow it.
            if (!end) return true;
            p = end + 2;
        } else {
            return *p == '\0';
        }
    }
}

void runToEnd(sqlite3* db, sqlite3_stmt* statement) {
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(db);
}

// Used only where the declaration gave no type. A NULL falls to the default, so a column that is
// NULL in the first row becomes ftString.
TFieldType fieldTypeFromStorage(int storage) {
    switch (storage) {
    case SQLITE_INTEGER:
        return ftLargeint;
    case SQLITE_FLOAT:
        return ftFloat;
    case SQLITE_BLOB:
        return ftBlob;
    default:
        return ftString;
    }
}

} // namespace

SqliteRowSource::SqliteRowSource(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {
    const int count = sqlite3_column_count(statement_);
    columns_.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Null for an expression such as count(*), which has no declared type; the empty
        // declaration stands for that.
        const char* declared = sqlite3_column_decltype(statement_, i);
        const QByteArrayView declaration = declared ? QByteArrayView(declared) : QByteArrayView();
        columns_.append({QString::fromUtf8(sqlite3_column_name(statement_, i)),
                         fieldTypeFromDeclaration(declaration), sizeFromDeclaration(declaration),
                         scaleFromDeclaration(declaration)});
    }
}

SqliteRowSource::~SqliteRowSource() {
    sqlite3_finalize(statement_);
}

QList<ColumnInfo> SqliteRowSource::columns() const {
    return columns_;
}

bool SqliteRowSource::fetch(RowStore& store) {
    // Stepping a finished statement again would start it over from its first row, so the end has
    // to be remembered.
    if (done_) return false;
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE) {
        done_ = true;
        return false;
    }
    if (rc != SQLITE_ROW) {
        done_ = true;
        fail(db_);
    }
    const int count = int(columns_.size());
    // A storage class is known only once a row is there, so columns() can report ftUnknown before
    // the first fetch. Only the first row decides: an undeclared column holding 1 and then 'a' is
    // ftLargeint, yet the second cell still goes in as text.
    if (!firstRowSeen_) {
        firstRowSeen_ = true;
        for (int i = 0; i < count; ++i)
            if (columns_[i].type == ftUnknown)
                columns_[i].type = fieldTypeFromStorage(sqlite3_column_type(statement_, i));
    }
    store.beginRow();
    for (int i = 0; i < count; ++i) {
        // One call on the statement per cell; the value's own readers need no lock on the connection.
        sqlite3_value* value = sqlite3_column_value(statement_, i);
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            store.putInt(sqlite3_value_int64(value));
            break;
        case SQLITE_FLOAT:
            store.putDouble(sqlite3_value_double(value));
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            // Asked after sqlite3_value_text, which may convert the text to UTF-8 and so change
            // the byte count.
            const int size = sqlite3_value_bytes(value);
            // Read as the field would read them, here off the thread that shows them; a text that is no date
            // stays a text.
            const TFieldType type = columns_.at(i).type;
            if (type == ftDate) {
                QDate date;
                if (parseIsoDate(text, size, date)) {
                    store.putDate(date.toJulianDay() - JulianDay1970);
                    break;
                }
            } else if (type == ftDateTime || type == ftTimeStamp) {
                QDateTime dateTime;
                if (parseIsoDateTime(text, size, dateTime)) {
                    store.putLocalDateTime(dateTime);
                    break;
                }
            }
            store.putText(text, size);
            break;
        }
        case SQLITE_BLOB: {
            const void* blob = sqlite3_value_blob(value);
            store.putBlob(blob, sqlite3_value_bytes(value));
            break;
        }
        default:
            store.putNull();
            break;
        }
    }
    store.endRow();
    return true;
}

sqlite3* sqliteHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant handle = db.driver()->handle();
    // The variant's type name tells a SQLite handle from another engine's. The variant holds the
    // pointer itself, so data() is a pointer to that pointer.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

std::unique_ptr<SqliteRowSource> sqliteOpen(sqlite3* db, const QByteArray& sql) {
    const char* next = sql.constData();
    // Each statement is prepared only after the ones before it have run, so "CREATE TABLE t(a);
    // SELECT a FROM t" works: the first is run to its end, the second is returned open.
    while (*next) {
        Statement statement;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, next, -1, &statement.handle, &tail) != SQLITE_OK) fail(db);
        next = tail;
        if (!statement.handle) continue; // only blanks or comments
        if (nothingLeft(tail)) {
            if (sqlite3_column_count(statement.handle) == 0) {
                runToEnd(db, statement.handle);
                return nullptr;
            }
            return std::make_unique<SqliteRowSource>(db, statement.release());
        }
        // Not the last statement: it is run for its effect and any rows it yields are dropped.
        runToEnd(db, statement.handle);
    }
    return nullptr;
}

void sqliteExec(sqlite3* db, const QByteArray& sql) {
    const char* next = sql.constData();
    while (*next) {
        Statement statement;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, next, -1, &statement.handle, &tail) != SQLITE_OK) fail(db);
        next = tail;
        if (statement.handle) runToEnd(db, statement.handle);
    }
}

} // namespace quelvar::data
