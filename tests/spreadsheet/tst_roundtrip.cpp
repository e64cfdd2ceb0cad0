/*
 * Drives the spreadsheet through its automation objects, saves workbooks as .xls or .xlsx, and
 * reads the files back to compare sheet names, cell values and cell counts. Most tests follow one
 * path: newWorkbook creates the application and a workbook, put fills cells, SaveAs writes into a
 * temporary folder, and readWorkbook returns what the file holds. The failure tests check instead
 * the error text, the files left on disk, or what a writer reports when its device refuses bytes.
 * Registration in initTestCase has to come before any workbook is created; beyond that, each test
 * builds its own application and folder.
 */
#include "tests/support/EnglishWords.h"
#include "tests/support/SheetReader.h"

#include "platform/automation/Automation.h"
#include "platform/spreadsheet/objects/Registration.h"
#include "platform/spreadsheet/xls/XlsWriter.h"
#include "platform/spreadsheet/xlsx/XlsxWriter.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace quelvar::automation;
using namespace quelvar::spreadsheet;

namespace {

// A device that accepts the first `limit` bytes and fails every write after them, as a full disk does.
class FailDevice : public QBuffer {
public:
    // The default text is the one failingDevice looks for in the writer's error. The language test
    // passes a Portuguese text instead, so that the system's part of the message is not reported
    // as English.
    explicit FailDevice(qint64 limit, QString why = QStringLiteral("No space left on device"))
        : limit_(limit), why_(std::move(why)) {}

protected:
    qint64 writeData(const char* data, qint64 len) override {
        // A write that would cross the limit is refused whole: with a limit of 100 and an empty
        // buffer, a block of 512 bytes stores nothing. One that ends exactly at the limit is still
        // accepted.
        if (size() + len > limit_) {
            // The text is set before returning -1, QIODevice's sign of a failed write, so that the
            // writer can find the cause in errorString().
            setErrorString(why_);
            return -1;
        }
        return QBuffer::writeData(data, len);
    }

private:
    qint64 limit_;
    QString why_;
};

// Handles to one running application, its active workbook and that workbook's active sheet. The
// tests end it themselves through Close or Quit.
struct Sheet {
    OleVariant app, book, sheet;
};

// Needs the registration made in initTestCase, since the application is created by its ProgId. The
// new workbook is fetched as the active one after Add; it starts with a single sheet named
// "Plan1", which several tests count on.
Sheet newWorkbook() {
    Sheet s;
    s.app = CreateOleObject(SpreadsheetProgId);
    s.app.get(u"Workbooks").call(u"Add");
    s.book = s.app.get(u"ActiveWorkbook");
    s.sheet = s.book.get(u"ActiveSheet");
    return s;
}

// Looks the cell up afresh on each call. A name that is not a cell's, or a value with no cell
// form, comes out as an EOleError, which errorMessagesArePortuguese relies on.
void put(const OleVariant& sheet, const QString& cell, const QVariant& value) {
    sheet.get(u"Range", {cell}).put(u"Value", value);
}

// Returns the file's contents, not an error: the bytes are read as Latin-1, enough for the plain
// text the tests store. A file that cannot be opened gives a null string, which differs from "old
// contents" and so fails the comparison.
QString readError(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first test.
    void initTestCase() { registerSpreadsheetApplication(); }

    // Each look-up is its own Range: one kept while others are looked up still writes and reads its cell.
    void rangesKeptAcrossLookUps() {
        Sheet s = newWorkbook();
        const OleVariant a1 = s.sheet.get(u"Range", {u"A1"_s});
        put(s.sheet, u"B2"_s, u"outra"_s);
        const OleVariant c3 = s.sheet.get(u"Range", {u"C3"_s});
        // A1 is written after B2 and C3 were looked up. If the look-ups shared one object, 1.5
        // would land in C3 and the first comparison below would fail.
        a1.put(u"Value", 1.5);
        c3.put(u"Value", u"terceira"_s);
        put(s.sheet, u"D4"_s, true);
        QCOMPARE(a1.get(u"Value").value(), QVariant(1.5));
        QCOMPARE(s.sheet.get(u"Range", {u"B2"_s}).get(u"Value").value(), QVariant(u"outra"_s));
        QCOMPARE(c3.get(u"Value").value(), QVariant(u"terceira"_s));
        // Marks the workbook as having nothing left to save, since this test closes it without a
        // SaveAs.
        s.book.put(u"Saved", true);
        s.book.call(u"Close");
    }

    // Sheets added before the active one by default, or where Before or After says; each then active.
    void sheetsAddedWhereAsked() {
        Sheet s = newWorkbook();
        const OleVariant sheets = s.book.get(u"Worksheets");
        const OleVariant first = s.sheet;
        // The arguments are Before and After, and an invalid QVariant stands for one not given.
        // Starting from Plan1, this puts Plan2 after it; the next call puts Plan3 after item 2,
        // which is Plan2.
        sheets.call(u"Add", {QVariant(), first.value()});
        const OleVariant last = sheets.call(u"Add", {QVariant(), sheets.call(u"Item", {2}).value()});
        // Plan4 goes before Plan1 and becomes active, so the call with no arguments below puts
        // Plan5 before Plan4. The order is then 5, 4, 1, 2, 3.
        sheets.call(u"Add", {first.value()});
        sheets.call(u"Add");
        QStringList names;
        // Item counts from 1, so the loop includes Count itself.
        for (int i = 1; i <= sheets.get(u"Count").value().toInt(); ++i)
            names << sheets.call(u"Item", {i}).get(u"Name").value().toString();
        QCOMPARE(names, QStringList({"Plan5", "Plan4", "Plan1", "Plan2", "Plan3"}));
        QCOMPARE(s.book.get(u"ActiveSheet").get(u"Name").value().toString(), u"Plan5"_s);
        // Before and After together are refused, and so is a sheet given by its name instead of as
        // an object.
        QVERIFY_THROWS_EXCEPTION(EOleError, sheets.call(u"Add", {first.value(), last.value()}));
        QVERIFY_THROWS_EXCEPTION(EOleError, sheets.call(u"Add", {u"Plan1"_s}));
        s.book.put(u"Saved", true);
        s.book.call(u"Close");
    }

    // What an area of cells cannot do is refused, not done to one cell of it.
    void areaMembers_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("member");
        // An invalid value makes the test read the member instead of writing it.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        // Number formats are taken for whole columns. The rows below show the same member refused
        // for a block of cells, a single cell and whole rows, and an empty format refused even for
        // a whole column.
        QTest::newRow("format of whole columns") << "B:C" << "NumberFormat" << QVariant(u"0.00"_s) << true;
        QTest::newRow("format of cells") << "B2:C3" << "NumberFormat" << QVariant(u"0.00"_s) << false;
        QTest::newRow("format of one cell") << "B2" << "NumberFormat" << QVariant(u"0"_s) << false;
        QTest::newRow("format of rows") << "1:2" << "NumberFormat" << QVariant(u"0"_s) << false;
        QTest::newRow("empty format") << "A:A" << "NumberFormat" << QVariant(u""_s) << false;
        // Accepting this would mean writing 1 to one cell of the area and leaving the other
        // without notice.
        QTest::newRow("value of an area") << "A1:B1" << "Value" << QVariant(1) << false;
        QTest::newRow("value of one cell") << "A1" << "Value" << QVariant(1) << true;
        // The corners are put in order when the area is looked up: "C3:A1" reports its address as
        // "A1:C3".
        QTest::newRow("corners in any order") << "C3:A1" << "Address" << QVariant() << true;
    }
    void areaMembers() {
        QFETCH(QString, range);
        QFETCH(QString, member);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        Sheet s = newWorkbook();
        // The look-up stays outside the try block, so a range that cannot even be found does not
        // pass for a refused member.
        const OleVariant area = s.sheet.get(u"Range", {range});
        bool threw = false;
        try {
            if (value.isValid())
                area.put(member, value);
            else
                QCOMPARE(area.get(member).value().toString(), u"A1:C3"_s);
        } catch (const EOleError&) {
            threw = true;
        }
        QCOMPARE(threw, !accepted);
        s.book.put(u"Saved", true);
        s.book.call(u"Close");
    }

