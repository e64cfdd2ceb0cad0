#include "platform/data/FieldValues.h"
#include "platform/data/IsoDateText.h"
#include "platform/data/LocalTime.h"
#include "platform/data/RowStore.h"

#include <QDateTime>
#include <QScopeGuard>

#include <QTest>
#include <cstring>
#include <ctime>
#include <limits>

extern char** environ;

using namespace quelvar::data;

class RowStoreTest : public QObject {
    Q_OBJECT
private slots:
    void everyRowReadsBackAcrossChunks();
    void abandonedRowLeavesNoTrace();
    void dayAndWallClockCellsReadAsDatesAndLocalTimes_data();
    void dayAndWallClockCellsReadAsDatesAndLocalTimes();
    void wallClocksAreTheZonesLocalTimes();
    void zoneIsNamedAndFirstInTheEnvironment_data();
    void zoneIsNamedAndFirstInTheEnvironment();
    void textsThroughOneBufferReadAsDecodedAlone_data();
    void textsThroughOneBufferReadAsDecodedAlone();
};

namespace {
// Noon of a day from 1990 on: never in a daylight-saving gap.
qint64 middayOf(int row) {
    return (QDate(1990, 1, 1).toJulianDay() - 2440588 + row) * 86400000 + 12 * 3600000;
}

QByteArray textFor(int row) {
    // Mostly short rows, now and then one far larger than a chunk.
    const int size = row % 997 == 0 ? 3 * 1024 * 1024 + row : row % 50;
    return QByteArray(size, char('a' + row % 26));
}
} // namespace

void RowStoreTest::everyRowReadsBackAcrossChunks() {
    RowStore store;
    const int rows = 20000;
    const qint64 extremes[] = {
        0, -1, 63, -64, 64, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    for (int r = 0; r < rows; ++r) {
        store.beginRow();
        store.putInt(extremes[r % 7] + (r % 7 ? 0 : r));
        store.putDouble(r / 3.0);
        const QByteArray text = textFor(r);
        store.putText(text.constData(), text.size());
        if (r % 2)
            store.putNull();
        else
            store.putBlob("\0\1\2", 3);
        store.putWallDateTime(middayOf(r));
        store.endRow();
    }
    QCOMPARE(store.rowCount(), rows);
    for (int r = 0; r < rows; ++r) {
        const char* p = store.row(r);
        const Cell i = store.readCell(p);
        const Cell d = store.readCell(p);
        const Cell t = store.readCell(p);
        const Cell b = store.readCell(p);
        const Cell w = store.readCell(p);
        QCOMPARE(i.tag, CellTag::Int);
        QCOMPARE(i.integer, extremes[r % 7] + (r % 7 ? 0 : r));
        QCOMPARE(d.real, r / 3.0);
        QCOMPARE(t.tag, CellTag::Text);
        QCOMPARE(QByteArray(t.bytes, t.size), textFor(r));
        if (r % 2) {
            QCOMPARE(b.tag, CellTag::Null);
        } else {
            QCOMPARE(b.tag, CellTag::Blob);
            QCOMPARE(QByteArray(b.bytes, b.size), QByteArray("\0\1\2", 3));
        }
        QCOMPARE(fieldValue(w, ftDateTime), QVariant(QDateTime(QDate(1990, 1, 1).addDays(r), QTime(12, 0))));
    }
}

void RowStoreTest::abandonedRowLeavesNoTrace() {
    RowStore store;
    store.beginRow();
    store.putInt(1);
    store.endRow();
    store.beginRow();
    const QByteArray big(4 * 1024 * 1024, 'x'); // forces a new chunk mid-row
    store.putInt(2);
    store.putWallDateTime(middayOf(2));
    store.putText(big.constData(), big.size());
    store.abandonRow();
    store.beginRow();
    store.putInt(3);
    store.putWallDateTime(middayOf(3));
    store.endRow();
    QCOMPARE(store.rowCount(), 2);
    const char* p = store.row(0);
    QCOMPARE(store.readCell(p).integer, 1);
    p = store.row(1);
    QCOMPARE(store.readCell(p).integer, 3);
    QCOMPARE(fieldValue(store.readCell(p), ftDateTime),
             QVariant(QDateTime(QDate(1990, 1, 4), QTime(12, 0))));
}

void RowStoreTest::dayAndWallClockCellsReadAsDatesAndLocalTimes_data() {
    QTest::addColumn<bool>("wallClock");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QVariant>("expected");
    const qint64 day = 86400000;
    QTest::newRow("day before 1970") << false << qint64(-1) << QVariant(QDate(1969, 12, 31));
    QTest::newRow("first day") << false << QDate(1, 1, 1).toJulianDay() - 2440588 << QVariant(QDate(1, 1, 1));
    QTest::newRow("last day") << false << QDate(9999, 12, 31).toJulianDay() - 2440588
                              << QVariant(QDate(9999, 12, 31));
    QTest::newRow("afternoon") << true << 19797 * day + (13 * 3600 + 45 * 60 + 30) * 1000 + 500
                               << QVariant(QDateTime(QDate(2024, 3, 15), QTime(13, 45, 30, 500)));
    QTest::newRow("before 1970") << true << qint64(-1)
                                 << QVariant(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999)));
    // Midnight of 2018-11-04 did not happen in Sao Paulo: the clocks went from 23:59:59 to 01:00. The wall
    // clock is still a date-time, its fields kept in UTC, so it reads the same in every zone.
    QTest::newRow("skipped by the local zone")
        << true << 17839 * day + 30 * 60 * 1000
        << QVariant(QDateTime(QDate(2018, 11, 4), QTime(0, 30), Qt::UTC));
    QTest::newRow("skipped, with milliseconds")
        << true << 17839 * day + 30 * 60 * 1000 + 120
        << QVariant(QDateTime(QDate(2018, 11, 4), QTime(0, 30, 0, 120), Qt::UTC));
}

