#include "tests/cli/CliProcess.h"
#include "tests/support/XlsFile.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Ten columns of every kind, the texts of three of them never repeating, so neither the rows nor a table of
// every distinct text may be kept.
const QString ManyRows = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
    "SELECT i AS id, i * 7 % 1000 AS qtd, i * 1.25 AS preco, 'cliente ' || i AS nome, "
    "'cidade ' || (i % 200) AS cidade, 'observação de número ' || i || ' com um texto mais comprido' AS nota, "
    "'dia ' || (i % 3000) AS dia, i % 2 = 0 AS ativo, i / 3.0 AS razao, "
    "'c' || hex(i * 2654435761) AS codigo FROM n");

struct MeasuredRun {
    int code = -1;
    long peakKiB = 0;
};

// Runs the program under /usr/bin/time, which reports the peak resident size of its own child: a child
// forked straight from this test would count the test's memory at the fork as well. Nothing here depends on
// how long the run takes, only on whether it ends at all.
MeasuredRun runMeasured(const QStringList& arguments, const QString& report) {
    std::vector<QByteArray> bytes{"/usr/bin/time", "-f", "%M", "-o", report.toUtf8(),
                                  QByteArray(QUELVAR_EXPORT_PROGRAM)};
    for (const QString& a : arguments)
        bytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    MeasuredRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) return run;
    QDeadlineTimer deadline(10 * 60 * 1000);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return run;
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        QThread::msleep(50);
    }
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    QFile file(report);
    if (file.open(QIODevice::ReadOnly)) run.peakKiB = file.readAll().trimmed().split('\n').last().toLong();
    return run;
}

} // namespace

class TestCliMemory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QFileInfo::exists(QStringLiteral(QUELVAR_EXPORT_PROGRAM))); }

    // Keeping every row, as the data set and the workbook once did, took over 100 MiB for these rows; the
    // bound leaves room for a debug build and for the memory of the libraries, not for the rows.
    void exportsOfManyRowsStayFlat_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("readBack");
        // The .xls is read back with FreeXL; the .xlsx of long sheets and of unshared texts is read back by
        // every fast reader where the writers are tested.
        QTest::newRow(".xls") << ".xls" << QStringList() << true;
        QTest::newRow(".xlsx") << ".xlsx" << QStringList() << false;
        QTest::newRow(".xlsx, fitted columns") << ".xlsx" << QStringList{"--autofit"} << false;
    }
    void exportsOfManyRowsStayFlat() {
        QFETCH(QString, suffix);
        QFETCH(QStringList, flags);
        QFETCH(bool, readBack);
        constexpr int Rows = 300000;
        constexpr long BoundKiB = 48 * 1024;
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("muitas linhas") + suffix);
        const MeasuredRun run = runMeasured(QStringList{"--quiet", "--alias", "DEMO", "--output", output, "--sql",
                                                        ManyRows.arg(Rows)} +
                                                flags,
                                            dir.filePath(QStringLiteral("peak")));
        QCOMPARE(run.code, 0);
        QVERIFY2(run.peakKiB > 0 && run.peakKiB <= BoundKiB,
                 qPrintable(QStringLiteral("peak %1 KiB").arg(run.peakKiB)));
        if (!readBack) {
            QVERIFY(QFileInfo(output).size() > 0);
            return;
        }

        // The file holds every row: the last is on the fifth sheet, since the first holds 65,535 rows under
        // the header, as do the others.
        const XlsFile xls = XlsFile::read(output);
        QCOMPARE(xls.error, FREEXL_OK);
        QCOMPARE(xls.sheetNames.size(), 5);
        QCOMPARE(xls.sheetNames.last(), QStringLiteral("Plan1 (5)"));
        const auto& first = xls.sheets.first();
        QCOMPARE(first.value(QStringLiteral("A1")).toString(), QStringLiteral("id"));
        QCOMPARE(first.value(QStringLiteral("D2")).toString(), QStringLiteral("cliente 1"));
        QCOMPARE(first.value(QStringLiteral("F3")).toString(),
                 QStringLiteral("observação de número 2 com um texto mais comprido"));
        const auto& last = xls.sheets.last();
        const QString lastRow = QString::number(Rows + 1 - 4 * 65535);
        QCOMPARE(last.value(QStringLiteral("J1")).toString(), QStringLiteral("codigo"));
        QCOMPARE(last.value(QStringLiteral("A") + lastRow).toDouble(), double(Rows));
        QCOMPARE(last.value(QStringLiteral("D") + lastRow).toString(), QStringLiteral("cliente %1").arg(Rows));
        QCOMPARE(last.value(QStringLiteral("E") + lastRow).toString(), QStringLiteral("cidade %1").arg(Rows % 200));
        QCOMPARE(last.size(), 10 * (Rows - 4 * 65535 + 1));
    }

    // Rows of long texts: a forward-only read once held a thousand rows at a time, 450 MiB of these.
    void longRowsAreNotHeldTogether() {
        constexpr long BoundKiB = 128 * 1024;
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("textos longos.xlsx"));
        const QString sql =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                           "SELECT i AS id, i || printf('%.*c', 400000, 'x') AS texto FROM n");
        const MeasuredRun run =
            runMeasured(QStringList{"--quiet", "--alias", "DEMO", "--output", output, "--sql", sql},
                        dir.filePath(QStringLiteral("peak")));
        // Each text is cut to what a cell holds, which the program reports with status 0.
        QCOMPARE(run.code, 0);
        QVERIFY2(run.peakKiB > 0 && run.peakKiB <= BoundKiB,
                 qPrintable(QStringLiteral("peak %1 KiB").arg(run.peakKiB)));
        // Every row arrived: .xlsx, since FreeXL refuses an .xls of texts this long.
        const XlsFile sheets = XlsFile::read(output);
        QCOMPARE(sheets.error, FREEXL_OK);
        QCOMPARE(sheets.sheets.first().size(), 2 * 1501);
        QCOMPARE(sheets.sheets.first().value(QStringLiteral("A1501")).toDouble(), 1500.0);
        QCOMPARE(sheets.sheets.first().value(QStringLiteral("B1501")).toString().size(), 32767);
    }
};

QTEST_GUILESS_MAIN(TestCliMemory)
#include "tst_cli_memory.moc"
