// A statement that would run for minutes on a server, and quelvar-export ended under it by a signal or by
// --timeout: the server must stop the statement too, not only lose its client.
#include "tests/cli/CliProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

struct Server {
    QString stateDir;
    QString alias;
    QString qtDriver;
    QString slowSelect;
    QString runningCount; // statements of other connections still running
    // The slow statement itself running (on PostgreSQL, the run's cursor fetching it): the run's first short
    // statements also count above, and a wait that saw one of them could look again after it ended.
    QString slowRunningCount;
};

Server server(const QString& name) {
    if (name == QLatin1String("postgres"))
        return {QStringLiteral(QUELVAR_BINARY_DIR "/tests/pg/state"),
                QStringLiteral("SERVIDOR"),
                QStringLiteral("QPSQL"),
                QStringLiteral("select pg_sleep(600) as dormiu"),
                QStringLiteral("select count(*) from pg_stat_activity where state = 'active' and "
                               "datname = current_database() and pid <> pg_backend_pid()"),
                QStringLiteral("select count(*) from pg_stat_activity where state = 'active' and "
                               "datname = current_database() and pid <> pg_backend_pid() and "
                               "query like 'FETCH % FROM quelvar_cursor%'")};
    if (name == QLatin1String("mariadb")) {
        // Only the slow statement is counted here, so one look serves both.
        const QString slow =
            QStringLiteral("select count(*) from information_schema.processlist where info like "
                           "'%seq_1_to_1000000 a%' and id <> connection_id()");
        return {QStringLiteral(QUELVAR_BINARY_DIR "/tests/mysql/state"),
                QStringLiteral("MARIADB"),
                QStringLiteral("QMYSQL"),
                QStringLiteral("select count(*) as n from seq_1_to_1000000 a, seq_1_to_1000000 b"),
                slow,
                slow};
    }
    return {
        QStringLiteral(QUELVAR_BINARY_DIR "/tests/firebird/state"),
        QStringLiteral("FIREBIRD"),
        QStringLiteral("QIBASE"),
        QStringLiteral("select count(*) as n from rdb$fields a, rdb$fields b, rdb$fields c, rdb$fields d"),
        QStringLiteral("select count(*) from mon$statements where mon$state = 1 and "
                       "mon$attachment_id <> current_connection"),
        QStringLiteral("select count(*) from mon$statements where mon$state = 1 and "
                       "mon$attachment_id <> current_connection and mon$sql_text containing 'rdb$fields d'")};
}

QString stateFile(const Server& s, const char* name) {
    QFile f(s.stateDir + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

} // namespace

class TestCliCancel : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    int running(const Server& s) { return count(s, s.runningCount); }
    int slowRunning(const Server& s) { return count(s, s.slowRunningCount); }

    int count(const Server& s, const QString& query) {
        const QString name = QStringLiteral("look-") + s.qtDriver;
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(s.qtDriver, name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(stateFile(s, "port").toInt());
        db.setUserName(QStringLiteral("quelvar_test"));
        db.setPassword(stateFile(s, "password"));
        db.setDatabaseName(s.qtDriver == QLatin1String("QIBASE") ? stateFile(s, "database")
                                                                  : QStringLiteral("quelvar"));
        if (!db.isOpen() && !db.open()) return -1;
        QSqlQuery q(db);
        if (q.exec(query) && q.next()) return q.value(0).toInt();
        // A look that failed is not a count; the next look starts on a fresh connection.
        q.finish();
        db.close();
        return -1;
    }

private slots:
    void stoppedRunLeavesNothingOnTheServer_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("signal"); // 0: --timeout ends it
        for (const char* name : {"postgres", "mariadb", "firebird"}) {
            QTest::addRow("%s, SIGINT", name) << name << int(SIGINT);
            QTest::addRow("%s, SIGTERM", name) << name << int(SIGTERM);
            QTest::addRow("%s, --timeout", name) << name << 0;
        }
    }

    void stoppedRunLeavesNothingOnTheServer() {
        QFETCH(QString, engine);
        QFETCH(int, signal);
        const Server s = server(engine);
        QVERIFY2(!stateFile(s, "port").isEmpty(), "the server fixture did not run");
        const QString aliases = dir_.filePath(QStringLiteral("aliases.ini"));
        QFile::remove(aliases);
        QVERIFY(QFile::copy(s.stateDir + QStringLiteral("/aliases.ini"), aliases));
        const QString output = dir_.filePath(QStringLiteral("parado.xls"));
        QVERIFY(writeBytes(output, "arquivo antigo"));

        // The test's own connection is made first: nothing of another run is left working (a run stopped
        // just before may take a moment to end on the server).
        QTRY_COMPARE_WITH_TIMEOUT(running(s), 0, 10000);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUELVAR_ALIASES"), aliases);
        p.setProcessEnvironment(env);
        QStringList arguments{QStringLiteral("--alias"), s.alias, QStringLiteral("--sql"), s.slowSelect,
                              QStringLiteral("--output"), output};
        if (signal == 0) arguments << QStringLiteral("--timeout") << QStringLiteral("3");
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral(QUELVAR_EXPORT_PROGRAM), arguments);
        QVERIFY(p.waitForStarted());
        p.write(stateFile(s, "password").toUtf8() + '\n');
        p.closeWriteChannel();
        // A check that fails part-way still ends the run through its cancel, so the next case starts clean.
        const auto stopRun = qScopeGuard([&p] {
            if (p.state() == QProcess::NotRunning) return;
            ::kill(pid_t(p.processId()), SIGTERM);
            p.waitForFinished(10000);
        });
        if (signal != 0) {
            // The signal comes once the statement works on the server.
            QTRY_VERIFY_WITH_TIMEOUT(slowRunning(s) >= 1, 60000);
            ::kill(pid_t(p.processId()), signal);
        }
        const CliRun run = finishCliRun(p);
        if (signal != 0) {
            QCOMPARE(p.exitStatus(), QProcess::CrashExit); // ended by the signal, as before
        } else {
            QCOMPARE(run.code, 1);
            QVERIFY2(run.err.contains(QStringLiteral("Tempo limite esgotado")), qPrintable(run.err));
            QVERIFY2(clock.elapsed() < 15000, "the time limit did not end the run");
        }
        // The server stops too, at once rather than after the statement's minutes.
        QTRY_COMPARE_WITH_TIMEOUT(running(s), 0, 3000);
        QCOMPARE(fileBytes(output), QByteArray("arquivo antigo"));
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("aliases.ini"), QStringLiteral("parado.xls")}));
    }

    void cleanupTestCase() {
        for (const QString& name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
    }
};

QTEST_GUILESS_MAIN(TestCliCancel)
#include "tst_cli_cancel.moc"