    // Shared by the tests that run once per file format; their own _data slots call it. Its name
    // ends in _data, so Qt Test does not run it as a test.
    void formats_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xls") << ".xls";
        QTest::newRow("xlsx") << ".xlsx";
    }

    // Every kind of value comes back with its value and its type, from a file named with spaces and accents.
    void everyValueKind_data() { formats_data(); }
    void everyValueKind() {
        QFETCH(QString, suffix);
        const bool xls = suffix == ".xls"_L1;
        // What is put in a cell, and the kind and value the reader should report for it. An empty
        // kind means that the file should hold no such cell.
        struct Case {
            QString cell;
            QVariant value;
            QString kind;
            QVariant seen;
        };
        // The closing "fim" makes a text cut short at its end show up as a difference.
        const QString longText = QString(5000, u'ç') + u"fim"_s; // over 255 bytes, under FreeXL's limit
        // Values that a number cell cannot carry come back as text: the 19-digit integer, which a
        // double would round, NaN, and the date of 1850. Whole numbers return as doubles, and in
        // .xls the booleans are read as 1.0 and 0.0. IV6 lies in column 256, the last one an .xls
        // sheet has.
        const QList<Case> cases = {
            {u"A1"_s, u"Não é possível"_s, u"text"_s, u"Não é possível"_s},
            {u"B1"_s, u"中文字符"_s, u"text"_s, u"中文字符"_s},
            {u"C1"_s, u"linha 1\nlinha 2\ttab"_s, u"text"_s, u"linha 1\nlinha 2\ttab"_s},
            {u"D1"_s, longText, u"text"_s, longText},
            {u"A2"_s, 42, u"number"_s, 42.0},
            {u"B2"_s, -3.141592653589793, u"number"_s, -3.141592653589793},
            {u"C2"_s, 1e300, u"number"_s, 1e300},
            {u"D2"_s, Q_INT64_C(1234567890123456789), u"text"_s, u"1234567890123456789"_s},
            {u"E2"_s, std::nan(""), u"text"_s, u"NaN"_s},
            {u"F2"_s, 0.1, u"number"_s, 0.1},
            {u"G2"_s, 536870912, u"number"_s, 536870912.0},
            {u"A3"_s, true, xls ? u"number"_s : u"bool"_s, xls ? QVariant(1.0) : QVariant(true)},
            {u"B3"_s, false, xls ? u"number"_s : u"bool"_s, xls ? QVariant(0.0) : QVariant(false)},
            {u"A4"_s, QDate(2024, 3, 15), u"date"_s, u"2024-03-15"_s},
            {u"B4"_s, QDateTime(QDate(2024, 3, 15), QTime(13, 45, 30)), u"datetime"_s,
             u"2024-03-15 13:45:30"_s},
            {u"C4"_s, QTime(13, 45, 30), u"time"_s, u"13:45:30"_s},
            {u"D4"_s, QDate(1850, 7, 1), u"text"_s, u"1850-07-01"_s},
            {u"A5"_s, QVariant(), QString(), QVariant()},
            {u"IV6"_s, u"última coluna"_s, u"text"_s, u"última coluna"_s},
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(u"relatório de vendas"_s + suffix);
        {
            // The inner block releases the automation objects before the file is read.
            Sheet s = newWorkbook();
            for (const Case& c : cases)
                put(s.sheet, c.cell, c.value);
            // Neither the orientation nor the fitted widths are compared below; the cells must
            // read back the same with both in the file.
            s.sheet.get(u"PageSetup").put(u"Orientation", 2);
            s.sheet.get(u"Columns").call(u"AutoFit");
            s.book.call(u"SaveAs", {path});
            s.book.put(u"Saved", true);
            s.book.call(u"Close");
            s.app.call(u"Quit");
        }
        QString error;
        const QList<SeenSheet> sheets = readWorkbook(path, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].name, u"Plan1"_s);
        int expectedCells = 0;
        for (const Case& c : cases) {
            // Turns a name into zero-based row and column: "B4" gives {3, 1} and "IV6" gives {5,
            // 255}. It knows one-letter columns and IV; a case in another two-letter column would
            // be looked up under its first letter.
            const auto at =
                QPair<int, int>(c.cell.mid(c.cell.indexOf(QRegularExpression(u"\\d"_s))).toInt() - 1,
                                c.cell.startsWith(u"IV"_s) ? 255 : c.cell[0].unicode() - u'A');
            const SeenCell seen = sheets[0].cells.value(at);
            QVERIFY2(seen.kind == c.kind, qPrintable(c.cell + u": kind "_s + seen.kind));
            // A5 was given an invalid value, so it is expected to be absent and is left out of the
            // count.
            if (c.kind.isEmpty()) continue;
            ++expectedCells;
            // The tolerance of qFuzzyCompare is relative to the values, so the 0.0 expected for
            // false in .xls matches nothing but an exact zero.
            if (c.kind == "number"_L1)
                QVERIFY2(qFuzzyCompare(seen.value.toDouble(), c.seen.toDouble()), qPrintable(c.cell));
            else
                QVERIFY2(seen.value == c.seen, qPrintable(c.cell + u": "_s + seen.value.toString().left(40)));
        }
        // Catches cells written in excess, such as a blank one for A5, which the look-ups by
        // address would not notice.
        QCOMPARE(sheets[0].cells.size(), expectedCells);
    }

    // Past 65,536 rows an .xls sheet goes on in "Plan1 (2)", which starts with a copy of the header row.
    void longSheets_data() { formats_data(); }
    void longSheets() {
        QFETCH(QString, suffix);
        // More than the 65,536 rows of an .xls sheet, yet well inside the 1,048,576 of an .xlsx
        // one, so the same data makes two sheets in one format and one in the other.
        const int rows = 70000;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"long"_s + suffix);
        {
            Sheet s = newWorkbook();
            put(s.sheet, u"A1"_s, u"n"_s);
            put(s.sheet, u"B1"_s, u"texto"_s);
            for (int r = 2; r <= rows; ++r) {
                put(s.sheet, u"A"_s + QString::number(r), r);
                put(s.sheet, u"B"_s + QString::number(r), u"linha %1"_s.arg(r % 100));
            }
            s.book.call(u"SaveAs", {path});
            s.app.call(u"Quit");
        }
        QString error;
        const QList<SeenSheet> sheets = readWorkbook(path, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (suffix == ".xlsx"_L1) {
            QCOMPARE(sheets.size(), 1);
            QCOMPARE(sheets[0].cells.value({rows - 1, 0}).value.toDouble(), double(rows));
            return;
        }
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets[1].name, u"Plan1 (2)"_s);
        // Two columns in each of 65,536 rows, header included, make 131,072 cells; the last number
        // on this sheet is therefore 65536.
        QCOMPARE(sheets[0].cells.size(), 2 * 65536);
        QCOMPARE(sheets[0].cells.value({65535, 0}).value.toDouble(), 65536.0);
        QCOMPARE(sheets[1].cells.value({0, 1}).value.toString(), u"texto"_s);
        QCOMPARE(sheets[1].cells.value({1, 0}).value.toDouble(), 65537.0);
        // Row 0 is the header copy and row 1 holds 65537, so number n sits at row n - 65536: 70000
        // is at row 4464.
        QCOMPARE(sheets[1].cells.value({rows - 65536, 0}).value.toDouble(), double(rows));
        // 4,464 continued rows and the header copy, two cells each: 8,930.
        QCOMPARE(sheets[1].cells.size(), 2 * (rows - 65536 + 1));
    }

    // The format a workbook is told ahead is only where its rows are encoded first: it saves in either, and
    // the application takes no other.
    void savedInEitherFormatWhateverWasToldAhead_data() {
        // 51 stands for .xlsx and 56 for .xls, as the row names say.
        QTest::addColumn<int>("toldAhead");
        QTest::addColumn<QString>("suffix");
        QTest::newRow(".xlsx told, .xlsx saved") << 51 << ".xlsx";
        QTest::newRow(".xlsx told, .xls saved") << 51 << ".xls";
        QTest::newRow(".xls told, .xlsx saved") << 56 << ".xlsx";
        QTest::newRow(".xls told, .xls saved") << 56 << ".xls";
    }
    void savedInEitherFormatWhateverWasToldAhead() {
        QFETCH(int, toldAhead);
        QFETCH(QString, suffix);
        // Below the .xls limit of 65,536 rows, so both formats give a single sheet and the checks
        // need no branch.
        const int rows = 50000;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"formato"_s + suffix);
        {
            OleVariant app = CreateOleObject(SpreadsheetProgId);
            // A number that is neither format and a format given as text are both refused, and the
            // application must still take a proper value afterwards.
            for (const QVariant& refused : {QVariant(0), QVariant(52), QVariant(u"xlsx"_s)})
                QVERIFY_THROWS_EXCEPTION(EOleError, app.put(u"DefaultSaveFormat", refused));
            // Set before the workbook is added and filled, because it guides the encoding of rows
            // while they come in.
            app.put(u"DefaultSaveFormat", toldAhead);
            QCOMPARE(app.get(u"DefaultSaveFormat").value().toInt(), toldAhead);
            app.get(u"Workbooks").call(u"Add");
            const OleVariant book = app.get(u"ActiveWorkbook");
            const OleVariant sheet = book.get(u"ActiveSheet");
            for (int r = 1; r <= rows; ++r) {
                put(sheet, u"A"_s + QString::number(r), r);
                put(sheet, u"B"_s + QString::number(r), u"linha %1"_s.arg(r % 300));
            }
            book.call(u"SaveAs", {path});
            app.call(u"Quit");
        }
        QString error;
        const QList<SeenSheet> sheets = readWorkbook(path, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].cells.size(), 2 * rows);
        QCOMPARE(sheets[0].cells.value({0, 0}).value.toDouble(), 1.0);
        QCOMPARE(sheets[0].cells.value({rows - 1, 0}).value.toDouble(), double(rows));
        // 50000 % 300 is 200, so the last row should read "linha 200".
        QCOMPARE(sheets[0].cells.value({rows - 1, 1}).value, QVariant(u"linha %1"_s.arg(rows % 300)));
    }

    // Rows behind the one being filled go to disk; a Range of one of them still writes and reads its cell,
    // and the workbook saves in either format with the change and every other row.
    void writeBehindTheFilledRows_data() { formats_data(); }
    void writeBehindTheFilledRows() {
        QFETCH(QString, suffix);
        const int rows = 40000;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"atrás"_s + suffix);
        // The second file takes the other format, so each run saves one workbook in both.
        const QString other = dir.filePath(suffix == ".xls"_L1 ? u"outro.xlsx"_s : u"outro.xls"_s);
        {
            Sheet s = newWorkbook();
            for (int r = 1; r <= rows; ++r) {
                put(s.sheet, u"A"_s + QString::number(r), r);
                put(s.sheet, u"B"_s + QString::number(r), u"linha %1"_s.arg(r));
            }
            // Row 2 was filled long before, so this write reaches behind the current row. It
            // replaces a text, while C3 below adds a cell to a row that had two.
            put(s.sheet, u"B2"_s, u"mudou"_s);
            put(s.sheet, u"C3"_s, 3.5);
            QCOMPARE(s.sheet.get(u"Range", {u"B10"_s}).get(u"Value").value(), QVariant(u"linha 10"_s));
            // Filling goes on in order after the writes further back; this row must follow the
            // others in the file.
            put(s.sheet, u"A"_s + QString::number(rows + 1), u"fim"_s);
            s.book.call(u"SaveAs", {path});
            // The first save must leave the workbook's rows usable, or this one would lose them.
            s.book.call(u"SaveAs", {other});
            s.app.call(u"Quit");
        }
        for (const QString& file : {path, other}) {
            QString error;
            const QList<SeenSheet> sheets = readWorkbook(file, error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(sheets.size(), 1);
            const auto& cells = sheets[0].cells;
            // 80,000 filled cells plus C3 and the closing "fim" give 80,002; the change to B2 adds
            // none.
            QCOMPARE(cells.size(), 2 * rows + 2);
            QCOMPARE(cells.value({1, 1}).value, QVariant(u"mudou"_s));
            QCOMPARE(cells.value({2, 2}).value.toDouble(), 3.5);
            // B3 shares its row with the added C3 and must have kept its own text.
            QCOMPARE(cells.value({2, 1}).value, QVariant(u"linha 3"_s));
            QCOMPARE(cells.value({rows - 1, 1}).value, QVariant(u"linha %1"_s.arg(rows)));
            QCOMPARE(cells.value({rows, 0}).value, QVariant(u"fim"_s));
        }
    }

    void failingDevice_data() {
        QTest::addColumn<qint64>("limit");
        QTest::newRow("nothing written") << qint64(0);
        QTest::newRow("inside the header") << qint64(100);
        QTest::newRow("inside the stream") << qint64(70000);
        QTest::newRow("inside the allocation table") << qint64(-1024); // counted back from the file's end
    }
    void failingDevice() {
        QFETCH(qint64, limit);
        // The workbook is built directly and handed to the writer, since SaveAs takes a path and
        // could not be given a failing device.
        WorkbookData book;
        auto sheet = std::make_unique<SheetData>();
        sheet->name = u"Plan1"_s;
        for (std::uint32_t r = 0; r < 20000; ++r) {
            Cell c = Cell::makeNumber(r);
            sheet->cells.set(r, c);
        }
        book.sheets.push_back(std::move(sheet));
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        // This complete save must succeed: it shows that the book itself can be written, so the
        // failure below comes from the device, and it gives the size that a negative limit is
        // counted from.
        QVERIFY(writeXlsWorkbook(book, whole));
        // With -1024 the device gives out 1,024 bytes before the size the whole file reached;
        // limits of zero or more are taken as they stand.
        FailDevice device(limit < 0 ? whole.size() + limit : limit);
        device.open(QIODevice::WriteOnly);
        QString error;
        QVERIFY(!writeXlsWorkbook(book, device, &error));
        // The device's own reason has to reach the caller, not just the fact that the write
        // failed.
        QVERIFY2(error.contains(u"No space left on device"_s), qPrintable(error));
    }

    // A save that fails leaves the earlier file as it was and no temporary file behind.
    // Every message a save or a cell can end with is in the user's language: each error path of the
    // spreadsheet and its writers, read for English words.
    void errorMessagesArePortuguese() {
        QTemporaryDir dir;
        // A folder holding the name of a target file makes that save fail on the name itself.
        QDir(dir.path()).mkdir(u"pasta.xls"_s);
        QStringList messages;
        // Runs one step and records its error after a label. A run without an EOleError leaves the
        // marker "nenhum erro", which the loop at the end turns into a failure.
        auto caught = [&messages](const QString& path, const std::function<void()>& run) {
            try {
                run();
                messages << path + u": nenhum erro"_s;
            } catch (const EOleError& e) {
                messages << path + u": "_s + e.message();
            }
        };
        const QVariant none;
        // The rows fail at different points: a bad cell name or a list is refused when the cell is
        // put, whereas column IW, the 257th, is accepted in memory and refused when saved as .xls.
        const struct {
            const char* path;
            QString file, cell;
            QVariant value;
        } saves[] = {
            {"257 colunas em .xls", u"planilha.xls"_s, u"IW1"_s, 1},
            {"pasta que falta, .xls", u"falta/planilha.xls"_s, u"A1"_s, 1},
            {"pasta que falta, .xlsx", u"falta/planilha.xlsx"_s, u"A1"_s, 1},
            {"uma pasta no lugar", u"pasta.xls"_s, u"A1"_s, 1},
            {"sem nome", u" "_s, u"A1"_s, 1},
            {"célula além de XFD", u"planilha.xlsx"_s, u"XFE1"_s, 1},
            {"nome que não é de célula", u"planilha.xlsx"_s, u"1A"_s, 1},
            {"valor sem forma de célula", u"planilha.xlsx"_s, u"A1"_s, QVariantList{1, 2}},
        };
        for (const auto& save : saves) {
            Sheet s = newWorkbook();
            // Both steps run inside the guard, so the message is caught whichever of them fails.
            // The name made of a space is passed as it is; joined to the folder it would no longer
            // be a missing name.
            caught(QString::fromUtf8(save.path), [&] {
                put(s.sheet, save.cell, save.value);
                s.book.call(u"SaveAs",
                            {save.file.isEmpty() || save.file.startsWith(u' ') ? save.file
                                                                               : dir.filePath(save.file)});
            });
            s.app.call(u"Quit");
        }

        // A device that stops taking bytes: the cause is the system's, in its words; the rest is ours.
        WorkbookData book;
        auto sheet = std::make_unique<SheetData>();
        sheet->name = u"Plan1"_s;
        for (std::uint32_t r = 0; r < 2000; ++r)
            sheet->cells.set(r, Cell::makeNumber(r));
        book.sheets.push_back(std::move(sheet));
        // Ten bytes stop both writers near the start of the file, so each has to report the
        // failure in its own message.
        for (const bool xlsx : {false, true}) {
            FailDevice device(10, u"Não há espaço disponível no dispositivo"_s);
            device.open(QIODevice::WriteOnly);
            QString error;
            const bool written =
                xlsx ? writeXlsxWorkbook(book, device, &error) : writeXlsWorkbook(book, device, &error);
            messages << (xlsx ? u"disco cheio, .xlsx: "_s : u"disco cheio, .xls: "_s) +
                            (written ? u"nenhum erro"_s : error);
        }

        for (const QString& message : messages) {
            // Checked before the language, since the marker is Portuguese and would pass as a good
            // message.
            QVERIFY2(!message.endsWith(u"nenhum erro"_s), qPrintable(message));
            // Drops the label up to the first ": " and keeps all that follows, including any later
            // colons in the message.
            const QStringList english = englishWordsIn(message.section(u": "_s, 1));
            QVERIFY2(english.isEmpty(), qPrintable(message + u" ["_s + english.join(u", "_s) + u"]"_s));
        }
    }

    void failedSaveKeepsOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("message");
        // The one row that aims at the existing file; the others fail on another path and must
        // leave it alone too.
        QTest::newRow("too many columns for .xls") << "old.xls"
                                                   << "IW1"
                                                   << "depois de IV";
        QTest::newRow("missing folder, .xls") << "missing/old.xls"
                                              << "A1"
                                              << "não existe";
        QTest::newRow("missing folder, .xlsx") << "missing/old.xlsx"
                                               << "A1"
                                               << "não existe";
        QTest::newRow("a folder in the way") << "folder.xls"
                                             << "A1"
                                             << "é uma pasta";
    }
    void failedSaveKeepsOldFile() {
        QFETCH(QString, name);
        QFETCH(QString, cell);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(u"folder.xls"_s);
        QFile old(dir.filePath(u"old.xls"_s));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();

        Sheet s = newWorkbook();
        // Outside the try block, because even IW1 must be accepted here: the .xls column limit
        // applies when saving.
        put(s.sheet, cell, u"x"_s);
        QString error;
        try {
            s.book.call(u"SaveAs", {dir.filePath(name)});
        } catch (const EOleError& e) {
            error = e.message();
        }
        s.app.call(u"Quit");
        // A save that wrongly succeeds leaves the error empty, which contains none of the expected
        // fragments, so it fails here.
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(readError(dir.filePath(u"old.xls"_s)), u"old contents"_s);
        // Hidden files are listed as well, so a temporary file with a leading dot would be seen.
        // The folder "folder.xls" is left out because directories are not asked for.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"old.xls"_s}); // no temporary left
    }

    void saveOverReadOnlyFile_data() { formats_data(); }
    void saveOverReadOnlyFile() {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"travado"_s + suffix);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // An account such as root can write in spite of the permission bits, and the refusal could
        // then not be observed.
        if (QFileInfo(path).isWritable()) QSKIP("running with rights that ignore file permissions");
        Sheet s = newWorkbook();
        put(s.sheet, u"A1"_s, 1);
        // On Unix, renaming a new file over this one needs rights on the folder, not on the file.
        // A save made that way would meet no error of its own, so the refusal has to come from
        // looking at the file's permissions.
        QVERIFY_THROWS_EXCEPTION(EOleError, s.book.call(u"SaveAs", {path}));
        s.app.call(u"Quit");
        QCOMPARE(readError(path), u"old contents"_s);
    }


    // A new file is readable by all as any new file; a replaced one keeps the permissions it had.
    void savedFilePermissions_data() { formats_data(); }
    void savedFilePermissions() {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString fresh = dir.filePath(u"novo"_s + suffix);
        const QString kept = dir.filePath(u"existente"_s + suffix);
        QFile old(kept);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Narrower than what a new file gets, so the two outcomes can be told apart after saving.
        QVERIFY(old.setPermissions(ownerOnly));
        Sheet s = newWorkbook();
        put(s.sheet, u"A1"_s, 1);
        s.book.call(u"SaveAs", {fresh});
        s.book.call(u"SaveAs", {kept});
        s.app.call(u"Quit");
        // The current user's bits depend on who runs the test; owner, group and others do not.
        const auto bits = ownerOnly | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                          QFileDevice::ExeOther;
        // Read and write for the owner and read for the rest is what a umask of 022 leaves on a
        // new file. A file first created for its owner alone and then moved into place would fail
        // here unless its permissions were widened.
        QCOMPARE(QFile::permissions(fresh) & bits, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QCOMPARE(QFile::permissions(kept) & bits, ownerOnly);
        // The file was created empty, so a size above zero shows that the save did write to it and
        // the permissions above are not just those of an untouched file.
        QVERIFY(QFileInfo(kept).size() > 0);
    }
};

// Runs with a core application and no window system, so the tests need no display.
QTEST_GUILESS_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
