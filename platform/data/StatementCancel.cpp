/*
 * Picks the way to stop a statement by asking each engine in turn whether the Qt connection is its
 * own. The first handle that is not null decides; ODBC is recognised by its driver's class name
 * instead.
 */
#include "platform/data/StatementCancel.h"

#include "platform/data/firebird/FirebirdRowSource.h"
#include "platform/data/mysql/MySqlRowSource.h"
#include "platform/data/postgres/PgRowSource.h"
#include "platform/data/sqlite/SqliteRowSource.h"

#include <QSqlDriver>
#include <mysql.h>

namespace quelvar::data {

QString mysqlCancelConnectionName(const QString& connectionName) {
    return connectionName + QStringLiteral("-cancel");
}

std::unique_ptr<EngineCancel> statementCancel(const QSqlDatabase& connection) {
    if (sqlite3* db = sqliteHandle(connection)) return sqliteCancel(db);
    if (pg_conn* conn = postgresHandle(connection)) return postgresCancel(conn);
    // The thread id is read now, from the connection to be stopped, because the cancel itself goes
    // through the other connection.
    if (st_mysql* mysql = mysqlHandle(connection))
        return mysqlCancel(mysql_thread_id(mysql), mysqlCancelConnectionName(connection.connectionName()));
    if (const FirebirdHandle attachment = firebirdHandle(connection)) return firebirdCancel(attachment);
    if (connection.isValid() && connection.driver() &&
        qstrcmp(connection.driver()->metaObject()->className(), "QODBCDriver") == 0)
        return odbcCancel();
    return nullptr;
}

} // namespace quelvar::data
