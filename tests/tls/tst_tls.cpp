// Servers as a company runs them: verified TLS on PostgreSQL and MariaDB, refusals that say why and send no
// password, alias values that reach libpq whole, and reports through PgBouncer in transaction mode and on a
// hot-standby replica, in the window and through quelvar-export.
#include "tests/app/ServerWindow.h"
#include "tests/cli/CliProcess.h"

#include "platform/core/Exception.h"
#include "platform/engine/ClientLibraryDriver.h"
#include "platform/engine/Connector.h"
#include "platform/spreadsheet/objects/Registration.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <libpq-fe.h>

using namespace quelvar::engine;

namespace {

const QString PgState = QStringLiteral(QUELVAR_PGTLS_STATE);
const QString MariaDbState = QStringLiteral(QUELVAR_MARIADBTLS_STATE);
const QString PlainMariaDbState = QStringLiteral(QUELVAR_MARIADB_STATE);

struct Attempt {
    QString error; // empty: connected
    QString encryption;
};

// Connects to an alias of the file as the program does, and lets go at once.
Attempt attempt(const QString& aliasFile, const QString& alias, const QString& password) {
    Attempt result;
    const QString name = QStringLiteral("tls-attempt");
    try {
        const AliasDefinition definition = Connector::resolve(aliasFile, alias);
        QSqlDatabase db = Connector::open(definition, name, definition.userName(), password);
        result.encryption = connectionEncryption(db);
        db.close();
    } catch (const quelvar::core::Exception& e) {
        result.error = e.message();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// What a server's log gained since offset.
QString logSince(const QString& path, qint64 offset) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset)) return {};
    return QString::fromUtf8(f.readAll());
}

qint64 logSize(const QString& path) {
    return QFileInfo(path).size();
}

QString serverLog(const QString& state) {
    return state == PgState ? state + QStringLiteral("/server.log")
                            : fixtureFile(state, "folder") + QStringLiteral("/server.log");
}

// The value of a one-row, one-column statement on a PostgreSQL connection of ours.
QString pgScalar(const QSqlDatabase& db, const char* sql) {
    const QVariant handle = db.driver()->handle();
    auto* conn = *static_cast<PGconn* const*>(handle.constData());
    PGresult* result = PQexec(conn, sql);
    const QString value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1
                              ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                              : QString::fromUtf8(PQerrorMessage(conn));
    PQclear(result);
    return value;
}

} // namespace

class TestTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!fixtureFile(PgState, "password").isEmpty(), "the PostgreSQL TLS fixture did not run");
        QVERIFY2(!fixtureFile(MariaDbState, "password").isEmpty(), "the MariaDB TLS fixture did not run");
        quelvar::spreadsheet::registerSpreadsheetApplication();
    }

    // Each alias of the fixtures, by its check: connected and encrypted, or refused with the reason. A
    // certificate refused on the client ends the connection before the login: the server never hears of the
    // user, let alone a password.
    void verifiesTheServerOrSaysWhy_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("reason"); // empty: connects over TLS
        QTest::addColumn<QString>(
            "serverSaw"); // what the server logs for the refused attempt; empty: no check
        QTest::newRow("pg verify-full, own authority") << PgState << "VERIFICADO"
                                                       << ""
                                                       << "";
        QTest::newRow("pg verify-full, another authority") << PgState << "OUTRA_AUTORIDADE"
                                                           << "não foi assinado pela autoridade indicada"
                                                           << "could not accept SSL connection";
        QTest::newRow("pg verify-full, certificate for another host name") << PgState << "OUTRO_NOME"
                                                                           << "não é do nome de host do alias"
                                                                           << "connection received";
        QTest::newRow("pg in the clear to a hostssl-only server") << PgState << "SEM_TLS"
                                                                  << "o servidor recusa conexões sem TLS"
                                                                  << "";
        QTest::newRow("pg require, server without TLS") << PgState << "POOLER_EXIGE_TLS"
                                                        << "o servidor não aceita conexões com TLS"
                                                        << "";
        QTest::newRow("pg replica, verified") << PgState << "REPLICA"
                                              << ""
                                              << "";
        QTest::newRow("mariadb verify-identity") << MariaDbState << "VERIFICADO"
                                                 << ""
                                                 << "";
        QTest::newRow("mariadb verify-ca by address") << MariaDbState << "SO_AUTORIDADE"
                                                      << ""
                                                      << "";
        QTest::newRow("mariadb verify-identity, another authority")
            << MariaDbState << "OUTRA_AUTORIDADE"
            << "não foi assinado pela autoridade indicada"
            << "unauthenticated";
        QTest::newRow("mariadb verify-ca, another authority") << MariaDbState << "SO_AUTORIDADE_ERRADA"
                                                              << "não foi assinado pela autoridade indicada"
                                                              << "unauthenticated";
        QTest::newRow("mariadb verify-identity, certificate for another host name")
            << MariaDbState << "OUTRO_NOME"
            << "não é do nome de host do alias"
            << "unauthenticated";
        QTest::newRow("mariadb in the clear to require_secure_transport") << MariaDbState << "SEM_TLS"
                                                                          << "recusou a conexão sem TLS"
                                                                          << "";
    }
    void verifiesTheServerOrSaysWhy() {
        QFETCH(QString, state);
        QFETCH(QString, alias);
        QFETCH(QString, reason);
        QFETCH(QString, serverSaw);
        const QString log = serverLog(state);
        const qint64 before = logSize(log);
        const QString password = fixtureFile(state, "password");
        const Attempt a = attempt(state + QStringLiteral("/aliases.ini"), alias, password);
        if (reason.isEmpty()) {
            QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
            QVERIFY2(a.encryption.startsWith(QLatin1String("TLSv1.")), qPrintable(a.encryption));
            return;
        }
        QVERIFY2(a.error.contains(reason), qPrintable(a.error));
        QVERIFY2(!a.error.contains(password), "the password must never be shown");
        if (serverSaw.isEmpty()) return;
        QTRY_VERIFY2_WITH_TIMEOUT(logSince(log, before).contains(serverSaw),
                                  qPrintable(logSince(log, before)), 10000);
        QVERIFY2(!logSince(log, before).contains(QLatin1String("quelvar_test")),
                 qPrintable(logSince(log, before)));
    }

    // A MariaDB without TLS, asked for it: refused, not spoken to in the clear.
    void mysqlRequiredAgainstAServerWithoutTls() {
        QTemporaryDir dir;
        const QString aliases = dir.filePath(QStringLiteral("aliases.ini"));
        QFile f(aliases);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[EXIGE]\nTYPE=MYSQL\nSERVER NAME=127.0.0.1\nPORT=%1\nDATABASE NAME=quelvar\n"
                               "USER NAME=quelvar_test\nSSL MODE=required\n")
                    .arg(fixtureFile(PlainMariaDbState, "port"))
                    .toUtf8());
        f.close();
        const Attempt a =
            attempt(aliases, QStringLiteral("EXIGE"), fixtureFile(PlainMariaDbState, "password"));
        QVERIFY2(a.error.contains(QStringLiteral("o servidor não aceita conexões com TLS")),
                 qPrintable(a.error));
    }

    // A client certificate signed by the server's authority is the login itself on a database that asks for
    // one: no password at all. Without it the server refuses.
    void clientCertificate_data() {
        QTest::addColumn<bool>("withCertificate");
        QTest::newRow("with the certificate") << true;
        QTest::newRow("without") << false;
    }
    void clientCertificate() {
        QFETCH(bool, withCertificate);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("certs")));
        for (const char* name : {"ca.pem", "client.pem", "client.key"})
            QVERIFY(QFile::copy(PgState + QLatin1Char('/') + QLatin1String(name),
                                dir.filePath(QStringLiteral("certs/") + QLatin1String(name))));
        QFile::setPermissions(dir.filePath(QStringLiteral("certs/client.key")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString aliases = dir.filePath(QStringLiteral("aliases.ini"));
        QFile f(aliases);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[CERT]\nTYPE=POSTGRESQL\nSERVER NAME=localhost\nPORT=%1\n"
                               "DATABASE NAME=por_certificado\nUSER NAME=quelvar_test\nSSL MODE=verify-full\n"
                               "SSL ROOT CERT=certs/ca.pem\n%2")
                    .arg(fixtureFile(PgState, "port"),
                         withCertificate
                             ? QStringLiteral("SSL CERT=certs/client.pem\nSSL KEY=certs/client.key\n")
                             : QString())
                    .toUtf8());
        f.close();
        const Attempt a = attempt(aliases, QStringLiteral("CERT"), QString());
        if (withCertificate) {
            QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
            QVERIFY(a.encryption.startsWith(QLatin1String("TLSv1.")));
        } else {
            QVERIFY2(a.error.contains(QLatin1String("certificate")), qPrintable(a.error));
        }
    }

    // MariaDB stops a statement from a second connection, which must be made as the first one was: over
    // TLS to a server that requires it, or the statement could not be stopped.
    void mysqlCancelGoesOverTls() {
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("lento.xlsx"));
        qputenv("QUELVAR_ALIASES", (MariaDbState + QStringLiteral("/aliases.ini")).toUtf8());
        QElapsedTimer clock;
        clock.start();
        const CliRun run = runCli({"--alias", "VERIFICADO", "--timeout", "1", "--output", output, "--sql",
                                   "SELECT SLEEP(120) FROM contas"},
                                  fixtureFile(MariaDbState, "password").toUtf8() + "\n");
        QVERIFY2(run.code == 1 && run.err.contains(QLatin1String("Tempo limite esgotado")),
                 qPrintable(run.err));
        QVERIFY2(clock.elapsed() < 60000, "the statement was not stopped");
    }

    // Firebird's own wire encryption, which the fixture's server requires (its default): the setting reaches
    // the attachment, so an alias that switches it off is refused with the reason.
    void firebirdWireCrypt_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("required") << "required"
                                  << "";
        QTest::newRow("enabled") << "enabled"
                                 << "";
        QTest::newRow("not named") << ""
                                   << "";
        QTest::newRow("disabled") << "disabled"
                                  << "o servidor recusa conexões sem criptografia";
    }
    void firebirdWireCrypt() {
        QFETCH(QString, setting);
        QFETCH(QString, refusal);
        const QString state = QStringLiteral(QUELVAR_FIREBIRD_STATE);
        QTemporaryDir dir;
        const QString aliases = dir.filePath(QStringLiteral("aliases.ini"));
        QFile f(aliases);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[FB]\nTYPE=INTRBASE\nSERVER NAME=127.0.0.1/%1:%2\nUSER NAME=quelvar_test\n"
                               "%3\n")
                    .arg(fixtureFile(state, "port"), fixtureFile(state, "database"),
                         setting.isEmpty() ? QString() : QStringLiteral("WIRE CRYPT=") + setting)
                    .toUtf8());
        f.close();
        const Attempt a = attempt(aliases, QStringLiteral("FB"), fixtureFile(state, "password"));
        if (!refusal.isEmpty()) {
            QVERIFY2(a.error.contains(refusal) && a.error.contains(QLatin1String("encryption")),
                     qPrintable(a.error));
            return;
        }
        QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
        QCOMPARE(a.encryption, QStringLiteral("Firebird WireCrypt"));
    }

    // Quotes, spaces, backslashes, '=' and "key=value" fragments in the database name and in the path of the
    // authority's certificate reach libpq as one value each: the connection is verified, to that database.
    // Pasted into a connection string, the name would open the database postgres on another address and the
    // path would switch the check off.
    void awkwardValuesReachTheServerWhole() {
        QTemporaryDir dir;
        const QString folder = QStringLiteral("o'k=1 sslmode=disable \\ x");
        QVERIFY(QDir(dir.path()).mkpath(folder));
        QVERIFY(QFile::copy(PgState + QStringLiteral("/ca.pem"),
                            dir.filePath(folder + QStringLiteral("/ca.pem"))));
        const QString database = QStringLiteral("cofre 'x' host=127.0.0.2 dbname=postgres \\");
        const QString aliases = dir.filePath(QStringLiteral("aliases.ini"));
        QFile f(aliases);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[COFRE]\nTYPE=POSTGRESQL\nSERVER NAME=localhost\nPORT=%1\nDATABASE NAME=%2\n"
                               "USER NAME=quelvar_test\nSSL MODE=verify-full\nSSL ROOT CERT=%3/ca.pem\n")
                    .arg(fixtureFile(PgState, "port"), database, folder)
                    .toUtf8());
        f.close();
        const QString name = QStringLiteral("cofre");
        {
            const AliasDefinition alias = Connector::resolve(aliases, QStringLiteral("COFRE"));
            QSqlDatabase db;
            try {
                db = Connector::open(alias, name, alias.userName(), fixtureFile(PgState, "password"));
            } catch (const quelvar::core::Exception& e) {
                QFAIL(qPrintable(e.message()));
            }
            QCOMPARE(pgScalar(db, "SELECT current_database()"), database);
            QCOMPARE(pgScalar(db, "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()"),
                     QStringLiteral("true"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Through PgBouncer in transaction mode, every step of a report: F2, the grid's later batches, Ctrl+End,
    // an F3, "Salvar Resultados", and F2 again on the same connection. Nothing of ours may outlive its
    // transaction there: a cursor or a prepared statement left behind would be gone at the next step.
    void windowThroughThePooler() {
        {
            // The pooler hands one connection's transactions to different server sessions.
            const QString name = QStringLiteral("pooled");
            const AliasDefinition alias =
                Connector::resolve(PgState + QStringLiteral("/aliases.ini"), QStringLiteral("POOLER"));
            // Three transactions at once hold three server sessions, whatever the pooler kept since it
            // started; once they end, it takes them in turn.
            QStringList holders;
            for (int i = 0; i < 3; ++i) {
                holders << name + QString::number(i);
                QSqlDatabase holder = Connector::open(alias, holders.last(), alias.userName(),
                                                      fixtureFile(PgState, "password"));
                pgScalar(holder, "BEGIN");
                QCOMPARE(pgScalar(holder, "SELECT 1"), QStringLiteral("1"));
            }
            for (const QString& holder : holders) {
                {
                    QSqlDatabase held = QSqlDatabase::database(holder, false);
                    pgScalar(held, "COMMIT");
                    held.close();
                }
                QSqlDatabase::removeDatabase(holder);
            }
            QSqlDatabase db =
                Connector::open(alias, name, alias.userName(), fixtureFile(PgState, "password"));
            QSet<QString> sessions;
            for (int i = 0; i < 6; ++i)
                sessions << pgScalar(db, "SELECT pg_backend_pid()");
            QVERIFY2(sessions.size() > 1, "the fixture's pooler keeps each client on one session");
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("pooled"));

        Window w(fixtureFile(PgState, "aliases.ini") +
                 QStringLiteral("\n[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n"));
        QVERIFY(QFile::copy(PgState + QStringLiteral("/ca.pem"), w.aliases.path(QStringLiteral("ca.pem"))));
        w.modals.thenAnswer(logIn(fixtureFile(PgState, "password")));
        w.connectTo(QStringLiteral("POOLER"));
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.form->findChild<QLabel*>(QStringLiteral("StatusEncryption"))->text(), QString());

        w.run(QStringLiteral("SELECT id, titular, saldo FROM contas ORDER BY id"), Qt::Key_F2);
        QTRY_VERIFY(w.gridRows() > 0);
        const int firstBatch = w.gridRows();
        QVERIFY2(firstBatch < 3000, "the rows come in batches");
        w.form->DBGrid1->setFocus();
        QTest::keyClick(w.form->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(w.gridRows(), 3000, 30000);
        QCOMPARE(w.cell(2999, 1), QStringLiteral("Titular 3000"));
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));

        const QString saved = saveResults(w, QStringLiteral("contas.xls"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.form->exporting(), 60000);
        const XlsFile file = XlsFile::read(saved);
        QCOMPARE(file.error, 0);
        QCOMPARE(file.sheets.value(0).value(QStringLiteral("B3001")).toString(),
                 QStringLiteral("Titular 3000"));

        w.run(QStringLiteral("UPDATE contas SET titular = titular WHERE id = 1"), Qt::Key_F3);
        QTRY_VERIFY(!w.form->running());
        w.run(QStringLiteral("SELECT count(*) FROM contas"), Qt::Key_F2);
        QTRY_COMPARE(w.gridRows(), 1);
        QCOMPARE(w.cell(0, 0), QStringLiteral("3000"));
        QVERIFY2(w.modals.boxes().size() == 2, qPrintable(w.modals.texts())); // the login and the file dialog
    }

    // On the replica reports read, and a change is refused with the server's own words; over verified TLS,
    // which the status bar names.
    void windowOnTheReplica() {
        Window w(fixtureFile(PgState, "aliases.ini"));
        QVERIFY(QFile::copy(PgState + QStringLiteral("/ca.pem"), w.aliases.path(QStringLiteral("ca.pem"))));
        w.modals.thenAnswer(logIn(fixtureFile(PgState, "password")));
        w.connectTo(QStringLiteral("REPLICA"));
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QVERIFY(w.form->findChild<QLabel*>(QStringLiteral("StatusEncryption"))
                    ->text()
                    .startsWith(QLatin1String("TLSv1.")));
        w.run(QStringLiteral("SELECT id, titular FROM contas WHERE id <= 250 ORDER BY id"), Qt::Key_F2);
        QTRY_VERIFY(w.gridRows() > 0);
        w.run(QStringLiteral("UPDATE contas SET saldo = 0 WHERE id = 1"), Qt::Key_F3);
        QTRY_COMPARE(w.modals.boxes().size(), 2);
        QVERIFY2(w.modals.boxes().last().text.contains(QLatin1String("read-only transaction")),
                 qPrintable(w.modals.boxes().last().text));
    }

    // quelvar-export over the same servers: --verbose names the protocol, or says there is none.
    void commandLine_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("verified TLS")
            << "VERIFICADO" << 0 << "quelvar-export: conectado a VERIFICADO por TLSv1.";
        QTest::newRow("through the pooler") << "POOLER" << 0 << "conectado a POOLER, sem criptografia";
        QTest::newRow("on the replica") << "REPLICA" << 0 << "conectado a REPLICA por TLSv1.";
        QTest::newRow("another authority") << "OUTRA_AUTORIDADE" << 1
                                           << "quelvar-export: Não foi Possivel Conectar ao Banco de Dados: "
                                              "OUTRA_AUTORIDADE: o certificado do "
                                              "servidor não foi assinado pela autoridade indicada";
    }
    void commandLine() {
        QFETCH(QString, alias);
        QFETCH(int, code);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("contas.xlsx"));
        qputenv("QUELVAR_ALIASES", (PgState + QStringLiteral("/aliases.ini")).toUtf8());
        const CliRun run = runCli({"--alias", alias, "--verbose", "--output", output, "--sql",
                                   "SELECT id, titular, saldo FROM contas ORDER BY id"},
                                  fixtureFile(PgState, "password").toUtf8() + "\n");
        QVERIFY2(run.code == code, qPrintable(run.err));
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(QFileInfo::exists(output), code == 0);
    }
};

QTEST_MAIN(TestTls)
#include "tst_tls.moc"
