#include "platform/core/LargeBuffer.h"
#include "platform/core/Machinery.h"

#include <QTest>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
bool allZero(const LargeBuffer& b) {
    const auto* p = static_cast<const unsigned char*>(b.data());
    return std::all_of(p, p + b.size(), [](unsigned char c) { return c == 0; });
}

// The process's mapped address space, in huge pages.
long mappedHugePages() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const double bytes = statm.readAll().split(' ').first().toDouble() * 4096;
    return std::lround(bytes / double(LargeBuffer::HugePage));
}
} // namespace

class TestLargeBuffer : public QObject {
    Q_OBJECT
private slots:
    void sizes_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::newRow("one byte") << 1ull;
        QTest::newRow("one page") << 4096ull;
        QTest::newRow("just under a huge page") << qulonglong(LargeBuffer::HugePage - 1);
        QTest::newRow("one huge page") << qulonglong(LargeBuffer::HugePage);
        QTest::newRow("just over") << qulonglong(LargeBuffer::HugePage + 1);
        QTest::newRow("three huge pages") << qulonglong(3 * LargeBuffer::HugePage);
    }
    // Zeroed and writable to the last byte; big blocks start on a huge-page boundary.
    void sizes() {
        QFETCH(qulonglong, bytes);
        LargeBuffer b(bytes);
        QCOMPARE(b.size(), std::size_t(bytes));
        QVERIFY(allZero(b));
        static_cast<unsigned char*>(b.data())[bytes - 1] = 0xAB;
        if (bytes >= LargeBuffer::HugePage)
            QCOMPARE(reinterpret_cast<std::uintptr_t>(b.data()) % LargeBuffer::HugePage, 0u);
    }

    // Blocks handed to the helper thread may be dropped, moved or filled at any moment of its work.
    void warmedBlocksComeAndGo() {
        const std::size_t bytes = 2 * LargeBuffer::HugePage;
        for (int i = 0; i < 50; ++i) {
            LargeBuffer dropped(bytes);
            dropped.warmAhead(); // unmapped at once, maybe while being warmed
            LargeBuffer kept(bytes);
            kept.warmAhead();
            LargeBuffer moved = std::move(kept);
            std::fill_n(static_cast<char*>(moved.data()), bytes, char(i));
            QCOMPARE(static_cast<char*>(moved.data())[bytes - 1], char(i));
        }
        BlockSupply supply(LargeBuffer::HugePage);
        std::vector<LargeBuffer> blocks;
        for (int i = 0; i < 5; ++i) {
            blocks.push_back(supply.next());
            QVERIFY(allZero(blocks.back()));
            static_cast<char*>(blocks.back().data())[0] = 1;
        }
        supply.reset();
        QCOMPARE(static_cast<char*>(blocks.front().data())[0], char(1));
    }

    void sparesFromTheSecondBlockOn_data() {
        QTest::addColumn<bool>("spares");
        QTest::addColumn<int>("taken");
        QTest::addColumn<int>("mapped"); // blocks, spare included
        QTest::newRow("one block, no spare") << true << 1 << 1;
        QTest::newRow("second block brings a spare") << true << 2 << 3;
        QTest::newRow("the spare is handed out next") << true << 3 << 4;
        QTest::newRow("spares switched off") << false << 3 << 3;
    }
    // A structure that never outgrows its first block must not pay for a second one.
    void sparesFromTheSecondBlockOn() {
        QFETCH(bool, spares);
        QFETCH(int, taken);
        QFETCH(int, mapped);
        // No warming: its thread's stack would count among the mappings.
        core::setMachinery({.pageWarmer = false, .spareBlocks = spares});
        std::vector<LargeBuffer> blocks;
        blocks.reserve(8);
        const long before = mappedHugePages();
        BlockSupply supply(LargeBuffer::HugePage);
        for (int i = 0; i < taken; ++i)
            blocks.push_back(supply.next());
        const long after = mappedHugePages();
        core::setMachinery({});
        QCOMPARE(after - before, long(mapped));
    }
};

QTEST_GUILESS_MAIN(TestLargeBuffer)
#include "tst_largebuffer.moc"
