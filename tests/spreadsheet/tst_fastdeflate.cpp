// The .xlsx deflate: chunks compressed apart and joined must inflate, through zlib, to the very bytes given.
#include "platform/spreadsheet/xlsx/FastDeflate.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QTest>

#include <memory>
#include <vector>

#include <zlib.h>

using namespace quelvar::spreadsheet;

namespace {

// Compresses data in chunks of the given size, the last one ending the stream, and joins them; every
// restartEvery-th chunk starts a run of its own, as after a cut.
QByteArray deflateInChunks(const QByteArray& data, qsizetype chunk, int restartEvery = 0) {
    FastDeflate deflater;
    QByteArray joined;
    qsizetype at = 0;
    int index = 0;
    do {
        const qsizetype n = std::min(chunk, data.size() - at);
        const bool restarts = at == 0 || (restartEvery > 0 && index++ % restartEvery == 0);
        QByteArray out(qsizetype(FastDeflate::bound(std::size_t(n))), Qt::Uninitialized);
        const std::size_t written =
            deflater.compress(reinterpret_cast<const unsigned char*>(data.constData() + at), std::size_t(n),
                              reinterpret_cast<unsigned char*>(out.data()), at + n == data.size(),
                              restarts ? -1 : static_cast<unsigned char>(data[at - 1]));
        if (written > FastDeflate::bound(std::size_t(n))) qFatal("past the bound");
        joined += out.left(qsizetype(written));
        at += n;
    } while (at < data.size());
    return joined;
}

// zlib's reading of a raw deflate stream, which must end exactly where the data does.
bool inflatesTo(const QByteArray& stream, const QByteArray& expected, QByteArray& why) {
    QByteArray back(expected.size() + 1, Qt::Uninitialized);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(back.data());
    z.avail_out = uInt(back.size());
    const int result = inflate(&z, Z_FINISH);
    const qsizetype got = back.size() - qsizetype(z.avail_out);
    const uInt left = z.avail_in;
    inflateEnd(&z);
    why = "inflate " + QByteArray::number(result) + ", " + QByteArray::number(got) + " of " +
          QByteArray::number(expected.size()) + " bytes, " + QByteArray::number(left) + " left over";
    return result == Z_STREAM_END && left == 0 && back.left(got) == expected;
}

QByteArray randomBytes(qsizetype n, quint32 alphabet, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray data(n, Qt::Uninitialized);
    for (char& c : data)
        c = char(random.bounded(alphabet));
    return data;
}

// Random bytes, then their first few again after distance bytes.
QByteArray repeatedAfter(qsizetype distance) {
    const QByteArray head = randomBytes(distance, 256, 5);
    return head + head.left(300);
}

QByteArray mostlyZeros(qsizetype n) {
    QRandomGenerator random(4);
    QByteArray data(n, '\0');
    for (char& c : data)
        if (random.bounded(50) == 0) c = char(random.bounded(256));
    return data;
}

QByteArray sheetLikeXml(int cells) {
    QRandomGenerator random(3);
    QByteArray xml;
    for (int i = 0; i < cells; ++i)
        xml += "<c r=\"" + QByteArray(1, char('A' + i % 10)) + QByteArray::number(i / 10 + 2) +
               "\" t=\"s\"><v>" + QByteArray::number(random.bounded(100000)) + "</v></c>";
    return xml;
}

} // namespace

