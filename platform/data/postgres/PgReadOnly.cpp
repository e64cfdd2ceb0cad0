#include "platform/data/postgres/PgReadOnly.h"

#include "platform/core/Exception.h"
#include "platform/data/ReadOnlyStatement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <libpq-fe.h>
#include <memory>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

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

} // namespace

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

void postgresBeginReadOnly(PGconn* connection) {
    const Result begun = run(connection, "BEGIN READ ONLY");
    if (PQresultStatus(begun.get()) != PGRES_COMMAND_OK)
        throw EDatabaseError(serverMessage(connection, begun.get()));
}

void postgresRollback(PGconn* connection) {
    run(connection, "ROLLBACK");
}

} // namespace quelvar::data
