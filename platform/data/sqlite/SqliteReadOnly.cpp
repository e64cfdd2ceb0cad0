#include "platform/data/sqlite/SqliteReadOnly.h"

#include "platform/core/Exception.h"
#include "platform/data/ReadOnlyStatement.h"

#include <sqlite3.h>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

struct SqliteStatement {
    sqlite3_stmt* handle = nullptr;
    ~SqliteStatement() { sqlite3_finalize(handle); }
};

} // namespace

QString sqliteRefusal(sqlite3* db, const QByteArray& sql) {
    const char* next = sql.constData();
    SqliteStatement first;
    while (*next && !first.handle) {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, next, -1, &first.handle, &tail) != SQLITE_OK)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        next = tail;
    }
    if (!first.handle) return {};
    // Whatever follows must be blanks and comments only; a second statement is never prepared against a
    // state the first would have made, so failing to prepare counts as a statement too.
    while (*next) {
        SqliteStatement more;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, next, -1, &more.handle, &tail) != SQLITE_OK || more.handle)
            return severalStatements();
        next = tail;
    }
    if (!sqlite3_stmt_readonly(first.handle)) return changesData();
    // BEGIN, ATTACH and the like count as read-only but read nothing (ATTACH even creates a file).
    if (sqlite3_column_count(first.handle) == 0) return returnsNoRows();
    return {};
}

} // namespace quelvar::data
