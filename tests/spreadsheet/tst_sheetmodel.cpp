#include "platform/spreadsheet/model/AutoFit.h"
#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/model/CellValue.h"
#include "platform/spreadsheet/model/PutCell.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;
using namespace quelvar::spreadsheet;

Q_DECLARE_METATYPE(quelvar::spreadsheet::CellKind)

class TestSheetModel : public QObject {
    Q_OBJECT
private slots:
    void cellNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("row"); // -1: not a cell name
        QTest::addColumn<int>("col");
        QTest::newRow("A1") << "A1" << 0 << 0;
        QTest::newRow("lower case") << "b12" << 11 << 1;
        QTest::newRow("AA10") << "AA10" << 9 << 26;
        QTest::newRow("last cell") << "XFD1048576" << 1048575 << 16383;
        QTest::newRow("empty") << "" << -1 << 0;
        QTest::newRow("row zero") << "A0" << -1 << 0;
        QTest::newRow("leading zero") << "A01" << -1 << 0;
        QTest::newRow("column past XFD") << "XFE1" << -1 << 0;
        QTest::newRow("four letters") << "AAAA1" << -1 << 0;
        QTest::newRow("row past a file's sheet") << "A1048577" << 1048576 << 0;
        QTest::newRow("last row") << "B2147483647" << 2147483646 << 1;
        QTest::newRow("row past the last") << "A2147483648" << -1 << 0;
        QTest::newRow("row past 32 bits") << "A4294967297" << -1 << 0;
        QTest::newRow("digits first") << "1A" << -1 << 0;
        QTest::newRow("space") << "A 1" << -1 << 0;
        QTest::newRow("absolute") << "$A$1" << -1 << 0;
        QTest::newRow("range") << "A1:B2" << -1 << 0;
        QTest::newRow("no row") << "AB" << -1 << 0;
        QTest::newRow("letter after the row") << "A1B" << -1 << 0;
        QTest::newRow("eight digits") << "A12345678" << 12345677 << 0;
        QTest::newRow("brackets beside the letters") << "[1" << -1 << 0;
        QTest::newRow("accented letter") << u"Á1"_s << -1 << 0;
    }
    void cellNames() {
        QFETCH(QString, name);
        QFETCH(int, row);
        QFETCH(int, col);
        CellAddress at{7, 7};
        QCOMPARE(parseCellName(name, at), row >= 0);
        if (row < 0) {
            QCOMPARE(at, (CellAddress{7, 7})); // left alone
            return;
        }
        QCOMPARE(int(at.row), row);
        QCOMPARE(int(at.col), col);
        QCOMPARE(cellName(at), name.toUpper());
    }

    void values_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<CellKind>("kind");
        QTest::addColumn<QVariant>("stored"); // as fromCell gives it back
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("invalid") << QVariant() << CellKind::Empty << QVariant();
        QTest::newRow("typed null") << QVariant(QMetaType::fromType<int>(), nullptr) << CellKind::Empty
                                    << QVariant();
        // NULLs as the data layer hands them over: a null variant of the column's type.
        for (QMetaType type :
             {QMetaType::fromType<qlonglong>(), QMetaType::fromType<double>(), QMetaType::fromType<QString>(),
              QMetaType::fromType<QDate>(), QMetaType::fromType<QDateTime>(), QMetaType::fromType<bool>()})
            QTest::addRow("null %s", type.name()) << QVariant(type, nullptr) << CellKind::Empty << QVariant();
        QTest::newRow("empty text") << QVariant(QString()) << CellKind::Empty << QVariant();
        QTest::newRow("short") << QVariant::fromValue(short(-7)) << CellKind::Number << QVariant(-7.0);
        QTest::newRow("unsigned") << QVariant(4000000000u) << CellKind::Number << QVariant(4000000000.0);
        QTest::newRow("unsigned char")
            << QVariant::fromValue(uchar(200)) << CellKind::Number << QVariant(200.0);
        QTest::newRow("float") << QVariant(0.5f) << CellKind::Number << QVariant(0.5);
        QTest::newRow("int") << QVariant(42) << CellKind::Number << QVariant(42.0);
        QTest::newRow("15 digits") << QVariant(Q_INT64_C(999999999999999)) << CellKind::Number
                                   << QVariant(999999999999999.0);
        QTest::newRow("16 digits") << QVariant(Q_INT64_C(1234567890123456)) << CellKind::String
                                   << QVariant(u"1234567890123456"_s);
        QTest::newRow("round 10^18") << QVariant(Q_INT64_C(1000000000000000000)) << CellKind::Number
                                     << QVariant(1e18);
        QTest::newRow("15 digits, inexact") << QVariant(Q_INT64_C(999999999999999000)) << CellKind::String
                                            << QVariant(u"999999999999999000"_s);
        QTest::newRow("int64 min") << QVariant(std::numeric_limits<qint64>::min()) << CellKind::String
                                   << QVariant(u"-9223372036854775808"_s);
        QTest::newRow("uint64 max") << QVariant(std::numeric_limits<quint64>::max()) << CellKind::String
                                    << QVariant(u"18446744073709551615"_s);
        QTest::newRow("huge double") << QVariant(1.5e308) << CellKind::Number << QVariant(1.5e308);
        QTest::newRow("NaN") << QVariant(std::nan("")) << CellKind::String << QVariant(u"NaN"_s);
        QTest::newRow("infinity") << QVariant(inf) << CellKind::String << QVariant(u"Infinity"_s);
        QTest::newRow("minus infinity") << QVariant(-inf) << CellKind::String << QVariant(u"-Infinity"_s);
        QTest::newRow("bool") << QVariant(true) << CellKind::Bool << QVariant(true);
        QTest::newRow("text") << QVariant(u"Não é possível"_s) << CellKind::String
                              << QVariant(u"Não é possível"_s);
        QTest::newRow("date") << QVariant(QDate(2024, 3, 15)) << CellKind::Date
                              << QVariant(QDate(2024, 3, 15));
        QTest::newRow("first serial date")
            << QVariant(QDate(1900, 3, 1)) << CellKind::Date << QVariant(QDate(1900, 3, 1));
        QTest::newRow("date before 1900")
            << QVariant(QDate(1899, 12, 31)) << CellKind::String << QVariant(u"1899-12-31"_s);
        QTest::newRow("invalid date") << QVariant(QDate()) << CellKind::Empty << QVariant();
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 15), QTime(13, 45, 30)))
                                   << CellKind::DateTime
                                   << QVariant(QDateTime(QDate(2024, 3, 15), QTime(13, 45, 30)));
        QTest::newRow("time") << QVariant(QTime(23, 59, 59, 500)) << CellKind::Time
                              << QVariant(QTime(23, 59, 59, 500));
        QTest::newRow("UTF-8 bytes") << QVariant(QByteArray("abc")) << CellKind::String << QVariant(u"abc"_s);
        QTest::newRow("binary bytes")
            << QVariant(QByteArray("\xff\x01", 2)) << CellKind::String << QVariant(u"0xFF01"_s);
    }
    void values() {
        QFETCH(QVariant, value);
        QFETCH(CellKind, kind);
        QFETCH(QVariant, stored);
        StringTable strings;
        Cell cell;
        QString error;
        QVERIFY2(toCell(value, strings, cell, error), qPrintable(error));
        QCOMPARE(cell.kind, kind);
        QCOMPARE(fromCell(cell, strings), stored);

        // The same value written as a sheet is filled, where texts take a path of their own.
        SheetData sheet;
        QVERIFY2(putCell(sheet, strings, CellAddress{0, 0}, value, error), qPrintable(error));
        const Cell* put = sheet.cells.find(0, 0);
        QCOMPARE(put ? put->kind : CellKind::Empty, kind);
        if (put) QCOMPARE(fromCell(*put, strings), stored);
    }

    void valuesWithoutCellForm_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("list") << QVariant(QVariantList{1, 2}) << "QVariantList";
        QTest::newRow("text too long") << QVariant(QString(MaxCellText + 1, u'x')) << "32768 caracteres";
    }
    void valuesWithoutCellForm() {
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        StringTable strings;
        Cell cell;
        QString error;
        QVERIFY(!toCell(value, strings, cell, error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // The longest allowed text still goes in.
        QVERIFY(toCell(QString(MaxCellText, u'x'), strings, cell, error));
    }

    // A text longer than a cell holds is cut to fit, on both ways into a cell, and never inside a character.
    void longTextsAreCut_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("kept");
        const QString limit(MaxCellText, u'x');
        QTest::newRow("40,000 characters") << QVariant(QString(40000, u'x')) << true << limit;
        QTest::newRow("one too many") << QVariant(limit + u'y') << true << limit;
        QTest::newRow("exactly what a cell holds") << QVariant(limit) << false << limit;
        const QString pairAtTheEdge = QString(MaxCellText - 1, u'x') + u"😀"_s + u"fim"_s;
        QTest::newRow("a character of two units at the edge")
            << QVariant(pairAtTheEdge) << true << QString(MaxCellText - 1, u'x');
        const QByteArray bytes(20000, char(0xff));
        QTest::newRow("bytes shown in hexadecimal")
            << QVariant(bytes) << true << (u"0x"_s + QString(MaxCellText - 2, u'F'));
    }
    void longTextsAreCut() {
        QFETCH(QVariant, value);
        QFETCH(bool, cut);
        QFETCH(QString, kept);
        StringTable strings;
        Cell cell;
        QString error;
        bool wasCut = false;
        QVERIFY2(toCell(value, strings, cell, error, &wasCut), qPrintable(error));
        QCOMPARE(wasCut, cut);
        QCOMPARE(fromCell(cell, strings).toString(), kept);

        // Filled in order, a text takes the sheet's own fast way in: it is cut there too.
        SheetData sheet;
        wasCut = false;
        QVERIFY2(putCell(sheet, strings, CellAddress{0, 0}, value, error, &wasCut), qPrintable(error));
        QCOMPARE(wasCut, cut);
        QCOMPARE(fromCell(*sheet.cells.find(0, 0), strings).toString(), kept);
    }

    void repeatedTextsAreStoredOnce() {
        StringTable strings;
        const std::uint32_t a = strings.add(u"São Paulo");
        const std::uint32_t b = strings.add(u"中文");
        for (int i = 0; i < 5000; ++i)
            strings.add(QString::number(i)); // forces the table to grow
        QCOMPARE(strings.add(u"São Paulo"), a);
        QCOMPARE(strings.add(u"中文"), b);
        QCOMPARE(strings.size(), 5002u);
        // Texts that differ only in length or in a last character are told apart.
        QCOMPARE(strings.add(u"4321"_s), 4323u);
        QCOMPARE(strings.add(u"432"_s), 434u);
        const std::uint32_t c = strings.add(u"abcdefgh1"_s);
        QVERIFY(strings.add(u"abcdefgh2"_s) != c);
        QCOMPARE(strings.add(u"abcdefgh1"_s), c);
        QVERIFY(strings.isLatin1(a));
        QVERIFY(!strings.isLatin1(b));
        QCOMPARE(strings.text(b), u"中文"_s);
    }

    // One odd character anywhere in a text decides how the whole text is kept: wherever it falls in the
    // runs of characters taken at once, or in the few after them.
    void oneCharacterDecidesTheStoredForm_data() {
        QTest::addColumn<QChar>("odd");
        QTest::addColumn<bool>("latin1");
        QTest::addColumn<QChar>("readBack");
        QTest::newRow("beyond one byte") << QChar(u'中') << false << QChar(u'中');
        QTest::newRow("NUL") << QChar(u'\0') << false << QChar(0xFFFD);
        QTest::newRow("accented, one byte") << QChar(u'é') << true << QChar(u'é');
    }
    void oneCharacterDecidesTheStoredForm() {
        QFETCH(QChar, odd);
        QFETCH(bool, latin1);
        QFETCH(QChar, readBack);
        StringTable strings;
        for (int length : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47}) {
            for (int at : {0, 7, 8, 15, 16, 31, 32, length - 1}) {
                if (at >= length) continue;
                QString text(length, QLatin1Char('a'));
                text[at] = odd;
                for (const bool later : {false, true}) {
                    std::uint32_t index = 0;
                    if (later) {
                        strings.addLater(text + QString::number(later), &index);
                        strings.settle();
                    } else {
                        index = strings.add(text);
                    }
                    QString expected = later ? text + QString::number(later) : text;
                    expected[at] = readBack;
                    const QString where = u"%1 of %2"_s.arg(at).arg(length);
                    QVERIFY2(strings.isLatin1(index) == latin1, qPrintable(where));
                    QCOMPARE(strings.text(index), expected);
                }
            }
        }
    }

    // A save lets the index go; texts added afterwards, directly or batched, must still find the kept ones.
    void textsFoundAfterTheLookupIsReleased() {
        StringTable strings;
        for (int i = 0; i < 3000; ++i)
            strings.add(u"texto %1"_s.arg(i));
        const std::uint32_t wide = strings.add(u"中文"_s);
        strings.releaseLookup();
        QCOMPARE(strings.add(u"texto 2999"_s), 2999u);
        QCOMPARE(strings.add(u"中文"_s), wide);
        QCOMPARE(strings.add(u"novo"_s), 3001u);
        strings.releaseLookup();
        std::uint32_t again = 0, fresh = 0;
        strings.addLater(u"texto 7"_s, &again);
        strings.addLater(u"outro"_s, &fresh);
        strings.settle();
        QCOMPARE(again, 7u);
        QCOMPARE(fresh, 3002u);
        QCOMPARE(strings.size(), 3003u);
    }

    // Past the sharing bounds a new text is numbered afresh every time it comes, held in memory until it goes
    // to disk, and read back in number order with the rest; the texts shared before still are.
    void textsPastTheBoundAreNotShared_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("bound on the count of texts") << 0;
        QTest::newRow("bound on their size") << 4000;
    }
    void textsPastTheBoundAreNotShared() {
        QFETCH(int, length);
        StringTable strings;
        const std::uint32_t early = strings.add(u"cidade 1"_s);
        for (int i = 0; strings.sharing(); ++i) {
            QVERIFY(std::uint32_t(i) < StringTable::MaxSharedTexts);
            strings.add(QString(length, u'x') + QString::number(i));
        }
        QCOMPARE(strings.add(u"cidade 1"_s), early);
        const std::uint32_t first = strings.size();
        QCOMPARE(strings.add(u"novo"_s), first);
        strings.writeOutUnshared();
        std::uint32_t again = 0;
        strings.addLater(u"novo"_s, &again);
        strings.settle();
        QCOMPARE(again, first + 1);
        const std::uint32_t wide = strings.add(u"中文"_s);
        QCOMPARE(strings.text(wide), u"中文"_s);
        QStringList past;
        std::uint32_t count = 0;
        strings.forEachText([&](const StringTable::TextRef& t) {
            if (count++ < first) return;
            past << (t.latin1 ? QString::fromLatin1(static_cast<const char*>(t.data), t.length)
                              : QString(static_cast<const QChar*>(t.data), t.length));
        });
        QCOMPARE(count, strings.size());
        QCOMPARE(past, (QStringList{u"novo"_s, u"novo"_s, u"中文"_s}));
        strings.loadWrittenOut();
        QCOMPARE(strings.text(first), u"novo"_s);
        QCOMPARE(strings.text(first + 2), u"中文"_s);
        QCOMPARE(strings.size(), first + 3);
    }

    // Filled in row order, finished rows go to disk with their widths noted; a cell of one of them, written
    // or read, brings them all back, and the sheet then stays in memory.
    void rowsGoToDiskAndComeBack() {
        SheetData sheet, kept;
        kept.keptInMemory = true;
        StringTable strings, keptStrings;
        constexpr std::uint32_t Rows = 30000;
        auto fill = [](SheetData& s, StringTable& t) {
            QString error;
            // The widest cells of the last two columns lie on disk, and neither is the longest by its
            // characters alone: six wide characters after eleven plain ones, and a grouped number after
            // one of eleven characters.
            s.columnFormats[4] = u"#,##0.00"_s;
            for (std::uint32_t r = 0; r < Rows; ++r) {
                QVERIFY(putCell(s, t, {r, 0}, r, error));
                QVERIFY(putCell(s, t, {r, 1}, u"linha %1"_s.arg(r), error));
                QVERIFY(putCell(s, t, {r, 2}, r % 7 ? QVariant(r * 0.5) : QVariant(QString(int(r % 40) + 1, u'x')),
                                error));
                QVERIFY(putCell(s, t, {r, 3},
                                r == 9000 ? u"中中中中中中"_s : QString(r % 1000 ? 1 : 11, u'a'), error));
                const double number = r == 100 ? -523456.5 : r == 8000 ? 1234567.891 : 0.25 * (r % 100);
                QVERIFY(putCell(s, t, {r, 4}, number, error));
            }
        };
        fill(sheet, strings);
        fill(kept, keptStrings);
        QVERIFY(!sheet.spooled.empty());
        QVERIFY(sheet.cells.cellCount() < SpoolCells);
        QVERIFY(kept.spooled.empty());
        autoFitColumns(sheet, strings);
        autoFitColumns(kept, keptStrings);
        QCOMPARE(sheet.columnWidths, kept.columnWidths);
        QCOMPARE(sheet.columnWidths[3], 13.0);
        QCOMPARE(sheet.columnWidths[4], 13.0);

        std::uint32_t count = 0, previous = 0;
        bool ordered = true;
        sheet.forEachRow(0, UINT32_MAX, [&](std::uint32_t row, const Cell*, std::size_t n) {
            ordered = ordered && n == 5 && (count == 0 || row == previous + 1);
            previous = row;
            ++count;
        });
        QCOMPARE(count, Rows);
        QVERIFY(ordered);

        QString error;
        QVERIFY(putCell(sheet, strings, {5, 1}, u"mudou"_s, error));
        QVERIFY(sheet.spooled.empty());
        QCOMPARE(fromCell(*sheet.cells.find(5, 1), strings), QVariant(u"mudou"_s));
        QCOMPARE(fromCell(*sheet.cells.find(6, 1), strings), QVariant(u"linha 6"_s));
        QCOMPARE(fromCell(*sheet.cells.find(Rows - 1, 1), strings), QVariant(u"linha %1"_s.arg(Rows - 1)));
        QCOMPARE(fromCell(*sheet.cells.find(20000, 0), strings), QVariant(20000.0));
        for (std::uint32_t r = Rows; r < Rows + SpoolCells; ++r)
            QVERIFY(putCell(sheet, strings, {r, 0}, r, error));
        QVERIFY(sheet.spooled.empty());
        QCOMPARE(sheet.lastRow(), std::int64_t(Rows + SpoolCells - 1));
    }

    // The exporter writes in row order, but any other order must land in the same cells.
    void cellsInAnyOrder() {
        CellStore store;
        auto number = [](std::uint16_t col, double v) {
            Cell c = Cell::makeNumber(v);
            c.col = col;
            return c;
        };
        store.set(0, number(0, 1));
        store.set(0, number(2, 3));
        store.set(5, number(1, 7));
        store.set(0, number(1, 2));  // between two cells of an earlier row
        store.set(3, number(0, 4));  // a row skipped before
        store.set(0, number(2, 30)); // overwrite
        Cell empty;
        empty.col = 1;
        store.set(5, empty); // clears the only cell of row 5
        QString seen;
        store.forEachRow(0, UINT32_MAX, [&](std::uint32_t row, const Cell* cells, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k)
                seen += QStringLiteral("%1,%2=%3 ").arg(row).arg(cells[k].col).arg(cells[k].number());
        });
        QCOMPARE(seen, u"0,0=1 0,1=2 0,2=30 3,0=4 "_s);
        QCOMPARE(store.lastRow(), 3);
    }

    // Rows appended in order are read back in place; one straddles the store's internal blocks.
    void appendedRowsReadWhole() {
        CellStore store;
        constexpr std::uint32_t Columns = 7; // a block's size is no multiple of 7: a row crosses its end
        constexpr std::uint32_t Rows = ChunkedArray<Cell>::ChunkSize / Columns + 3000;
        for (std::uint32_t row = 0; row < Rows; ++row)
            for (std::uint16_t col = 0; col < Columns; ++col) {
                Cell c = Cell::makeNumber(row * 10.0 + col);
                c.col = col;
                store.set(row * 2, c); // every other row, so row numbers and positions differ
            }
        std::uint32_t expected = 1000;
        bool whole = true;
        store.forEachRow(2000, 7999, [&](std::uint32_t row, const Cell* cells, std::size_t n) {
            whole = whole && row == expected * 2 && n == Columns;
            for (std::size_t k = 0; whole && k < n; ++k)
                whole = cells[k].col == k && cells[k].number() == expected * 10.0 + k;
            ++expected;
        });
        QVERIFY(whole);
        QCOMPARE(expected, 4000u);
        expected = 0;
        store.forEachRow(0, UINT32_MAX, [&](std::uint32_t row, const Cell* cells, std::size_t n) {
            whole = whole && row == expected * 2 && n == Columns && cells[Columns - 1].col == Columns - 1 &&
                    cells[Columns - 1].number() == expected * 10.0 + Columns - 1;
            ++expected;
        });
        QVERIFY(whole);
        QCOMPARE(expected, Rows);
        QCOMPARE(store.lastRow(), std::int64_t(Rows - 1) * 2);
    }

    void textsPutInOrderReadBack_data() {
        QTest::addColumn<bool>("settleFirst");
        QTest::newRow("settled first") << true;
        QTest::newRow("cells read at once") << false;
    }
    // Texts put in filling order get their numbers in batches; every cell must still read back its own
    // text, across block ends, repeats inside one batch, and cells replaced while their number waited,
    // whether or not the reader settled the table first.
    void textsPutInOrderReadBack() {
        QFETCH(bool, settleFirst);
        SheetData sheet;
        StringTable strings;
        std::map<std::pair<std::uint32_t, std::uint16_t>, QVariant> expected;
        auto put = [&](std::uint32_t row, std::uint16_t col, const QVariant& v) {
            QString error;
            QVERIFY2(putCell(sheet, strings, {row, col}, v, error), qPrintable(error));
            expected[{row, col}] = v;
        };
        const QString cities[] = {u"São Paulo"_s, u"Lisboa"_s, u"北京"_s, u"Lisboa"_s, u"😀 Rio"_s};
        constexpr std::uint32_t Rows = 2000; // the long texts fill several of the table's blocks
        for (std::uint32_t row = 0; row < Rows; ++row) {
            put(row, 0, u"nome %1"_s.arg(row));
            put(row, 1, cities[row % 5]);
            put(row, 2, QString(3000, QChar(u'a' + row % 26)) + QString::number(row));
            put(row, 3, row);
            if (row == 1000) {
                put(row, 0, 42);                    // replaces a text still waiting for its number
                put(row - 1, 1, u"substituído"_s); // and one of an earlier row
                put(row, 4, u"nome 7"_s);           // a repeat among the pending texts
            }
        }
        put(Rows + 5, 0, QString());
        if (settleFirst) strings.settle();
        int wrong = 0;
        for (const auto& [at, value] : expected) {
            const Cell* c = sheet.cells.find(at.first, at.second);
            const QVariant back = c ? fromCell(*c, strings) : QVariant();
            const QVariant want = value.typeId() == QMetaType::QString && !value.toString().isEmpty()
                                      ? value
                                      : value.isValid() && value.typeId() != QMetaType::QString
                                          ? QVariant(value.toDouble())
                                          : QVariant();
            if (back != want && ++wrong <= 3) qWarning() << at.first << at.second << back << want;
        }
        QCOMPARE(wrong, 0);
        // Every text once, numbered in order of first use: the names, four cities, the long texts and the
        // replacement; the replaced "nome 1000" keeps its number.
        QCOMPARE(strings.size(), Rows + 4 + Rows + 1);
        QCOMPARE(strings.text(0), u"nome 0"_s);
        QCOMPARE(strings.text(1), u"São Paulo"_s);
        QCOMPARE(strings.text(3), u"nome 1"_s);
        QCOMPARE(strings.text(strings.size() - 1), QString(3000, QChar(u'a' + (Rows - 1) % 26)) +
                                                      QString::number(Rows - 1));
    }

    // Texts are numbered on a thread of the table's own while the next ones come in: a table cleared or
    // destroyed in the middle must wait for it, never write a number into cells already gone, and number
    // anew from zero after a clear.
    void tableLetGoWhileTextsAreNumbered_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("cleared") << false;
        QTest::newRow("destroyed") << true;
    }
    void tableLetGoWhileTextsAreNumbered() {
        QFETCH(bool, destroy);
        auto book = std::make_unique<WorkbookData>();
        book->sheets.push_back(std::make_unique<SheetData>());
        auto fill = [&](int rows) {
            QString error;
            for (int row = 0; row < rows; ++row)
                QVERIFY2(putCell(*book->sheets[0], book->strings, {std::uint32_t(row), 0}, u"linha %1"_s.arg(row),
                                 error),
                         qPrintable(error));
        };
        fill(100000);
        if (destroy) {
            book.reset();
            return;
        }
        book->strings.clear();
        clearSheet(*book->sheets[0]);
        fill(3);
        const Cell* c = book->sheets[0]->cells.find(2, 0);
        QVERIFY(c);
        QCOMPARE(fromCell(*c, book->strings), QVariant(u"linha 2"_s));
        QCOMPARE(book->strings.size(), 3u);
    }

    // A number in the general format is as wide as %.10g writes it, eleven characters at most; short
    // decimals are measured without formatting them and must agree.
    void generalNumbersMeasuredAsShown() {
        QList<double> numbers = {
            3554.27,        -3554.3,      0.5,          0.0001,           -0.0001,   5e-5,
            123456789.1234, 1234567.8999, 9999999999.5, 99999999999.9999, 0.1 + 0.2, 43648.010416666664,
            1e10,           12345.6789};
        std::uint64_t seed = 20261218;
        const auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
        for (int i = 0; i < 20000; ++i) {
            const std::int64_t v = std::int64_t(next() >> 24) - (std::int64_t(1) << 39);
            numbers << double(v) / 100 << double(v) / 10000 << double(v % 1000000) / 1000;
        }
        StringTable strings;
        for (const double d : numbers) {
            char shown[64];
            std::snprintf(shown, sizeof shown, "%.10g", d);
            const double expected = std::min<double>(double(std::strlen(shown)), 11);
            const Cell c = Cell::makeNumber(d);
            QVERIFY2(
                shownWidth(c, strings) == expected,
                qPrintable(u"%1 measured as %2"_s.arg(QLatin1StringView(shown)).arg(shownWidth(c, strings))));
        }
    }

    // Whole numbers either side of every power of ten, in the general format and in plain number formats:
    // their digits are counted, not formatted, and must agree with the text printf writes.
    void wholeNumbersMeasuredAtPowersOfTen() {
        QList<double> numbers;
        for (int k = 0; k <= 18; ++k) {
            const double power = std::pow(10.0, k);
            numbers << power << power - 1 << -power << -(power - 1);
        }
        const NumberShape shapes[] = {{0, false}, {0, true}, {2, true}};
        StringTable strings;
        for (const double d : numbers) {
            char shown[64];
            if (std::fabs(d) < 1e10) {
                std::snprintf(shown, sizeof shown, "%.10g", d);
                const double general = shownWidth(Cell::makeNumber(d), strings);
                QVERIFY2(general == double(std::strlen(shown)),
                         qPrintable(u"%1 measured as %2"_s.arg(QLatin1StringView(shown)).arg(general)));
            }
            for (const NumberShape shape : shapes) {
                const int length = std::snprintf(shown, sizeof shown, "%.*f", shape.decimals, d);
                // The decimal mark is the locale's, a comma under pt_BR.
                const int wholeDigits = int(std::strcspn(shown, ".,")) - (d < 0 ? 1 : 0);
                const double expected = length + (shape.grouped ? (wholeDigits - 1) / 3 : 0);
                QVERIFY2(shapedWidth(d, shape) == expected,
                         qPrintable(u"%1 (%2 decimals) measured as %3"_s.arg(QLatin1StringView(shown))
                                        .arg(shape.decimals)
                                        .arg(shapedWidth(d, shape))));
            }
        }
    }

    void autoFitUsesLongestShownText() {
        SheetData sheet;
        StringTable strings;
        auto put = [&](std::uint32_t row, std::uint16_t col, const QVariant& v) {
            Cell c;
            QString error;
            QVERIFY(toCell(v, strings, c, error));
            c.col = col;
            sheet.cells.set(row, c);
        };
        put(0, 0, u"id"_s);
        put(0, 1, u"Descrição bem longa do produto"_s);
        put(0, 2, QString(400, u'x'));
        put(1, 0, 12345);
        put(1, 1, u"中文中文"_s);
        put(1, 3, QDate(2024, 1, 1));
        autoFitColumns(sheet, strings);
        QCOMPARE(sheet.columnWidths[0], DefaultColumnWidth); // short texts keep the default
        QCOMPARE(sheet.columnWidths[1], 31.0);
        QCOMPARE(sheet.columnWidths[2], MaxColumnWidth);
        QCOMPARE(sheet.columnWidths[3], 11.0);
        QVERIFY(!sheet.columnWidths.contains(4));
    }
};

QTEST_GUILESS_MAIN(TestSheetModel)
#include "tst_sheetmodel.moc"
