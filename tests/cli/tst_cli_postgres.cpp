#include "tests/cli/CliProcess.h"
#include "tests/support/XlsFile.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

QString stateFile(const char* name) {
    QFile f(QStringLiteral(QUELVAR_PG_STATE "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

} // namespace

class TestCliPostgres : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray password_;

    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        password_ = stateFile("password").toUtf8();
        QVERIFY2(!password_.isEmpty(), "the PostgreSQL test server did not start");
        // SERVIDOR names its user; SEMUSUARIO names none, so only --user gives one.
        const QString aliases =
            stateFile("aliases.ini") +
            QStringLiteral("\n\n[SEMUSUARIO]\nTYPE=POSTGRESQL\nSERVER NAME=127.0.0.1\nPORT=%1\n"
                           "DATABASE NAME=quelvar\n")
                .arg(stateFile("port"));
        QVERIFY(writeBytes(path(QStringLiteral("aliases.ini")), aliases.toUtf8()));
        qputenv("QUELVAR_ALIASES", path(QStringLiteral("aliases.ini")).toUtf8());
        // No password file unless a test writes one.
        qputenv("PGPASSFILE", path(QStringLiteral("pgpass")).toUtf8());
        qunsetenv("PGPASSWORD");
        qunsetenv("PGUSER");
    }
    void init() { QFile::remove(path(QStringLiteral("pgpass"))); }

    void passwordComesFirstOnStandardInput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("afterPassword");
        QTest::newRow("statement follows it") << QStringList() << QByteArray("SELECT 42 AS n\n");
        QTest::newRow("statement given as option") << QStringList{"--sql", "SELECT 42 AS n"} << QByteArray();
        QTest::newRow("user given for an alias without one")
            << QStringList{"--alias", "SEMUSUARIO", "--user", "quelvar_test", "--sql", "SELECT 42 AS n"}
            << QByteArray();
    }
    void passwordComesFirstOnStandardInput() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, afterPassword);
        if (!arguments.contains(QStringLiteral("--alias")))
            arguments << QStringLiteral("--alias") << "SERVIDOR";
        const QString out = path(QStringLiteral("servidor.xls"));
        QFile::remove(out);
        const CliRun run = runCli(arguments + QStringList{"--output", out}, password_ + "\n" + afterPassword);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const XlsFile xls = XlsFile::read(out);
        QCOMPARE(xls.error, FREEXL_OK);
        QCOMPARE(xls.sheets[0].value(QStringLiteral("A1")).toString(), QStringLiteral("n"));
        QCOMPARE(xls.sheets[0].value(QStringLiteral("A2")).toDouble(), 42.0);
    }

    void emptyPasswordLeavesItToThePasswordFile() {
        QVERIFY(writeBytes(path(QStringLiteral("pgpass")), "127.0.0.1:" + stateFile("port").toUtf8() +
                                                               ":quelvar:quelvar_test:" + password_ + "\n"));
        QFile::setPermissions(path(QStringLiteral("pgpass")), QFile::ReadOwner | QFile::WriteOwner);
        const CliRun run = runCli({"--alias", "SERVIDOR", "--sql", "SELECT 1 AS um", "--output",
                                   path(QStringLiteral("pgpass.xls"))},
                                  "\n");
        QVERIFY2(run.code == 0, qPrintable(run.err));
    }

    void refusedLoginsSayWhyButNeverThePassword_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("wrong password")
            << QStringList{"--alias", "SERVIDOR"} << QByteArray("senha-errada-7731\n");
        QTest::newRow("other user") << QStringList{"--alias", "SERVIDOR", "--user", "ninguem"}
                                    << QByteArray();
        QTest::newRow("no password anywhere") << QStringList{"--alias", "SERVIDOR"} << QByteArray("\n");
        QTest::newRow("server down") << QStringList{"--alias", "DESLIGADO"} << QByteArray();
    }
    void refusedLoginsSayWhyButNeverThePassword() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        if (input.isEmpty()) input = password_ + "\n";
        const QString alias = arguments[1];
        const QString out = path(QStringLiteral("recusado.xls"));
        QVERIFY(writeBytes(out, "antigo"));
        const CliRun run = runCli(arguments + QStringList{"--sql", "SELECT 1", "--output", out}, input);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.startsWith(
                     QStringLiteral("quelvar-export: Não foi Possivel Conectar ao Banco de Dados: ") + alias +
                     QStringLiteral(": ")),
                 qPrintable(run.err));
        const QByteArray typed = input.trimmed();
        QVERIFY2(typed.isEmpty() || !run.err.toUtf8().contains(typed), "the password was echoed");
        QCOMPARE(fileBytes(out), QByteArray("antigo"));
    }
};

QTEST_GUILESS_MAIN(TestCliPostgres)
#include "tst_cli_postgres.moc"
