#include "platform/data/StatementCancel.h"

#include <QSqlQuery>

namespace quelvar::data {

namespace {
// KILL QUERY ends the statement of the other connection and leaves that connection open.
class MySqlCancel : public EngineCancel {
public:
    MySqlCancel(unsigned long threadId, QString connectionName)
        : threadId_(threadId), connectionName_(std::move(connectionName)) {}
    void cancel() override {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (!db.isOpen()) return;
        QSqlQuery kill(db);
        kill.exec(QStringLiteral("KILL QUERY %1").arg(threadId_));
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