class TestFastDeflate : public QObject {
    Q_OBJECT

private slots:
    void joinedChunksInflateToTheInput_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qsizetype>("chunk");
        const struct {
            const char* name;
            QByteArray data;
        } inputs[] = {
            {"empty", QByteArray()},
            {"one byte", QByteArray("x")},
            {"incompressible", randomBytes(200000, 256, 1)}, // stored blocks, several per chunk
            {"one byte repeated", QByteArray(300000, 'a')},  // longest matches at distance 1
            {"two letters", randomBytes(150000, 2, 2)},      // short matches everywhere
            {"mostly zeros", mostlyZeros(70000)},
            {"sheet xml", sheetLikeXml(20000)},
            // Text seen again from as far back as deflate reaches, and from one byte further.
            {"repeat at the window's edge", repeatedAfter(32768)},
            {"repeat past the window", repeatedAfter(32769)},
        };
        for (const auto& input : inputs)
            for (const qsizetype chunk : {qsizetype(1), qsizetype(5), qsizetype(4096), qsizetype(65536),
                                          std::max<qsizetype>(1, input.data.size())})
                QTest::addRow("%s, chunks of %lld", input.name, qlonglong(chunk)) << input.data << chunk;
    }
    void joinedChunksInflateToTheInput() {
        QFETCH(QByteArray, data);
        QFETCH(qsizetype, chunk);
        if (chunk < 100 && data.size() > 20000) data.truncate(20000); // a block per byte is slow to inflate
        QByteArray why;
        QVERIFY2(inflatesTo(deflateInChunks(data, chunk), data, why), why.constData());
        QVERIFY2(inflatesTo(deflateInChunks(data, chunk, 3), data, why), why.constData());
    }

    // Many small texts of every shape, each in chunks of its own random size.
    void randomSmallInputs() {
        QRandomGenerator random(11);
        for (int k = 0; k < 300; ++k) {
            const QByteArray data =
                randomBytes(qsizetype(random.bounded(5000)), 1 + random.bounded(40u), random.generate());
            QByteArray why;
            QVERIFY2(inflatesTo(deflateInChunks(data, 1 + random.bounded(3000)), data, why), why.constData());
        }
    }

    // The same chunk gives the same bytes from every deflater, wherever it lies in memory: igzip used to
    // hash its stream's address into a chunk started without history, about one address in a hundred.
    void sameBytesFromEveryDeflater_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("before");
        const QByteArray tail = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                                "header=\"0.3\" footer=\"0.3\"/><pageSetup paperSize=\"9\" "
                                "orientation=\"portrait\"/></worksheet>";
        QTest::newRow("a sheet's tail, starting a run") << tail << -1;
        QTest::newRow("a sheet's tail, after a chunk") << tail << int('>');
    }
    void sameBytesFromEveryDeflater() {
        QFETCH(QByteArray, text);
        QFETCH(int, before);
        // Each deflater's state takes some 80 KiB of its own: a thousand of them alive at once lie at a
        // thousand addresses, enough to meet the ones that went wrong.
        std::vector<std::unique_ptr<FastDeflate>> deflaters;
        QByteArray first;
        for (int k = 0; k < 1000; ++k) {
            auto& deflater = deflaters.emplace_back(std::make_unique<FastDeflate>());
            QByteArray out(qsizetype(FastDeflate::bound(std::size_t(text.size()))), Qt::Uninitialized);
            out.truncate(qsizetype(deflater->compress(reinterpret_cast<const unsigned char*>(text.constData()),
                                                      std::size_t(text.size()),
                                                      reinterpret_cast<unsigned char*>(out.data()), true, before)));
            if (k == 0) first = out;
            QVERIFY2(out == first, qPrintable(QStringLiteral("deflater %1 differs").arg(k)));
        }
        QByteArray why;
        if (before < 0) QVERIFY2(inflatesTo(first, text, why), why.constData());
    }

    // Repetitive text must actually shrink: a writer that fell back to stored blocks would still inflate.
    void sheetXmlCompresses() {
        const QByteArray xml = sheetLikeXml(50000);
        const QByteArray packed = deflateInChunks(xml, 65536);
        QVERIFY2(packed.size() * 3 < xml.size(),
                 qPrintable(QStringLiteral("%1 of %2 bytes").arg(packed.size()).arg(xml.size())));
    }
};

QTEST_APPLESS_MAIN(TestFastDeflate)
#include "tst_fastdeflate.moc"
