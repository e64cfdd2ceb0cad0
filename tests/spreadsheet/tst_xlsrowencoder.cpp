// Rows of a sheet encoded for .xls as they go to disk, on workbook models built here: the save copies them
// in and must write the very bytes it would have made of them itself.
#include "platform/spreadsheet/model/PutCell.h"
#include "platform/spreadsheet/xls/XlsRowEncoder.h"
#include "platform/spreadsheet/xls/XlsWriter.h"
#include "tests/support/SheetReader.h"

#include <QBuffer>
#include <QDate>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelvar::spreadsheet;

namespace {

struct Book {
    WorkbookData data;
    SheetData& sheet;
    Book() : sheet(*data.sheets.emplace_back(std::make_unique<SheetData>())) { sheet.name = u"Plan1"_s; }
    // As a workbook told it will be saved as .xls does.
    void encodeAhead() { sheet.encoder = std::make_unique<biff::XlsRowEncoder>(data, sheet); }
    bool rowsReadyAhead() const {
        const auto* encoder = dynamic_cast<const biff::XlsRowEncoder*>(sheet.encoder.get());
        return encoder && encoder->ready(0, CellStyles(data).forSheet(sheet)).has_value();
    }
    void put(std::uint32_t row, std::uint16_t col, const QVariant& value) {
        QString error;
        QVERIFY2(putCell(sheet, data.strings, {row, col}, value, error), qPrintable(error));
    }
    QByteArray bytes(QString* error = nullptr) {
        data.strings.settle();
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        QString why;
        if (!writeXlsWorkbook(data, buffer, &why)) {
            if (error) *error = why;
            return {};
        }
        return buffer.data();
    }
};

void fill(Book& book, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t r = from; r < to; ++r) {
        book.put(r, 0, r == 0 ? QVariant(u"n"_s) : QVariant(r * 0.25));
        book.put(r, 1, r == 0 ? QVariant(u"texto"_s) : QVariant(u"linha %1"_s.arg(r % 5000)));
        book.put(r, 2, r == 0 ? QVariant(u"dia"_s) : QVariant(QDate(2024, 1, 1).addDays(r % 900)));
        if (r % 7 == 0) book.put(r, 4, r % 2 == 0); // a row longer than the others, with a gap
    }
}

} // namespace

class TestXlsRowEncoder : public QObject {
    Q_OBJECT
private slots:
    void rowsEncodedAheadSaveTheSameBytes_data() {
        QTest::addColumn<std::uint32_t>("rows");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("spliced");
        QTest::newRow("one sheet, its last rows still in memory") << 50001u << u""_s << true;
        QTest::newRow("spilled over three sheets") << 140001u << u""_s << true;
        QTest::newRow("a block left open at the save") << 65550u << u""_s << true;
        QTest::newRow("column format set after the rows") << 90001u << u"format"_s << false;
        QTest::newRow("earlier row written again") << 90001u << u"rewrite"_s << false;
        QTest::newRow("saved, then more rows") << 90001u << u"more"_s << true;
    }
    void rowsEncodedAheadSaveTheSameBytes() {
        QFETCH(std::uint32_t, rows);
        QFETCH(QString, after);
        QFETCH(bool, spliced);
        Book ahead, plain;
        ahead.encodeAhead();
        for (Book* book : {&ahead, &plain}) {
            fill(*book, 0, 1);
            book->sheet.hasBoldCells = true;
            book->sheet.cells.setFlag(0, 0, 0, 2, Cell::BoldFlag, true);
            book->sheet.columnFormats[0] = u"#,##0.00"_s;
            fill(*book, 1, rows);
        }
        if (after == u"more") {
            QVERIFY(ahead.rowsReadyAhead());
            QVERIFY(ahead.bytes() == plain.bytes());
            for (Book* book : {&ahead, &plain})
                fill(*book, rows, rows + 70000);
        }
        for (Book* book : {&ahead, &plain}) {
            if (after == u"format") book->sheet.columnFormats[2] = u"yyyy-mm-dd"_s;
            if (after == u"rewrite") book->put(7, 1, u"de novo"_s);
        }
        QCOMPARE(ahead.rowsReadyAhead(), spliced);
        const QByteArray fromAhead = ahead.bytes();
        const QByteArray whole = plain.bytes();
        QVERIFY(!whole.isEmpty());
        QCOMPARE(fromAhead.size(), whole.size());
        QVERIFY(fromAhead == whole);
        if (rows == 140001u) {
            // Read back once: each continuation sheet starts with the header and goes on where the last left.
            QTemporaryDir dir;
            QFile f(dir.filePath(u"adiante.xls"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fromAhead);
            f.close();
            QString error;
            const QList<SeenSheet> sheets = readWorkbook(f.fileName(), error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(sheets.size(), 3);
            QCOMPARE(sheets[2].name, u"Plan1 (3)"_s);
            QCOMPARE(sheets[2].cells.value({0, 1}).value.toString(), u"texto"_s);
            const std::uint32_t first = 65536 + 65535; // the sheet row of the third sheet's second row
            QCOMPARE(sheets[2].cells.value({1, 0}).value.toDouble(), first * 0.25);
            QCOMPARE(sheets[2].cells.value({int(rows - 1 - first + 1), 1}).value.toString(),
                     u"linha %1"_s.arg((rows - 1) % 5000));
        }
    }

    // A cell past the format's last column, in a row that went to disk: the encoder lets go and the save
    // refuses the sheet with its own message, as without it.
    void cellPastTheLastColumn() {
        Book book;
        book.encodeAhead();
        fill(book, 0, 30000);
        book.put(20000, 300, 1.0);
        fill(book, 30000, 60000);
        QVERIFY(!book.rowsReadyAhead());
        QString error;
        QVERIFY(book.bytes(&error).isEmpty());
        QVERIFY2(error.contains(u"depois de IV"_s), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestXlsRowEncoder)
#include "tst_xlsrowencoder.moc"
