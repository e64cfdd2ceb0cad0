#include "tests/app/ServerWindow.h"
#include "tests/cli/CliProcess.h"

#include "platform/data/TField.h"
#include "platform/spreadsheet/objects/Registration.h"

#include <sys/stat.h>

using namespace quelvar::spreadsheet;

namespace {

QString stateFile(const char* name) {
    return fixtureFile(QStringLiteral(QUELVAR_FIREBIRD_STATE), name);
}

QString serverAliases() {
    return stateFile("aliases.ini") + QStringLiteral("\n[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n");
}

// The test server under another alias, which names a character set of its own.
QString charsetAlias(const QString& charset) {
    return QStringLiteral("\n[CONJUNTO]\nTYPE=INTRBASE\nSERVER NAME=127.0.0.1/%1:%2\n"
                          "USER NAME=quelvar_test\nCHARSET=%3\n")
        .arg(stateFile("port"), stateFile("database"), charset);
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
        // Past 15 digits a double would round them: their exact text instead.
        {"LIMITE18", ftBCD, {"text:922337203685477.5807", "text:-922337203685477.5808", "null"}},
        {"INTEIRO18", ftLargeint, {"int:999999999999999999", "int:-999999999999999999", "null"}},
        {"LIMITE9", ftBCD, {"double:21474836.47", "double:-21474836.48", "null"}},
        {"LIMITE4", ftBCD, {"double:3276.7", "double:-3276.8", "null"}},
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

    void scaledDecimalsShowTheirScale_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::newRow("numeric(9,2)") << "SELECT CAST(27.8 AS NUMERIC(9,2)) AS v FROM RDB$DATABASE"
                                      << "27,80";
        QTest::newRow("decimal(18,4)") << "SELECT CAST(1.5 AS DECIMAL(18,4)) AS v FROM RDB$DATABASE"
                                       << "1,5000";
        QTest::newRow("decimal(4,1), negative") << "SELECT CAST(-3 AS DECIMAL(4,1)) AS v FROM RDB$DATABASE"
                                                << "-3,0";
    }
    // The grid shows a decimal with the digits its type declares.
    void scaledDecimalsShowTheirScale() {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        Window w(serverAliases());
        connect(w);
        w.run(sql, Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.cell(0, 0), text);
    }

