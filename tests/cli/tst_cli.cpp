/*
 * Runs the built exporter as a child process and judges it by its exit status, what it prints and
 * the workbook it leaves. All tests share one alias file and its folder, made once in
 * initTestCase; the child finds the file through QUELVAR_ALIASES, which is set again before each
 * test. Workbooks are read back through XlsFile in this process and by the several readers behind
 * xlscheck. One test also exports from the application's window and compares the two files byte by
 * byte, and progressLine calls the bar's formatting directly without a child.
 */
#include "tests/app/WindowFixture.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/XlsFile.h"

#include "cli/ExportJob.h"
#include "cli/ProgressBar.h"
#include "platform/spreadsheet/objects/Registration.h"

#include <QFileDialog>
#include <QLineEdit>
#include <memory>

using namespace quelvar::cli;
using namespace quelvar::spreadsheet;

namespace {

// What the program puts before each error; exitCodes expects it in front of the row's message.
const QString Program = QStringLiteral("quelvar-export: ");

// The window's save dialog, answered with a whole file name as a user would type it.
ModalRecorder::Answer typeFileName(const QString& name) {
    // The name is captured by value because the answer runs later, when the dialog opens.
    return [name](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return int(QDialog::Rejected);
        edit->setText(name);
        d.accept();
        // A file dialog can decline a name and stay open, so its own result is returned instead of
        // assuming that accept() worked.
        return d.result();
    };
}

// An .xls sheet has 256 columns, so this is the smallest result that is too wide. It gives "SELECT
// 1 AS c1, 2 AS c2" and so on up to c257.
QString select257Columns() {
    QStringList columns;
    for (int i = 1; i <= 257; ++i)
        columns << QStringLiteral("%1 AS c%1").arg(i);
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "));
}

// The join pairs product 1 with client 11, product 2 with client 22 and so on, ten rows in the
// demo data. The ORDER BY fixes their order, without which two exports could not be compared byte
// by byte.
const QString MixedTypes =
    QStringLiteral("SELECT p.id, p.descricao, p.preco, c.nascimento, c.cadastro, c.limite, p.foto, c.ativo\n"
                   "FROM produtos p JOIN clientes c ON c.id = p.id * 11\nORDER BY p.id");

} // namespace

class TestCli : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAliases> aliases_;

    QString path(const QString& name) const { return aliases_->path(name); }
    // Puts the alias file's folder in place of {dir}. It must be the folder path() uses: exitCodes
    // writes saida.xls through path() and hands it to the program as {dir}/saida.xls. The list is
    // taken by value, so the caller's copy keeps its placeholders.
    QStringList expand(QStringList arguments) const {
        for (QString& a : arguments)
            a.replace(QLatin1String("{dir}"), QFileInfo(aliases_->aliasFile()).absolutePath());
        return arguments;
    }

