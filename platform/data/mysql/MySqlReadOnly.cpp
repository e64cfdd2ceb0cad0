#include "platform/data/mysql/MySqlReadOnly.h"

#include "platform/core/Exception.h"
#include "platform/data/ReadOnlyStatement.h"
#include "platform/data/mysql/MySqlRowSource.h"

#include <QScopeGuard>
#include <mysql.h>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

constexpr unsigned ReadOnlyTransactionError = 1792;

} // namespace

// The server prepares the statement without running it and says whether it returns rows. A text of several
// statements does not prepare.
QString mysqlRefusal(MYSQL* connection, const QByteArray& sql) {
    MYSQL_STMT* statement = mysql_stmt_init(connection);
    if (!statement) throw EDatabaseError(QString::fromUtf8(mysql_error(connection)));
    const auto close = qScopeGuard([&] { mysql_stmt_close(statement); });
    if (mysql_stmt_prepare(statement, sql.constData(), sql.size()) != 0) {
        // Inside the READ ONLY transaction a write already fails to prepare.
        if (mysql_stmt_errno(statement) == ReadOnlyTransactionError) return changesData();
        throw EDatabaseError(QString::fromUtf8(mysql_stmt_error(statement)));
    }
    return mysql_stmt_field_count(statement) == 0 ? returnsNoRows() : QString();
}

void mysqlBeginReadOnly(MYSQL* connection) {
    mysqlExec(connection, "START TRANSACTION READ ONLY");
}

void mysqlRollback(MYSQL* connection) {
    mysql_query(connection, "ROLLBACK");
}

} // namespace quelvar::data
