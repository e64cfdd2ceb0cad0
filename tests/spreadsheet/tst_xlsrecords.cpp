#include "platform/spreadsheet/xls/CompoundFile.h"
#include "platform/spreadsheet/xls/SharedStrings.h"
#include "platform/spreadsheet/xls/XlsWriter.h"
#include "platform/spreadsheet/model/PutCell.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelvar::spreadsheet;

namespace {

// Bytes written by f into a buffer.
QByteArray emitted(const std::function<void(ByteSink&)>& f) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        ByteSink sink(&buffer);
        f(sink);
        sink.flush();
    }
    return buffer.data();
}

QByteArray le16(int v) {
    return QByteArray::fromRawData("", 0) + char(v & 0xFF) + char((v >> 8) & 0xFF);
}
QByteArray le32(quint32 v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
QByteArray utf16(QStringView s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// Compares and, on a difference, says where the first one is.
bool sameBytes(const QByteArray& actual, const QByteArray& expected, QString& where) {
    const qsizetype n = std::min(actual.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (actual[i] != expected[i]) {
            where = QStringLiteral("first difference at byte %1 (0x%2): got %3, expected %4")
                        .arg(i)
                        .arg(i, 0, 16)
                        .arg(uchar(actual[i]), 2, 16, QLatin1Char('0'))
                        .arg(uchar(expected[i]), 2, 16, QLatin1Char('0'));
            return false;
        }
    }
    if (actual.size() == expected.size()) return true;
    where =
        QStringLiteral("lengths differ: got %1 bytes, expected %2").arg(actual.size()).arg(expected.size());
    return false;
}

#define COMPARE_BYTES(actual, expected)                                                                      \
    do {                                                                                                     \
        QString where;                                                                                       \
        QVERIFY2(sameBytes(actual, expected, where), qPrintable(where));                                     \
    } while (0)

} // namespace

class TestXlsRecords : public QObject {
    Q_OBJECT
private slots:
    // One-byte text that runs over the record limit continues in a CONTINUE record that repeats the option
    // byte; a UTF-16 text is split only between characters.
    void sharedStringsAcrossContinue() {
        StringTable strings;
        strings.add(QString(8200, u'a'));
        strings.add(u"中文中文中文中文中文"_s);
        strings.add(QString(8300, u'b'));
        const QByteArray actual = emitted([&](ByteSink& out) { biff::sharedStrings(out, strings, 7); });

        // SST: counts, the first text (8 + 3 + 8200 = 8211 bytes), the second text's header and the five
        // characters that fill the record to 8224 bytes.
        QByteArray expected = "\xFC\x00"_ba + le16(8224) + le32(7) + le32(3);
        expected += le16(8200) + '\x00' + QByteArray(8200, 'a');
        expected += le16(10) + '\x01' + utf16(u"中文中文中");
        // CONTINUE: option byte, the rest of the second text; then the third text, split again.
        const int thirdHere = 8224 - 1 - 10 - 3;
        expected += "\x3C\x00"_ba + le16(8224) + '\x01' + utf16(u"文中文中文");
        expected += le16(8300) + '\x00' + QByteArray(thirdHere, 'b');
        expected += "\x3C\x00"_ba + le16(1 + 8300 - thirdHere) + '\x00' + QByteArray(8300 - thirdHere, 'b');
        // EXTSST: eight strings a bucket, so one bucket that starts at the first text.
        expected += "\xFF\x00"_ba + le16(10) + le16(8) + le32(12) + le16(12) + le16(0);
        COMPARE_BYTES(actual, expected);
    }

    // A text whose header and first character do not fit starts the next record, without an option byte.
    void textHeaderIsNeverSplit() {
        StringTable strings;
        strings.add(QString(8212, u'a')); // leaves 1 byte of the first record
        strings.add(u"中"_s);
        const QByteArray actual = emitted([&](ByteSink& out) { biff::sharedStrings(out, strings, 2); });
        QByteArray expected = "\xFC\x00"_ba + le16(8223) + le32(2) + le32(2);
        expected += le16(8212) + '\x00' + QByteArray(8212, 'a');
        expected += "\x3C\x00"_ba + le16(5) + le16(1) + '\x01' + utf16(u"中");
        expected += "\xFF\x00"_ba + le16(10) + le16(8) + le32(12) + le16(12) + le16(0);
        COMPARE_BYTES(actual, expected);
    }

    // A 4096-byte stream: eight sectors, the directory in sector 8, the FAT in sector 9.
    void compoundHeaderAndFat() {
        const cfb::Layout layout = cfb::plan(4096);
        const QByteArray actual = emitted([&](ByteSink& out) {
            cfb::writeHeader(out, layout);
            out.zeros(4096);
            cfb::writeTail(out, layout);
        });
        QCOMPARE(actual.size(), 512 + 10 * 512);

        QByteArray header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"_ba + QByteArray(16, 0);
        header += "\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00"_ba + QByteArray(6, 0);
        header += le32(0) + le32(1) + le32(8) + le32(0) + le32(4096) + le32(0xFFFFFFFE) + le32(0);
        header += le32(0xFFFFFFFE) + le32(0) + le32(9);
        header += QByteArray(108 * 4, '\xFF');
        COMPARE_BYTES(actual.left(512), header);

        QByteArray fat;
        for (int i = 1; i < 8; ++i)
            fat += le32(i);
        fat += le32(0xFFFFFFFE) + le32(0xFFFFFFFE) + le32(0xFFFFFFFD);
        fat += QByteArray((128 - 10) * 4, '\xFF');
        COMPARE_BYTES(actual.mid(512 + 9 * 512), fat);

        const QByteArray workbookEntry = actual.mid(512 + 8 * 512 + 128, 128);
        COMPARE_BYTES(workbookEntry.left(18), utf16(u"Workbook") + QByteArray(2, 0));
        COMPARE_BYTES(workbookEntry.mid(64, 4), "\x12\x00\x02\x01"_ba);
        COMPARE_BYTES(workbookEntry.mid(116, 12), le32(0) + le32(4096) + le32(0));
    }

    // Past 109 FAT sectors the header's list is full and DIFAT sectors carry the rest.
    void largeStreamsNeedDifatSectors_data() {
        QTest::addColumn<quint64>("streamSize");
        QTest::addColumn<quint32>("fatSectors");
        QTest::addColumn<quint32>("difatSectors");
        QTest::newRow("header holds all") << quint64(109 * 128 - 120) * 512 << 109u << 0u;
        QTest::newRow("one DIFAT sector") << quint64(109 * 128) * 512 << 110u << 1u;
        QTest::newRow("140 MB") << quint64(140) << 0u << 0u;
    }
    void largeStreamsNeedDifatSectors() {
        QFETCH(quint64, streamSize);
        QFETCH(quint32, fatSectors);
        QFETCH(quint32, difatSectors);
        const cfb::Layout l = cfb::plan(streamSize == 140 ? 140'000'000 : streamSize);
        if (fatSectors) {
            QCOMPARE(l.fatSectors, fatSectors);
            QCOMPARE(l.difatSectors, difatSectors);
        }
        // Every sector, FAT and DIFAT ones included, has its FAT entry, and the DIFAT lists every FAT sector.
        QVERIFY(quint64(l.fatSectors) * 128 >= l.totalSectors());
        QVERIFY(109 + quint64(l.difatSectors) * 127 >= l.fatSectors);
    }

    // Fields written before what they count or point at are patched in: each sheet's offset in the
    // sheet list, the count of string references, the sheet's extent and EXTSST's string offsets, all
    // counted from the start of the workbook stream.
    void offsetsPointIntoTheStream() {
        WorkbookData book;
        for (const QString& name : {u"Plan1"_s, u"Outra"_s}) {
            book.sheets.push_back(std::make_unique<SheetData>());
            book.sheets.back()->name = name;
        }
        QString error;
        // The first sheet outgrows the writer's buffer, so the later fields are patched on the file.
        const std::uint32_t rows[] = {3000, 3};
        for (int s = 0; s < 2; ++s)
            for (std::uint32_t row = 0; row < rows[s]; ++row) {
                SheetData& sheet = *book.sheets[s];
                QVERIFY(putCell(sheet, book.strings, {row + 2, 1}, u"texto %1"_s.arg(row % 2), error));
                QVERIFY(putCell(sheet, book.strings, {row + 2, 3}, row, error));
            }
        book.strings.settle();
        QBuffer file;
        file.open(QIODevice::ReadWrite);
        QVERIFY2(writeXlsWorkbook(book, file, &error), qPrintable(error));
        const QByteArray stream = file.data().mid(512);
        auto u16at = [&](qsizetype at) { return quint16(uchar(stream[at]) | uchar(stream[at + 1]) << 8); };
        auto u32at = [&](qsizetype at) { return quint32(u16at(at)) | quint32(u16at(at + 2)) << 16; };
        QList<quint32> sheetOffsets;
        quint32 stringRefs = 0, firstBucket = 0;
        QList<QByteArray> dimensions;
        for (qsizetype at = 0; at + 4 <= stream.size() && u16at(at) != 0;) {
            const quint16 type = u16at(at), length = u16at(at + 2);
            if (type == 0x0085) sheetOffsets << u32at(at + 4);
            if (type == 0x00FC) stringRefs = u32at(at + 4);
            if (type == 0x00FF) firstBucket = u32at(at + 6);
            if (type == 0x0200) dimensions << stream.mid(at + 4, length);
            at += 4 + length;
        }
        QCOMPARE(sheetOffsets.size(), 2);
        for (quint32 offset : sheetOffsets) {
            QCOMPARE(u16at(offset), quint16(0x0809)); // BOF
            QCOMPARE(u16at(offset + 6), quint16(0x0010)); // of a worksheet
        }
        QCOMPARE(stringRefs, 3003u);
        // The first bucket starts at the first text: its length, its option byte, its characters.
        QCOMPARE(u16at(firstBucket), quint16(7));
        QCOMPARE(stream.mid(firstBucket + 2, 8), QByteArray("\0texto 0", 8));
        auto extent = [](quint32 endRow) { return le32(2) + le32(endRow) + le16(1) + le16(4) + le16(0); };
        QCOMPARE(dimensions, (QList<QByteArray>{extent(3002), extent(5)}));
    }

    // A sink that writes aside puts back what it patches in its turn: over bytes long handed to its writer,
    // over the buffer being filled, and over both at once, the file comes out as written in place.
    void patchesLandWhereverTheBytesAre_data() {
        QTest::addColumn<qint64>("at");
        QTest::newRow("in the first buffer, long written") << qint64(10);
        QTest::newRow("in a buffer handed on") << qint64(ByteSink::Capacity + 100);
        QTest::newRow("across the buffer being filled") << qint64(3 * ByteSink::Capacity - 2);
        QTest::newRow("in the buffer being filled") << qint64(3 * ByteSink::Capacity + 8);
    }
    void patchesLandWhereverTheBytesAre() {
        QFETCH(qint64, at);
        const qint64 size = 3 * qint64(ByteSink::Capacity) + 64;
        QByteArray expected(size, '\0');
        for (qint64 i = 0; i < size; ++i)
            expected[i] = char(i * 7);
        const QByteArray patched("\x01\x02\x03\x04", 4);
        for (ByteSink::Writes writes : {ByteSink::Writes::InPlace, ByteSink::Writes::Aside}) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            buffer.write("head");
            {
                ByteSink sink(&buffer, writes);
                for (qint64 i = 0; i < size; i += 64)
                    sink.bytes(expected.constData() + i, 64);
                sink.patch(std::uint64_t(at), patched.constData(), 4);
                sink.bytes("tail", 4);
                sink.flush();
            }
            QByteArray want = "head" + expected + "tail";
            want.replace(4 + at, 4, patched);
            COMPARE_BYTES(buffer.data(), want);
        }
    }

    // A write that fails on the writer's thread fails the save that waits for it, with the device's reason.
    void failedWriteAsideIsThrown() {
        QBuffer buffer;
        buffer.open(QIODevice::ReadOnly); // every write fails
        ByteSink sink(&buffer, ByteSink::Writes::Aside);
        const QByteArray piece(1024, 'x');
        bool thrown = false;
        try {
            for (int i = 0; i < 4096; ++i)
                sink.bytes(piece.constData(), std::size_t(piece.size()));
            sink.flush();
        } catch (const WriteError& e) {
            thrown = true;
            QVERIFY2(e.message().startsWith(u"Não foi possível gravar o arquivo"_s), qPrintable(e.message()));
        }
        QVERIFY(thrown);
    }
};

QTEST_GUILESS_MAIN(TestXlsRecords)
#include "tst_xlsrecords.moc"
