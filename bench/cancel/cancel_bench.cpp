// How long control takes to come back once a long statement is cancelled: the statement runs beside the
// event loop as in the window, a timer stands in for Esc, and the time from the cancel to the statement's
// return is printed per run, with the median.
#include "platform/data/StatementRunner.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "platform/data/TSession.h"
#include "platform/engine/EngineSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quelvar;
using namespace quelvar::data;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ALIASES ALIAS STATEMENT [RUNS]  (password in BENCH_PASSWORD)\n", argv[0]);
        return 2;
    }
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    StatementRunner& runner = StatementRunner::instance();
    runner.setBeside(true);

    TSession session(nullptr, QStringLiteral("Session1"), engine::EngineSettings{QString::fromLocal8Bit(argv[1])});
    session.SetActive(true);
    TDatabase database(nullptr, &session);
    database.SetAliasName(QString::fromLocal8Bit(argv[2]));
    const QString password = qEnvironmentVariable("BENCH_PASSWORD");
    database.SetOnLogin([password](const QString&, QString&, QString& given) {
        given = password;
        return true;
    });
    database.Open();
    TQuery query;
    query.SetDatabase(&database);
    query.SQL().Add(QString::fromLocal8Bit(argv[3]));

    std::vector<double> back;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer sinceCancel;
        // The statement is well under way when Esc comes.
        QTimer::singleShot(1000, [&] {
            sinceCancel.start();
            runner.cancel();
        });
        bool cancelled = false;
        try {
            query.Open();
        } catch (const ECancelled&) {
            cancelled = true;
        }
        const double ms = sinceCancel.isValid() ? sinceCancel.nsecsElapsed() / 1e6 : -1;
        query.Close();
        std::printf("%s run %d: %s, control back %.1f ms after the cancel\n", argv[2], i + 1,
                    cancelled ? "cancelled" : "NOT cancelled", ms);
        back.push_back(ms);
    }
    std::sort(back.begin(), back.end());
    std::printf("%s median: %.1f ms (target < 500 ms)\n", argv[2], back[back.size() / 2]);
    // The connection is still usable: a short statement runs.
    query.SQL().Clear();
    query.SQL().Add(QStringLiteral("select 1 as um") +
                    (qEnvironmentVariable("BENCH_DUAL").isEmpty() ? QString() : QStringLiteral(" from rdb$database")));
    query.Open();
    std::printf("%s after: %s\n", argv[2], query.IsEmpty() ? "no row" : "a row, the connection works");
    return 0;
}
