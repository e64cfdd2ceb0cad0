#include "platform/core/LargeBuffer.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace quelvar::core;

namespace {
bool allZero(const LargeBuffer& b) {
    const auto* p = static_cast<const unsigned char*>(b.data());
    return std::all_of(p, p + b.size(), [](unsigned char c) { return c == 0; });
}

// A field of /proc/self/statm in bytes: 0 the mapped address space, 1 the resident memory.
double statmBytes(int field) {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    return statm.readAll().split(' ').value(field).toDouble() * 4096;
}
long mappedBlocks() {
    return std::lround(statmBytes(0) / double(LargeBuffer::BlockSize));
}
double residentBytes() {
    return statmBytes(1);
}
} // namespace

class TestLargeBuffer : public QObject {
    Q_OBJECT
private slots:
    void sizes_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::newRow("one byte") << 1ull;
        QTest::newRow("one page") << 4096ull;
        QTest::newRow("just under a block") << qulonglong(LargeBuffer::BlockSize - 1);
        QTest::newRow("one block") << qulonglong(LargeBuffer::BlockSize);
        QTest::newRow("just over") << qulonglong(LargeBuffer::BlockSize + 1);
        QTest::newRow("three blocks") << qulonglong(3 * LargeBuffer::BlockSize);
    }
    // Zeroed and writable to the last byte.
    void sizes() {
        QFETCH(qulonglong, bytes);
        LargeBuffer b(bytes);
        QCOMPARE(b.size(), std::size_t(bytes));
        QVERIFY(allZero(b));
        static_cast<unsigned char*>(b.data())[bytes - 1] = 0xAB;
    }

    void onlyBlocksInUseAreMapped_data() {
        QTest::addColumn<int>("taken");
        QTest::newRow("one block") << 1;
        QTest::newRow("three blocks") << 3;
    }
    // A small result must not pay for blocks it never fills: each one is mapped when first needed.
    void onlyBlocksInUseAreMapped() {
        QFETCH(int, taken);
        std::vector<LargeBuffer> blocks;
        blocks.reserve(8);
        const long before = mappedBlocks();
        for (int i = 0; i < taken; ++i)
            blocks.emplace_back(LargeBuffer::BlockSize);
        QCOMPARE(mappedBlocks() - before, long(taken));
    }

    // Reused blocks come back as they were left, a few at most are kept mapped, and a plain block is never
    // one of them: a hash table counts on its memory coming zeroed.
    void reusedBlocksComeBackAndPlainOnesStayZero() {
        const long before = mappedBlocks();
        std::vector<LargeBuffer> blocks;
        for (int i = 0; i < 10; ++i) {
            blocks.push_back(LargeBuffer::reused());
            QCOMPARE(blocks.back().size(), LargeBuffer::BlockSize);
            std::fill_n(static_cast<unsigned char*>(blocks.back().data()), blocks.back().size(), 0xAB);
        }
        std::vector<void*> given;
        for (const LargeBuffer& b : blocks)
            given.push_back(b.data());
        blocks.clear();
        const long kept = mappedBlocks() - before;
        QVERIFY2(kept >= 1 && kept <= 4, qPrintable(QString::number(kept)));

        // The address may be one given back to the system, so only the contents tell.
        LargeBuffer plain(LargeBuffer::BlockSize);
        QVERIFY(allZero(plain));
        const LargeBuffer again = LargeBuffer::reused();
        QVERIFY(std::count(given.begin(), given.end(), again.data()) == 1);
        QCOMPARE(static_cast<const unsigned char*>(again.data())[again.size() - 1], 0xAB);
    }

    // A block faulted in ahead is resident at once, still zero, and still writable to its last byte.
    void prefaultedBlockIsResidentAndZero() {
        LargeBuffer b(8 * LargeBuffer::BlockSize);
        const double before = residentBytes();
        b.prefault();
        QVERIFY(residentBytes() - before >= 0.9 * double(b.size()));
        QVERIFY(allZero(b));
        static_cast<unsigned char*>(b.data())[b.size() - 1] = 0xAB;
    }
};

QTEST_GUILESS_MAIN(TestLargeBuffer)
#include "tst_largebuffer.moc"
