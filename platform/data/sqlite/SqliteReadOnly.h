#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace quelvar::data {

// SQLite's read-only check (ReadOnlyStatement.h): it prepares every statement of the text and sees every
// write.
QString sqliteRefusal(sqlite3* db, const QByteArray& sql);

} // namespace quelvar::data
