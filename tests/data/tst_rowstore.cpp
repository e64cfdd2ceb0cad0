#include "platform/data/RowStore.h"

#include <QTest>
#include <limits>

using namespace quelvar::data;

class RowStoreTest : public QObject {
    Q_OBJECT
private slots:
    void everyRowReadsBackAcrossChunks();
    void abandonedRowLeavesNoTrace();
};

namespace {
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
        store.endRow();
    }
    QCOMPARE(store.rowCount(), rows);
    for (int r = 0; r < rows; ++r) {
        const char* p = store.row(r);
        const Cell i = RowStore::readCell(p);
        const Cell d = RowStore::readCell(p);
        const Cell t = RowStore::readCell(p);
        const Cell b = RowStore::readCell(p);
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
    store.putText(big.constData(), big.size());
    store.abandonRow();
    store.beginRow();
    store.putInt(3);
    store.endRow();
    QCOMPARE(store.rowCount(), 2);
    const char* p = store.row(0);
    QCOMPARE(RowStore::readCell(p).integer, 1);
    p = store.row(1);
    QCOMPARE(RowStore::readCell(p).integer, 3);
}

QTEST_MAIN(RowStoreTest)
#include "tst_rowstore.moc"
