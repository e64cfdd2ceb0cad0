#include "platform/data/ReadOnlyStatement.h"

#include "platform/core/Exception.h"
#include "platform/data/FirebirdRowSource.h"
#include "platform/data/MySqlRowSource.h"
#include "platform/data/PgRowSource.h"
#include "platform/data/SqlQueryRowSource.h"
#include "platform/data/SqliteRowSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <libpq-fe.h>
#include <memory>
#include <mysql.h>
#include <sql.h>
#include <sqlite3.h>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

QString severalStatements() {
    return QStringLiteral("O texto tem mais de um comando SQL: só um comando que apenas lê dados é aceito");
}
QString changesData() {
    return QStringLiteral("O comando altera o banco de dados: só um comando que apenas lê dados é aceito");
}
QString returnsNoRows() {
    return QStringLiteral("O comando não devolve linhas: só um comando que apenas lê dados é aceito");
}

struct SqliteStatement {
    sqlite3_stmt* handle = nullptr;
    ~SqliteStatement() { sqlite3_finalize(handle); }
};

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

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result run(PGconn* connection, const QByteArray& sql) {
    return Result(PQexec(connection, sql.constData()), &PQclear);
}

// The server's whole text, as the query reports it when a statement fails while running.
QString serverMessage(PGconn* connection, const PGresult* result) {
    const char* text = result ? PQresultErrorMessage(result) : nullptr;
    return QString::fromUtf8(text && *text ? text : PQerrorMessage(connection)).trimmed();
}

bool planModifiesTable(const QJsonValue& node) {
    if (node.isArray()) {
        for (const QJsonValue& item : node.toArray())
            if (planModifiesTable(item)) return true;
        return false;
    }
    if (!node.isObject()) return false;
    const QJsonObject object = node.toObject();
    if (object.value(QLatin1String("Node Type")).toString() == QLatin1String("ModifyTable")) return true;
    return planModifiesTable(object.value(QLatin1String("Plan"))) ||
           planModifiesTable(object.value(QLatin1String("Plans")));
}

// A statement that returns rows may still write: DELETE ... RETURNING, or a data-changing WITH. Its plan
// says so without running it. Statements that have no plan (SHOW) are left to the read-only transaction.
bool plannedToChangeData(PGconn* connection, const QByteArray& sql) {
    const bool inTransaction = PQtransactionStatus(connection) == PQTRANS_INTRANS;
    // A failed EXPLAIN must not leave the caller's transaction aborted.
    if (inTransaction) run(connection, "SAVEPOINT quelvar_read_only_check");
    // One statement only: the extended protocol refuses more.
    const QByteArray explain = "EXPLAIN (FORMAT JSON) " + sql;
    const Result plan(PQexecParams(connection, explain.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0),
                      &PQclear);
    bool changes = false;
    if (PQresultStatus(plan.get()) == PGRES_TUPLES_OK && PQntuples(plan.get()) == 1)
        changes =
            planModifiesTable(QJsonDocument::fromJson(QByteArray(PQgetvalue(plan.get(), 0, 0))).array());
    if (inTransaction) run(connection, "ROLLBACK TO SAVEPOINT quelvar_read_only_check");
    return changes;
}

QString postgresRefusal(PGconn* connection, const QByteArray& sql) {
    const Result prepared(PQprepare(connection, "", sql.constData(), 0, nullptr), &PQclear);
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        // The server refuses a second command with a syntax error that points at no position.
        const char* state = PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE);
        const char* position = PQresultErrorField(prepared.get(), PG_DIAG_STATEMENT_POSITION);
        if (state && qstrcmp(state, "42601") == 0 && !position) return severalStatements();
        throw EDatabaseError(serverMessage(connection, prepared.get()));
    }
    const Result described(PQdescribePrepared(connection, ""), &PQclear);
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
        throw EDatabaseError(serverMessage(connection, described.get()));
    if (PQnfields(described.get()) == 0) return returnsNoRows();
    if (plannedToChangeData(connection, sql)) return changesData();
    return {};
}

constexpr unsigned ReadOnlyTransactionError = 1792;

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

// Firebird's driver knows a prepared SELECT; ODBC's is asked how many columns the result will have.
QString preparedRefusal(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) throw EDatabaseError(sqlErrorText(query.lastError()));
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (qstrcmp(db.driver()->metaObject()->className(), "QODBCDriver") == 0 && handle.isValid()) {
        SQLSMALLINT columns = 0;
        const SQLRETURN r = SQLNumResultCols(*static_cast<const SQLHANDLE*>(handle.constData()), &columns);
        return SQL_SUCCEEDED(r) && columns > 0 ? QString() : returnsNoRows();
    }
    return query.isSelect() ? QString() : returnsNoRows();
}

} // namespace

QString readOnlyRefusal(const QSqlDatabase& db, const QString& sql) {
    if (sqlite3* handle = sqliteHandle(db)) return sqliteRefusal(handle, sql.toUtf8());
    if (PGconn* connection = postgresHandle(db)) return postgresRefusal(connection, sql.toUtf8());
    if (MYSQL* connection = mysqlHandle(db)) return mysqlRefusal(connection, sql.toUtf8());
    return preparedRefusal(db, sql);
}

ReadOnlyTransaction::ReadOnlyTransaction(const QSqlDatabase& db) {
    if (PGconn* connection = postgresHandle(db)) {
        const Result begun = run(connection, "BEGIN READ ONLY");
        if (PQresultStatus(begun.get()) != PGRES_COMMAND_OK)
            throw EDatabaseError(serverMessage(connection, begun.get()));
        connection_ = connection;
        kind_ = Kind::Postgres;
    } else if (MYSQL* connection = mysqlHandle(db)) {
        mysqlExec(connection, "START TRANSACTION READ ONLY");
        connection_ = connection;
        kind_ = Kind::MySql;
    } else if (const FirebirdHandle connection = firebirdHandle(db)) {
        firebirdBeginReadOnly(connection);
        firebird_ = connection;
        kind_ = Kind::Firebird;
    } else if (!sqliteHandle(db) && db.driver() && db.driver()->hasFeature(QSqlDriver::Transactions)) {
        database_ = db;
        if (!database_.transaction()) throw EDatabaseError(sqlErrorText(database_.lastError()));
        kind_ = Kind::Driver;
    }
}

void ReadOnlyTransaction::end() {
    switch (std::exchange(kind_, Kind::None)) {
    case Kind::Postgres:
        run(static_cast<PGconn*>(connection_), "ROLLBACK");
        break;
    case Kind::MySql:
        mysql_query(static_cast<MYSQL*>(connection_), "ROLLBACK");
        break;
    case Kind::Firebird:
        firebirdRollbackReadOnly(std::exchange(firebird_, 0));
        break;
    case Kind::Driver:
        database_.rollback();
        database_ = QSqlDatabase();
        break;
    case Kind::None:
        break;
    }
    connection_ = nullptr;
}

} // namespace quelvar::data
