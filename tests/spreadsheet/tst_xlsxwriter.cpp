// The .xlsx writer on workbook models built here, read back by openpyxl and by the zip tools.
#include "platform/spreadsheet/model/PutCell.h"
#include "platform/spreadsheet/xlsx/XlsxRowEncoder.h"
#include "platform/spreadsheet/xlsx/XlsxWriter.h"
#include "platform/spreadsheet/xlsx/XmlText.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SheetReader.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;
using namespace quelvar::spreadsheet;

namespace {

// Cells as openpyxl reads them: numbers as their 64 bits in decimal. openpyxl leaves the format's _xHHHH_
// escapes in shared texts undecoded, so its text table is read here with each run's escapes decoded.
constexpr char ReadScript[] = R"(
import json, re, struct, sys, openpyxl
import openpyxl.reader.excel
from openpyxl.cell.text import Text
from openpyxl.xml.functions import iterparse
unescape = lambda s: re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), s)
def strings(src):
    out = []
    for _, node in iterparse(src):
        if node.tag == '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}si':
            text = Text.from_tree(node)
            out.append(unescape(text.t or '') + ''.join(unescape(r.t or '') for r in text.r))
            node.clear()
    return out
openpyxl.reader.excel.read_string_table = strings
book = openpyxl.load_workbook(open(sys.argv[1], 'rb'), read_only=True)
out = []
for ws in book.worksheets:
    ws.reset_dimensions()
    cells = []
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None: continue
            if isinstance(v, bool): k = 'bool'
            elif isinstance(v, (int, float)): k, v = 'number', str(struct.unpack('<Q', struct.pack('<d', float(v)))[0])
            elif isinstance(v, str): k = 'text'
            else: k, v = 'other', str(v)
            cells.append([c.row - 1, c.column - 1, k, v])
    out.append([ws.title, cells])
json.dump(out, sys.stdout)
)";

// Runs ReadScript with the path as sys.argv[1]. A reader that hangs or does not start gives an
// empty list, so the callers' check on the number of sheets fails the case. The script prints its
// JSON in one go at the end, so a traceback leaves nothing on standard output and is shown as a
// warning.
QList<SeenSheet> readBack(const QString& path) {
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(ReadScript), path});
    if (const QString unfinished = waitForEnd(python, 120000); !unfinished.isEmpty()) {
        qWarning().noquote() << unfinished;
        return {};
    }
    if (python.exitCode() != 0) qWarning().noquote() << python.readAllStandardError();
    return seenSheetsFromJson(python.readAllStandardOutput());
}

// The same decimal text the script makes of a number: 0.25 gives 4598175219545276416 on both
// sides. Compared as bits, -0.0 and 0.0 differ, which == would not tell apart. Text also carries
// all 64 bits through JSON, where a number read as a double keeps 53.
QString bitsOf(double d) {
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return QString::number(bits);
}

// A workbook of one sheet, "Plan1". The sheet member refers to the SheetData on the heap that
// data.sheets owns, so it stays valid if that list grows. data must stay declared before sheet:
// members are initialised in that order, and sheet's initialiser adds to data.
struct Book {
    WorkbookData data;
    SheetData& sheet;
    Book() : sheet(*data.sheets.emplace_back(std::make_unique<SheetData>())) { sheet.name = u"Plan1"_s; }
    // The sheet encodes its rows for .xlsx as they go to disk, as a workbook told its format does.
    void encodeAhead(std::uint32_t rowsPerSheet) {
        // The row limit is fixed here, before the rows come. The test that uses this gives the
        // same limit to rowsReadyAhead and to the save's options.
        sheet.encoder = std::make_unique<xlsx::XlsxRowEncoder>(
            data, sheet, std::make_shared<ParallelDeflate>(ParallelDeflate::defaultThreads()), rowsPerSheet);
    }
    // Whether the save would splice rows encoded ahead into the sheet's first part.
    bool rowsReadyAhead(std::uint32_t rowsPerSheet) const {
        // The cast gives null for a sheet without an encoder and for an encoder of another kind;
        // both count as not ready. The styles are worked out anew from the workbook at each call,
        // so a format set after the rows were encoded is seen.
        const auto* encoder = dynamic_cast<const xlsx::XlsxRowEncoder*>(sheet.encoder.get());
        return encoder && encoder->ready(0, rowsPerSheet, CellStyles(data).forSheet(sheet)).has_value();
    }
    void put(std::uint32_t row, std::uint16_t col, const QVariant& value) {
        QString error;
        // On failure QVERIFY2 records it and returns from put alone; the calling test goes on with
        // the cell missing.
        QVERIFY2(putCell(sheet, data.strings, {row, col}, value, error), qPrintable(error));
    }
    QByteArray bytes(const XlsxOptions& options = {}) {
        // The string table is settled before the writer reads it. Tests that call
        // writeXlsxWorkbook themselves call bytes() first, and so rely on this line too.
        data.strings.settle();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString error;
        // A failed write gives a warning and the bytes that got out before it, not an empty array.
        if (!writeXlsxWorkbook(data, buffer, &error, options)) qWarning() << error;
        return buffer.data();
    }
    // Writes under one fixed name, so a second save into the same folder replaces the first. The
    // file is closed as f goes out of scope on return, which flushes it before a reader opens the
    // path.
    QString save(const QTemporaryDir& dir, const XlsxOptions& options = {}) {
        const QString path = dir.filePath(u"livro.xlsx"_s);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes(options));
        return path;
    }
};

