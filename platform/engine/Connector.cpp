/*
 * Turns an alias name into an open Qt connection. resolve looks the name up in the alias file,
 * takesLogin tells whether a user and password are to be asked for, and open picks the opening
 * function for the driver type. Each of those functions registers a connection under the caller's
 * name, applies the alias's settings and opens it. When a step fails after the registration, the
 * connection is removed again and an EDatabaseError carries the reason, so a failed opening leaves
 * no name behind.
 */
#include "platform/engine/Connector.h"

#include "platform/core/Exception.h"
#include "platform/engine/AliasFile.h"
#include "platform/engine/ClientLibraryDriver.h"
#include "platform/engine/DriverTypes.h"
#include "platform/engine/FirebirdDriver.h"
#include "platform/engine/MySqlDriver.h"
#include "platform/engine/OdbcConnectionString.h"
#include "platform/engine/PgDriver.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace quelvar::engine {

using namespace quelvar::core;

namespace {

// Joins the driver's text and the database's as "driver: database", leaves out the second when
// both are the same, and falls back to a fixed text so that the message is not empty.
QString errorText(const QSqlError& error) {
    QString text = error.driverText();
    const QString db = error.databaseText().trimmed();
    if (!db.isEmpty() && db != text) text = text.isEmpty() ? db : text + QStringLiteral(": ") + db;
    return text.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : text;
}

// Takes the caller's own handle by reference, because Qt expects no QSqlDatabase to refer to a
// connection when it is removed. The message is built before the call, while lastError() can still
// be read.
[[noreturn]] void failAndRemove(QSqlDatabase& db, const QString& connectionName, const QString& message) {
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    throw EDatabaseError(message);
}

QSqlDatabase openStandard(const AliasDefinition& alias, const QString& connectionName) {
    const QFileInfo info(alias.physicalPath);
    // These checks give a message that names the file and the reason before any connection is
    // registered, so they can throw directly.
    if (!info.exists())
        throw EDatabaseError(
            QStringLiteral("Arquivo de banco de dados não encontrado: %1").arg(alias.physicalPath));
    if (!info.isFile())
        throw EDatabaseError(
            QStringLiteral("Não é um arquivo de banco de dados: %1").arg(alias.physicalPath));
    if (!info.isReadable())
        throw EDatabaseError(QStringLiteral("Sem permissão de leitura: %1").arg(alias.physicalPath));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // mode=rw makes SQLite refuse a missing file instead of creating an empty database.
    QUrl url = QUrl::fromLocalFile(alias.physicalPath);
    url.setQuery(QStringLiteral("mode=rw"));
    // Full encoding keeps a '?', '#' or '%' in the file name part of the path; otherwise it could
    // be read as the start of the query or as an escape.
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    // Without QSQLITE_OPEN_URI the name would be taken as a plain path and mode=rw would have no
    // effect. The timeout makes a statement wait up to 5000 ms for another connection's lock
    // before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) failAndRemove(db, connectionName, errorText(db.lastError()));
    // SQLite opens lazily: read the schema now so that a file that is no database fails here.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        failAndRemove(db, connectionName, errorText(probe.lastError()));
    return db;
}

QSqlDatabase addServerDatabase(const char* driver, const QString& engine, const QString& connectionName) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(driver), connectionName);
    // addDatabase registers the name even when the plugin is missing, so the invalid connection
    // has to be removed too.
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(QStringLiteral("O driver de %1 não está instalado").arg(engine));
    }
    return db;
}

void setPort(QSqlDatabase& db, const AliasDefinition& alias, const QString& connectionName) {
    const QString port = alias.parameter(QStringLiteral("PORT"));
    if (port.isEmpty()) return;
    bool ok = false;
    // Accepts 1 to 65535; "0", "65536" and "54x" are refused. An alias without PORT returns above
    // and leaves the connection's port unset.
    const int p = port.toInt(&ok);
    if (!ok || p <= 0 || p > 65535)
        failAndRemove(db, connectionName,
                      QStringLiteral("Porta inválida no alias '%1': %2").arg(alias.name, port));
    db.setPort(p);
}

// The last step shared by the server types: whatever else the connection needs must be set before
// this call.
QSqlDatabase openServer(QSqlDatabase& db, const QString& connectionName, const QString& userName,
                        const QString& password) {
    db.setUserName(userName);
    db.setPassword(password);
    const bool ok = db.open();
    // The password is needed only for the opening: keep no copy of it in the connection.
    db.setPassword(QString());
    if (!ok) failAndRemove(db, connectionName, errorText(db.lastError()));
    return db;
}

// Only the port, user and password go through QSqlDatabase; the other settings are handed to the
// driver object when it is built. Qt takes ownership of that object.
QSqlDatabase openPostgreSql(const AliasDefinition& alias, const QString& connectionName,
                            const QString& userName, const QString& password) {
    QSqlDatabase db =
        QSqlDatabase::addDatabase(new PgDriver(pgConnectionParameters(alias, userName)), connectionName);
    setPort(db, alias, connectionName);
    return openServer(db, connectionName, userName, password);
}

// Connection options are a ;-separated list: a value holding one would be read back as another option.
QString optionValue(const AliasDefinition& alias, const QString& key, const QString& connectionName,
                    QSqlDatabase& db) {
    const QString value = alias.parameter(key);
    if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('=')))
        failAndRemove(db, connectionName,
                      QStringLiteral("Valor inválido de %1 no alias '%2': %3").arg(key, alias.name, value));
    return value;
}

