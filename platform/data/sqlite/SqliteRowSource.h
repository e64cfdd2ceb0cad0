#pragma once

#include "platform/data/RowSource.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace quelvar::data {

// Reads a result straight from SQLite's C interface on the connection that Qt's driver opened: the
// declared column types are known there, and no row is converted before it is asked for.
class SqliteRowSource : public RowSource {
public:
    SqliteRowSource(sqlite3* db, sqlite3_stmt* statement);
    ~SqliteRowSource() override;

    QList<ColumnInfo> columns() const override;
    bool fetch(RowStore& store) override;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
    QList<ColumnInfo> columns_;
    bool firstRowSeen_ = false;
    bool done_ = false;
};

// The SQLite handle under a Qt connection, or nullptr when the connection is not SQLite.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// Runs every statement of the text in turn. The last one, when it yields rows, stays open and is returned;
// when it yields none it has still been run and the result is empty. Throws EDatabaseError with SQLite's
// text.
std::unique_ptr<SqliteRowSource> sqliteOpen(sqlite3* db, const QByteArray& sql);
// Runs every statement of the text to its end.
void sqliteExec(sqlite3* db, const QByteArray& sql);

} // namespace quelvar::data
