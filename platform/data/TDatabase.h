#pragma once

#include "platform/engine/AliasDefinition.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace quelvar::data {

class TSession;

// Asks for the login of a server connection before it opens: userName comes in as the alias names it (maybe
// empty) and may be changed; false cancels the connection.
using TLoginEvent = std::function<bool(const QString& databaseName, QString& userName, QString& password)>;

// A data set open over a database; closing the database closes it first.
class DatabaseClient {
public:
    virtual ~DatabaseClient() = default;
    virtual void databaseClosing() = 0;
};

// A connection to one alias of the engine.
class TDatabase : public QObject {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TDatabase(QObject* owner = nullptr, TSession* session = nullptr);
    ~TDatabase() override;

    QString DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& name) { databaseName_ = name; }
    QString AliasName() const { return aliasName_; }
    // Takes effect at the next opening.
    void SetAliasName(const QString& name) { aliasName_ = name; }
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool on) { loginPrompt_ = on; }
    TSession* Session() const { return session_; }
    // Installed by the program: the window asks the user, the command line its password source. With none
    // (or LoginPrompt off) the alias's user name goes to the server without a password.
    const TLoginEvent& OnLogin() const { return onLogin_; }
    void SetOnLogin(TLoginEvent handler) { onLogin_ = std::move(handler); }

    bool Connected() const { return connected_; }
    // Opens the alias of the session's alias file; asks OnLogin first for a server. Throws EDatabaseError.
    void Open();
    // Closes every data set open over the connection, then the connection. No effect when closed.
    void Close();

    // The open connection; valid only while Connected().
    // Our own additions.
    QSqlDatabase connection() const { return QSqlDatabase::database(connectionName_, false); }
    // The protocol that encrypts the open connection ("TLSv1.3"); empty when it is not encrypted or closed.
    QString encryption() const;
    // The alias the open connection was made with.
    const engine::AliasDefinition& alias() const { return alias_; }

    void addClient(DatabaseClient* client);
    void removeClient(DatabaseClient* client);

    void detachSession() { session_ = nullptr; }

private:
    QString connectionName_;
    QString databaseName_;
    QString aliasName_;
    bool loginPrompt_ = true;
    TLoginEvent onLogin_;
    bool connected_ = false;
    engine::AliasDefinition alias_;
    QString aliasFile_;
    QStringList filesInUse_; // marked while connected
    TSession* session_;
    QList<DatabaseClient*> clients_;
};

} // namespace quelvar::data
