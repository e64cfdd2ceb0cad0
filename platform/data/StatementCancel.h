#pragma once

#include "platform/data/StatementRunner.h"

#include <QSqlDatabase>
#include <memory>

struct sqlite3;
struct pg_conn;

namespace quelvar::data {

// The cancel of the engine under a Qt connection, made on the caller's thread before a statement runs on it;
// nullptr when the engine has none.
std::unique_ptr<EngineCancel> statementCancel(const QSqlDatabase& connection);

// Each engine's own, in a file of its own.
std::unique_ptr<EngineCancel> sqliteCancel(sqlite3* db);
std::unique_ptr<EngineCancel> postgresCancel(pg_conn* conn);
// MySQL stops a statement only from another connection: the one the database opened beside the first.
std::unique_ptr<EngineCancel> mysqlCancel(unsigned long threadId, const QString& cancelConnectionName);
std::unique_ptr<EngineCancel> firebirdCancel(unsigned int attachment);
std::unique_ptr<EngineCancel> odbcCancel();

// The name of the second connection that a MySQL connection of that name stops its statements from.
QString mysqlCancelConnectionName(const QString& connectionName);

} // namespace quelvar::data
