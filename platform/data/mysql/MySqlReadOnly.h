#pragma once

#include <QByteArray>
#include <QString>

struct st_mysql;

namespace quelvar::data {

// MySQL's read-only check (ReadOnlyStatement.h).
QString mysqlRefusal(st_mysql* connection, const QByteArray& sql);
// Throws EDatabaseError with the server's text when the transaction cannot begin.
void mysqlBeginReadOnly(st_mysql* connection);
void mysqlRollback(st_mysql* connection);

} // namespace quelvar::data