void RowStoreTest::dayAndWallClockCellsReadAsDatesAndLocalTimes() {
    QFETCH(bool, wallClock);
    QFETCH(qint64, stored);
    QFETCH(QVariant, expected);
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    RowStore store;
    store.beginRow();
    wallClock ? store.putWallDateTime(stored) : store.putDate(stored);
    store.endRow();
    const char* p = store.row(0);
    const QVariant value = fieldValue(store.readCell(p), wallClock ? ftDateTime : ftDate);
    QCOMPARE(value.typeId(), expected.typeId());
    QCOMPARE(value, expected);
    if (value.typeId() == QMetaType::QDateTime) {
        QCOMPARE(value.toDateTime().timeSpec(), expected.toDateTime().timeSpec());
        QCOMPARE(value.toDateTime().date(), expected.toDateTime().date());
        QCOMPARE(value.toDateTime().time(), expected.toDateTime().time());
    }
}

void RowStoreTest::textsThroughOneBufferReadAsDecodedAlone_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("Dtzjqakj");
    QTest::newRow("accents") << QByteArray("S\xc3\xa3o Jos\xc3\xa9 do Rio Pardo");
    QTest::newRow("accent after a long plain start")
        << QByteArray("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xc3\xa7");
    QTest::newRow("outside the basic plane") << QByteArray("x\xf0\x9f\x98\x80y");
    QTest::newRow("byte-order mark first") << QByteArray("\xef\xbb\xbf"
                                                         "cabe\xc3\xa7"
                                                         "alho");
    QTest::newRow("byte-order mark inside") << QByteArray("ab\xef\xbb\xbf"
                                                          "c");
    QTest::newRow("invalid byte") << QByteArray("a\xff"
                                                "b");
    QTest::newRow("cut sequence at the end") << QByteArray("fim\xe2\x82");
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3);
    QTest::newRow("one character") << QByteArray("z");
}

// A walk reads each text into one buffer per column; every value must still be what the bytes decode to
// alone, and a value handed out before must not change when the next text is read.
void RowStoreTest::textsThroughOneBufferReadAsDecodedAlone() {
    QFETCH(QByteArray, bytes);
    const QByteArray longer(300, 'w');
    RowStore store;
    for (const QByteArray& text : {longer, bytes, longer, bytes}) {
        store.beginRow();
        store.putText(text.constData(), text.size());
        store.endRow();
    }
    QString buffer;
    QVariantList held;
    for (qsizetype r = 0; r < store.rowCount(); ++r) {
        const char* p = store.row(r);
        held << fieldValue(store.readCell(p), ftString, buffer);
    }
    const QVariantList expected{QString::fromUtf8(longer), QString::fromUtf8(bytes),
                                QString::fromUtf8(longer), QString::fromUtf8(bytes)};
    QCOMPARE(held, expected);
    // Read and dropped at once, as an export does: the same storage serves every row.
    const char* p = store.row(1);
    QCOMPARE(fieldValue(store.readCell(p), ftString, buffer).toString(), QString::fromUtf8(bytes));
}

