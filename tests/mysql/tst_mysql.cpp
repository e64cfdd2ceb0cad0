#include "tests/app/ServerWindow.h"
#include "tests/cli/CliProcess.h"

#include "platform/data/TField.h"
#include "platform/spreadsheet/objects/Registration.h"

using namespace quelvar::spreadsheet;

namespace {

QString stateFile(const char* name) {
    return fixtureFile(QStringLiteral(QUELVAR_MARIADB_STATE), name);
}

QString serverAliases() {
    return stateFile("aliases.ini") + QStringLiteral("\n[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n");
}

// The table of every type as the server's own client library gives it.
const QList<ColumnCase>& nativeCases() {
    static const QList<ColumnCase> cases{
        {"id", ftInteger, {"int:1", "int:2", "int:3"}},
        {"minimo", ftSmallint, {"int:127", "int:-128", "null"}},
        {"pequeno", ftSmallint, {"int:32767", "int:-32768", "null"}},
        {"medio", ftInteger, {"int:8388607", "int:-8388608", "null"}},
        {"inteiro", ftInteger, {"int:2147483647", "int:-2147483648", "null"}},
        {"grande", ftLargeint, {"int:9223372036854775807", "int:-9223372036854775808", "null"}},
        {"semsinal", ftLargeint, {"text:18446744073709551615", "int:0", "null"}},
        {"decimal_", ftBCD, {"text:123456789012345678901234567.891", "double:-0.001", "null"}},
        {"dinheiro", ftBCD, {"double:1234.56", "double:-0.01", "null"}},
        {"real4", ftFloat, {"double:1.1", "double:-3.25", "null"}},
        {"real8", ftFloat, {"double:1.7976931348623157e+308", "double:5e-324", "null"}},
        {"logico", ftSmallint, {"int:1", "int:0", "null"}},
        {"bits", ftLargeint, {"int:4095", "int:0", "null"}},
        {"dia", ftDate, {"date:2999-12-31", "date:1000-01-01", "null"}},
        {"hora", ftTime, {"text:838:59:59.000", "text:-01:02:03.500", "null"}},
        {"momento",
         ftDateTime,
         {"datetime:2999-12-31T23:59:59.999", "datetime:2024-03-15T13:45:30.500", "null"}},
        {"ano", ftSmallint, {"int:2155", "int:1901", "null"}},
        {"variavel", ftString, {"text:São Paulo", "text:", "null"}},
        {"fixo", ftFixedChar, {"text:abc", "text:", "null"}},
        {"texto", ftMemo, {"text:Ação à vista", "text:", "null"}},
        {"binario", ftBlob, {"blob:00ff10", "blob:", "null"}},
        {"escolha", ftFixedChar, {"text:não", "text:sim", "null"}},
    };
    return cases;
}

// The same table through the ODBC driver. Its driver writes a double in 10 digits and cannot hold a TIME past
// 24 hours or below zero: those two columns are cut on its side, before any value reaches us.
const QList<ColumnCase>& odbcCases() {
    static const QList<ColumnCase> cases = [] {
        QList<ColumnCase> cases;
        for (const ColumnCase& c : nativeCases()) {
            const QLatin1String name(c.name);
            if (name == QLatin1String("real8") || name == QLatin1String("hora")) continue;
            if (name == QLatin1String("bits"))
                cases.append({c.name, ftBlob, {"blob:0fff", "blob:0000", "null"}});
            else
                cases.append(c);
        }
        return cases;
    }();
    return cases;
}

} // namespace

class TestMySql : public QObject {
    Q_OBJECT

    QString password_;

    void connect(Window& w, const QString& alias) {
        w.modals.thenAnswer(logIn(password_));
        w.connectTo(alias);
    }

private slots:
    void initTestCase() {
        registerSpreadsheetApplication();
        password_ = stateFile("password");
        QVERIFY2(!password_.isEmpty(), "the MariaDB test server did not start");
    }

