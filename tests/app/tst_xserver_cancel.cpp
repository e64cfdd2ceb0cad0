// A statement that would run for minutes, started with F2 or F3 in the built program on a real X server and
// stopped with Esc, on every engine: the window paints while it runs, the server stops working, the change
// of a stopped F3 is not in the data, and the same connection runs the next statement.
#include "tests/app/XSession.h"
#include "tests/support/TestAliases.h"
#include "tests/support/XlsFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <memory>

namespace {

const QString MainTitle = QStringLiteral("Quelvar SQL");
const QString SaveTitle = QStringLiteral("Escolha o Nome Para Salvar o Arquivo Exportado");
const QPoint AliasBox(124, 28);
const QPoint ConnectButton(292, 28);
const QPoint SaveButton(408, 28);
const QPoint Editor(400, 150);

QString fixtureFile(const QString& stateDir, const char* name) {
    QFile f(stateDir + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// SQLite counts to three thousand million: minutes on any machine.
const QString SqliteCount = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000000) SELECT count(*) FROM c");

// What an engine's case needs: how to reach it from the window and from the test, and its slow statements.
struct Engine {
    QString alias;
    QString stateDir;     // the server fixture's; empty for a file
    QString qtDriver;     // the test's own connection to look at the server; empty for a file
    QString slowSelect;   // runs for minutes, yields rows
    QString slowInsert;   // adds a row to marca after running for minutes
    QString runningCount; // statements of other connections still running
};

Engine engine(const QString& name) {
    if (name == QLatin1String("postgres"))
        return {QStringLiteral("SERVIDOR"), QStringLiteral(QUELVAR_BINARY_DIR "/tests/pg/state"),
                QStringLiteral("QPSQL"), QStringLiteral("select pg_sleep(600)"),
                QStringLiteral("insert into marca select 1 from pg_sleep(600)"),
                // F2 reads through a cursor: the backend's text is then the FETCH, not the statement.
                QStringLiteral("select count(*) from pg_stat_activity where state = 'active' and "
                               "datname = current_database() and pid <> pg_backend_pid()")};
    if (name == QLatin1String("mariadb"))
        return {QStringLiteral("MARIADB"), QStringLiteral(QUELVAR_BINARY_DIR "/tests/mysql/state"),
                QStringLiteral("QMYSQL"),
                QStringLiteral("select count(*) from seq_1_to_1000000 a, seq_1_to_1000000 b"),
                QStringLiteral("insert into marca select count(*) from seq_1_to_1000000 a, seq_1_to_1000000 b"),
                QStringLiteral("select count(*) from information_schema.processlist where info like "
                               "'%seq_1_to_1000000 a%' and id <> connection_id()")};
    if (name == QLatin1String("firebird"))
        return {QStringLiteral("FIREBIRD"), QStringLiteral(QUELVAR_BINARY_DIR "/tests/firebird/state"),
                QStringLiteral("QIBASE"),
                QStringLiteral("select count(*) from rdb$fields a, rdb$fields b, rdb$fields c, rdb$fields d"),
                QStringLiteral("insert into marca select count(*) from rdb$fields a, rdb$fields b, rdb$fields c, "
                               "rdb$fields d"),
                QStringLiteral("select count(*) from mon$statements where mon$state = 1 and "
                               "mon$attachment_id <> current_connection")};
    if (name == QLatin1String("odbc"))
        return {QStringLiteral("ARQUIVO"), {}, {}, SqliteCount,
                QStringLiteral("insert into marca ") + SqliteCount, {}};
    return {QStringLiteral("DEMO"), {}, {}, SqliteCount, QStringLiteral("insert into marca ") + SqliteCount, {}};
}

} // namespace

class TestXServerCancel : public QObject {
    Q_OBJECT

    std::unique_ptr<XSession> x;
    std::unique_ptr<TestAliases> files;
    qulonglong window = 0;

    // The test's own connection: to the fixture's server, or to the database file.
    QSqlDatabase look(const Engine& e) {
        const QString name = QStringLiteral("look");
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(e.qtDriver.isEmpty()
                                                                                       ? QStringLiteral("QSQLITE")
                                                                                       : e.qtDriver,
                                                                                   name);
        if (e.qtDriver.isEmpty()) {
            db.setDatabaseName(files->path(QStringLiteral("demo.db")));
        } else {
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setUserName(QStringLiteral("quelvar_test"));
            db.setPassword(fixtureFile(e.stateDir, "password"));
            if (e.qtDriver == QLatin1String("QIBASE")) {
                db.setDatabaseName(fixtureFile(e.stateDir, "database"));
                db.setPort(fixtureFile(e.stateDir, "port").toInt());
            } else {
                db.setDatabaseName(QStringLiteral("quelvar"));
                db.setPort(fixtureFile(e.stateDir, "port").toInt());
            }
        }
        db.open();
        return db;
    }
    QVariant scalar(const Engine& e, const QString& sql) {
        QSqlDatabase db = look(e);
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next()) return QVariant(q.lastError().text());
        return q.value(0);
    }
    bool exec(const Engine& e, const QString& sql) {
        QSqlDatabase db = look(e);
        QSqlQuery q(db);
        return q.exec(sql);
    }