// A device that takes bytes only in order, as a pipe does, and fails once past its limit, as a full disk.
class StreamDevice : public QIODevice {
public:
    explicit StreamDevice(qint64 limit = std::numeric_limits<qint64>::max()) : limit_(limit) {
        open(QIODevice::WriteOnly);
    }
    // A sequential device cannot seek, so a writer that went back to fill in a size or a checksum
    // would fail here.
    bool isSequential() const override { return true; }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        // A block that would cross the limit is refused whole, so written never grows past it:
        // with a limit of 40 and 30 bytes taken, a block of 11 fails and the 30 stay. The text set
        // here is what failingDevice looks for in the writer's own error.
        if (written.size() + len > limit_) {
            setErrorString(u"No space left on device"_s);
            return -1;
        }
        written.append(data, len);
        return len;
    }

private:
    qint64 limit_;
};

} // namespace

// A slot whose name ends in _data fills the table of cases for the slot of the same name without
// it. Each test builds its own Book and its own temporary folder, so the cases share no state but
// the locale set at the start.
class TestXlsxWriter : public QObject {
    Q_OBJECT
private slots:
    // The users' locale writes decimal commas through printf; nothing of ours may notice it.
    void initTestCase() {
        // When the locale is missing setlocale returns null and changes nothing, so the tests
        // still run, under the locale already in force.
        if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) qWarning("pt_BR.UTF-8 is not installed here");
    }

    void numbersReadBackBitForBit() {
        // The ends of the double range and values that need up to 17 digits, such as 0.1 + 0.2,
        // which is 0.30000000000000004. 9007199254740993 is 2^53 + 1, which no double holds: the
        // literal is already 9007199254740992 and must come back as that.
        const QList<double> numbers = {0.1 + 0.2,
                                       std::numeric_limits<double>::max(),
                                       -std::numeric_limits<double>::max(),
                                       std::numeric_limits<double>::min(),
                                       std::numeric_limits<double>::denorm_min(),
                                       -0.0,
                                       0.0,
                                       0.12345678901234568,
                                       1.0 / 3,
                                       123456789012345.67,
                                       1e22,
                                       9007199254740993.0,
                                       -2.5e-300,
                                       18.9};
        Book book;
        for (int i = 0; i < numbers.size(); ++i)
            book.put(0, std::uint16_t(i), numbers[i]);
        QTemporaryDir dir;
        const QList<SeenSheet> sheets = readBack(book.save(dir));
        QCOMPARE(sheets.size(), 1);
        for (int i = 0; i < numbers.size(); ++i) {
            // A cell that is missing comes back as an empty SeenCell, so the check on its kind
            // fails instead of the lookup.
            const auto seen = sheets[0].cells.value({0, i});
            QCOMPARE(seen.kind, u"number"_s);
            QVERIFY2(seen.value.toString() == bitsOf(numbers[i]),
                     qPrintable(u"%1 came back as other bits"_s.arg(numbers[i], 0, 'g', 17)));
        }
    }

    // Numbers with few decimals skip the general shortest-text search; their text must still be the one
    // that search gives, exponent form included, and read back as the same double.
    void numbersKeepTheirShortestText_data() {
        QTest::addColumn<QList<double>>("numbers");
        // to_chars takes the shorter of the plain and the exponent form, and the plain one when
        // they tie. 60000 ties with 6e+04 and stays plain, 600000 becomes 6e+05, and 1200000 ties
        // with 1.2e+06 and stays plain.
        QTest::newRow("whole, trailing zeros") << QList<double>{
            1, 10, 60000, 600000, -600000, 1200000, 1e10, 99999999999, 1e11, 123456789012, -7};
        // The same rule below one: 0.0001 becomes 1e-04, while 0.001 and 0.00012 tie and stay
        // plain. 43648.010416666664 and 0.1 + 0.2 have no short decimal text at all.
        QTest::newRow("few decimals") << QList<double>{3554.27,   -3554.3,          0.5,
                                                       0.25,      0.0001,           0.00012,
                                                       0.001,     99999999999.9999, 99999999999.99995,
                                                       1234.5678, 0.1 + 0.2,        43648.010416666664,
                                                       5e-5};
        QList<double> sweep;
        // A fixed seed gives the same numbers on each run, so a failure can be repeated. The
        // products wrap at 2^64, which is well defined for unsigned integers.
        std::uint64_t seed = 20261218;
        const auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
        for (int i = 0; i < 20000; ++i) {
            // 44 random bits less 2^43 give whole numbers of both signs up to about 8.8e12.
            const std::int64_t v = std::int64_t(next() >> 20) - (std::int64_t(1) << 43);
            // For v = -123456789 these are -123456789, -1234567.89, -2345.6789 (the remainder
            // keeps v's sign) and -123456789000. Even the largest product by 1000 stays below
            // 2^53, so it is exact.
            sweep << double(v) << double(v) / 100 << double(v % 100000000) / 10000 << double(v) * 1000;
            // 53 random bits scaled to [0, 1), times a power of ten from -12 to 11: numbers that
            // mostly need their full 16 or 17 digits. With the four above, the sweep holds 100000
            // numbers.
            sweep << std::ldexp(double(next() >> 11), -53) * std::pow(10.0, int(next() % 24) - 12);
        }
        QTest::newRow("sweep") << sweep;
    }
    void numbersKeepTheirShortestText() {
        QFETCH(QList<double>, numbers);
        for (const double d : numbers) {
            char ours[xml::MaxNumber], general[xml::MaxNumber];
            // xml::number returns the end of what it wrote, as to_chars does, so both texts are
            // taken by length and need no closing NUL.
            const std::string_view text(ours, std::size_t(xml::number(ours, d) - ours));
            const std::string_view expected(
                general, std::size_t(std::to_chars(general, general + sizeof general, d).ptr - general));
            QVERIFY2(text == expected, qPrintable(u"%1 written as %2"_s.arg(QLatin1StringView(expected),
                                                                            QLatin1StringView(text))));
        }
    }

    void textsReadBackAsTyped_data() {
        // text is what is put in the cell and seen what must be read back. They differ in two
        // cases, the NUL and the lone surrogate.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("seen");
        QTest::newRow("markup characters") << u"a & b <c> \"d\" 'e'"_s << u"a & b <c> \"d\" 'e'"_s;
        // Plain letters go eight at a time, looked at again one further on after each character that is not:
        // so with 0 to 7 letters between two such characters, the second falls at each place of a run.
        QString runs;
        // The text begins &&b&cc&ddd: each length of run has its own letter, so a lost or doubled
        // one shows where it was.
        for (const QString& special : {u"&"_s, u"<"_s, u">"_s, u"\""_s, u"\t"_s, u"\x01"_s, u"é"_s, u"_x0041_"_s})
            for (int letters = 0; letters < 9; ++letters)
                runs += special + QString(letters, QChar(u'a' + letters));
        QTest::newRow("markup among runs of plain letters") << runs << runs;
        QTest::newRow("accents and CJK") << u"Não é possível 中文"_s << u"Não é possível 中文"_s;
        QTest::newRow("outside the BMP") << u"emoji \U0001F600"_s << u"emoji \U0001F600"_s;
        QTest::newRow("control characters") << u"a\x01b\x1F"_s << u"a\x01b\x1F"_s;
        // An XML parser turns a bare CR LF into a single LF, so the CR survives only if it is
        // written as an escape.
        QTest::newRow("carriage return kept") << u"a\r\nb"_s << u"a\r\nb"_s;
        QTest::newRow("tab and line feed") << u"a\tb\nc"_s << u"a\tb\nc"_s;
        // Written as it stands, this would be read as a carriage return. With its first underscore
        // escaped it is _x005F_x000D_, which decodes to an underscore followed by x000D_, the text
        // that was typed.
        QTest::newRow("an escape typed as text") << u"_x000D_"_s << u"_x000D_"_s;
        QTest::newRow("escapes typed back to back")
            << u"x_x005F__x000d__xABCD_y"_s << u"x_x005F__x000d__xABCD_y"_s;
        QTest::newRow("typed escape among accents") << u"ção _x0041_ é"_s << u"ção _x0041_ é"_s;
        QTest::newRow("underscores that escape nothing") << u"_x00G1_ _x12_ __"_s << u"_x00G1_ _x12_ __"_s;
        QTest::newRow("leading and trailing spaces") << u"  dois  "_s << u"  dois  "_s;
        // The _s literal knows its length, so the NUL and the b after it are both in the text.
        QTest::newRow("NUL becomes a visible mark") << u"a\0b"_s << u"a\uFFFDb"_s;
        // Built from a QChar because a literal may not name a surrogate. Half a pair has no valid
        // UTF-8 form, so U+FFFD stands in for it.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u"x"_s << u"\uFFFDx"_s;
        // XML 1.0 does not allow U+FFFF in a document, so it can come back unchanged only through
        // an escape.
        QTest::newRow("noncharacter") << QString(QChar(0xFFFF)) << QString(QChar(0xFFFF));
        QTest::newRow("longest cell text") << QString(32767, u'é') << QString(32767, u'é');
    }
    void textsReadBackAsTyped() {
        QFETCH(QString, text);
        QFETCH(QString, seen);
        Book book;
        book.put(0, 0, text);
        // A second text after the one under test: if the first upset the markup or the numbering
        // of the shared texts, this one would come back wrong.
        book.put(0, 1, u"fim"_s);
        QTemporaryDir dir;
        const QList<SeenSheet> sheets = readBack(book.save(dir));
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].cells.value({0, 0}).value.toString(), seen);
        QCOMPARE(sheets[0].cells.value({0, 1}).value.toString(), u"fim"_s);
    }

    // Rows past a sheet's last go on in "Plan1 (2)"..., each after a copy of the header row.
    void rowsSpillOntoContinuationSheets() {
        Book book;
        book.put(0, 0, u"n"_s);
        book.put(0, 1, u"texto"_s);
        for (std::uint32_t r = 1; r <= 7; ++r)
            book.put(r, 0, r);
        QTemporaryDir dir;
        // The limit counts the header row, so four rows a sheet leave three for data: seven
        // numbers fall as 3, 3 and 1.
        const QList<SeenSheet> sheets = readBack(book.save(dir, {.rowsPerSheet = 4}));
        QCOMPARE(sheets.size(), 3);
        const QStringList names = {u"Plan1"_s, u"Plan1 (2)"_s, u"Plan1 (3)"_s};
        const QList<QList<int>> numbers = {{1, 2, 3}, {4, 5, 6}, {7}};
        for (int s = 0; s < 3; ++s) {
            QCOMPARE(sheets[s].name, names[s]);
            QCOMPARE(sheets[s].cells.value({0, 1}).value.toString(), u"texto"_s);
            // Two header cells and the numbers, so a row repeated at a break or a stray cell fails
            // here.
            QCOMPARE(sheets[s].cells.size(), 2 + numbers[s].size());
            for (int i = 0; i < numbers[s].size(); ++i)
                QCOMPARE(sheets[s].cells.value({i + 1, 0}).value.toString(), bitsOf(numbers[s][i]));
        }
    }

    void columnsPastTheLastAreRefused() {
        Book book;
        // Columns count from zero: 16383 is XFD, the last one, and 16384 is XFE.
        book.put(0, 16383, u"última"_s);
        QVERIFY(!book.bytes().isEmpty());
        Cell beyond = Cell::makeNumber(1);
        beyond.col = 16384;
        // Set straight into the sheet's cells, not through putCell, so that it is the writer that
        // has to refuse the column.
        book.sheet.cells.set(1, beyond);
        StreamDevice device;
        QString error;
        QVERIFY(!writeXlsxWorkbook(book.data, device, &error));
        QVERIFY2(error.contains(u"coluna XFE, depois de XFD"_s), qPrintable(error));
        QCOMPARE(device.written.size(), 0); // refused before writing anything
    }

    void failingDevice_data() {
        QTest::addColumn<qint64>("limit");
        QTest::newRow("nothing written") << qint64(0);
        QTest::newRow("inside the first part") << qint64(40);
        QTest::newRow("inside the sheet") << qint64(300000);
        QTest::newRow("inside the central directory") << qint64(-100); // counted back from the end
    }
    void failingDevice() {
        QFETCH(qint64, limit);
        Book book;
        // The file has to be larger than the largest limit, 300000 bytes, or the device would take
        // it all and the write would succeed.
        for (std::uint32_t r = 0; r < 100000; ++r) {
            book.put(r, 0, r * 1.5);
            book.put(r, 1, u"linha %1"_s.arg(r));
        }
        // Gives the size the negative limit is counted back from, which holds because the same
        // rows make the same bytes. The end record takes the last 22 bytes, so 100 back falls
        // among the directory entries before it.
        const QByteArray whole = book.bytes();
        StreamDevice device(limit < 0 ? whole.size() + limit : limit);
        QString error;
        QVERIFY(!writeXlsxWorkbook(book.data, device, &error));
        QVERIFY2(error.contains(u"No space left on device"_s), qPrintable(error));
    }

    // Written front to back, the same rows give the same bytes, into a pipe as into a file.
    void sameRowsSameBytes() {
        Book book;
        for (std::uint32_t r = 0; r < 50000; ++r) {
            book.put(r, 0, r);
            book.put(r, 1, u"texto %1"_s.arg(r % 777));
            book.put(r, 2, QDate(2024, 1, 1).addDays(r % 400));
        }
        const QByteArray first = book.bytes();
        StreamDevice pipe;
        QVERIFY(writeXlsxWorkbook(book.data, pipe, nullptr));
        // The sizes go through QCOMPARE, which prints both; the contents go through QVERIFY, which
        // prints neither.
        QCOMPARE(pipe.written.size(), first.size());
        QVERIFY(pipe.written == first);
    }

    // Rows encoded and deflated as they go to disk make the very bytes the save makes of them, and the save
    // writes every row itself wherever something changed what those rows would be.
    void rowsEncodedAheadSaveTheSameBytes_data() {
        QTest::addColumn<std::uint32_t>("rowsPerSheet");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("spliced");
        QTest::newRow("one sheet") << xlsx::MaxSheetRows << u""_s << true;
        // 20000 rows a sheet leave 19999 after the header, so 90000 data rows need five sheets.
        QTest::newRow("spilled over five sheets") << 20000u << u""_s << true;
        QTest::newRow("column format set after the rows") << xlsx::MaxSheetRows << u"format"_s << false;
        QTest::newRow("earlier row written again") << 20000u << u"rewrite"_s << false;
        QTest::newRow("saved, then more rows") << 20000u << u"more"_s << true;
    }
    void rowsEncodedAheadSaveTheSameBytes() {
        QFETCH(std::uint32_t, rowsPerSheet);
        QFETCH(QString, after);
        QFETCH(bool, spliced);
        Book ahead, plain;
        // The encoder is in place before the first row is put; plain has none and is the measure.
        ahead.encodeAhead(rowsPerSheet);
        // Writes rows from up to but not including to. The values depend on the row number alone,
        // so both books get the same cells.
        auto fill = [](Book& book, std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t r = from; r < to; ++r) {
                book.put(r, 0, r == 0 ? QVariant(u"n"_s) : QVariant(r * 0.25));
                book.put(r, 1, r == 0 ? QVariant(u"texto"_s) : QVariant(u"linha %1"_s.arg(r % 5000)));
                book.put(r, 2, r == 0 ? QVariant(u"dia"_s) : QVariant(QDate(2024, 1, 1).addDays(r % 900)));
            }
        };
        auto bold = [](Book& book) {
            book.sheet.hasBoldCells = true;
            book.sheet.cells.setFlag(0, 0, 0, 2, Cell::BoldFlag, true);
            book.sheet.columnFormats[0] = u"#,##0.00"_s;
        };
        for (Book* book : {&ahead, &plain}) {
            fill(*book, 0, 1);
            // The header's bold and the first column's format are set before the data rows, so
            // those are encoded with the format in place; the "format" case shows what a later
            // change does.
            bold(*book);
            fill(*book, 1, 90001);
        }
        if (after == u"more") {
            // A save in the middle, after which the rows go on from 90001. The encoder must carry
            // on past it and still be ready for the whole sheet.
            QVERIFY(ahead.bytes(XlsxOptions{rowsPerSheet}) == plain.bytes(XlsxOptions{rowsPerSheet}));
            for (Book* book : {&ahead, &plain})
                fill(*book, 90001, 130001);
        }
        for (Book* book : {&ahead, &plain}) {
            if (after == u"format") book->sheet.columnFormats[2] = u"yyyy-mm-dd"_s;
            if (after == u"rewrite") book->put(7, 1, u"de novo"_s);
        }
        // Equal bytes alone would not tell a splice from a save that wrote every row again, so
        // this is asked apart, before the save.
        QCOMPARE(ahead.rowsReadyAhead(rowsPerSheet), spliced);
        const QByteArray fromAhead = ahead.bytes(XlsxOptions{rowsPerSheet});
        const QByteArray whole = plain.bytes(XlsxOptions{rowsPerSheet});
        QCOMPARE(fromAhead.size(), whole.size());
        QVERIFY(fromAhead == whole);
        if (after.isEmpty() && rowsPerSheet < xlsx::MaxSheetRows) {
            // Read back once: every continuation sheet starts with the header and goes on where the last
            // left.
            QTemporaryDir dir;
            QFile f(dir.filePath(u"adiante.xlsx"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fromAhead);
            // f stays in scope while Python reads the file, so it is closed by hand to flush it.
            f.close();
            const QList<SeenSheet> sheets = readBack(f.fileName());
            QCOMPARE(sheets.size(), 5);
            QCOMPARE(sheets[4].name, u"Plan1 (5)"_s);
            QCOMPARE(sheets[4].cells.value({0, 1}).value.toString(), u"texto"_s);
            // Four sheets of 19999 rows come before, so the fifth starts at row 79997, whose value
            // is 19999.25.
            QCOMPARE(sheets[4].cells.value({1, 0}).value.toString(), bitsOf((4 * 19999 + 1) * 0.25));
            // Row 79997 sits at index 1 of the fifth sheet, so row 90000 sits at 10004. Its text
            // is "linha 0".
            QCOMPARE(sheets[4].cells.value({90000 - 79996, 1}).value.toString(),
                     u"linha %1"_s.arg(90000 % 5000));
        }
    }

    // The package passes Python's zipfile and unzip -t, with and without the ZIP64 records.
    void zipAcceptedByTheTools_data() {
        QTest::addColumn<bool>("zip64");
        QTest::newRow("plain") << false;
        QTest::newRow("ZIP64 forced") << true;
    }
    void zipAcceptedByTheTools() {
        QFETCH(bool, zip64);
        Book book;
        for (std::uint32_t r = 0; r < 3000; ++r)
            book.put(r, 0, u"linha %1"_s.arg(r));
        QTemporaryDir dir;
        const QString path = book.save(dir, {.forceZip64 = zip64});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Compared with the flag, so the records must be there when forced and absent when not.
        QCOMPARE(bytes.contains(QByteArray("PK\x06\x06", 4)), zip64); // the ZIP64 end of central directory
        QCOMPARE(bytes.contains(QByteArray("PK\x06\x07", 4)), zip64); // and its locator

        QProcess python;
        // testzip reads each member through and checks its CRC, giving None when all agree; the
        // size printed is that of the unpacked shared texts.
        python.start(u"/usr/bin/python3"_s, {u"-c"_s,
                                             u"import sys, zipfile\n"
                                             "z = zipfile.ZipFile(sys.argv[1])\n"
                                             "assert z.testzip() is None\n"
                                             "print(len(z.read('xl/sharedStrings.xml')))\n"_s,
                                             path});
        QUELVAR_VERIFY_ENDS(python, 60000);
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        // Even the shortest entry, "linha 0" within its si and t elements, takes 23 characters, so
        // 3000 distinct texts must pass 60000 bytes.
        QVERIFY(python.readAllStandardOutput().trimmed().toLongLong() > 3000 * 20);

        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-t"_s, path});
        QUELVAR_VERIFY_ENDS(unzip, 60000);
        const QByteArray said = unzip.readAll();
        QVERIFY2(unzip.exitCode() == 0 && said.contains("No errors detected"), said.constData());
    }
};

// A main with a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"
