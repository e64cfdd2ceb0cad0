#include "tests/app/ServerWindow.h"
#include "tests/cli/CliProcess.h"

#include "platform/data/TField.h"
#include "platform/spreadsheet/Registration.h"

using namespace quelvar::spreadsheet;

namespace {

QString stateFile(const char* name) {
    return fixtureFile(QStringLiteral(QUELVAR_FIREBIRD_STATE), name);
}

QString serverAliases() {
    return stateFile("aliases.ini") + QStringLiteral("\n[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n");
}

// The table of every type; Firebird names columns in upper case.
const QList<ColumnCase>& typeCases() {
    static const QList<ColumnCase> cases{
        {"ID", ftInteger, {"int:1", "int:2", "int:3"}},
        {"PEQUENO", ftSmallint, {"int:32767", "int:-32768", "null"}},
        {"INTEIRO", ftInteger, {"int:2147483647", "int:-2147483648", "null"}},
        {"GRANDE", ftLargeint, {"int:9223372036854775807", "int:-9223372036854775808", "null"}},
        {"EXATO", ftBCD, {"double:12345678901.2345", "double:-1e-04", "null"}},
        {"CURTO", ftBCD, {"double:9999999.99", "double:-1234567.89", "null"}},
        {"MIUDO", ftBCD, {"double:999.9", "double:-0.1", "null"}},
        {"REAL4", ftFloat, {"double:1.1", "double:-3.25", "null"}},
        {"REAL8", ftFloat, {"double:1.7976931348623157e+308", "double:-1.5e+300", "null"}},
        {"LOGICO", ftBoolean, {"bool:true", "bool:false", "null"}},
        {"DIA", ftDate, {"date:2999-12-31", "date:0001-01-01", "null"}},
        {"HORA", ftTime, {"time:23:59:59.999", "time:00:00:00.000", "null"}},
        {"MOMENTO",
         ftDateTime,
         {"datetime:2999-12-31T23:59:59.999", "datetime:2024-03-15T13:45:30.500", "null"}},
        {"VARIAVEL", ftString, {"text:São Paulo", "text:", "null"}},
        {"FIXO", ftFixedChar, {"text:abc  ", "text:     ", "null"}},
        {"TEXTO", ftMemo, {"text:Ação à vista", "text:", "null"}},
        {"BINARIO", ftBlob, {"blob:00ff10", "blob:", "null"}},
    };
    return cases;
}

} // namespace

class TestFirebird : public QObject {
    Q_OBJECT

    QString password_;

    void connect(Window& w) {
        w.modals.thenAnswer(logIn(password_));
        w.connectTo(QStringLiteral("FIREBIRD"));
    }

private slots:
    void initTestCase() {
        registerSpreadsheetApplication();
        password_ = stateFile("password");
        QVERIFY2(!password_.isEmpty(), "the Firebird test server did not start");
    }