    // The status bar, as drawn on the screen.
    QImage statusBar() {
        const QImage shot = x->grab(window);
        return shot.isNull() ? shot : shot.copy(0, shot.height() - 22, shot.width(), 22);
    }

    bool typeStatement(const QString& sql) {
        return x->click(window, Editor.x(), Editor.y()) && x->key(QStringLiteral("ctrl+a")) && x->type(sql);
    }

private slots:
    void initTestCase() {
        x = std::make_unique<XSession>();
        QVERIFY2(x->ok(), qPrintable(x->error()));
    }

    void init() { files = std::make_unique<TestAliases>(); }

    void cleanup() {
        if (x) x->reportFailedCase();
        if (x) x->stopProgram();
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        files.reset();
    }

    void escStopsTheStatement_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("key");
        for (const char* name : {"sqlite", "postgres", "mariadb", "firebird", "odbc"}) {
            QTest::addRow("%s, F2", name) << name << "F2";
            QTest::addRow("%s, F3 that writes", name) << name << "F3";
        }
    }

    void escStopsTheStatement() {
        QFETCH(QString, engine);
        QFETCH(QString, key);
        const Engine e = ::engine(engine);
        if (!e.stateDir.isEmpty()) {
            QVERIFY2(!fixtureFile(e.stateDir, "port").isEmpty(), "the server fixture did not run");
            QFile::remove(files->aliasFile());
            QVERIFY(QFile::copy(e.stateDir + QStringLiteral("/aliases.ini"), files->aliasFile()));
        } else if (engine == QLatin1String("odbc")) {
            QFile aliases(files->aliasFile());
            QVERIFY(aliases.open(QIODevice::Append));
            aliases.write(QStringLiteral("\n[ARQUIVO]\nTYPE=ODBC\nCONNECTION STRING=DRIVER=SQLite3;Database=%1\n")
                              .arg(files->path(QStringLiteral("demo.db")))
                              .toUtf8());
        }
        exec(e, QStringLiteral("drop table marca"));
        QVERIFY2(exec(e, QStringLiteral("create table marca (n bigint)")), "the test's table");
        QCOMPARE(scalar(e, QStringLiteral("select count(*) from marca")).toInt(), 0);

        QVERIFY(x->startProgram(files->path(QString())));
        window = x->waitForWindow(MainTitle);
        QVERIFY(window);
        QVERIFY(x->click(window, AliasBox.x(), AliasBox.y()) && x->type(e.alias) &&
                x->click(window, ConnectButton.x(), ConnectButton.y()));
        if (!e.stateDir.isEmpty()) {
            QVERIFY2(x->waitForWindow(QStringLiteral("Database Login")), "no login dialog");
            QVERIFY(x->type(fixtureFile(e.stateDir, "password")) && x->key(QStringLiteral("Return")));
            QVERIFY(x->waitUntilGone(QStringLiteral("Database Login")));
        }

        QVERIFY(typeStatement(key == QLatin1String("F2") ? e.slowSelect : e.slowInsert));
        const QImage before = statusBar();
        QVERIFY(x->key(key));
        // The time in the status bar goes on while the statement runs: the window paints.
        QTest::qWait(1600);
        const QImage first = statusBar();
        QTest::qWait(1200);
        const QImage second = statusBar();
        QVERIFY2(!first.isNull() && first != before && second != first,
                 "the status bar did not change while the statement ran");
        if (!e.qtDriver.isEmpty())
            QVERIFY2(scalar(e, e.runningCount).toInt() >= 1, "the statement is not running on the server");

        QVERIFY(x->key(QStringLiteral("Escape")));
        // Control is back once the running time stops counting.
        QImage last = statusBar();
        const bool settled = XSession::waitFor(
            [&] {
                QTest::qWait(1300);
                const QImage now = statusBar();
                const bool same = now == last;
                last = now;
                return same;
            },
            15000);
        QVERIFY2(settled, "the statement went on after Esc");
        // Control is back: the next statement runs on the same connection and its rows can be saved.
        QVERIFY(typeStatement(QStringLiteral("select count(*) as linhas from marca")));
        QVERIFY(x->key(QStringLiteral("F2")));
        if (!e.qtDriver.isEmpty())
            QVERIFY2(XSession::waitFor([&] { return scalar(e, e.runningCount).toInt() == 0; }, 5000),
                     "the statement still runs on the server");
        QVERIFY(x->click(window, SaveButton.x(), SaveButton.y()));
        QVERIFY2(x->waitForWindow(SaveTitle, 10000), "no save dialog: the window did not take the click");
        QVERIFY(x->key(QStringLiteral("ctrl+a")) && x->type(QStringLiteral("depois")) &&
                x->key(QStringLiteral("Return")));
        const QString written = files->path(QStringLiteral("depois.xls"));
        QVERIFY2(XSession::waitFor([&] { return QFileInfo::exists(written); }, 10000),
                 "the statement after the cancelled one showed no rows");
        const XlsFile file = XlsFile::read(written);
        QCOMPARE(file.error, FREEXL_OK);
        QCOMPARE(file.sheets.value(0).value(QStringLiteral("A2")).toDouble(), 0.0);
        // The cancelled F3 left nothing behind.
        QCOMPARE(scalar(e, QStringLiteral("select count(*) from marca")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestXServerCancel)
#include "tst_xserver_cancel.moc"
