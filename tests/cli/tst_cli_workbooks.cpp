// Workbooks ready to work in: bold frozen titles, an autofilter and number formats, read back by independent
// readers; and one workbook of several sheets from a script of statements.
#include "tests/cli/CliProcess.h"
#include "tests/support/SheetReader.h"
#include "tests/support/TestAliases.h"
#include "tests/support/XlsFile.h"

#include "cli/SqlScript.h"
#include "export/FieldNumberFormat.h"
#include "platform/data/TField.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace quelvar::cli;
using namespace quelvar::data;

namespace {

// How each sheet is shown, as sheet_looks.py reads it with openpyxl or xlrd.
QJsonArray sheetLooks(const QString& path, QString& error) {
    // QUELVAR_SOURCE_DIR must be a string literal, as the compiler joins it to the script's path;
    // the workbook's path is the script's one argument.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QUELVAR_SOURCE_DIR "/tests/cli/sheet_looks.py"), path});
    // An empty text from waitForEnd means the process ended and its exit code can be read;
    // anything else goes to the caller as the error, with no sheets.
    if (const QString unfinished = waitForEnd(python, 120000); !unfinished.isEmpty()) {
        error = unfinished;
        return {};
    }
    // A script that ends with an error hands over its standard error, so a Python traceback shows
    // up in the failing test's message.
    if (python.exitCode() != 0) {
        error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    // Output that does not parse as a JSON array comes back as an empty array with error still
    // empty, so callers compare the count or the names of the sheets before they index one.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

QJsonArray strings(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

// One flag per column, to compare with a sheet's whole "bold" list at once: bools(2, true) is
// [true, true], so a missing or extra column fails as well.
QJsonArray bools(int count, bool value) {
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(value);
    return a;
}

// Keeps the order the reader gave, so one comparison checks the count, the names and the order of
// the sheets. A sheet with no name leaves an empty piece between the bars.
QString namesOf(const QJsonArray& looks) {
    QStringList names;
    for (const QJsonValue& sheet : looks)
        names << sheet.toObject().value(QLatin1String("name")).toString();
    return names.join(QLatin1Char('|'));
}

} // namespace

// Qt Test runs the private slots in the order declared, each once per row of the slot of the same
// name ending in _data. The alias directory and its database are shared by them all and made only
// once, so a change to the data stays for the tests after it. The LibreOffice test updates client
// 1, whose first values readersSeeTheSheetReady compares, and so it has to stay behind that one.
class TestCliWorkbooks : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAliases> aliases_;

    QString path(const QString& name) const { return aliases_->path(name); }

private slots:
    void initTestCase() {
        aliases_ = std::make_unique<TestAliases>();
        // Child processes inherit this environment, which is how the export program finds the DEMO
        // alias; it has to be set before the first run.
        qputenv("QUELVAR_ALIASES", aliases_->aliasFile().toUtf8());
        // When this fails, Qt Test runs none of the other slots, so a program that was not built
        // gives one failure here and not one in each test.
        QVERIFY(QFileInfo::exists(QStringLiteral(QUELVAR_EXPORT_PROGRAM)));
    }

    void splitScript_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements"); // "sheet|sql", the sheet empty when not named
        QTest::newRow("one, no semicolon") << "SELECT 1" << QStringList{"|SELECT 1"};
        // Blanks around a statement and its closing semicolon are not part of its text, and the
        // blank rest after the semicolon makes no second statement.
        QTest::newRow("trailing semicolon and blanks") << "  SELECT 1 ;\n\n" << QStringList{"|SELECT 1"};
        QTest::newRow("three") << "SELECT 1; SELECT 2;SELECT 3"
                               << QStringList{"|SELECT 1", "|SELECT 2", "|SELECT 3"};
        // A doubled quote stays inside the text: after 'it''s the semicolon is still quoted, and
        // only the last apostrophe closes it.
        QTest::newRow("semicolons in quotes")
            << "SELECT 'a;b', \"c;d\", `e;f`; SELECT 'it''s;'"
            << QStringList{"|SELECT 'a;b', \"c;d\", `e;f`", "|SELECT 'it''s;'"};
        QTest::newRow("semicolons in comments")
            << "SELECT 1 -- one; two\n; /* a; /* nested; */ b; */ SELECT 2"
            << QStringList{"|SELECT 1 -- one; two", "|SELECT 2"};
        // A dollar quote ends only at its own tag: inside $f$ the $$ is plain text, so both
        // semicolons around it belong to the body.
        QTest::newRow("dollar-quoted bodies")
            << "SELECT $$a;b$$, $f$x;$$;y$f$; SELECT 2"
            << QStringList{"|SELECT $$a;b$$, $f$x;$$;y$f$", "|SELECT 2"};
        // If the $ of a$1 opened a quote, the semicolon after it would be swallowed and both
        // statements would come back as one.
        QTest::newRow("parameters are no dollar quotes")
            << "SELECT a$1; SELECT 2" << QStringList{"|SELECT a$1", "|SELECT 2"};
        QTest::newRow("only comments and semicolons") << "-- nada\n;;/* nada */;" << QStringList();
        // A marker is found in capitals and without blanks, its name is trimmed, and an ordinary
        // comment between it and the statement before changes nothing. On the line of the previous
        // semicolon it names the statement that follows. It serves one statement only, so SELECT 4
        // has no name.
        QTest::newRow("sheet markers")
            << "-- planilha: Vendas do mês\nSELECT 1;\n-- outro comentário\n--PLANILHA:Estoque  \n"
               "SELECT 2; -- planilha: Terceira\nSELECT 3;\nSELECT 4"
            << QStringList{"Vendas do mês|SELECT 1", "Estoque|SELECT 2", "Terceira|SELECT 3", "|SELECT 4"};
        // The statement has begun at SELECT 1, so the marker is only a comment in its text and
        // stays there.
        QTest::newRow("a marker inside a statement names nothing")
            << "SELECT 1\n-- planilha: Tarde\n, 2" << QStringList{"|SELECT 1\n-- planilha: Tarde\n, 2"};
        // The first END closes the CASE, not the block. Taken for the block's, it would cut the
        // statement before SUSPEND; the split may come only at the semicolon after the last END.
        QTest::newRow("a block's body, with a CASE inside")
            << "EXECUTE BLOCK RETURNS (n INT) AS BEGIN n = CASE WHEN 1 = 1 THEN 1 END; SUSPEND; END; SELECT 2"
            << QStringList{"|EXECUTE BLOCK RETURNS (n INT) AS BEGIN n = CASE WHEN 1 = 1 THEN 1 END; SUSPEND; END",
                           "|SELECT 2"};
        // Outside a block the END of a CASE has nothing more to close, and the semicolon right
        // after it splits as usual.
        QTest::newRow("an END of a CASE alone") << "SELECT CASE WHEN a THEN 1 END; SELECT 2"
                                                 << QStringList{"|SELECT CASE WHEN a THEN 1 END", "|SELECT 2"};
        // No error is raised here: the rest of the script, semicolons included, becomes one
        // statement.
        QTest::newRow("an unclosed quote runs to the end")
            << "SELECT 'a;b; SELECT 2" << QStringList{"|SELECT 'a;b; SELECT 2"};
    }
    void splitScript() {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QStringList got;
        // The full name is needed: within this class splitScript alone finds the slot, which hides
        // the function.
        for (const ScriptStatement& s : quelvar::cli::splitScript(script))
            got << s.sheetName + QLatin1Char('|') + s.sql;
        QCOMPARE(got, statements);
    }

    // A row with an error text expects no names, since the test stops once the message has
    // matched.
    void sheetNames_data() {
        QTest::addColumn<QStringList>("marked"); // one per statement; "-" for none
        QTest::addColumn<QStringList>("reserved");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("error");
        // A default name takes the statement's place in the script, not a count of the unnamed
        // ones: the third is Plan3 although no sheet is called Plan2.
        QTest::newRow("defaults by place") << QStringList{"-", "Vendas", "-"} << QStringList()
                                           << QStringList{"Plan1", "Vendas", "Plan3"} << QString();
        // By its place the second statement would be Plan2, but the first has taken that name, so
        // it moves on to the next number.
        QTest::newRow("a default skips a name taken")
            << QStringList{"Plan2", "-"} << QStringList() << QStringList{"Plan2", "Plan3"} << QString();
        // The longest name allowed, with the first one that is too long in the next row; Excel's
        // limit is 31 characters.
        QTest::newRow("31 characters") << QStringList{QString(31, QLatin1Char('x'))} << QStringList()
                                       << QStringList{QString(31, QLatin1Char('x'))} << QString();
        QTest::newRow("32 characters") << QStringList{QString(32, QLatin1Char('x'))} << QStringList()
                                       << QStringList() << "passa de 31 caracteres";
        // Each character Excel forbids in a sheet name gets a row of its own, so a failure tells
        // which one slipped through.
        for (const QString c : {"[", "]", ":", "*", "?", "/", "\\"})
            QTest::addRow("forbidden %s", qPrintable(c))
                << QStringList{"Vendas" + c + "2024"} << QStringList() << QStringList()
                << "que uma planilha não aceita";
        QTest::newRow("apostrophe first") << QStringList{"'Vendas"} << QStringList() << QStringList()
                                          << "apóstrofo";
        // Excel compares sheet names without regard to case, so these two could not stand in one
        // workbook.
        QTest::newRow("twice, whatever the case") << QStringList{"Vendas", "VENDAS"} << QStringList()
                                                  << QStringList() << "aparece mais de uma vez";
        // Reserved names count as taken, again whatever the case, even though no statement in the
        // script bears them.
        QTest::newRow("the query sheet's name") << QStringList{"consulta"} << QStringList{"Consulta"}
                                                << QStringList() << "aparece mais de uma vez";
        QTest::newRow("empty marker") << QStringList{""} << QStringList() << QStringList() << "não dá nome";
    }
    void sheetNames() {
        QFETCH(QStringList, marked);
        QFETCH(QStringList, reserved);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        QList<ScriptStatement> statements;
        // A null name means no marker and an empty one a marker with nothing after it. nameSheets
        // has to tell them apart: the first gets a default such as Plan1, the second is an error.
        for (const QString& m : marked)
            statements.append({m == QLatin1String("-") ? QString() : m, QStringLiteral("SELECT 1")});
        // nameSheets fills the names into the list it is given and returns the problem as text,
        // empty when there is none.
        const QString problem = nameSheets(statements, reserved);
        if (!error.isEmpty()) {
            // Only a part of the message is compared, so the wording around it may change.
            QVERIFY2(problem.contains(error), qPrintable(problem));
            return;
        }
        QCOMPARE(problem, QString());
        QStringList got;
        for (const ScriptStatement& s : statements)
            got << s.sheetName;
        QCOMPARE(got, names);
    }

    void fieldFormats_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("format");
        QTest::newRow("integer") << int(ftInteger) << 0 << 0 << "0";
        QTest::newRow("large integer") << int(ftLargeint) << 0 << 0 << "0";
        // The scale sets the digits after the point: 2 gives .00 and 4 gives .0000, both with a
        // thousands separator.
        QTest::newRow("NUMERIC(12,2)") << int(ftBCD) << 12 << 2 << "#,##0.00";
        QTest::newRow("NUMERIC(18,4)") << int(ftFMTBcd) << 18 << 4 << "#,##0.0000";
        // With a size but no scale the decimal holds whole numbers and is shown like an integer.
        QTest::newRow("NUMERIC(10)") << int(ftBCD) << 10 << 0 << "0";
        // Size 0 means the precision is not known, so "0" here would hide digits that a value may
        // have.
        QTest::newRow("NUMERIC of no size") << int(ftFMTBcd) << 0 << 0 << "General";
        QTest::newRow("float") << int(ftFloat) << 0 << 0 << "General";
        QTest::newRow("date") << int(ftDate) << 0 << 0 << "dd/mm/yyyy";
        QTest::newRow("date-time") << int(ftDateTime) << 0 << 0 << "dd/mm/yyyy hh:mm:ss";
        QTest::newRow("time stamp") << int(ftTimeStamp) << 0 << 0 << "dd/mm/yyyy hh:mm:ss";
        QTest::newRow("time") << int(ftTime) << 0 << 0 << "hh:mm:ss";
        // An empty format means none is set for the column, unlike "General", which is a format of
        // its own.
        QTest::newRow("Boolean") << int(ftBoolean) << 0 << 0 << QString();
        QTest::newRow("text") << int(ftString) << 40 << 0 << QString();
    }
    void fieldFormats() {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(int, scale);
        QFETCH(QString, format);
        // The field is made by hand with a null first argument and the same name each time, so the
        // format has to follow from the type, size and scale.
        const TField field(nullptr, 0, QStringLiteral("f"), TFieldType(type), size, scale);
        QCOMPARE(quelvar::exporter::fieldNumberFormat(field), format);
    }

