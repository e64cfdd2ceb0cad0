/*
 * Runs SQL text over a database looked up at the moment of use. OpenCursor and ExecSQL take the
 * same path: find the database, open it if it is closed, refuse a text that still names a
 * parameter, then hand the text to the engine for that connection. OpenCursor also registers the
 * query as the database's client while a result is open, and CursorClosed undoes that.
 */
#include "platform/data/TQuery.h"

#include "platform/core/Exception.h"
#include "platform/data/Engines.h"
#include "platform/data/SqlParameters.h"
#include "platform/data/TSession.h"

using namespace quelvar::core;

namespace quelvar::data {

QString TStrings::Text() const {
    QString text;
    for (const QString& line : *this) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

TQuery::TQuery(QObject* owner) : TDataSet(owner) {}

TQuery::~TQuery() {
    // Closed here because a virtual call made from the base destructor would no longer reach this
    // class's CursorClosed.
    Close();
}

TSession* TQuery::ownerSession() const {
    if (!parent()) return nullptr;
    const QString name = sessionName_.isEmpty() ? QStringLiteral("Default") : sessionName_;
    for (TSession* session : parent()->findChildren<TSession*>(Qt::FindDirectChildrenOnly))
        if (session->SessionName().compare(name, Qt::CaseInsensitive) == 0) return session;
    return nullptr;
}

TDatabase* TQuery::Database() const {
    // The QPointer turns null when its database is destroyed, and the lookup by name then takes
    // over.
    if (database_) return database_;
    TSession* session = ownerSession();
    return session ? session->FindDatabase(databaseName_) : nullptr;
}

TDatabase* TQuery::connectedDatabase() const {
    TDatabase* database = Database();
    if (!database) {
        if (!database_ && !ownerSession())
            throw EDatabaseError(QStringLiteral("Sessão '%1' não encontrada").arg(sessionName_));
        throw EDatabaseError(QStringLiteral("Banco de dados '%1' não encontrado").arg(databaseName_));
    }
    if (!database->Connected()) database->Open();
    return database;
}

void TQuery::checkParameters() const {
    const QString name = firstParameterName(sql_.Text());
    if (name.isEmpty()) return;
    const QString prefix = Name().isEmpty() ? QString() : Name() + QStringLiteral(": ");
    throw EDatabaseError(prefix + QStringLiteral("Nenhum valor para o parâmetro '%1'").arg(name));
}

std::unique_ptr<RowSource> TQuery::OpenCursor() {
    TDatabase* database = connectedDatabase();
    checkParameters();
    const QString text = sql_.Text();
    const QSqlDatabase connection = database->connection();
    std::unique_ptr<RowSource> source = engineFor(connection).open(connection, text, readsEveryRow_);
    // A statement without a result leaves nothing open, so no client is registered. openedOn_ lets
    // CursorClosed leave the right database even if SetDatabase or the names change meanwhile.
    if (source) {
        database->addClient(this);
        openedOn_ = database;
    }
    return source;
}

void TQuery::CursorClosed() {
    if (openedOn_) openedOn_->removeClient(this);
    openedOn_ = nullptr;
}

void TQuery::ExecSQL() {
    Close();
    TDatabase* database = connectedDatabase();
    checkParameters();
    const QString text = sql_.Text();
    const QSqlDatabase connection = database->connection();
    engineFor(connection).exec(connection, text);
}

} // namespace quelvar::data
