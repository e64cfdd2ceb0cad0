/*
 * Builds the fixture: a SQLite file filled by a script, an alias file that leads to it, and a
 * session, database and query tied together. Scripts run on a connection of their own, closed
 * again before exec() returns.
 */
#include "TestDatabase.h"

#include <QFile>
#include <QTest>
#include <sqlite3.h>

using namespace quelvar::engine;

TestDatabase::TestDatabase(const char* script) {
    QVERIFY2(dir_.isValid(), "no temporary folder");
    exec(QString::fromUtf8(script));
    QFile aliases(dir_.filePath(QStringLiteral("aliases.ini")));
    QVERIFY(aliases.open(QIODevice::WriteOnly));
    // PATH has to keep the file name that path() builds.
    aliases.write("[TESTE]\nTYPE=STANDARD\nPATH=test.db\n");
    aliases.close();
    session.setEngineSettings(EngineSettings{aliases.fileName()});
    database.SetDatabaseName(QStringLiteral("Database1"));
    database.SetAliasName(QStringLiteral("TESTE"));
    query.setObjectName(QStringLiteral("qryExecuta"));
    query.SetDatabaseName(QStringLiteral("Database1"));
    query.SetDatabase(&database);
}

void TestDatabase::exec(const QString& sql) const {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // Copied before sqlite3_free() releases the text; the check comes last so that a failed script
    // still closes the connection.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

void TestDatabase::open(const QString& sql) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(sql);
    query.Open();
}
