// Fills a workbook from the benchmark database through the late-bound path, one Range look-up and one
// Value put per cell as the exporter does, then saves it. Prints one line of figures.
#include "platform/automation/Automation.h"
#include "platform/spreadsheet/objects/Registration.h"

#include <QDateTime>

#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quelvar::automation;
using namespace quelvar::spreadsheet;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The value as the data layer hands it over: typed dates for DATE and TIMESTAMP columns.
QVariant readValue(sqlite3_stmt* st, int c, bool isDate) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, c);
    case SQLITE_TEXT: {
        const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        const int n = sqlite3_column_bytes(st, c);
        if (isDate && n == 10) return QDate::fromString(QLatin1StringView(s, n), Qt::ISODate);
        if (isDate && n == 19) return QDateTime::fromString(QLatin1StringView(s, n), Qt::ISODate);
        return QString::fromUtf8(s, n);
    }
    default:
        return QVariant();
    }
}

QString columnLetters(int n) {
    return n <= 26 ? QString(QChar(64 + n)) : QString(QChar(64 + (n - 1) / 26)) + QChar(65 + (n - 1) % 26);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DB OUT.xls|OUT.xlsx\n", argv[0]);
        return 2;
    }
    // As the program does: without TZ, glibc re-reads the zone file for every date-time read.
    setenv("TZ", ":/etc/localtime", 0);
    registerSpreadsheetApplication();
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int columns = sqlite3_column_count(st);
    bool isDate[256] = {};
    QString letters[256];
    for (int c = 0; c < columns; ++c) {
        const char* d = sqlite3_column_decltype(st, c);
        isDate[c] = d && (std::strstr(d, "DATE") || std::strstr(d, "TIME"));
        letters[c] = columnLetters(c + 1);
    }
    const long baseKiB = peakKiB();

    Clock::duration fill{}, read{};
    long cells = 0;
    try {
        OleVariant app = CreateOleObject(QStringLiteral("Excel.Application"));
        app.put(u"Visible", false);
        app.get(u"WorkBooks").call(u"Add");
        OleVariant sheet = app.get(u"ActiveWorkbook").get(u"ActiveSheet");
        sheet.get(u"PageSetup").put(u"Orientation", 1);
        for (int c = 0; c < columns; ++c)
            sheet.get(u"Range", {letters[c] + QLatin1Char('1')})
                .put(u"Value", QString::fromUtf8(sqlite3_column_name(st, c)));
        QVariant values[256];
        // One argument list for every look-up, its name rewritten in place through QVariant::data(): a new
        // variant per cell costs two atomic reference counts on the name.
        QVariantList rangeArgs{QString()};
        QString& name = *static_cast<QString*>(rangeArgs.first().data());
        name.reserve(16);
        for (int row = 2;; ++row) {
            const auto t0 = Clock::now();
            if (sqlite3_step(st) != SQLITE_ROW) break;
            for (int c = 0; c < columns; ++c)
                values[c] = readValue(st, c, isDate[c]);
            const auto t1 = Clock::now();
            const QString number = QString::number(row);
            for (int c = 0; c < columns; ++c) {
                // The name rewritten for every cell, as the exporter does.
                name.resize(letters[c].size() + number.size());
                std::copy(letters[c].cbegin(), letters[c].cend(), name.begin());
                std::copy(number.cbegin(), number.cend(), name.begin() + letters[c].size());
                sheet.get(u"Range", rangeArgs).put(u"Value", values[c]);
            }
            cells += columns;
            const auto t2 = Clock::now();
            read += t1 - t0;
            fill += t2 - t1;
        }
        const long filledKiB = peakKiB();
        const auto s0 = Clock::now();
        OleVariant book = app.get(u"ActiveWorkbook");
        book.call(u"SaveAs", {QString::fromLocal8Bit(argv[2])});
        const auto s1 = Clock::now();
        const long savedKiB = peakKiB();
        book.put(u"Saved", true);
        book.call(u"Close");
        app.call(u"Quit");
        const double writeSeconds = seconds(fill) + seconds(s1 - s0);
        std::printf("%-5s cells=%ld read=%.2fs fill=%.2fs save=%.2fs write=%.2fs  %.2f Mcells/s  "
                    "peak=%.0f MiB (fill %.1f B/cell, save +%.0f MiB)\n",
                    QByteArray(argv[2]).endsWith(".xlsx") ? "xlsx" : "xls", cells, seconds(read),
                    seconds(fill), seconds(s1 - s0), writeSeconds, cells / writeSeconds / 1e6,
                    savedKiB / 1024.0, (filledKiB - baseKiB) * 1024.0 / cells,
                    (savedKiB - filledKiB) / 1024.0);
    } catch (const EOleError& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return 0;
}