    // Every reader sees the same cells as before, and the view settings are there, or with --plain none.
    void readersSeeTheSheetReady_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("plain");
        QTest::newRow(".xls") << "pronta.xls" << false;
        QTest::newRow(".xlsx") << "pronta.xlsx" << false;
        QTest::newRow(".xls, --plain") << "simples.xls" << true;
        QTest::newRow(".xlsx, --plain") << "simples.xlsx" << true;
    }
    void readersSeeTheSheetReady() {
        QFETCH(QString, file);
        QFETCH(bool, plain);
        const QString output = path(file);
        // The columns cover an integer, a text, a date, a date-time, a Boolean, a scaled decimal
        // and a float, in the order of the format lists below. The join with produtos limits the
        // result to ten rows.
        QStringList arguments{"--alias", "DEMO", "--output", output, "--sql",
                              "SELECT c.id, c.nome, c.nascimento, c.cadastro, c.ativo, c.limite, p.peso "
                              "FROM clientes c JOIN produtos p ON p.id = c.id ORDER BY c.id"};
        if (plain) arguments << QStringLiteral("--plain");
        const CliRun run = runCli(arguments);
        QVERIFY2(run.code == 0, qPrintable(run.err));

        QString error;
        const QJsonArray looks = sheetLooks(output, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(looks.size(), 1);
        const QJsonObject sheet = looks[0].toObject();
        if (plain) {
            // A key missing from the script's answer would be undefined, which is not equal to
            // null. So this also fails when the setting was not reported at all.
            QCOMPARE(sheet.value("frozen"), QJsonValue(QJsonValue::Null));
            QCOMPARE(sheet.value("filter"), QJsonValue(QJsonValue::Null));
            QCOMPARE(sheet.value("bold").toArray(), bools(7, false));
            // Dates keep the format a date needs to be one.
            QCOMPARE(sheet.value("formats").toArray(),
                     strings({"General", "General", "dd/mm/yyyy", "dd/mm/yyyy hh:mm:ss", "General", "General",
                              "General"}));
        } else {
            // One row frozen and no column: only the titles stay in place.
            QCOMPARE(sheet.value("frozen").toArray(), QJsonArray({1, 0}));
            // Seven columns, A to G, and eleven rows: the titles and the ten rows of data.
            QCOMPARE(sheet.value("filter").toString(), QStringLiteral("A1:G11"));
            QCOMPARE(sheet.value("bold").toArray(), bools(7, true));
            QCOMPARE(sheet.value("formats").toArray(),
                     strings({"0", "General", "dd/mm/yyyy", "dd/mm/yyyy hh:mm:ss", "General", "#,##0.00",
                              "General"}));
        }

        // The cells are what they always were, in every reader.
        const QString expect = path(QStringLiteral("expect.json"));
        // A11 holding 10 and A12 being null fix the end of the data: the tenth row is there and
        // nothing follows it.
        QVERIFY(writeBytes(expect, R"({"Plan1": {"A1": "id", "G1": "peso", "A2": 1, "B2": "Maria Araújo 1",
            "C2": {"date": "1951-01-15T00:00:00"}, "D2": {"date": "2021-02-23T08:00:31"}, "E2": true,
            "F2": 537.01, "G2": 0.5, "A11": 10, "A12": null}})"));
        QString report;
        // For .xlsx the gnumeric reader is left out; for .xls no reader is skipped.
        const QStringList skip = file.endsWith(QLatin1String(".xlsx")) ? QStringList{"--skip", "gnumeric"}
                                                                        : QStringList();
        QVERIFY2(xlscheck(output, &report, QStringList{"--expect", expect} + skip) == 0, qPrintable(report));
    }

    // A result longer than a .xls sheet goes on in sheets of its own, each as ready as the first, before the
    // next statement's sheet.
    void spillSheetsAreReady() {
        const QString output = path(QStringLiteral("longa.xls"));
        // The cross joins multiply the 3,000 orders by ten products and by three rows, which gives
        // 90,000 rows, more than one .xls sheet can hold.
        const CliRun run = runCli({"--alias", "DEMO", "--output", output, "--sql",
                                   "SELECT p.id, p.valor_total FROM pedidos p CROSS JOIN produtos "
                                   "CROSS JOIN (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)",
                                   "--sql", "SELECT id FROM cidades"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QString error;
        const QJsonArray looks = sheetLooks(output, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The second statement is still Plan2, though its sheet is the third: a sheet added for
        // the overflow does not use up a number. This comparison also makes sure that three sheets
        // exist before they are indexed.
        QCOMPARE(namesOf(looks), QStringLiteral("Plan1|Plan1 (2)|Plan2"));
        // Eight cities under one title row.
        QCOMPARE(looks[2].toObject().value("filter").toString(), QStringLiteral("A1:A9"));
        // 90,000 rows: 65,535 under the first header, the other 24,465 under the second.
        const QStringList filters{"A1:B65536", "A1:B24466"};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject sheet = looks[i].toObject();
            QCOMPARE(sheet.value("frozen").toArray(), QJsonArray({1, 0}));
            QCOMPARE(sheet.value("filter").toString(), filters[i]);
            QCOMPARE(sheet.value("bold").toArray(), bools(2, true));
            QCOMPARE(sheet.value("formats").toArray(), strings({"0", "#,##0.00"}));
        }
    }

    void scriptMakesOneWorkbook_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("sheets");
        // The test puts the alias file's directory in place of {dir} before it runs the program.
        const QString script = QStringLiteral("{dir}/relatorio.sql");
        QTest::newRow(".xls") << "mensal.xls" << QStringList{"--sql-file", script}
                              << "Clientes|Plan2|Pedidos de 2024";
        QTest::newRow(".xlsx, with the query")
            << "mensal.xlsx" << QStringList{"--sql-file", script, "--with-query"}
            << "Clientes|Plan2|Pedidos de 2024|Consulta";
        QTest::newRow(".xls, with the query") << "mensal2.xls" << QStringList{"--sql-file", script, "--with-query"}
                                              << "Clientes|Plan2|Pedidos de 2024|Consulta";
        // Statements are numbered across the --sql arguments as in one script, and a marker works
        // inside an argument too.
        QTest::newRow("--sql twice") << "duas.xlsx"
                                     << QStringList{"--sql", "SELECT 1 AS um", "--sql",
                                                    "-- planilha: Dois\nSELECT 2 AS dois"}
                                     << "Plan1|Dois";
    }
    void scriptMakesOneWorkbook() {
        QFETCH(QString, file);
        QFETCH(QStringList, arguments);
        QFETCH(QString, sheets);
        const QString dir = QFileInfo(aliases_->aliasFile()).absolutePath();
        // The script holds what could upset the splitting: a quoted semicolon in the second
        // statement, a marker behind a block comment on the same line, and a last statement with
        // no semicolon. Only the second goes unnamed and becomes Plan2.
        QVERIFY(writeBytes(path(QStringLiteral("relatorio.sql")),
                           "-- planilha: Clientes\n"
                           "SELECT id, nome FROM clientes WHERE id <= 5 ORDER BY id;\n"
                           "SELECT id, descricao, ';' AS x FROM produtos ORDER BY id;\n"
                           "/* o mês */ -- planilha: Pedidos de 2024\n"
                           "SELECT id, data FROM pedidos WHERE data < '2024-02-01' ORDER BY id\n"));
        // QFETCH made a copy of the list, so changing it here leaves the table's row as it was.
        for (QString& a : arguments)
            a.replace(QLatin1String("{dir}"), dir);
        const QString output = path(file);
        const CliRun run = runCli(QStringList{"--alias", "DEMO", "--output", output} + arguments);
        QVERIFY2(run.code == 0, qPrintable(run.err));

        QString error;
        const QList<SeenSheet> seen = readWorkbook(output, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList names;
        for (const SeenSheet& s : seen)
            names << s.name;
        QCOMPARE(names.join(QLatin1Char('|')), sheets);
        QString report;
        QVERIFY2(xlscheck(output, &report) == 0, qPrintable(report));
        // Without --with-query there is no query sheet, and those rows end here.
        if (!sheets.endsWith(QLatin1String("Consulta"))) return;

        // Per statement: sheet, SQL text, alias, when it ran and how many rows it gave; then the version.
        const auto& cells = seen.last().cells;
        // Rows and columns count from 0 and row 0 holds the titles, so statement n is in row n.
        auto text = [&](int row, int column) { return cells.value({row, column}).value.toString(); };
        QCOMPARE(text(0, 0), QStringLiteral("Planilha"));
        QCOMPARE(text(1, 0), QStringLiteral("Clientes"));
        QCOMPARE(text(1, 1), QStringLiteral("SELECT id, nome FROM clientes WHERE id <= 5 ORDER BY id"));
        QCOMPARE(text(1, 2), QStringLiteral("DEMO"));
        QCOMPARE(cells.value({1, 3}).kind, QStringLiteral("datetime"));
        QCOMPARE(cells.value({1, 4}).value.toDouble(), 5.0);
        QCOMPARE(text(2, 0), QStringLiteral("Plan2"));
        QCOMPARE(cells.value({2, 4}).value.toDouble(), 10.0);
        QCOMPARE(text(3, 0), QStringLiteral("Pedidos de 2024"));
        // The expected count comes from the database itself, so this line needs no change when the
        // sample orders do.
        QCOMPARE(cells.value({3, 4}).value.toDouble(),
                 aliases_->scalar(QStringLiteral("SELECT COUNT(*) FROM pedidos WHERE data < '2024-02-01'"))
                     .toDouble());
        // Only the beginning is compared, so a new version number does not break the test.
        QVERIFY2(text(5, 1).startsWith(QLatin1String("quelvar-export ")), qPrintable(text(5, 1)));
    }

    // A statement that writes, anywhere in the script, stops the run before the first statement runs.
    void scriptWithAWriteIsRefused_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        // The message counts statements from 1 and gives the sheet name the statement would have
        // had, here the default Plan2.
        QTest::newRow("second deletes")
            << "SELECT id FROM clientes;\nDELETE FROM clientes;\nSELECT 1" << "comando 2 (planilha Plan2): O comando altera";
        QTest::newRow("third inserts, named")
            << "SELECT 1;\nSELECT 2;\n-- planilha: Nova\nINSERT INTO cidades VALUES (99, 'X', 'XX')"
            << "comando 3 (planilha Nova): O comando altera";
        QTest::newRow("second creates a table")
            << "SELECT 1; CREATE TABLE t (a)" << "comando 2 (planilha Plan2): O comando altera";
        // BEGIN gets a message of its own: it is refused because it gives no rows to export, not
        // because it alters data.
        QTest::newRow("second returns no rows")
            << "SELECT 1; BEGIN" << "comando 2 (planilha Plan2): O comando não devolve linhas";
    }
    void scriptWithAWriteIsRefused() {
        QFETCH(QString, script);
        QFETCH(QString, message);
        const QString output = path(QStringLiteral("recusada.xlsx"));
        // The rows share one output name. A file left from an earlier run would make the check for
        // no output fail, so it goes first.
        QFile::remove(output);
        const QString file = path(QStringLiteral("recusado.sql"));
        QVERIFY(writeBytes(file, script.toUtf8()));
        const CliRun run = runCli({"--alias", "DEMO", "--output", output, "--sql-file", file});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(output));
        // The counts are still the full ones, so neither the DELETE nor the INSERT reached the
        // database.
        QCOMPARE(aliases_->scalar(QStringLiteral("SELECT COUNT(*) FROM clientes")).toInt(), 1000);
        QCOMPARE(aliases_->scalar(QStringLiteral("SELECT COUNT(*) FROM cidades")).toInt(), 8);
    }

    // What a Brazilian user sees in a spreadsheet: LibreOffice's formatted text of the saved sheet.
    void libreOfficeShowsWhatTheGridShows_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow(".xls") << "visto.xls";
        QTest::newRow(".xlsx") << "visto.xlsx";
    }
    void libreOfficeShowsWhatTheGridShows() {
        QFETCH(QString, file);
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty()) QSKIP("LibreOffice is not installed");
        // RETURNING gives a value back only if client 1 exists and was updated. An amount above a
        // thousand that ends in a zero shows both the separator and the full two decimals.
        QVERIFY(aliases_->scalar(QStringLiteral("UPDATE clientes SET limite = 3554.30, nascimento = '2012-10-22' "
                                                "WHERE id = 1 RETURNING id"))
                    .isValid());
        const QString output = path(file);
        const CliRun run = runCli({"--alias", "DEMO", "--output", output, "--sql",
                                   "SELECT id, nascimento, limite FROM clientes WHERE id IN (1, 2) ORDER BY id"});
        QVERIFY2(run.code == 0, qPrintable(run.err));

        // A home and a profile of its own keep LibreOffice away from the user's settings and from
        // an instance already running, which would otherwise take over the request.
        QTemporaryDir home;
        const QString outDir = home.filePath(QStringLiteral("csv"));
        QProcess convert;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The formats stored in the workbook name no language. The locale is what turns #,##0.00
        // into 3.554,30, so without it the result would depend on the machine.
        env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("HOME"), home.path());
        // This has to come before start(), as a process already running does not see a later
        // change of its environment.
        convert.setProcessEnvironment(env);
        leadOwnProcessGroup(convert);
        // Field separator ';', each cell as shown (its formatted text).
        convert.start(office, {"--headless", "-env:UserInstallation=file://" + home.filePath("perfil"),
                               "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,true",
                               "--outdir", outDir, output});
        QUELVAR_VERIFY_ENDS(convert, 180000);
        // The converter names its file after the workbook, so both rows give visto.csv; each looks
        // in its own temporary directory and cannot read the other's.
        const QString csv =
            QString::fromUtf8(fileBytes(outDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + ".csv"));
        const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The titles and two clients make three lines. With fewer, the message shows what was
        // converted and what LibreOffice complained of.
        QVERIFY2(lines.size() >= 3, qPrintable(csv + QString::fromUtf8(convert.readAllStandardError())));
        QCOMPARE(lines[1].trimmed(), QStringLiteral("1;22/10/2012;3.554,30"));
        QCOMPARE(lines[2].trimmed(), QStringLiteral("2;29/01/1952;574,02"));
    }
};

// No window is opened in this process, so the main function without a GUI is enough and the tests
// need no display.
QTEST_GUILESS_MAIN(TestCliWorkbooks)
#include "tst_cli_workbooks.moc"
