/*
 * Works out which paths on this machine an alias's engine may write, from the alias's parameters
 * and, for ODBC, from odbc.ini. databaseFilesOf() picks the branch by driver type: STANDARD takes
 * the physical path, INTRBASE parses the server name, ODBC looks through the DSN and the
 * connection string. No database is opened and no file is checked for existence. STANDARD and ODBC
 * paths leave as four names, a Firebird path as one, and a driver type outside these three gives
 * an empty list.
 */
#include "platform/engine/DatabaseFiles.h"

#include "platform/engine/DriverTypes.h"
#include "platform/engine/OdbcConnectionString.h"

#include <odbcinst.h>

namespace quelvar::engine {

namespace {

// SQLite writes beside its database: a write-ahead log, its index and a rollback journal.
QStringList withSqliteSideFiles(const QString& path) {
    // Without this an alias with no path would yield the bare names "-wal", "-shm" and "-journal".
    if (path.isEmpty()) return {};
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
            path + QStringLiteral("-journal")};
}

bool isFileKey(const QString& key) {
    return key == QLatin1String("DATABASE") || key == QLatin1String("DBQ") ||
           key == QLatin1String("DBNAME") || key == QLatin1String("DATABASEFILE");
}

// Database is tried before DBQ and the first non-empty value wins. When neither is found the
// result is empty, which withSqliteSideFiles() turns into an empty list.
QString dsnDatabase(const QString& dsn) {
    char value[4096] = {};
    const QByteArray section = dsn.toUtf8();
    for (const char* key : {"Database", "DBQ"}) {
        if (SQLGetPrivateProfileString(section.constData(), key, "", value, int(sizeof value), "odbc.ini") >
                0 &&
            value[0] != '\0')
            return QString::fromUtf8(value);
    }
    return {};
}

QStringList odbcFiles(const AliasDefinition& alias) {
    QStringList files;
    const QString dsn = alias.parameter(QStringLiteral("ODBC DSN"));
    if (!dsn.isEmpty()) files << withSqliteSideFiles(dsnDatabase(dsn));
    const auto pairs = parseOdbcConnectionString(alias.parameter(QStringLiteral("CONNECTION STRING")));
    // A connection string that does not parse still leaves the files found through the DSN.
    if (!pairs) return files;
    for (const auto& [key, value] : *pairs) {
        // A DSN inside the string is followed only when the alias names none itself.
        if (key == QLatin1String("DSN") && dsn.isEmpty()) files << withSqliteSideFiles(dsnDatabase(value));
        if (isFileKey(key)) files << withSqliteSideFiles(value);
    }
    return files;
}

// The local file a Firebird database name stands for ("/data/x.fdb", "localhost:/data/x.fdb"), or an empty
// string when it lives on another machine.
QString localFirebirdFile(const QString& serverName) {
    const QString name = serverName.trimmed();
    if (name.isEmpty()) return {};
    if (name.startsWith(QLatin1Char('/'))) return name;
    if (name.contains(QLatin1String("://"))) {
        // inet://host[:port]/path, xnet://path
        const QString scheme = name.section(QLatin1String("://"), 0, 0).toLower();
        const QString rest = name.section(QLatin1String("://"), 1);
        if (scheme != QLatin1String("inet") && scheme != QLatin1String("inet4") &&
            scheme != QLatin1String("inet6"))
            return rest.startsWith(QLatin1Char('/')) ? rest : QString();
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0) return {};
        const QString host = rest.left(slash).section(QLatin1Char(':'), 0, 0);
        const QString path = rest.mid(slash);
        return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ? path : QString();
    }
    // host:path, host/port:path, [::1]:path
    const qsizetype colon = name.startsWith(QLatin1Char('['))
                                ? name.indexOf(QLatin1Char(':'), name.indexOf(QLatin1Char(']')))
                                : name.indexOf(QLatin1Char(':'));
    if (colon < 0) return name; // a path relative to the local server
    // localhost/3050:/data/x.fdb leaves localhost here and /data/x.fdb as the path. In
    // [::1]:/data/x.fdb the colon is searched for after the bracket, so the address stays whole
    // and loses its brackets on the next line.
    QString host = name.left(colon).section(QLatin1Char('/'), 0, 0);
    if (host.startsWith(QLatin1Char('['))) host = host.mid(1, host.size() - 2);
    const bool local = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
                       host == QLatin1String("::1");
    return local ? name.mid(colon + 1) : QString();
}

} // namespace

QStringList databaseFilesOf(const AliasDefinition& alias) {
    if (alias.driverType == QLatin1String(DriverStandard)) return withSqliteSideFiles(alias.physicalPath);
    if (alias.driverType == QLatin1String(DriverInterbase)) {
        const QString file = localFirebirdFile(alias.parameter(QStringLiteral("SERVER NAME")));
        return file.isEmpty() ? QStringList() : QStringList{file};
    }
    if (alias.driverType == QLatin1String(DriverOdbc)) return odbcFiles(alias);
    return {};
}

} // namespace quelvar::engine
