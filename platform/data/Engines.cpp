/*
 * Maps a connection to the functions that run SQL on its engine. Each table entry pairs a test,
 * whether the connection yields that engine's native handle, with the calls that open, execute,
 * check and begin read-only. engineFor tries the entries in order and falls back to one built on
 * Qt's own driver. The entries hold no connection state: what a call needs is taken from the
 * connection passed to it.
 */
#include "platform/data/Engines.h"

#include "platform/core/Exception.h"
#include "platform/data/driver/DriverReadOnly.h"
#include "platform/data/driver/SqlQueryRowSource.h"
#include "platform/data/firebird/FirebirdRowSource.h"
#include "platform/data/mysql/MySqlReadOnly.h"
#include "platform/data/mysql/MySqlRowSource.h"
#include "platform/data/postgres/PgReadOnly.h"
#include "platform/data/postgres/PgRowSource.h"
#include "platform/data/sqlite/SqliteReadOnly.h"
#include "platform/data/sqlite/SqliteRowSource.h"

#include <QSqlDriver>
#include <QSqlError>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

// Both parts are plain function pointers, so only free functions and lambdas without captures fit
// here.
struct EngineEntry {
    bool (*serves)(const QSqlDatabase& db);
    Engine engine;
};

const EngineEntry Engines[] = {
    {[](const QSqlDatabase& db) { return sqliteHandle(db) != nullptr; },
     {[](const QSqlDatabase& db, const QString& sql, bool) -> std::unique_ptr<RowSource> {
          return sqliteOpen(sqliteHandle(db), sql.toUtf8());
      },
      [](const QSqlDatabase& db, const QString& sql) { sqliteExec(sqliteHandle(db), sql.toUtf8()); },
      [](const QSqlDatabase& db, const QString& sql) {
          return sqliteRefusal(sqliteHandle(db), sql.toUtf8());
      },
      // SQLite's check sees every write.
      [](const QSqlDatabase&) { return std::function<void()>(); }}},
    {[](const QSqlDatabase& db) { return postgresHandle(db) != nullptr; },
     {[](const QSqlDatabase& db, const QString& sql, bool readsEveryRow) -> std::unique_ptr<RowSource> {
          // The one entry that passes readsEveryRow on; the others leave the parameter unnamed and
          // ignore it.
          return postgresOpen(postgresHandle(db), sql.toUtf8(), readsEveryRow);
      },
      [](const QSqlDatabase& db, const QString& sql) { postgresExec(postgresHandle(db), sql.toUtf8()); },
      [](const QSqlDatabase& db, const QString& sql) {
          return postgresRefusal(postgresHandle(db), sql.toUtf8());
      },
      [](const QSqlDatabase& db) {
          // The raw handle is captured by the returned function, so the connection must stay open
          // until that function has run.
          pg_conn* connection = postgresHandle(db);
          // Begins before the function is built: when this throws, the caller holds no rollback
          // for a transaction that never started.
          postgresBeginReadOnly(connection);
          return std::function<void()>([connection] { postgresRollback(connection); });
      }}},
    {[](const QSqlDatabase& db) { return mysqlHandle(db) != nullptr; },
     {[](const QSqlDatabase& db, const QString& sql, bool) -> std::unique_ptr<RowSource> {
          return mysqlOpen(mysqlHandle(db), sql.toUtf8());
      },
      [](const QSqlDatabase& db, const QString& sql) { mysqlExec(mysqlHandle(db), sql.toUtf8()); },
      [](const QSqlDatabase& db, const QString& sql) { return mysqlRefusal(mysqlHandle(db), sql.toUtf8()); },
      [](const QSqlDatabase& db) {
          st_mysql* connection = mysqlHandle(db);
          mysqlBeginReadOnly(connection);
          return std::function<void()>([connection] { mysqlRollback(connection); });
      }}},
    {[](const QSqlDatabase& db) { return firebirdHandle(db) != 0; },
     {[](const QSqlDatabase& db, const QString& sql, bool) -> std::unique_ptr<RowSource> {
          // Firebird's calls take the connection and the QString as they are, which is why exec
          // and refusal go into the table without a wrapper.
          return firebirdOpen(db, sql);
      },
      firebirdExec, firebirdRefusal,
      [](const QSqlDatabase& db) {
          const FirebirdHandle connection = firebirdHandle(db);
          firebirdBeginReadOnly(connection);
          return std::function<void()>([connection] { firebirdRollbackReadOnly(connection); });
      }}},
};

// Any other engine, read through Qt's driver.
const Engine DriverEngine = {[](const QSqlDatabase& db, const QString& sql,
                                bool) -> std::unique_ptr<RowSource> { return sqlQueryOpen(db, sql); },
                             sqlQueryExec, driverRefusal,
                             [](const QSqlDatabase& db) {
                                 // Without a driver, or with one that has no transactions, the
                                 // caller gets an empty function and must test it before calling.
                                 if (!db.driver() || !db.driver()->hasFeature(QSqlDriver::Transactions))
                                     return std::function<void()>();
                                 // transaction() is not const, so it needs a copy; copies of a
                                 // QSqlDatabase refer to the same connection.
                                 QSqlDatabase database = db;
                                 if (!database.transaction())
                                     throw EDatabaseError(sqlErrorText(database.lastError()));
                                 // mutable because rollback() is not const either and a lambda's
                                 // captured copy otherwise would be.
                                 return std::function<void()>([database]() mutable { database.rollback(); });
                             }};

} // namespace

// The reference points to a constant of static lifetime, so callers may keep it.
const Engine& engineFor(const QSqlDatabase& db) {
    for (const EngineEntry& entry : Engines)
        if (entry.serves(db)) return entry.engine;
    return DriverEngine;
}

} // namespace quelvar::data
