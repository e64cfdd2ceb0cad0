#pragma once

#include "platform/data/RowSource.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <memory>

namespace quelvar::data {

// A handle of Firebird's client library (connection, transaction); 0 is none.
using FirebirdHandle = unsigned int;

// Reads a Firebird result straight from the client library on the connection that our driver (or Qt's)
// opened. Rows come off the server's cursor as they are asked for, and every value in its stored form: the
// driver would hand a scaled 64-bit integer over as a double and lose the digits past the fifteenth.
class FirebirdRowSource : public RowSource {
public:
    struct Cursor;
    explicit FirebirdRowSource(std::unique_ptr<Cursor> cursor);
    ~FirebirdRowSource() override;

    QList<ColumnInfo> columns() const override { return columns_; }
    bool fetch(RowStore& store) override;

private:
    std::unique_ptr<Cursor> cursor_;
    QList<ColumnInfo> columns_;
};

// The client library's connection under a Qt connection, or 0 when it is not Firebird.
FirebirdHandle firebirdHandle(const QSqlDatabase& db);

// Runs the statement in a transaction of its own, committed once its rows are read (or at once when it
// yields none, and then nullptr comes back), unless a read-only transaction is open on the connection.
// Throws EDatabaseError with the server's text.
std::unique_ptr<FirebirdRowSource> firebirdOpen(const QSqlDatabase& db, const QString& sql);

// Runs the statement as firebirdOpen does, reading none of its rows.
void firebirdExec(const QSqlDatabase& db, const QString& sql);

// The read-only check's refusal of a statement that yields no rows (ReadOnlyStatement.h), from its
// prepared form; empty when it yields rows.
QString firebirdRefusal(const QSqlDatabase& db, const QString& sql);

// A READ ONLY transaction that every statement opened on the connection joins until it is rolled back.
// Throws EDatabaseError when it cannot begin.
void firebirdBeginReadOnly(FirebirdHandle db);
void firebirdRollbackReadOnly(FirebirdHandle db);

} // namespace quelvar::data
