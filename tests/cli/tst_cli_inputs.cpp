/*
 * Runs quelvar-export as a child process against a small SQLite database and checks what it does
 * with its inputs: files it must refuse as output, the password line, endless inputs and a folder
 * it cannot write to. Each data-driven case builds an argument list, sometimes with bytes or a
 * file for standard input, and judges the run by its exit code, its error text and the files left
 * behind. The alias file reaches the child through QUELVAR_ALIASES, set in this process's own
 * environment before the run.
 */
#include "tests/cli/CliProcess.h"
#include "tests/support/TestAliases.h"
#include "tests/support/XlsFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Qt Test calls init() and cleanup() around each data row, so no row sees files left by another.
// The _data functions run before init(), while aliases_ is still null, and so must not call
// path().
class TestCliInputs : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAliases> aliases_;

    QString path(const QString& name) const { return aliases_->path(name); }

private slots:
    // Sets the variable again for each row, which also undoes the value inputsAreReadWithinACap()
    // may have put there.
    void init() {
        aliases_ = std::make_unique<TestAliases>();
        qputenv("QUELVAR_ALIASES", aliases_->aliasFile().toUtf8());
    }
    void cleanup() { aliases_.reset(); }

    // The files a run reads or stands on are never its output, by any name; nothing of them changes.
    void filesInUseAreNeverTheOutput_data() {
        // The folder is not known while the rows are built, so they carry the {dir} mark and the
        // test puts the real path in.
        QTest::addColumn<QStringList>("arguments"); // {dir} is the test folder
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("link"); // made beforehand at {dir}/atalho.xls, pointing here
        QTest::addColumn<QString>("message");
        const QString select = QStringLiteral("SELECT id FROM clientes");
        const QString none;
        QTest::newRow("the write-ahead log") << QStringList{"--output", "{dir}/demo.db-wal", "--sql", select}
                                             << QByteArray() << none << "é o banco de dados do alias DEMO";
        QTest::newRow("the shared-memory index")
            << QStringList{"--output", "{dir}/demo.db-shm", "--sql", select} << QByteArray() << none
            << "é o banco de dados do alias DEMO";
        // The link dangles, as no journal exists at that moment. A program that followed it
        // blindly would create demo.db-journal, which the last loop of the test looks for.
        QTest::newRow("a link to the rollback journal")
            << QStringList{"--output", "{dir}/atalho.xls", "--sql", select} << QByteArray()
            << "{dir}/demo.db-journal"
            << "é o banco de dados do alias DEMO";
        QTest::newRow("the statement's file")
            << QStringList{"--output", "{dir}/q.sql", "--sql-file", "{dir}/q.sql"} << QByteArray() << none
            << "é o arquivo do comando SQL";
        QTest::newRow("the statement's file by a link")
            << QStringList{"--output", "{dir}/atalho.xls", "--sql-file", "{dir}/q.sql"} << QByteArray()
            << "{dir}/q.sql"
            << "é o arquivo do comando SQL";
        // With neither --sql nor --sql-file, the statement comes from standard input. /dev/stdin
        // and /dev/fd/0 are two names for that same descriptor, and both must be recognised.
        QTest::newRow("standard input holding the statement")
            << QStringList{"--output", "/dev/stdin"} << select.toUtf8() << none << "é a entrada padrão";
        QTest::newRow("standard input by its descriptor")
            << QStringList{"--output", "/dev/fd/0"} << select.toUtf8() << none << "é a entrada padrão";
    }
    void filesInUseAreNeverTheOutput() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, link);
        QFETCH(QString, message);
        const QString dir = QFileInfo(aliases_->aliasFile()).absolutePath();
        for (QString& argument : arguments)
            argument.replace(QLatin1String("{dir}"), dir);
        link.replace(QLatin1String("{dir}"), dir);
        // Written for every row, even those that use --sql, so the comparison after the run holds
        // for all of them.
        QVERIFY(writeBytes(path("q.sql"), "SELECT nome FROM clientes"));
        // The first argument is the target and the second the link's own name; the target need not
        // exist.
        if (!link.isEmpty()) QVERIFY(QFile::link(link, path("atalho.xls")));
        const QByteArray database = fileBytes(path("demo.db"));
        const CliRun run = runCli(QStringList{"--alias", "DEMO"} + arguments, input);
        QVERIFY2(run.code == 2, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(fileBytes(path("demo.db")), database);
        QCOMPARE(fileBytes(path("q.sql")), QByteArray("SELECT nome FROM clientes"));
        // A refused run must not have created any of these, whether by its own name or through the
        // link.
        for (const char* side : {"demo.db-wal", "demo.db-shm", "demo.db-journal"})
            QVERIFY2(!QFileInfo::exists(path(side)), side);
    }

    // Whether the first line is a password follows from the options and the alias, never from whether the
    // connection needs one: a password is never run as SQL, shown in a message or sent to a server.
    void passwordLineFollowsTheOptions_data() {
        QTest::addColumn<QString>("aliasExtra"); // added to the DEMO alias
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("rows"); // data rows saved
        // The id limits differ from row to row, so the number of saved rows shows that the
        // intended statement ran. Had the password line been taken as part of the SQL, the run
        // would not end with 0.
        QTest::newRow("--user on a file alias")
            << "" << QStringList{"--user", "joao"}
            << QByteArray("s3gr3d0\nSELECT id FROM clientes WHERE id <= 2") << 2;
        QTest::newRow("a user named by the alias")
            << "USER NAME=joao\n"
            << QStringList{} << QByteArray("s3gr3d0\nSELECT id FROM clientes WHERE id <= 3") << 3;
        QTest::newRow("the statement given, the password line alone")
            << "" << QStringList{"--user", "joao", "--sql", "SELECT id FROM clientes WHERE id = 1"}
            << QByteArray("s3gr3d0\n") << 1;
        // The counterpart of the rows above: if this line were taken as a password, no statement
        // would be left to run.
        QTest::newRow("no user: the first line is the statement")
            << "" << QStringList{} << QByteArray("SELECT id FROM clientes WHERE id <= 4\n") << 4;
    }
    void passwordLineFollowsTheOptions() {
        QFETCH(QString, aliasExtra);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, rows);
        // The extra text follows the newline of the PATH line, so it falls inside the [DEMO]
        // section.
        aliases_->write(QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n") + aliasExtra);
        const QString output = path("saida.xls");
        const CliRun run = runCli(QStringList{"--alias", "DEMO", "--output", output} + arguments, input);
        QVERIFY2(run.code == 0, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
        QVERIFY2(!run.err.contains(QStringLiteral("s3gr3d0")), qPrintable(run.err));
        const XlsFile file = XlsFile::read(output);
        QCOMPARE(file.error, 0);
        // Rows count from 0 and the header takes row 0, so the last data row has the index `rows`.
        // For 2 rows, index 2 must be filled and index 3 absent. If no sheet was read, value(0)
        // gives an empty one and this check fails cleanly.
        QVERIFY(file.sheets.value(0).contains(XlsFile::cellName(rows, 0)));
        QVERIFY(!file.sheets.value(0).contains(XlsFile::cellName(rows + 1, 0)));
    }

    // Every input is read once and only so far: an endless one ends in a clear message, not a hang or a
    // crash.
    void inputsAreReadWithinACap_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("standardInput"); // a file for standard input, empty: an empty pipe
        QTest::addColumn<QString>("aliasFile");     // QUELVAR_ALIASES, empty: the test's
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString none;
        // /dev/zero has neither an end nor a line break, so reading to the end or to the end of
        // the line would never finish without a cap.
        QTest::newRow("statement file /dev/zero")
            << QStringList{"--sql-file", "/dev/zero"} << none << none << 2 << "passa de 64 MB";
        QTest::newRow("statement on standard input from /dev/zero")
            << QStringList{} << "/dev/zero" << none << 2 << "passa de 64 MB";
        // Here --sql gives the statement, so standard input is read only for the password line,
        // which has a much smaller cap than a statement.
        QTest::newRow("password line from /dev/zero") << QStringList{"--user", "joao", "--sql", "SELECT 1"}
                                                      << "/dev/zero" << none << 2 << "passa de 4096 bytes";
        QTest::newRow("alias file /dev/zero")
            << QStringList{"--sql", "SELECT 1"} << none << "/dev/zero" << 1 << "passa de 16 MB";
        // A FIFO hands over its content once, so this run succeeds only if the alias file is not
        // read a second time.
        QTest::newRow("alias file a FIFO")
            << QStringList{"--sql", "SELECT id FROM clientes"} << none << "fifo" << 0 << none;
    }
    void inputsAreReadWithinACap() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, standardInput);
        QFETCH(QString, aliasFile);
        QFETCH(int, code);
        QFETCH(QString, message);
        QProcess writer;
        // "fifo" is only a mark in the data row; from here on aliasFile holds the real path, which
        // is exported below.
        if (aliasFile == QLatin1String("fifo")) {
            aliasFile = path("aliases.fifo");
            QCOMPARE(::mkfifo(QFile::encodeName(aliasFile).constData(), 0600), 0);
            // The shell opens the FIFO, so the test does not wait for a reader.
            writer.start(
                QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2\""), QStringLiteral("sh"),
                 QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=%1\n").arg(path("demo.db")), aliasFile});
            // Only the start is awaited: the shell's open for writing blocks until the program
            // opens the FIFO for reading.
            QVERIFY(writer.waitForStarted());
        }
        // When the column is empty, the value set by init() stays.
        if (!aliasFile.isEmpty()) qputenv("QUELVAR_ALIASES", QFile::encodeName(aliasFile));
        const QStringList all = QStringList{"--alias", "DEMO", "--output", path("saida.xls")} + arguments;
        const CliRun run = standardInput.isEmpty() ? runCli(all) : runCliWithInputFile(all, standardInput);
        // In rows without a FIFO the writer was never started, so there is nothing to wait for.
        if (writer.state() != QProcess::NotRunning) QUELVAR_VERIFY_ENDS(writer, 10000);
        QVERIFY2(run.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
        if (!message.isEmpty()) QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The output exists exactly when the run succeeded; a run stopped by a cap leaves no file.
        QCOMPARE(QFileInfo::exists(path("saida.xls")), code == 0);
    }

    // A folder the save cannot write to is found before the statement runs (one that would fail here).
    void unwritableFolderFoundBeforeTheStatement_data() {
        QTest::addColumn<QString>("output");
        // /proc refuses new files even to root, so this row also works where the next one is
        // skipped.
        QTest::newRow("a file system that takes no new files") << "/proc/relatorio.xls";
        QTest::newRow("a folder of another's, read-only") << "{ro}/relatorio.xls";
    }
    void unwritableFolderFoundBeforeTheStatement() {
        QFETCH(QString, output);
        if (output.startsWith(QLatin1String("{ro}"))) {
            // Root is not held back by permission bits, so the folder would be writable after all.
            if (::geteuid() == 0) QSKIP("root writes into any folder");
            QVERIFY(QDir().mkpath(path("ro")));
            // Read and execute let the folder be listed and entered, but without write permission
            // no file can be created in it.
            QVERIFY(QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner));
            output.replace(QLatin1String("{ro}"), path("ro"));
        }
        // The table does not exist, so running the statement first would give a database error.
        // Exit code 3 with the save message at the very start of the error text shows that the
        // folder was checked earlier.
        const CliRun run =
            runCli({"--alias", "DEMO", "--output", output, "--sql", "SELECT * FROM tabela_que_nao_existe"});
        QVERIFY2(run.code == 3, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
        QVERIFY2(run.err.startsWith(QStringLiteral("quelvar-export: Não foi possível salvar os resultados")),
                 qPrintable(run.err));
    }
};

// Builds a main() around QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCliInputs)
#include "tst_cli_inputs.moc"