private slots:
    void initTestCase() {
        // Holds for this process only, where the window exports; the child process gets nothing
        // from it.
        registerSpreadsheetApplication();
        aliases_ = std::make_unique<TestAliases>();
        // No test creates sumido.db: SUMIDO is a known alias whose database is not there, unlike
        // NENHUM, which is no alias at all.
        aliases_->write(QStringLiteral(
            "[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n\n[SUMIDO]\nTYPE=STANDARD\nPATH=sumido.db\n"));
        // Stops here with a clear cause if the program is not built; otherwise each run would fail
        // with code -1 and no message.
        QVERIFY(QFileInfo::exists(QStringLiteral(QUELVAR_EXPORT_PROGRAM)));
    }
    // The window's fixture points the alias file elsewhere and unsets it afterwards.
    void init() { qputenv("QUELVAR_ALIASES", aliases_->aliasFile().toUtf8()); }

    void demoExportReadsTheSameInEveryReader_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("skip");
        QTest::newRow(".xls, every reader") << "clientes.xls" << QStringList();
        QTest::newRow(".xlsx") << "clientes.xlsx"
                               << QStringList{QStringLiteral("--skip"), QStringLiteral("gnumeric")};
    }
    void demoExportReadsTheSameInEveryReader() {
        QFETCH(QString, file);
        QFETCH(QStringList, skip);
        const QString output = path(file);
        const CliRun run = runCli({"--alias", "DEMO", "--output", output, "--sql",
                                   "SELECT id, nome, nascimento, cadastro, ativo, limite, observacao "
                                   "FROM clientes WHERE id <= 20 ORDER BY id"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        // A successful export says nothing: standard error is a pipe here, so no progress is drawn
        // either.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QString());

        const QString expect = path(QStringLiteral("expect.json"));
        // Row 1 holds the headers, so id n is in row n + 1: A21 must be 20, and A22 empty because
        // the query stops at id 20. Dates and the Boolean are given as such, so a cell holding
        // only their text would not match.
        QVERIFY(writeBytes(expect, R"({"Plan1": {"A1": "id", "B1": "nome", "G1": "observacao", "A2": 1,
            "B2": "Maria Araújo 1", "C2": {"date": "1951-01-15T00:00:00"}, "D2": {"date": "2021-02-23T08:00:31"},
            "E2": true, "F2": 537.01, "G2": null, "A21": 20, "A22": null}})"));
        QString report;
        const int verdict = xlscheck(output, &report, QStringList{QStringLiteral("--expect"), expect} + skip);
        QVERIFY2(verdict == 0, qPrintable(report));

        // Not true for "clientes.xlsx", whose last four characters are "xlsx", so only the .xls
        // goes through XlsFile.
        if (file.endsWith(QLatin1String(".xls"))) {
            const XlsFile xls = XlsFile::read(output);
            QCOMPARE(xls.error, FREEXL_OK);
            QCOMPARE(xls.sheets.size(), 1);
            QCOMPARE(xls.sheets[0].value(QStringLiteral("B21")).toString(),
                     QStringLiteral("Conceição Simões 20"));
            QVERIFY(!xls.sheets[0].contains(QStringLiteral("A22")));
        }
    }

    // The codes by kind of failure: 1 when the database or the statement fails, 2 when the command
    // line is wrong or gives no statement, 3 when the workbook cannot be saved. The message is the
    // start of the line expected on standard error, without the program's name.
    void exitCodes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString out = QStringLiteral("{dir}/saida.xls");
        // Has no statement, so that each row adds its own. A row that adds none makes the program
        // look for one on standard input.
        const QStringList demo{"--alias", "DEMO", "--output", out};

        QTest::newRow("saved") << demo + QStringList{"--sql", "SELECT 1 AS um"} << QByteArray() << 0
                               << QString();
        QTest::newRow("saved, name=value and flags")
            << QStringList{"--alias=DEMO", "--output=" + out, "--sql=SELECT 'x' AS a", "--landscape",
                           "--autofit"}
            << QByteArray() << 0 << QString();
        QTest::newRow("bad statement")
            << demo + QStringList{"--sql", "SELEC 1"} << QByteArray() << 1 << "near \"SELEC\": syntax error";
        QTest::newRow("unknown table") << demo + QStringList{"--sql", "SELECT * FROM nada"} << QByteArray()
                                       << 1 << "no such table: nada";
        QTest::newRow("unknown alias")
            << QStringList{"--alias", "NENHUM", "--output", out, "--sql", "SELECT 1"} << QByteArray() << 1
            << "Não foi Possivel Conectar ao Banco de Dados: NENHUM: Alias desconhecido: NENHUM";
        QTest::newRow("alias of a missing database")
            << QStringList{"--alias", "SUMIDO", "--output", out, "--sql", "SELECT 1"} << QByteArray() << 1
            << "Não foi Possivel Conectar ao Banco de Dados: SUMIDO: Arquivo de banco de dados não "
               "encontrado";
        QTest::newRow("no output") << QStringList{"--alias", "DEMO", "--sql", "SELECT 1"} << QByteArray() << 2
                                   << "falta --output";
        QTest::newRow("unknown option") << demo + QStringList{"--sql", "SELECT 1", "--formato", "csv"}
                                        << QByteArray() << 2 << "opção desconhecida: --formato";
        QTest::newRow("stray argument")
            << demo + QStringList{"SELECT 1"} << QByteArray() << 2 << "argumento inesperado: SELECT 1";
        QTest::newRow("option given twice") << demo + QStringList{"--sql", "SELECT 1", "--alias", "SUMIDO"}
                                            << QByteArray() << 2 << "--alias foi dado mais de uma vez";
        QTest::newRow("both statements")
            << demo + QStringList{"--sql", "SELECT 1", "--sql-file", "{dir}/q.sql"} << QByteArray() << 2
            << "use --sql ou --sql-file, não os dois";
        // The message holds {dir} as well, so the test expands it just like the arguments.
        QTest::newRow("unreadable statement file")
            << demo + QStringList{"--sql-file", "{dir}/nada.sql"} << QByteArray() << 2
            << "não foi possível ler {dir}/nada.sql";
        QTest::newRow("blank statement on standard input")
            << demo << QByteArray(" \n\t\n") << 2 << "nenhum comando SQL";
        QTest::newRow("folder missing")
            << QStringList{"--alias", "DEMO", "--output", "{dir}/sem pasta/x.xls", "--sql", "SELECT 1"}
            << QByteArray() << 3 << "Não foi possível salvar os resultados: ";
        // saida.xls exists as a regular file when the program runs, so it cannot serve as a
        // folder, and it must come through the attempt unchanged.
        QTest::newRow("under a regular file")
            << QStringList{"--alias", "DEMO", "--output", out + "/x.xls", "--sql", "SELECT 1"} << QByteArray()
            << 3 << "Não foi possível salvar os resultados: ";
        QTest::newRow("257 columns do not fit an .xls sheet")
            << demo + QStringList{"--sql", select257Columns()} << QByteArray() << 3
            << "Não foi possível salvar os resultados: Não foi possível salvar";
    }
    void exitCodes() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString out = path(QStringLiteral("saida.xls"));
        // Put at the output path before every run, so that a failed export can be shown to leave
        // an earlier file alone.
        const QByteArray old("planilha de ontem");
        QVERIFY(writeBytes(out, old));

        const CliRun run = runCli(expand(arguments), input);
        QVERIFY2(run.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
        QCOMPARE(run.out, QString());
        if (code == 0) {
            QCOMPARE(run.err, QString());
            // The old content starts with "planilha", so these leading bytes show that the file
            // was really replaced.
            QVERIFY(fileBytes(out).startsWith("\xD0\xCF\x11\xE0"));
            return;
        }
        QCOMPARE(run.errLines().size(), 1);
        // Only the start is compared, because some rows give just the fixed part of a message and
        // the cause follows it. The message is wrapped in a list because expand works on lists.
        QVERIFY2(run.err.startsWith(Program + expand({message}).first()), qPrintable(run.err));
        QCOMPARE(fileBytes(out), old);
    }

    void statementFromStandardInput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("one line") << QStringList()
                                  << QByteArray("SELECT id, nome FROM clientes WHERE id <= 3\n");
        QTest::newRow("several lines, CRLF, semicolon")
            << QStringList()
            << QByteArray("SELECT id,\r\n       nome\r\nFROM clientes\r\nWHERE id <= 3;\r\n");
        // The pipe carries a statement with other columns, so the checks for the column nome and
        // the three clients fail if it is the one that runs.
        QTest::newRow("file beats the pipe")
            << QStringList{"--sql-file", "{dir}/q.sql"} << QByteArray("SELECT 'não é esta' AS x");
    }
    void statementFromStandardInput() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        // Written for every row, though only the last one names it. It opens with an SQL comment,
        // which must not keep the statement from being accepted.
        QVERIFY(writeBytes(path(QStringLiteral("q.sql")),
                           "-- relatório\nSELECT id, nome\nFROM clientes\nWHERE id <= 3\nORDER BY id\n"));
        const QString out = path(QStringLiteral("stdin.xls"));
        const CliRun run = runCli(expand(QStringList{"--alias", "DEMO", "--output", out} + arguments), input);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const XlsFile xls = XlsFile::read(out);
        QCOMPARE(xls.error, FREEXL_OK);
        QCOMPARE(xls.sheets[0].value(QStringLiteral("B1")).toString(), QStringLiteral("nome"));
        QCOMPARE(xls.sheets[0].value(QStringLiteral("B2")).toString(), QStringLiteral("Maria Araújo 1"));
        // Row 4 is the third client, after the header; nothing may follow it.
        QCOMPARE(xls.sheets[0].value(QStringLiteral("A4")).toDouble(), 3.0);
        QVERIFY(!xls.sheets[0].contains(QStringLiteral("A5")));
    }

    void emptyResultSavesTheHeaderOnly_data() {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("says so") << false;
        QTest::newRow("quiet") << true;
    }
    // WHERE 0 matches no row but still gives the column names. The notice about it is no error:
    // the status is 0 with and without --quiet, which only silences the line.
    void emptyResultSavesTheHeaderOnly() {
        QFETCH(bool, quiet);
        const QString out = path(QStringLiteral("vazio.xls"));
        QStringList arguments{"--alias", "DEMO",  "--output",
                              out,       "--sql", "SELECT id, nome FROM clientes WHERE 0"};
        if (quiet) arguments << QStringLiteral("--quiet");
        const CliRun run = runCli(arguments);
        QCOMPARE(run.code, 0);
        if (quiet) {
            QCOMPARE(run.err, QString());
        } else {
            QCOMPARE(run.errLines().size(), 1);
            QVERIFY2(run.err.contains(QStringLiteral("Nenhum registro a ser Exportado!")),
                     qPrintable(run.err));
        }
        const XlsFile xls = XlsFile::read(out);
        QCOMPARE(xls.error, FREEXL_OK);
        QCOMPARE(xls.sheets[0].value(QStringLiteral("A1")).toString(), QStringLiteral("id"));
        QCOMPARE(xls.sheets[0].value(QStringLiteral("B1")).toString(), QStringLiteral("nome"));
        // Only A1 and B1 have content, so no stray cells were written below the header.
        QCOMPARE(xls.sheets[0].size(), 2);
    }

    void longTextsAreCutAndToldOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("quiet");
        QTest::newRow(".xls") << "longos.xls" << false;
        QTest::newRow(".xlsx") << "longos.xlsx" << false;
        QTest::newRow("--quiet still tells") << "longos.xls" << true;
    }
    // A text longer than a cell holds is cut and the file saved: one line says so, and the status stays 0.
    void longTextsAreCutAndToldOnce() {
        QFETCH(QString, name);
        QFETCH(bool, quiet);
        const QString out = path(name);
        // hex() writes two digits per byte, so 20,000 zero bytes become 40,000 characters "0",
        // over the 32,767 a cell holds. Ordered by id, client row 2 of the result lands in sheet
        // row 3, hence B3.
        QStringList arguments{
            "--alias",
            "DEMO",
            "--output",
            out,
            "--sql",
            "SELECT id, CASE id WHEN 2 THEN hex(zeroblob(20000)) ELSE nome END FROM cidades ORDER BY id"};
        if (quiet) arguments << QStringLiteral("--quiet");
        const CliRun run = runCli(arguments);
        QCOMPARE(run.code, 0);
        // Compares the whole list, so a second notice or any other line fails the test, in the
        // quiet row too.
        QCOMPARE(run.errLines(), QStringList{QStringLiteral(
                                     "quelvar-export: Um texto maior que os 32.767 caracteres que cabem numa "
                                     "célula foi cortado, na célula B3.")});
        // FreeXL refuses any text past about 16,400 bytes, as long as a cell holds: the other readers check.
        QFile json(path(QStringLiteral("longos.json")));
        QVERIFY(json.open(QIODevice::WriteOnly));
        // The first raw string ends with the quote that opens the JSON text and the second starts
        // with the one that closes it, with exactly 32,767 zeros between them.
        json.write(R"({"Plan1": {"B3": ")" + QByteArray(32767, '0') + R"("}})");
        // Closed before the check, so that the buffered text is on disk when the readers open it.
        json.close();
        QString output;
        QVERIFY2(xlscheck(out, &output,
                          {"--expect", json.fileName(), "--skip",
                           out.endsWith(".xls") ? "freexl,libreoffice,gnumeric" : "libreoffice"}) == 0,
                 qPrintable(output.right(3000)));
    }

    void sameBytesAsTheWindow_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("sql");
        QTest::newRow(".xls") << ".xls" << MixedTypes;
        QTest::newRow(".xlsx") << ".xlsx" << MixedTypes;
        // Rows enough to go to disk as they are filled, and texts past what the table shares.
        const QString many = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000) SELECT i AS id, "
            "'nome ' || i AS nome, 'cidade ' || i AS cidade, 'nota ' || i AS nota, i * 0.5 AS valor FROM n");
        // More rows than the 65,536 one .xls sheet holds, and the export must still succeed.
        QTest::newRow("70,000 rows, .xls") << ".xls" << many;
        QTest::newRow("70,000 rows, .xlsx") << ".xlsx" << many;
    }
    void sameBytesAsTheWindow() {
        QFETCH(QString, suffix);
        QFETCH(QString, sql);
        const QString fromCli = path(QStringLiteral("cli") + suffix);
        const CliRun run = runCli({"--alias", "DEMO", "--output", fromCli, "--sql", sql});
        QVERIFY2(run.code == 0, qPrintable(run.err));

        // The fixture brings its own alias file, which is why the program has already run by now,
        // with the alias file that init set.
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(sql, Qt::Key_F2);
        if (sql == MixedTypes) QCOMPARE(w.gridRows(), 10);
        const QString fromWindow = w.aliases.path(QStringLiteral("janela") + suffix);
        // Must be queued before the click: the save dialog is modal, and mouseClick does not
        // return until it has been answered.
        w.modals.thenAnswer(typeFileName(fromWindow));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QCOMPARE(w.modals.boxes().size(), 1); // the save dialog, no error

        const QByteArray window = fileBytes(fromWindow);
        const QByteArray cli = fileBytes(fromCli);
        // fileBytes gives an empty array for a file it cannot open, so without this two missing
        // files would count as equal.
        QVERIFY(!window.isEmpty());
        // Finds the first differing byte for the failure message. If one file is only the
        // beginning of the other, this stops at the shorter one's size.
        qsizetype at = 0;
        while (at < window.size() && at < cli.size() && window[at] == cli[at])
            ++at;
        QVERIFY2(window == cli,
                 qPrintable(QStringLiteral("first difference at byte %1 of %2 (window) and %3 (cli)")
                                .arg(at)
                                .arg(window.size())
                                .arg(cli.size())));
    }

    void progressOnlyWhenAsked_data() {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("a pipe gets nothing") << QStringList() << false;
        QTest::newRow("asked for") << QStringList{"--progress"} << true;
        // Both flags together must print nothing, whatever the child would draw for --progress
        // alone.
        QTest::newRow("quiet wins") << QStringList{"--progress", "--quiet"} << false;
    }
    void progressOnlyWhenAsked() {
        QFETCH(QStringList, flags);
        QFETCH(bool, drawn);
        const CliRun run = runCli(QStringList{"--alias", "DEMO", "--output", path(QStringLiteral("p.xls")),
                                              "--sql", "SELECT id, nome FROM clientes"} +
                                  flags);
        QCOMPARE(run.code, 0);
        if (!drawn) {
            QCOMPARE(run.err, QString());
            return;
        }
        // Not a terminal: whole lines, no carriage returns or escape codes, ending with every row done.
        QVERIFY2(!run.err.contains(QLatin1Char('\r')) && !run.err.contains(QLatin1Char('\x1b')),
                 qPrintable(run.err));
        // The demo table has 1,000 clients, written with a dot between thousands as in Portuguese.
        QVERIFY2(run.errLines().last().contains(QStringLiteral("100% 1.000/1.000 linhas")),
                 qPrintable(run.err));
        // The rows are not counted ahead: until they end there is no total to give a share of.
        QVERIFY2(!run.errLines().first().contains(QLatin1Char('%')), qPrintable(run.err));
    }

    void progressLine_data() {
        QTest::addColumn<quint64>("done");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        // 500 rows in 10 seconds make 50 a second, so the other 500 need 10 seconds. The bar takes
        // the room the text leaves, up to one column short of the width: 31 columns with its
        // brackets and 48 of text make 79 of 80.
        QTest::newRow("half way")
            << quint64(500) << quint64(1000) << 10.0 << 80
            << "[##############...............]  50% 500/1.000 linhas  50 linhas/s  faltam 0:10";
        QTest::newRow("done") << quint64(2000000) << quint64(2000000) << 4.0 << 60
                              << "[#######] 100% 2.000.000/2.000.000 linhas  500.000 linhas/s";
        // A total of zero counts as complete, so there is no share to divide out and no time left
        // to tell.
        QTest::newRow("nothing to do")
            << quint64(0) << quint64(0) << 0.0 << 50 << "[###################] 100% 0/0 linhas  0 linhas/s";
        // Too narrow for a bar, which is then left out, while the text stays whole even though it
        // is longer than 20 columns. With a rate of zero the time left cannot be worked out and
        // shows as "?".
        QTest::newRow("no rate yet") << quint64(0) << quint64(10) << 0.0 << 20
                                     << "0% 0/10 linhas  0 linhas/s  faltam ?";
        // Without a total there is no bar, share or time left, only the count and the rate: 12,345
        // rows in 2 seconds show as 6.172 a second.
        QTest::newRow("total not known yet") << quint64(12345) << UnknownTotal << 2.0 << 80
                                             << "12.345 linhas  6.172 linhas/s";
        // 3,999 rows at one a second are 3,600 + 6 × 60 + 39 seconds, shown as 1:06:39. One row in
        // 4,000 is still 0%.
        QTest::newRow("hours left") << quint64(1) << quint64(4000) << 1.0 << 0
                                    << "0% 1/4.000 linhas  1 linhas/s  faltam 1:06:39";
    }
    void progressLine() {
        QFETCH(quint64, done);
        QFETCH(quint64, total);
        QFETCH(double, seconds);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(ProgressBar::render(done, total, seconds, width), expected);
    }
    // A timestamp without a zone is a wall-clock value: the same cells in every zone, also at a time a
    // daylight-saving change skips; out of a spreadsheet's range it is the grid's text, never past its last
    // day.
    void timestampsAreTheSameInEveryZone() {
        const QString table = QStringLiteral("momentos");
        aliases_->scalar(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (pulado TIMESTAMP, antigo TIMESTAMP, "
                                        "ultimo TIMESTAMP)")
                             .arg(table));
        // The table may remain from an earlier run of this test, so it is emptied to leave a
        // single row, which row 2 of the sheet must then show.
        aliases_->scalar(QStringLiteral("DELETE FROM %1").arg(table));
        aliases_->scalar(
            QStringLiteral("INSERT INTO %1 VALUES ('2018-11-04 00:00:00', '1900-02-28 10:00:00', "
                           "'9999-12-31 23:59:59.999')")
                .arg(table));
        QList<QMap<QString, QVariant>> seen;
        for (const char* zone : {"America/Sao_Paulo", "UTC", "Asia/Kolkata"}) {
            // The child inherits TZ when it starts. It is removed right after the run, so this
            // process reads all three files under the same setting.
            qputenv("TZ", zone);
            const QString output = path(QStringLiteral("momentos-%1.xls").arg(seen.size()));
            const CliRun run =
                runCli({"--alias", "DEMO", "--output", output, "--sql", "SELECT * FROM " + table});
            qunsetenv("TZ");
            QVERIFY2(run.code == 0, qPrintable(run.err));
            const XlsFile file = XlsFile::read(output);
            QCOMPARE(file.error, 0);
            // value(0) gives an empty map if there is no sheet, and the cell checks below then
            // fail instead of reading past the end.
            seen << file.sheets.value(0);
            QString report;
            // FreeXL's day count drifts by months near the year 9999; the other readers agree on it.
            QVERIFY2(xlscheck(output, &report, {"--skip", "freexl"}) == 0, qPrintable(report));
        }
        for (const auto& cells : seen)
            QCOMPARE(cells, seen.first());
        const auto& cells = seen.first();
        QVERIFY2(cells.value("A2").toString().startsWith(QStringLiteral("date:2018-11-04")),
                 qPrintable(cells.value("A2").toString()));
        // Text in the grid's format, not a date: this day lies before the range kept as
        // spreadsheet dates.
        QCOMPARE(cells.value("B2").toString(), QStringLiteral("28/02/1900 10:00:00"));
        // A date, not text (its day is read by the checker's readers above: FreeXL's drifts there).
        QVERIFY2(cells.value("C2").toString().startsWith(QStringLiteral("date:9999-")),
                 qPrintable(cells.value("C2").toString()));
    }
};

// The full application, not the guiless one, because sameBytesAsTheWindow opens real widgets.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