    void updatesReachTheServer() {
        Window w(serverAliases());
        connect(w);
        w.run(QStringLiteral("UPDATE tipos SET variavel = 'mudou' WHERE id = 3"), Qt::Key_F3);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        {
            // Seen on a connection of its own.
            Window other(serverAliases());
            connect(other);
            other.run(QStringLiteral("SELECT variavel FROM tipos WHERE id = 3"), Qt::Key_F2);
            QCOMPARE(other.cell(0, 0), QStringLiteral("mudou"));
        }
        // Put back from the first window, which must be the one that runs it, without a word.
        w.modals.clear();
        w.run(QStringLiteral("UPDATE tipos SET variavel = NULL WHERE id = 3"), Qt::Key_F3);
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        w.run(QStringLiteral("SELECT variavel FROM tipos WHERE id = 3"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QString());
    }

    // The command line only reads: a statement that writes is refused before it runs, and one that writes
    // while it returns rows fails in the read-only transaction it runs in.
    void exportRefusesWhatWrites_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("update") << "UPDATE tipos SET variavel = 'escrito' WHERE id = 3" << refusal::noRows;
        QTest::newRow("block returning rows")
            << "EXECUTE BLOCK RETURNS (n integer) AS BEGIN "
               "UPDATE tipos SET variavel = 'escrito' WHERE id = 3; n = 1; SUSPEND; END"
            << "read-only transaction";
    }
    void exportRefusesWhatWrites() {
        QFETCH(QString, sql);
        QFETCH(QString, fragment);
        Window w(serverAliases());
        qputenv("QUELVAR_ALIASES", w.aliases.aliasFile().toUtf8());
        const QString output = w.aliases.path(QStringLiteral("escrito.xlsx"));
        const CliRun run =
            runCli({"--alias", "FIREBIRD", "--output", output, "--sql", sql}, password_.toUtf8() + "\n");
        QVERIFY2(run.code != 0 && run.err.contains(fragment), qPrintable(run.err));
        QVERIFY(!QFile::exists(output));
        connect(w);
        w.run(QStringLiteral("SELECT count(*) FROM tipos WHERE variavel = 'escrito'"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QStringLiteral("0"));
    }

    // The database's file, named by the alias as a path on this machine, is never replaced by a save.
    void databaseFileIsNeverTheOutput_data() {
        QTest::addColumn<bool>("window");
        QTest::newRow("Salvar Resultados") << true;
        QTest::newRow("command line") << false;
    }
    void databaseFileIsNeverTheOutput() {
        QFETCH(bool, window);
        const QString database = stateFile("database");
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(database).constData(), &before), 0);
        Window w(serverAliases());
        if (window) {
            connect(w);
            w.run(QStringLiteral("SELECT id FROM tipos"), Qt::Key_F2);
            // Named through a link beside the alias file, as a user's shortcut would be.
            QVERIFY(QFile::link(database, w.aliases.path(QStringLiteral("banco.xls"))));
            saveResults(w, QStringLiteral("banco.xls"));
            const QString text = w.modals.boxes().last().text;
            QVERIFY2(text.startsWith(QStringLiteral("Não foi possível salvar os resultados: ")),
                     qPrintable(text));
        } else {
            qputenv("QUELVAR_ALIASES", w.aliases.aliasFile().toUtf8());
            const CliRun run =
                runCli({"--alias", "FIREBIRD", "--output", database, "--sql", "SELECT id FROM tipos"},
                       password_.toUtf8() + "\n");
            QVERIFY2(run.code == 2 &&
                         run.err.contains(QStringLiteral("é o banco de dados do alias FIREBIRD")),
                     qPrintable(run.err));
        }
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(database).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino); // a save would have renamed a new file into place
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

    // F2 of what yields no rows still runs it and commits; a procedure's outputs are its one row; the
    // server's own words for a statement it refuses.
    void statementsWithoutRowsAndErrors() {
        Window w(serverAliases());
        connect(w);
        auto lastBox = [&] { return w.modals.boxes().size() > 1 ? w.modals.boxes().last().text : QString(); };
        w.run(QStringLiteral("UPDATE tipos SET variavel = 'por F2' WHERE id = 3"), Qt::Key_F2);
        QCOMPARE(lastBox(), QStringLiteral("Erro ao criar handle do cursor."));
        // Read in a transaction of its own, which sees only what is committed.
        w.run(QStringLiteral("SELECT variavel FROM tipos WHERE id = 3"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QStringLiteral("por F2"));
        w.run(QStringLiteral("UPDATE tipos SET variavel = NULL WHERE id = 3"), Qt::Key_F3);

        const qsizetype boxes = w.modals.boxes().size();
        w.run(QStringLiteral("EXECUTE PROCEDURE dobro(21)"), Qt::Key_F2);
        QCOMPARE(w.modals.boxes().size(), boxes);
        QCOMPARE(w.form->qryExecuta->RecordCount(), 1);
        QCOMPARE(w.cell(0, 0), QStringLiteral("42"));

        w.run(QStringLiteral("SELECT * FROM nada"), Qt::Key_F2);
        QCOMPARE(w.modals.boxes().size(), boxes + 1);
        QCOMPARE(lastBox(),
                 QStringLiteral("Dynamic SQL Error - SQL error code = -204 - Table unknown - NADA - "
                                "At line 1, column 15."));
    }

    // The driver attaches in UTF8 whatever the alias asks: every text comes in UTF-8, but one stored with no
    // character set keeps the bytes it was written with, in the set the alias names.
    void textsInTheAliasCharset_data() {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("bytes"); // of a text with no set, in hexadecimal
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF8") << "UTF8"
                              << "53c3a36f"
                              << "São";
        QTest::newRow("WIN1252") << "WIN1252"
                                 << "53e36f"
                                 << "São";
        QTest::newRow("WIN1251") << "WIN1251"
                                 << "53e36f"
                                 << "Sгo";
    }
    void textsInTheAliasCharset() {
        QFETCH(QString, charset);
        QFETCH(QString, bytes);
        QFETCH(QString, text);
        Window w(serverAliases() + charsetAlias(charset));
        w.modals.thenAnswer(logIn(password_));
        w.connectTo(QStringLiteral("CONJUNTO"));
        w.run(QStringLiteral("SELECT variavel, fixo, texto, 'é' || fixo AS \"Ação\", "
                             "CAST(x'%1' AS VARCHAR(8) CHARACTER SET NONE), "
                             "CAST(x'%1' AS BLOB SUB_TYPE TEXT CHARACTER SET NONE) FROM tipos WHERE id = 1")
                  .arg(bytes),
              Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.cell(0, 0), QStringLiteral("São Paulo"));
        QCOMPARE(w.cell(0, 1), QStringLiteral("abc  "));
        QCOMPARE(w.cell(0, 2), QStringLiteral("Ação à vista"));
        QCOMPARE(w.cell(0, 3), QStringLiteral("éabc  "));
        QCOMPARE(w.title(3), QStringLiteral("Ação"));
        QCOMPARE(w.cell(0, 4), text);
        QCOMPARE(w.cell(0, 5), text);
    }
};

QTEST_MAIN(TestFirebird)
#include "tst_firebird.moc"
