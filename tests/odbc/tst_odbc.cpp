#include "tests/app/ServerWindow.h"
#include "tests/cli/CliProcess.h"

#include "platform/data/TField.h"
#include "platform/spreadsheet/objects/Registration.h"

using namespace quelvar::spreadsheet;

namespace {

// The SQLite file beside the alias file, reached only through the ODBC driver.
QString odbcAliases(const TestAliases& aliases) {
    return QStringLiteral("[ARQUIVO]\nTYPE=ODBC\nCONNECTION STRING=DRIVER=SQLite3;Database=%1\n")
        .arg(aliases.path(QStringLiteral("odbc.db")));
}

const QList<ColumnCase>& typeCases() {
    static const QList<ColumnCase> cases{
        {"id", ftInteger, {"int:1", "int:2", "int:3"}},
        {"grande", ftLargeint, {"int:9223372036854775807", "int:-9223372036854775808", "null"}},
        {"valor", ftFloat, {"double:1234.56", "double:-0.01", "null"}},
        {"real8", ftFloat, {"double:3.25", "double:-1.5e+300", "null"}},
        {"texto", ftMemo, {"text:Ação à vista", "text:", "null"}},
        {"nome", ftString, {"text:São Paulo", "text:", "null"}},
        {"dia", ftDate, {"date:2024-03-15", "date:1899-12-31", "null"}},
        {"binario", ftBlob, {"blob:00ff10", "blob:", "null"}},
    };
    return cases;
}

void createFile(const QString& path) {
    const QString name = QStringLiteral("odbc-setup");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const char* sql :
             {"CREATE TABLE tipos (id integer PRIMARY KEY, grande bigint, valor numeric, real8 double, "
              "texto text, nome varchar(40), dia date, binario blob)",
              "INSERT INTO tipos VALUES (1, 9223372036854775807, 1234.56, 3.25, 'Ação à vista', 'São Paulo', "
              "'2024-03-15', x'00ff10')",
              "INSERT INTO tipos VALUES (2, -9223372036854775808, -0.01, -1.5e300, '', '', '1899-12-31', "
              "x'')",
              "INSERT INTO tipos (id) VALUES (3)",
              "CREATE TABLE grande (id integer PRIMARY KEY, texto varchar(20))",
              "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 100000) "
              "INSERT INTO grande SELECT n, 'linha ' || n FROM s"})
            QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

class TestOdbc : public QObject {
    Q_OBJECT

    std::unique_ptr<Window> open() {
        auto w = std::make_unique<Window>();
        createFile(w->aliases.path(QStringLiteral("odbc.db")));
        w->aliases.write(odbcAliases(w->aliases));
        // No user named: no login is asked for.
        w->connectTo(QStringLiteral("ARQUIVO"));
        return w;
    }

private slots:
    void initTestCase() { registerSpreadsheetApplication(); }

    void everyTypeShownAndExported() {
        const QList<ColumnCase>& cases = typeCases();
        const auto w = open();
        QVERIFY2(w->modals.boxes().isEmpty(), qPrintable(w->modals.texts()));
        QCOMPARE(w->form->Button1->text(), QStringLiteral("Desconectar"));
        const QString sql = QStringLiteral("SELECT %1 FROM tipos ORDER BY id").arg(columnList(cases));
        w->run(sql, Qt::Key_F2);
        QVERIFY2(w->modals.boxes().isEmpty(), qPrintable(w->modals.texts()));
        const QString wrong = differences(w->form->qryExecuta, cases);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        const QString xls = saveResults(*w, QStringLiteral("tipos.xls"));
        QVERIFY2(w->modals.boxes().size() == 1, qPrintable(w->modals.texts()));
        const QString xlsx = w->aliases.path(QStringLiteral("tipos.xlsx"));
        qputenv("QUELVAR_ALIASES", w->aliases.aliasFile().toUtf8());
        const CliRun run = runCli({"--alias", "ARQUIVO", "--output", xlsx, "--sql", sql});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QString expect = writeExpectation(w->aliases.path(QStringLiteral("tipos.json")), cases);
        for (const QString& file : {xls, xlsx}) {
            QString output;
            QVERIFY2(xlscheck(file, &output, {"--expect", expect}) == 0,
                     qPrintable(file + "\n" + checkerReport(output)));
        }
    }

    void updatesReachTheFile() {
        const auto w = open();
        w->run(QStringLiteral("UPDATE tipos SET nome = 'mudou' WHERE id = 3"), Qt::Key_F3);
        QVERIFY2(w->modals.boxes().isEmpty(), qPrintable(w->modals.texts()));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("odbc-check"));
        db.setDatabaseName(w->aliases.path(QStringLiteral("odbc.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT nome FROM tipos WHERE id = 3")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("mudou"));
    }

    void largeResultOpensAtOnce() {
        const auto w = open();
        w->run(QStringLiteral("SELECT * FROM grande ORDER BY id"), Qt::Key_F2);
        QVERIFY2(w->modals.boxes().isEmpty(), qPrintable(w->modals.texts()));
        QVERIFY2(w->form->qryExecuta->fetchedCount() < 10000,
                 qPrintable(QString::number(w->form->qryExecuta->fetchedCount())));
        QCOMPARE(w->form->qryExecuta->RecordCount(), 100000);
    }
    // The file behind the ODBC alias and the journals its driver writes are never replaced by a save.
    void databaseFilesAreNeverTheOutput_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("the database") << "odbc.db";
        QTest::newRow("its write-ahead log") << "odbc.db-wal";
    }
    void databaseFilesAreNeverTheOutput() {
        QFETCH(QString, name);
        const auto w = open();
        const QString output = w->aliases.path(name);
        const QByteArray database = fileBytes(w->aliases.path(QStringLiteral("odbc.db")));
        qputenv("QUELVAR_ALIASES", w->aliases.aliasFile().toUtf8());
        const CliRun run =
            runCli({"--alias", "ARQUIVO", "--output", output, "--sql", "SELECT id FROM tipos"});
        QVERIFY2(run.code == 2 && run.err.contains(QStringLiteral("é o banco de dados do alias ARQUIVO")),
                 qPrintable(run.err));
        w->run(QStringLiteral("SELECT id FROM tipos"), Qt::Key_F2);
        saveResults(*w, name);
        const QString text = w->modals.boxes().last().text;
        QVERIFY2(text.startsWith(QStringLiteral("Não foi possível salvar os resultados: ")),
                 qPrintable(text));
        QCOMPARE(fileBytes(w->aliases.path(QStringLiteral("odbc.db"))), database);
        QVERIFY(!QFileInfo::exists(w->aliases.path(QStringLiteral("odbc.db-wal"))));
    }
};

QTEST_MAIN(TestOdbc)
#include "tst_odbc.moc"
