/*
 * Runs the export program against a live PostgreSQL test server and checks logins, the refusal of
 * statements that write, and the two ways rows are fetched. initTestCase() reads the server's
 * details from state files and writes the alias file that the runs use, so it must succeed before
 * anything else. A second connection made by the test itself shows whether a run changed the
 * database. The folder and the server are shared by all tests, so they remove earlier output, or
 * overwrite it, before each run.
 */
#include "tests/cli/CliProcess.h"
#include "tests/support/XlsFile.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {

// A file that cannot be read gives an empty string, the same as an empty file. trimmed() drops the
// line end, which would otherwise become part of the password or port.
QString stateFile(const char* name) {
    QFile f(QStringLiteral(QUELVAR_PG_STATE "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

} // namespace

class TestCliPostgres : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Kept as bytes because it goes to the program's standard input as the first line. direct()
    // needs it too, so it must be filled before the first query.
    QByteArray password_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    // The server straight, beside the program: to set up and to see what a run left behind.
    QSqlDatabase direct() const {
        // Qt keeps connections by name, so the first call makes this one and later calls get it
        // back instead of adding it again.
        const QString name = QStringLiteral("direct");
        if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(stateFile("port").toInt());
        db.setDatabaseName(QStringLiteral("quelvar"));
        db.setUserName(QStringLiteral("quelvar_test"));
        db.setPassword(QString::fromUtf8(password_));
        // The result is not looked at here: if opening fails, the next query fails too and the
        // caller sees its error.
        db.open();
        return db;
    }
    // Puts the row count of tipos, the sorted table names and the sequence's position into one
    // string, so a single comparison finds deleted rows, tables made or dropped, and a moved
    // sequence. is_called is needed because the first nextval() on a new sequence leaves
    // last_value at 1 and changes only that flag.
    QString databaseState() const {
        QSqlQuery q(direct());
        const bool ok = q.exec(QStringLiteral("SELECT (SELECT count(*) FROM tipos) || ' ' || (SELECT "
                                              "string_agg(tablename, ',' ORDER BY tablename) "
                                              "FROM pg_tables WHERE schemaname = 'public') || ' ' || (SELECT "
                                              "last_value || ' ' || is_called FROM "
                                              "contador)"));
        return ok && q.next() ? q.value(0).toString() : q.lastError().text();
    }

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
        // The PostgreSQL client library would fall back on these variables, and a login meant to
        // fail for want of a password or user could then succeed.
        qunsetenv("PGPASSWORD");
        qunsetenv("PGUSER");
        // databaseState() reads this sequence, so it must exist before the first comparison. A
        // server that is used again already has it.
        QSqlQuery q(direct());
        QVERIFY2(q.exec(QStringLiteral("CREATE SEQUENCE IF NOT EXISTS contador")),
                 qPrintable(q.lastError().text()));
    }
    // A password file left by one test would let the "no password anywhere" row log in.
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
    // Sends the password as the first line and the statement, where the row has one, on the lines
    // after it. The statement must arrive whole, without the password in it.
    void passwordComesFirstOnStandardInput() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, afterPassword);
        // Only the row that tests an alias without a user brings its own alias.
        if (!arguments.contains(QStringLiteral("--alias")))
            arguments << QStringLiteral("--alias") << "SERVIDOR";
        const QString out = path(QStringLiteral("servidor.xls"));
        // The folder outlives the row, so an earlier row's workbook could otherwise pass for this
        // one's.
        QFile::remove(out);
        const CliRun run = runCli(arguments + QStringList{"--output", out}, password_ + "\n" + afterPassword);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const XlsFile xls = XlsFile::read(out);
        QCOMPARE(xls.error, FREEXL_OK);
        // The first row of the sheet holds the column names, so the value itself is in A2.
        QCOMPARE(xls.sheets[0].value(QStringLiteral("A1")).toString(), QStringLiteral("n"));
        QCOMPARE(xls.sheets[0].value(QStringLiteral("A2")).toDouble(), 42.0);
    }

    void emptyPasswordLeavesItToThePasswordFile() {
        // The fields are host, port, database, user and password, and they must match the
        // connection for the client library to use the line.
        QVERIFY(writeBytes(path(QStringLiteral("pgpass")), "127.0.0.1:" + stateFile("port").toUtf8() +
                                                               ":quelvar:quelvar_test:" + password_ + "\n"));
        // The client library ignores a password file that group or others may read, so only the
        // owner keeps access.
        QFile::setPermissions(path(QStringLiteral("pgpass")), QFile::ReadOwner | QFile::WriteOwner);
        // The lone newline is an empty first line: a password was asked for and none was given.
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
        // An empty input column stands for the right password. The row without a password sends
        // "\n", which is not empty and so is left as it is.
        if (input.isEmpty()) input = password_ + "\n";
        // The message names the alias, which is taken from the second argument, so each row has to
        // begin with --alias and its name.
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
        // Without a password this is empty, and any text contains an empty string, so that row
        // must pass without the search.
        const QByteArray typed = input.trimmed();
        QVERIFY2(typed.isEmpty() || !run.err.toUtf8().contains(typed), "the password was echoed");
        QCOMPARE(fileBytes(out), QByteArray("antigo"));
    }

    // Status 2 is the program's own refusal and status 1 the server's error. DELETE is refused for
    // giving no rows, while with RETURNING it gives rows and is refused for changing data.
    void onlyStatementsThatReadRun_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        using namespace refusal;
        QTest::newRow("delete") << "DELETE FROM tipos" << 2 << noRows;
        QTest::newRow("delete returning") << "DELETE FROM tipos RETURNING id" << 2 << changes;
        QTest::newRow("a WITH that deletes")
            << "WITH d AS (DELETE FROM tipos RETURNING id) SELECT * FROM d" << 2 << changes;
        // A script is checked whole before its first statement runs.
        QTest::newRow("drop after a select") << "SELECT 1; DROP TABLE tipos" << 2 << "comando 2 (planilha Plan2): ";
        QTest::newRow("two selects") << "SELECT 1 AS um; SELECT 2 AS dois" << 0 << "";
        // Semicolons between dollar quotes belong to the text: this is two statements, not four.
        QTest::newRow("a body in dollar quotes")
            << "SELECT $$um; dois$$ AS t; SELECT $f$;$f$ AS u" << 0 << "";
        QTest::newRow("create table as") << "CREATE TABLE copia AS SELECT * FROM tipos" << 2 << noRows;
        // What no check sees the read-only transaction stops.
        QTest::newRow("a sequence moved by a select")
            << "SELECT nextval('contador')" << 1 << "cannot execute nextval() in a read-only transaction";
        QTest::newRow("syntax error, as before") << "SELEC 1" << 1 << "syntax error at or near \"SELEC\"";
        // Half the rows are on their way when the statement fails: no file, the server's message, and the
        // statement's status, not the file's.
        QTest::newRow("a failure half-way through the rows")
            << "SELECT 1000 / (500 - g) AS q FROM generate_series(1, 1000) AS g" << 1 << "division by zero";
        // A closing parenthesis put straight after this text would fall inside the comment, so
        // wrapping the statement needs care.
        QTest::newRow("a select ending in a comment") << "SELECT id FROM tipos ORDER BY id -- fim" << 0 << "";
        QTest::newRow("a select") << "SELECT id FROM tipos ORDER BY id;" << 0 << "";
        QTest::newRow("SHOW, which has no plan") << "SHOW server_version" << 0 << "";
    }
    void onlyStatementsThatReadRun() {
        QFETCH(QString, sql);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString before = databaseState();
        const QString out = path(QStringLiteral("leitura.xls"));
        QFile::remove(out);
        const CliRun run = runCli({"--alias", "SERVIDOR", "--sql", sql, "--output", out}, password_ + "\n");
        QVERIFY2(run.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
        // Compared for successful statements too: a read must leave the database as it was.
        QCOMPARE(databaseState(), before);
        // The file exists exactly when the status is 0. The half-way failure in the table tests
        // this hardest, since rows have already arrived when g reaches 500 and the divisor becomes
        // 0.
        QCOMPARE(QFileInfo::exists(out), code == 0);
        if (code == 0) return;
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("quelvar-export: ")) && run.err.contains(message),
                 qPrintable(run.err));
    }

    // The server names the statement it runs: a plain one is read through a COPY, the same text ending in a
    // semicolon (which COPY refuses) batch by batch from the cursor, as before.
    void plainStatementsAreStreamedOthersGoThroughTheCursor() {
        // current_query() returns the text the server was sent, so the saved cell itself tells
        // which way the program took.
        const QString sql = QStringLiteral("SELECT current_query() AS q");
        const QString out = path(QStringLiteral("consulta.xls"));
        for (const auto& [text, runBy] :
             {std::pair{sql, QStringLiteral("COPY (")}, std::pair{sql + QLatin1Char(';'), QStringLiteral("FETCH ")}}) {
            QFile::remove(out);
            const CliRun run = runCli({"--alias", "SERVIDOR", "--sql", text, "--output", out}, password_ + "\n");
            QVERIFY2(run.code == 0, qPrintable(run.err));
            const XlsFile xls = XlsFile::read(out);
            QCOMPARE(xls.error, FREEXL_OK);
            const QString ran = xls.sheets[0].value(QStringLiteral("A2")).toString();
            QVERIFY2(ran.startsWith(runBy), qPrintable(ran));
        }
    }

    // A plain statement's rows come in one stream; the same text ending in a semicolon is not streamed. Both
    // must save the same workbook.
    void streamedRowsSaveWhatBatchedRowsSave_data() {
        // The test adds the semicolon for the batched run, so the statements here must not end in
        // one.
        QTest::addColumn<QString>("sql");
        QTest::newRow("every kind read in binary, and NULLs")
            << "SELECT id, pequeno, inteiro, grande, real8, texto, variavel, fixo, dia, momento, logico, binario "
               "FROM tipos ORDER BY id";
        // The negative numbers are quoted because :: binds tighter than the minus sign:
        // -32768::int2 would first convert 32768, which is one too large for the type.
        QTest::newRow("extremes")
            << "SELECT 'infinity'::timestamp AS a, '-infinity'::date AS b, 'NaN'::float8 AS c, '-0'::float8 AS d, "
               "'-32768'::int2 AS e, '-9223372036854775808'::int8 AS f, ''::text AS g, '\\x00'::bytea AS h";
        // Without rows there is still a header to save, so both ways must learn the column names
        // and types from the result itself.
        QTest::newRow("no rows") << "SELECT id, texto FROM tipos WHERE false";
        // The order is fixed here, as in the other rows that read a whole table, because the two
        // runs are compared byte for byte and SQL promises no order without it.
        QTest::newRow("a catalog") << "SELECT relname, relnatts, relhasindex, relkind FROM pg_class ORDER BY oid";
        QTest::newRow("200,000 rows") << "SELECT * FROM grande ORDER BY id";
    }
    void streamedRowsSaveWhatBatchedRowsSave() {
        QFETCH(QString, sql);
        const QString streamed = path(QStringLiteral("fluxo.xls")), batched = path(QStringLiteral("lotes.xls"));
        for (const auto& [text, out] : {std::pair{sql, streamed}, std::pair{sql + QLatin1Char(';'), batched}}) {
            QFile::remove(out);
            const CliRun run = runCli({"--alias", "SERVIDOR", "--sql", text, "--output", out}, password_ + "\n");
            QVERIFY2(run.code == 0, qPrintable(run.err));
        }
        const QByteArray bytes = fileBytes(streamed);
        // Two empty results would be equal, so this makes sure that there is something to compare.
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes == fileBytes(batched));
    }
};

QTEST_GUILESS_MAIN(TestCliPostgres)
#include "tst_cli_postgres.moc"
