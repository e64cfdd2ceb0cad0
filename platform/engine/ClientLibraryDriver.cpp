/*
 * Gives connections opened through a client library the face of a Qt driver while refusing to run
 * statements through Qt. A QSqlQuery on such a connection gets a RefusingResult, whose reset fails
 * with an explanation and whose fetches find nothing.
 */
#include "platform/engine/ClientLibraryDriver.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace quelvar::engine {

namespace {
// What a QSqlQuery on such a connection gets: a clear refusal rather than a half-working statement.
class RefusingResult : public QSqlResult {
public:
    explicit RefusingResult(const QSqlDriver* driver) : QSqlResult(driver) {}

protected:
    QVariant data(int) override { return {}; }
    bool isNull(int) override { return true; }
    bool reset(const QString&) override {
        setLastError(
            QSqlError(QStringLiteral("Comandos nesta conexão passam pela leitura do próprio servidor"), {},
                      QSqlError::StatementError));
        return false;
    }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    // In Qt, -1 means the count is not known.
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
};
} // namespace

bool ClientLibraryDriver::hasFeature(DriverFeature feature) const {
    return feature == Unicode;
}

// Qt's query object takes ownership of the result and deletes it.
QSqlResult* ClientLibraryDriver::createResult() const {
    return new RefusingResult(this);
}

QString connectionEncryption(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver()) return {};
    // Null for a driver of any other class, which has no encryption() to ask.
    const auto* driver = qobject_cast<const ClientLibraryDriver*>(db.driver());
    return driver ? driver->encryption() : QString();
}

} // namespace quelvar::engine