QTEST_MAIN(RowStoreTest)
#include "tst_rowstore.moc"

// Each wall-clock time read as local time is the one the zone itself gives, also on the days the zone changes
// its offset and after the zone changes while running; the days already seen must not keep the old zone's.
void RowStoreTest::wallClocksAreTheZonesLocalTimes() {
    struct Case {
        const char* zone;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        {"UTC", {2019, 2, 16}, {23, 30}},
        {"America/Sao_Paulo", {2019, 2, 16}, {23, 30}}, // the hour before summer time ended: twice that night
        {"America/Sao_Paulo", {2019, 2, 17}, {10, 0}},
        {"America/Sao_Paulo", {2018, 11, 4}, {0, 30}}, // skipped
        {"America/Sao_Paulo", {2018, 11, 4}, {12, 0}},
        {"America/Sao_Paulo", {2024, 3, 15}, {13, 45, 30, 500}},
        {"Europe/Lisbon", {2024, 3, 15}, {13, 45, 30, 500}},
        {"Europe/Lisbon", {2024, 3, 31}, {1, 30}},  // skipped
        {"Europe/Lisbon", {2024, 10, 27}, {1, 30}}, // twice
        {"Asia/Kolkata", {1969, 12, 31}, {23, 59, 59, 999}},
        {"UTC", {2024, 3, 15}, {13, 45, 30, 500}},
    };
    const QByteArray zone = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        tzset();
    });
    for (const Case& c : cases) {
        qputenv("TZ", c.zone);
        tzset();
        const QDateTime reference(c.date, c.time);
        const bool exists = reference.isValid() && reference.date() == c.date && reference.time() == c.time;
        for (int again = 0; again < 2; ++again) { // the second time from what the first one kept
            QDateTime local;
            const QString where = QStringLiteral("%1 %2 %3")
                                      .arg(QLatin1StringView(c.zone), c.date.toString(Qt::ISODate),
                                           c.time.toString(Qt::ISODateWithMs));
            QVERIFY2(localDateTime(c.date, c.time, local) == exists, qPrintable(where));
            if (!exists) continue;
            QVERIFY2(local.timeSpec() == Qt::LocalTime, qPrintable(where));
            QVERIFY2(local.date() == c.date && local.time() == c.time, qPrintable(where));
            // Where the hour comes twice either instant is that time (the zone's own answer varies).
            const QDateTime instant =
                QDateTime::fromMSecsSinceEpoch(local.toMSecsSinceEpoch(), Qt::LocalTime);
            QVERIFY2(instant.date() == c.date && instant.time() == c.time, qPrintable(where));
        }
    }
}

void RowStoreTest::zoneIsNamedAndFirstInTheEnvironment_data() {
    QTest::addColumn<QByteArray>("zone"); // null: none set
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("none set") << QByteArray() << QByteArray(":/etc/localtime");
    QTest::newRow("the user's") << QByteArray("America/Sao_Paulo") << QByteArray("America/Sao_Paulo");
    QTest::newRow("set empty") << QByteArray("") << QByteArray("");
}

// The zone is looked up on every conversion, so it must come first; the user's own zone is kept as it is.
void RowStoreTest::zoneIsNamedAndFirstInTheEnvironment() {
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, expected);
    const QByteArray before = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    const auto restore = qScopeGuard([&] {
        wasSet ? qputenv("TZ", before) : qunsetenv("TZ");
        tzset();
    });
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    qputenv("QUELVAR_AFTER_THE_ZONE", "1"); // another variable set later, so TZ is not last by chance
    fixLocalTimeZoneLookup();
    qunsetenv("QUELVAR_AFTER_THE_ZONE");
    QVERIFY(qEnvironmentVariableIsSet("TZ"));
    QCOMPARE(qgetenv("TZ"), expected);
    QVERIFY(environ && environ[0]);
    QCOMPARE(QByteArray(environ[0]), "TZ=" + expected);
    int zones = 0;
    for (char** entry = environ; *entry; ++entry)
        zones += std::strncmp(*entry, "TZ=", 3) == 0;
    QCOMPARE(zones, 1);
}
