#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace quelvar::data {

// For runs that must leave the database exactly as they found it (the command-line export): nothing here
// runs the statement.

// Why the text may not run there: more than one statement, a statement that changes data or one that
// returns no rows; an empty string when it may. Throws EDatabaseError with the engine's message when the
// statement does not compile.
QString readOnlyRefusal(const QSqlDatabase& db, const QString& sql);

// The refusals that every engine's check gives.
QString severalStatements();
QString changesData();
QString returnsNoRows();

// A transaction that is always rolled back, so whatever the check cannot see (a function that writes) leaves
// nothing behind: READ ONLY where the server has it (PostgreSQL, MySQL, Firebird), so the write fails at
// once. Does nothing on SQLite, whose check sees every write.
class ReadOnlyTransaction {
public:
    // Throws EDatabaseError when the transaction cannot begin.
    explicit ReadOnlyTransaction(const QSqlDatabase& db);
    ~ReadOnlyTransaction() { end(); }
    ReadOnlyTransaction(const ReadOnlyTransaction&) = delete;
    ReadOnlyTransaction& operator=(const ReadOnlyTransaction&) = delete;

    // Rolls back now; every result on the connection must be finished first.
    void end();

private:
    std::function<void()> rollback_;
};

} // namespace quelvar::data