    void logins_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fragment"); // part of the server's or the login's message; empty: connects
        for (const char* alias : {"MARIADB", "MARIADB_ODBC"}) {
            QTest::addRow("%s cancelled", alias) << alias << true << ""
                                                 << "Não é possível conectar";
            QTest::addRow("%s wrong password", alias) << alias << false << "senha-errada-123"
                                                      << "quelvar_test";
            QTest::addRow("%s right password", alias) << alias << false << ""
                                                      << "";
        }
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
    void everyTypeShownAndExported_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("odbc");
        QTest::newRow("MYSQL") << "MARIADB" << false;
        QTest::newRow("ODBC") << "MARIADB_ODBC" << true;
    }
    void everyTypeShownAndExported() {
        QFETCH(QString, alias);
        QFETCH(bool, odbc);
        const QList<ColumnCase>& cases = odbc ? odbcCases() : nativeCases();
        Window w(serverAliases());
        connect(w, alias);
        const QString sql = QStringLiteral("SELECT %1 FROM tipos ORDER BY id").arg(columnList(cases));
        w.run(sql, Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        const QString wrong = differences(w.form->qryExecuta, cases);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const auto dia = std::find_if(cases.cbegin(), cases.cend(),
                                      [](const ColumnCase& c) { return qstrcmp(c.name, "dia") == 0; });
        QCOMPARE(w.cell(0, int(dia - cases.cbegin())),
                 QStringLiteral("31/12/2999")); // the grid shows the local form

        const QString xls = saveResults(w, QStringLiteral("tipos.xls"));
        QVERIFY2(w.modals.boxes().size() == 2, qPrintable(w.modals.texts()));
        const QString xlsx = w.aliases.path(QStringLiteral("tipos.xlsx"));
        qputenv("QUELVAR_ALIASES", w.aliases.aliasFile().toUtf8());
        const CliRun run =
            runCli({"--alias", alias, "--output", xlsx, "--sql", sql}, password_.toUtf8() + "\n");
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
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        for (const char* alias : {"MARIADB", "MARIADB_ODBC"}) {
            QTest::addRow("%s decimal(10,2)", alias) << alias << "SELECT CAST(27.8 AS DECIMAL(10,2)) AS v"
                                                     << "27,80";
            QTest::addRow("%s decimal(6,3), negative", alias)
                << alias << "SELECT CAST(-0.5 AS DECIMAL(6,3)) AS v"
                << "-0,500";
            QTest::addRow("%s decimal(12,2), a column", alias)
                << alias << "SELECT dinheiro AS v FROM tipos ORDER BY id LIMIT 1"
                << "1234,56";
        }
    }
    // The grid shows a decimal with the digits its type declares, natively and through ODBC alike.
    void scaledDecimalsShowTheirScale() {
        QFETCH(QString, alias);
        QFETCH(QString, sql);
        QFETCH(QString, text);
        Window w(serverAliases());
        connect(w, alias);
        w.run(sql, Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.cell(0, 0), text);
    }

    void updatesReachTheServer_data() {
        QTest::addColumn<QString>("alias");
        QTest::newRow("MYSQL") << "MARIADB";
        QTest::newRow("ODBC") << "MARIADB_ODBC";
    }
    void updatesReachTheServer() {
        QFETCH(QString, alias);
        Window w(serverAliases());
        connect(w, alias);
        w.run(QStringLiteral("UPDATE tipos SET texto = 'mudou %1' WHERE id = 3").arg(alias), Qt::Key_F3);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        {
            // Seen through the other alias, on a connection of its own.
            Window other(serverAliases());
            connect(other, alias == QLatin1String("MARIADB") ? QStringLiteral("MARIADB_ODBC")
                                                             : QStringLiteral("MARIADB"));
            other.run(QStringLiteral("SELECT texto FROM tipos WHERE id = 3"), Qt::Key_F2);
            QCOMPARE(other.cell(0, 0), QStringLiteral("mudou ") + alias);
        }
        // Put back from the first window, which must be the one that runs it, without a word.
        w.modals.clear();
        w.run(QStringLiteral("UPDATE tipos SET texto = NULL WHERE id = 3"), Qt::Key_F3);
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        w.run(QStringLiteral("SELECT texto FROM tipos WHERE id = 3"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QString());
    }

    // The command line only reads: a statement that writes is refused before it runs.
    void exportRefusesWhatWrites_data() { updatesReachTheServer_data(); }
    void exportRefusesWhatWrites() {
        QFETCH(QString, alias);
        Window w(serverAliases());
        qputenv("QUELVAR_ALIASES", w.aliases.aliasFile().toUtf8());
        const QString output = w.aliases.path(QStringLiteral("escrito.xlsx"));
        const CliRun run = runCli({"--alias", alias, "--output", output, "--sql",
                                   "UPDATE tipos SET texto = 'escrito' WHERE id = 3"},
                                  password_.toUtf8() + "\n");
        QVERIFY2(run.code != 0 && (run.err.contains(refusal::noRows) || run.err.contains(refusal::changes)),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(output));
        connect(w, alias);
        w.run(QStringLiteral("SELECT count(*) FROM tipos WHERE texto = 'escrito'"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QStringLiteral("0"));
    }

    // Opening reads only what the grid shows; a result left half-read does not block the next statement.
    void largeResultOpensAtOnce_data() { updatesReachTheServer_data(); }
    void largeResultOpensAtOnce() {
        QFETCH(QString, alias);
        Window w(serverAliases());
        connect(w, alias);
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
    // A user name with ';' in it is one value for the ODBC driver: it cannot add a statement to run at login
    // (INITSTMT) or another port, neither typed in "Database Login" nor given to the command line.
    void odbcUserIsOneValue_data() {
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("login dialog, init statement") << true << ";INITSTMT=DELETE FROM tipos WHERE id = 3";
        QTest::newRow("--user, init statement") << false << ";INITSTMT=DELETE FROM tipos WHERE id = 3";
        QTest::newRow("--user, braces") << false << "};INITSTMT={DELETE FROM tipos WHERE id = 3";
    }
    void odbcUserIsOneValue() {
        QFETCH(bool, window);
        QFETCH(QString, suffix);
        const QString user = QStringLiteral("quelvar_test") + suffix;
        const auto rows = [this] {
            QVariant count;
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("contagem"));
                db.setHostName(QStringLiteral("127.0.0.1"));
                db.setPort(stateFile("port").toInt());
                db.setDatabaseName(QStringLiteral("quelvar"));
                db.setUserName(QStringLiteral("quelvar_test"));
                db.setPassword(password_);
                if (db.open()) {
                    QSqlQuery q(db);
                    if (q.exec(QStringLiteral("SELECT count(*) FROM tipos WHERE id = 3")) && q.next())
                        count = q.value(0);
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("contagem"));
            return count;
        };
        QCOMPARE(rows(), QVariant(1));
        if (window) {
            Window w(serverAliases());
            const QString password = password_;
            w.modals.thenAnswer([user, password](QDialog& d) {
                auto* name = d.findChild<QLineEdit*>(QStringLiteral("UserName"));
                auto* pass = d.findChild<QLineEdit*>(QStringLiteral("Password"));
                if (!name || !pass) return int(QDialog::Rejected);
                name->setText(user);
                QTest::keyClicks(pass, password);
                return int(QDialog::Accepted);
            });
            w.connectTo(QStringLiteral("MARIADB_ODBC"));
            QCOMPARE(w.form->Button1->text(), QStringLiteral("Conectar"));
        } else {
            TestAliases aliases;
            aliases.write(serverAliases());
            qputenv("QUELVAR_ALIASES", aliases.aliasFile().toUtf8());
            const CliRun run =
                runCli({"--alias", "MARIADB_ODBC", "--user", user, "--output",
                        aliases.path(QStringLiteral("saida.xls")), "--sql", "SELECT id FROM tipos"},
                       password_.toUtf8() + "\n");
            QVERIFY2(run.code == 1, qPrintable(run.err));
        }
        QCOMPARE(rows(), QVariant(1));
    }
};

QTEST_MAIN(TestMySql)
#include "tst_mysql.moc"
