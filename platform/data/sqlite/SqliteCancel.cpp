#include "platform/data/StatementCancel.h"

#include <sqlite3.h>

namespace quelvar::data {

namespace {
class SqliteCancel : public EngineCancel {
public:
    explicit SqliteCancel(sqlite3* db) : db_(db) {}
    // SQLite's interrupt is made to be called from another thread; the statement rolls back.
    void cancel() override { sqlite3_interrupt(db_); }

private:
    sqlite3* db_;
};
} // namespace

std::unique_ptr<EngineCancel> sqliteCancel(sqlite3* db) {
    return std::make_unique<SqliteCancel>(db);
}

} // namespace quelvar::data
