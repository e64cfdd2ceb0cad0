#pragma once

#include <QSqlDatabase>
#include <QString>

namespace quelvar::data {

// The read-only check (ReadOnlyStatement.h) of engines read through Qt's driver (ODBC): the
// driver prepares the statement and says whether it returns rows.
QString driverRefusal(const QSqlDatabase& db, const QString& sql);

} // namespace quelvar::data
