// Measures the data set over one SQLite file: first rows shown in a grid, a full walk reading every value,
// the bare sqlite3 walk of the same table, and peak memory against the file's size.
#include "export/ExportChain.h"
#include "platform/controls/TDBGrid.h"
#include "platform/data/LocalTime.h"
#include "platform/data/StatementRunner.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace quelvar::controls;
using namespace quelvar::data;
using namespace quelvar::exporter;
using namespace quelvar::engine;

namespace {

long statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double bareWalkMs(const QString& scan, const QString& db) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(scan, {db});
    process.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e6;
}

struct Walk {
    qint64 rows = 0;
    qint64 nonNull = 0;
    quint64 checksum = 0;
};

// As the exporter walks: controls off, every field read at every row, back to the first row after.
Walk walkAll(TQuery& query) {
    Walk walk;
    query.DisableControls();
    const int fields = query.FieldCount();
    for (query.First(); !query.Eof(); query.Next()) {
        ++walk.rows;
        for (int f = 0; f < fields; ++f) {
            const QVariant value = query.Fields(f)->Value();
            if (value.isNull()) continue;
            ++walk.nonNull;
            walk.checksum += quint64(value.typeId());
        }
    }
    query.First();
    query.EnableControls();
    return walk;
}

} // namespace

int main(int argc, char** argv) {
    fixLocalTimeZoneLookup(); // as the programs do
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the window runs them: beside the event loop (BENCH_INLINE=1 runs them in its thread, as before).
    StatementRunner::instance().setBeside(qEnvironmentVariableIntValue("BENCH_INLINE") == 0);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DB SCAN\n", argv[0]);
        return 2;
    }
    const QString dbPath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString scan = QString::fromLocal8Bit(argv[2]);
    // With BENCH_SERVER_ALIASES the table t lives on a server under alias BENCH (password from PGPASSWORD or
    // BENCH_SERVER_PASSWORD);
    // DB then only names the SQLite file the same table came from, for the bare walk and the size.
    const QString serverAliases = qEnvironmentVariable("BENCH_SERVER_ALIASES");

    QTemporaryDir dir;
    QFile aliases(dir.filePath(QStringLiteral("aliases.ini")));
    if (!aliases.open(QIODevice::WriteOnly)) return 1;
    aliases.write("[BENCH]\nTYPE=STANDARD\nPATH=" + dbPath.toUtf8() + "\n");
    aliases.close();

    TDBGrid grid;
    grid.resize(1000, 700);
    const ExportChain chain(nullptr,
                            EngineSettings{serverAliases.isEmpty() ? aliases.fileName() : serverAliases},
                            &grid.Columns());
    TDatabase& database = *chain.database;
    TQuery& query = *chain.query;
    database.SetAliasName(QStringLiteral("BENCH"));
    // A server other than PostgreSQL reads no password file: BENCH_SERVER_PASSWORD answers its login.
    const QString password = qEnvironmentVariable("BENCH_SERVER_PASSWORD");
    database.SetLoginPrompt(!password.isEmpty());
    database.SetOnLogin([password](const QString&, QString&, QString& given) {
        given = password;
        return true;
    });
    grid.show();
    QCoreApplication::processEvents();
    database.Open();
    const long baselineKb = statusKb("VmHWM:");
    query.SQL().Add(QStringLiteral("SELECT * FROM t"));

    // Open to first rows painted; the median of a few openings.
    std::vector<double> firstRows, openOnly;
    const int openings = qEnvironmentVariableIntValue("BENCH_OPENINGS") > 0
                             ? qEnvironmentVariableIntValue("BENCH_OPENINGS")
                             : 7;
    for (int i = 0; i < openings; ++i) {
        query.Close();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        query.Open();
        openOnly.push_back(timer.nsecsElapsed() / 1e6);
        grid.viewport()->repaint();
        firstRows.push_back(timer.nsecsElapsed() / 1e6);
        if (grid.model()->rowCount() == 0) return 1;
    }
    const qint64 fetchedAtOpen = query.fetchedCount();

    // The exporter's walk over a fresh opening (so rows are read from the engine during it), three times,
    // each beside a bare sqlite3 walk so that both see the same machine.
    std::vector<double> walks, bares;
    long peakKb = 0;
    Walk walk;
    for (int i = 0; i < 3; ++i) {
        query.Close();
        query.Open();
        QElapsedTimer timer;
        timer.start();
        walk = walkAll(query);
        walks.push_back(timer.nsecsElapsed() / 1e6);
        if (i == 0) peakKb = statusKb("VmHWM:");
        bares.push_back(bareWalkMs(scan, dbPath));
    }
    // Once more over rows already held: the cost of reading the values alone.
    QElapsedTimer timer;
    timer.start();
    walkAll(query);
    const double heldMs = timer.nsecsElapsed() / 1e6;

    const double walkMs = median(walks);
    const double bareMs = median(bares);
    const double fileMb = QFileInfo(dbPath).size() / 1048576.0;
    const double peakMb = peakKb / 1024.0;
    const qint64 rows = walk.rows;
    const int fields = query.FieldCount();

    std::printf("table: %s%s, %lld rows x %d columns, file %.1f MB\n",
                serverAliases.isEmpty() ? "" : "server copy of ", qPrintable(dbPath), rows, fields, fileMb);
    std::printf("first rows shown: %.2f ms (median of 7; of which Open %.2f ms; %lld rows read)   target < "
                "%d ms: %s\n",
                median(firstRows), median(openOnly), fetchedAtOpen, serverAliases.isEmpty() ? 20 : 100,
                median(firstRows) < (serverAliases.isEmpty() ? 20 : 100) ? "met" : "MISSED");
    std::printf(
        "walk First..Eof reading every value: %.0f ms (median of 3; %lld non-null values, checksum %llu)\n",
        walkMs, walk.nonNull, static_cast<unsigned long long>(walk.checksum));
    std::printf("  of which reading the values of rows already held: %.0f ms\n", heldMs);
    std::printf("bare sqlite3 walk (scan.c): %.0f ms (median of 3)\n", bareMs);
    std::printf("walk / bare: %.2fx   target <= 3x: %s\n", walkMs / bareMs,
                walkMs <= 3 * bareMs ? "met" : "MISSED");
    std::printf("row store: %.1f MB\n", query.storeBytes() / 1048576.0);
    std::printf("peak memory (VmHWM) after the walk: %.1f MB = %.2fx file size   target <= 1.5x: %s\n",
                peakMb, peakMb / fileMb, peakMb <= 1.5 * fileMb ? "met" : "MISSED");
    std::printf("  of which the process before opening (Qt, grid, connection): %.1f MB\n",
                baselineKb / 1024.0);
    return 0;
}
