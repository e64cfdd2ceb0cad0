/*
 * Stops a statement running on one MySQL connection by sending a kill command over another. The
 * object holds the server's thread id of the first and the Qt name of the second, and looks the
 * name up only when cancel() runs.
 */
#include "platform/data/StatementCancel.h"

#include "platform/data/mysql/MySqlRowSource.h"

#include <mysql.h>

namespace quelvar::data {

namespace {
// KILL QUERY ends the statement of the other connection and leaves that connection open.
class MySqlCancel : public EngineCancel {
public:
    MySqlCancel(unsigned long threadId, QString connectionName)
        : threadId_(threadId), connectionName_(std::move(connectionName)) {}
    void cancel() override {
        // The false keeps the lookup from opening a closed connection, so cancel() then does
        // nothing.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (!db.isOpen()) return;
        if (MYSQL* mysql = mysqlHandle(db)) {
            const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(threadId_));
            mysql_real_query(mysql, kill.constData(), kill.size());
        }
    }

private:
    unsigned long threadId_;
    QString connectionName_;
};
} // namespace

std::unique_ptr<EngineCancel> mysqlCancel(unsigned long threadId, const QString& cancelConnectionName) {
    return std::make_unique<MySqlCancel>(threadId, cancelConnectionName);
}

} // namespace quelvar::data
