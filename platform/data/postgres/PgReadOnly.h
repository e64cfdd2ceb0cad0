#pragma once

#include <QByteArray>
#include <QString>

struct pg_conn;

namespace quelvar::data {

// PostgreSQL's read-only check (ReadOnlyStatement.h): the server prepares and plans the statement without
// running it.
QString postgresRefusal(pg_conn* connection, const QByteArray& sql);
// Throws EDatabaseError with the server's text when the transaction cannot begin.
void postgresBeginReadOnly(pg_conn* connection);
void postgresRollback(pg_conn* connection);

} // namespace quelvar::data
