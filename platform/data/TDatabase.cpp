/*
 * Holds one named Qt SQL connection open for an alias and ties to it the clients and in-use file
 * marks that depend on it. Opening resolves the alias through the session, settles the login and
 * connects; the connected state is recorded last, so a failed connection leaves the object closed.
 * Closing tells the clients first, while the connection still exists, then drops the connections
 * and the file marks.
 */
#include "platform/data/TDatabase.h"

#include "platform/core/Exception.h"
#include "platform/core/FilesInUse.h"
#include "platform/data/StatementCancel.h"
#include "platform/data/TSession.h"
#include "platform/engine/AliasFile.h"
#include "platform/engine/ClientLibraryDriver.h"
#include "platform/engine/Connector.h"
#include "platform/engine/DatabaseFiles.h"
#include "platform/engine/DriverTypes.h"

#include <QScopeGuard>
#include <atomic>

using namespace quelvar::core;
using namespace quelvar::engine;

namespace quelvar::data {

namespace {
// Qt registers connections by name across the process, and adding a name again replaces the
// earlier connection. The atomic counter gives each object its own: quelvar-database-1, then
// quelvar-database-2.
QString uniqueConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("quelvar-database-%1").arg(++counter);
}
} // namespace

TDatabase::TDatabase(QObject* owner, TSession* session)
    : QObject(owner), connectionName_(uniqueConnectionName()), session_(session) {
    if (session_) session_->addDatabase(this);
}

TDatabase::~TDatabase() {
    Close();
    // session_ is null here once detachSession has been called, so a detached session is not
    // touched.
    if (session_) session_->removeDatabase(this);
}

void TDatabase::Open() {
    if (connected_) return;
    if (!session_)
        throw EDatabaseError(QStringLiteral("O banco de dados '%1' não tem sessão").arg(databaseName_));
    const QString aliasFile = session_->engineSettings().aliasFile;
    AliasDefinition alias = Connector::resolve(aliasFile, aliasName_);
    QString userName = alias.userName();
    QString password;
    const auto wipe = qScopeGuard([&] { password.fill(QChar(0)); });
    if (loginPrompt_ && onLogin_ && Connector::takesLogin(alias) &&
        !onLogin_(databaseName_, userName, password))
        throw EDatabaseError(
            QStringLiteral("Não é possível conectar com o banco de dados '%1'").arg(databaseName_));
    Connector::open(alias, connectionName_, userName, password);
    // MySQL stops a statement only from another connection, made now while the password is at hand (none is
    // kept). Without it statements still run; they just cannot be stopped.
    if (alias.driverType == QLatin1String(DriverMySql)) {
        try {
            Connector::open(alias, mysqlCancelConnectionName(connectionName_), userName, password);
        } catch (const EDatabaseError&) {
            // Unregisters the name, so that Close finds no cancel connection to shut.
            QSqlDatabase::removeDatabase(mysqlCancelConnectionName(connectionName_));
        }
    }
    alias_ = std::move(alias);
    aliasFile_ = aliasFile;
    // A save over the database, its side files or the alias file would destroy what the connection stands on.
    filesInUse_ = databaseFilesOf(alias_);
    filesInUse_ << aliasFile_;
    for (const QString& file : std::as_const(filesInUse_))
        markFileInUse(file);
    connected_ = true;
}

void TDatabase::Close() {
    // Clients remove themselves while closing: walk a copy.
    const QList<DatabaseClient*> clients = clients_;
    // Done before the connected_ check, so clients are told even when no connection is open.
    for (DatabaseClient* client : clients)
        client->databaseClosing();
    if (!connected_) return;
    {
        // This handle must be destroyed before removeDatabase, hence the inner block: Qt warns
        // that a connection is still in use while a copy of it lives.
        QSqlDatabase db = connection();
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    if (QSqlDatabase::contains(mysqlCancelConnectionName(connectionName_))) {
        // Passing false fetches the handle without reopening a connection that has dropped.
        QSqlDatabase::database(mysqlCancelConnectionName(connectionName_), false).close();
        QSqlDatabase::removeDatabase(mysqlCancelConnectionName(connectionName_));
    }
    for (const QString& file : std::as_const(filesInUse_))
        releaseFileInUse(file);
    filesInUse_.clear();
    connected_ = false;
}

QString TDatabase::encryption() const {
    return connected_ ? connectionEncryption(connection()) : QString();
}

void TDatabase::addClient(DatabaseClient* client) {
    // Adding a client twice keeps one entry, so it gets one databaseClosing call per Close.
    if (!clients_.contains(client)) clients_.append(client);
}

void TDatabase::removeClient(DatabaseClient* client) {
    clients_.removeAll(client);
}

} // namespace quelvar::data
