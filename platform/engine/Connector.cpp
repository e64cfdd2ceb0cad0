#include "platform/engine/Connector.h"

#include "platform/core/Exception.h"
#include "platform/engine/AliasFile.h"
#include "platform/engine/DriverTypes.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

using namespace quelvar::core;

namespace {

QString errorText(const QSqlError& error) {
    QString text = error.driverText();
    const QString db = error.databaseText().trimmed();
    if (!db.isEmpty() && db != text) text = text.isEmpty() ? db : text + QStringLiteral(": ") + db;
    return text.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : text;
}

[[noreturn]] void failAndRemove(QSqlDatabase& db, const QString& connectionName, const QString& message) {
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    throw EDatabaseError(message);
}

QSqlDatabase openStandard(const AliasDefinition& alias, const QString& connectionName) {
    const QFileInfo info(alias.physicalPath);
    if (!info.exists())
        throw EDatabaseError(QStringLiteral("Arquivo de banco de dados não encontrado: %1").arg(alias.physicalPath));
    if (!info.isFile())
        throw EDatabaseError(QStringLiteral("Não é um arquivo de banco de dados: %1").arg(alias.physicalPath));
    if (!info.isReadable())
        throw EDatabaseError(QStringLiteral("Sem permissão de leitura: %1").arg(alias.physicalPath));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // mode=rw makes SQLite refuse a missing file instead of creating an empty database.
    QUrl url = QUrl::fromLocalFile(alias.physicalPath);
    url.setQuery(QStringLiteral("mode=rw"));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) failAndRemove(db, connectionName, errorText(db.lastError()));
    // SQLite opens lazily: read the schema now so that a file that is no database fails here.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        failAndRemove(db, connectionName, errorText(probe.lastError()));
    return db;
}

QSqlDatabase openPostgreSql(const AliasDefinition& alias, const QString& connectionName, const QString& userName,
                            const QString& password) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(QStringLiteral("O driver de PostgreSQL não está instalado"));
    }
    db.setHostName(alias.parameter(QStringLiteral("SERVER NAME")));
    const QString port = alias.parameter(QStringLiteral("PORT"));
    if (!port.isEmpty()) {
        bool ok = false;
        const int p = port.toInt(&ok);
        if (!ok || p <= 0 || p > 65535) {
            QSqlDatabase::removeDatabase(connectionName);
            throw EDatabaseError(QStringLiteral("Porta inválida no alias '%1': %2").arg(alias.name, port));
        }
        db.setPort(p);
    }
    db.setDatabaseName(alias.parameter(QStringLiteral("DATABASE NAME")));
    db.setUserName(userName);
    db.setPassword(password);
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    const bool ok = db.open();
    // The password is needed only for the opening: keep no copy of it in the connection.
    db.setPassword(QString());
    if (!ok) failAndRemove(db, connectionName, errorText(db.lastError()));
    return db;
}

} // namespace

AliasDefinition Connector::resolve(const QString& aliasFile, const QString& aliasName) {
    if (aliasName.isEmpty()) throw EDatabaseError(QStringLiteral("Nenhum alias informado para a conexão"));
    const AliasFile file = AliasFile::load(aliasFile);
    const auto alias = file.find(aliasName);
    if (alias) return *alias;
    if (const auto problem = file.findProblem(aliasName)) throw EDatabaseError(problem->message);
    if (file.missing())
        throw EDatabaseError(QStringLiteral("Arquivo de aliases não encontrado: %1").arg(file.path()));
    throw EDatabaseError(
        QStringLiteral("Alias desconhecido: %1 (arquivo de aliases %2)").arg(aliasName, file.path()));
}

bool Connector::takesLogin(const AliasDefinition& alias) {
    return alias.driverType != QLatin1String(DriverStandard);
}

QSqlDatabase Connector::open(const AliasDefinition& alias, const QString& connectionName, const QString& userName,
                             const QString& password) {
    if (alias.driverType == QLatin1String(DriverStandard)) return openStandard(alias, connectionName);
    return openPostgreSql(alias, connectionName, userName, password);
}