QSqlDatabase openInterbase(const AliasDefinition& alias, const QString& connectionName,
                           const QString& userName, const QString& password) {
    QSqlDatabase db = QSqlDatabase::addDatabase(new FirebirdDriver(alias), connectionName);
    db.setDatabaseName(alias.parameter(QStringLiteral("SERVER NAME")));
    // An absent CHARSET comes back empty and becomes UTF8, so the option below always names a
    // character set.
    QString charset = optionValue(alias, QStringLiteral("CHARSET"), connectionName, db);
    if (charset.isEmpty()) charset = QStringLiteral("UTF8");
    // Where the row readers learn the attachment's character set.
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=") + charset);
    return openServer(db, connectionName, userName, password);
}

QSqlDatabase openMySql(const AliasDefinition& alias, const QString& connectionName, const QString& userName,
                       const QString& password) {
    QSqlDatabase db = QSqlDatabase::addDatabase(new MySqlDriver(alias), connectionName);
    setPort(db, alias, connectionName);
    return openServer(db, connectionName, userName, password);
}

QSqlDatabase openOdbc(const AliasDefinition& alias, const QString& connectionName, const QString& userName,
                      const QString& password) {
    QSqlDatabase db = addServerDatabase("QODBC", QStringLiteral("ODBC"), connectionName);
    const QString dsn = alias.parameter(QStringLiteral("ODBC DSN"));
    // ODBC DSN wins when the alias has both keys; CONNECTION STRING is then not used.
    const QString base = dsn.isEmpty() ? alias.parameter(QStringLiteral("CONNECTION STRING"))
                                       : QStringLiteral("DSN=") + odbcBraced(dsn);
    // Only a CONNECTION STRING can fail here, since the other form starts with "DSN=".
    if (!base.contains(QLatin1Char('=')))
        failAndRemove(db, connectionName,
                      QStringLiteral("CONNECTION STRING inválida no alias '%1'").arg(alias.name));
    // The driver would paste the user and the password into the string as typed: they go in braced instead.
    QString wanted =
        odbcWithAttributes(base, {{QStringLiteral("UID"), userName}, {QStringLiteral("PWD"), password}});
    std::optional<QString> name = qtOdbcDatabaseName(wanted);
    // Wiped once the connection lets go of its copy (below), so neither shares a buffer left unwiped.
    const auto wipeCopies = qScopeGuard([&] {
        if (name) name->fill(QChar(0));
        wanted.fill(QChar(0));
    });
    // Throwing from here still runs the guard above, so the string with the password is wiped on
    // this path as well.
    if (!name)
        failAndRemove(
            db, connectionName,
            QStringLiteral("a conexão ODBC do alias '%1' não pode ser passada ao driver: a CONNECTION "
                           "STRING, o usuário ou a senha contém \".dsn\"")
                .arg(alias.name));
    db.setDatabaseName(*name);
    // Exact decimals come as their text, not through a double.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    const bool ok = db.open();
    // The string holds the password: keep no copy of it in the connection.
    db.setDatabaseName(base);
    // Comes after the name is replaced, so a failed opening does not keep the password either.
    if (!ok) failAndRemove(db, connectionName, errorText(db.lastError()));
    return db;
}

} // namespace

AliasDefinition Connector::resolve(const QString& aliasFile, const QString& aliasName) {
    // Checked before the look-up because a section with an empty name is recorded as a problem
    // under that empty name and would otherwise match.
    if (aliasName.isEmpty()) throw EDatabaseError(QStringLiteral("Nenhum alias informado para a conexão"));
    const AliasFile file = AliasFile::load(aliasFile);
    const auto alias = file.find(aliasName);
    // The good alias comes first: a repeated section leaves a problem under the same name, and
    // that must not block the entry that is usable. The problem's own text comes next, as it says
    // more than "unknown alias".
    if (alias) return *alias;
    if (const auto problem = file.findProblem(aliasName)) throw EDatabaseError(problem->message);
    if (file.missing())
        throw EDatabaseError(QStringLiteral("Arquivo de aliases não encontrado: %1").arg(file.path()));
    throw EDatabaseError(
        QStringLiteral("Alias desconhecido: %1 (arquivo de aliases %2)").arg(aliasName, file.path()));
}

// False for STANDARD, whose opening function takes neither user nor password.
bool Connector::takesLogin(const AliasDefinition& alias) {
    if (alias.driverType == QLatin1String(DriverStandard)) return false;
    // An ODBC source may need no login at all (a file through its driver): it asks only when a user is named.
    if (alias.driverType == QLatin1String(DriverOdbc)) return !alias.userName().isEmpty();
    return true;
}

// The connection name should not be in use: Qt drops an existing connection when another is added
// under its name. After success the name stays registered until the caller removes it.
QSqlDatabase Connector::open(const AliasDefinition& alias, const QString& connectionName,
                             const QString& userName, const QString& password) {
    if (alias.driverType == QLatin1String(DriverStandard)) return openStandard(alias, connectionName);
    if (alias.driverType == QLatin1String(DriverInterbase))
        return openInterbase(alias, connectionName, userName, password);
    if (alias.driverType == QLatin1String(DriverMySql))
        return openMySql(alias, connectionName, userName, password);
    if (alias.driverType == QLatin1String(DriverOdbc))
        return openOdbc(alias, connectionName, userName, password);
    // Any type not named above ends up here, so a further driver type needs its own line before
    // this one.
    return openPostgreSql(alias, connectionName, userName, password);
}

} // namespace quelvar::engine
