#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace quelvar::engine {

// ODBC connection strings are KEY=value lists separated by ';'. A value from outside (a user name, a
// password, a DSN) is always braced, so no ';', '=' or '}' in it can start another key.

// {value} with every '}' doubled.
QString odbcBraced(const QString& value);

// base followed by KEY={value} for each pair whose value is not empty.
QString odbcWithAttributes(const QString& base, const QList<QPair<QString, QString>>& attributes);

// The pairs of a connection string as a driver reads them: keys trimmed and upper case, braced values
// unbraced. Nullopt when a braced value is not closed.
std::optional<QList<QPair<QString, QString>>> parseOdbcConnectionString(const QString& text);

// Qt's ODBC driver rewrites the database name it is given (it puts DSN= or FILEDSN= in front unless the text
// holds DRIVER= or SERVER=). The name to give it so that the driver receives exactly wanted; nullopt when no
// name would.
std::optional<QString> qtOdbcDatabaseName(const QString& wanted);
// What Qt's ODBC driver sends for a database name, for the check above.
QString qtOdbcConnectionString(const QString& databaseName);

} // namespace quelvar::engine