    void logins_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fragment"); // part of the server's or the login's message; empty: connects
        QTest::newRow("cancelled") << "FIREBIRD" << true << ""
                                   << "Não é possível conectar";
        QTest::newRow("wrong password") << "FIREBIRD" << false << "senha-errada-123"
                                        << "password";
        QTest::newRow("right password") << "FIREBIRD" << false << ""
                                        << "";
        QTest::newRow("unreachable port") << "DESLIGADO" << false << "qualquer-coisa-9"
                                          << "127.0.0.1";
    }
    void logins() {
        QFETCH(QString, alias);
        QFETCH(bool, cancel);
        QFETCH(QString, password);
        QFETCH(QString, fragment);
        checkLogin(serverAliases(), alias, cancel, password, password_, fragment);
    }

    // Shown in the grid, saved by the window as .xls and by the command line as .xlsx, both read back.
    void everyTypeShownAndExported() {
        const QList<ColumnCase>& cases = typeCases();
        Window w(serverAliases());
        connect(w);
        const QString sql = QStringLiteral("SELECT %1 FROM tipos ORDER BY id").arg(columnList(cases));
        w.run(sql, Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        const QString wrong = differences(w.form->qryExecuta, cases);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const auto dia = std::find_if(cases.cbegin(), cases.cend(),
                                      [](const ColumnCase& c) { return qstrcmp(c.name, "DIA") == 0; });
        QCOMPARE(w.cell(0, int(dia - cases.cbegin())),
                 QStringLiteral("31/12/2999")); // the grid shows the local form

        const QString xls = saveResults(w, QStringLiteral("tipos.xls"));
        QVERIFY2(w.modals.boxes().size() == 2, qPrintable(w.modals.texts()));
        const QString xlsx = w.aliases.path(QStringLiteral("tipos.xlsx"));
        qputenv("QUELVAR_ALIASES", w.aliases.aliasFile().toUtf8());
        const CliRun run =
            runCli({"--alias", "FIREBIRD", "--output", xlsx, "--sql", sql}, password_.toUtf8() + "\n");
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QString expect = writeExpectation(w.aliases.path(QStringLiteral("tipos.json")), cases);
        for (const QString& file : {xls, xlsx}) {
            QString output;
            // FreeXL's day count drifts by days in centuries to come; the other readers agree on them.
            QVERIFY2(xlscheck(file, &output, {"--expect", expect, "--skip", "freexl"}) == 0,
                     qPrintable(file + "\n" + checkerReport(output)));
        }
    }

    void updatesReachTheServer() {
        Window w(serverAliases());
        connect(w);
        w.run(QStringLiteral("UPDATE tipos SET variavel = 'mudou' WHERE id = 3"), Qt::Key_F3);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        // Seen on a connection of its own.
        Window other(serverAliases());
        connect(other);
        other.run(QStringLiteral("SELECT variavel FROM tipos WHERE id = 3"), Qt::Key_F2);
        QCOMPARE(other.cell(0, 0), QStringLiteral("mudou"));
        w.run(QStringLiteral("UPDATE tipos SET variavel = NULL WHERE id = 3"), Qt::Key_F3);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
    }

    // The command line only reads: a statement that writes is refused before it runs.
    void exportRefusesWhatWrites() {
        Window w(serverAliases());
        qputenv("QUELVAR_ALIASES", w.aliases.aliasFile().toUtf8());
        const QString output = w.aliases.path(QStringLiteral("escrito.xlsx"));
        const CliRun run = runCli({"--alias", "FIREBIRD", "--output", output, "--sql",
                                   "UPDATE tipos SET variavel = 'escrito' WHERE id = 3"},
                                  password_.toUtf8() + "\n");
        QVERIFY2(run.code != 0 && run.err.contains(refusal::noRows), qPrintable(run.err));
        QVERIFY(!QFile::exists(output));
        connect(w);
        w.run(QStringLiteral("SELECT count(*) FROM tipos WHERE variavel = 'escrito'"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QStringLiteral("0"));
    }

    // Opening reads only what the grid shows; a result left half-read does not block the next statement.
    void largeResultOpensAtOnce() {
        Window w(serverAliases());
        connect(w);
        w.run(QStringLiteral("SELECT * FROM grande ORDER BY id"), Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QVERIFY2(w.form->qryExecuta->fetchedCount() < 10000,
                 qPrintable(QString::number(w.form->qryExecuta->fetchedCount())));
        w.run(QStringLiteral("SELECT count(*) FROM grande"), Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.cell(0, 0), QStringLiteral("100000"));
        w.run(QStringLiteral("SELECT * FROM grande ORDER BY id"), Qt::Key_F2);
        QCOMPARE(w.form->qryExecuta->RecordCount(), 100000);
        QCOMPARE(w.cell(0, 2), QStringLiteral("linha 1"));
    }
};

QTEST_MAIN(TestFirebird)
#include "tst_firebird.moc"
