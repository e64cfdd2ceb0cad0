/*
 * Prepares a statement without executing it and returns an empty string when it would yield rows,
 * else the refusal text; a statement that cannot be prepared throws with the driver's error.
 */
#include "platform/data/driver/DriverReadOnly.h"

#include "platform/core/Exception.h"
#include "platform/data/ReadOnlyStatement.h"
#include "platform/data/driver/SqlQueryRowSource.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <sql.h>

using namespace quelvar::core;

namespace quelvar::data {

// Qt's drivers know a prepared SELECT; ODBC's is asked how many columns the result will have.
QString driverRefusal(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) throw EDatabaseError(sqlErrorText(query.lastError()));
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (qstrcmp(db.driver()->metaObject()->className(), "QODBCDriver") == 0 && handle.isValid()) {
        SQLSMALLINT columns = 0;
        // The variant holds the statement handle itself, so constData points at it. A failed call
        // is refused just like a count of 0 columns.
        const SQLRETURN r = SQLNumResultCols(*static_cast<const SQLHANDLE*>(handle.constData()), &columns);
        return SQL_SUCCEEDED(r) && columns > 0 ? QString() : returnsNoRows();
    }
    return query.isSelect() ? QString() : returnsNoRows();
}

} // namespace quelvar::data
