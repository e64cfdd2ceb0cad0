#include "platform/core/LargeBuffer.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
bool allZero(const LargeBuffer& b) {
    const auto* p = static_cast<const unsigned char*>(b.data());
    return std::all_of(p, p + b.size(), [](unsigned char c) { return c == 0; });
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
};

QTEST_GUILESS_MAIN(TestLargeBuffer)
#include "tst_largebuffer.moc"
