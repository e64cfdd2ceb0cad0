// Files written through the automation path, checked by the independent multi-reader checker.
#include "platform/automation/Automation.h"
#include "platform/spreadsheet/objects/Registration.h"
#include "tests/support/ChildProcess.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <string>

using namespace Qt::StringLiterals;
using namespace quelvar::automation;
using namespace quelvar::spreadsheet;

namespace {

QString columnLetters(int n) {
    QString s;
    for (; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

// The checker's verdict on a file, with its report. A checker still running at limitMs is stopped, and that
// run fails: it checked nothing.
QString runChecker(const QString& path, const QStringList& extra, bool& passed,
                   int limitMs = 10 * 60 * 1000) {
    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    leadOwnProcessGroup(checker);
    checker.start(QStringLiteral(QUELVAR_XLSCHECK), QStringList{path} + extra);
    const QString unfinished = waitForEnd(checker, limitMs);
    passed = unfinished.isEmpty() && checker.exitStatus() == QProcess::NormalExit && checker.exitCode() == 0;
    // Content flags are warnings only; leave them out so the verdict's reasons stay readable.
    QStringList lines = QString::fromUtf8(checker.readAll()).split(u'\n');
    lines.removeIf(
        [](const QString& l) { return l.startsWith(u"  number_as_text:"_s) || l.startsWith(u"  note:"_s); });
    if (!unfinished.isEmpty()) lines << unfinished;
    return lines.join(u'\n');
}

} // namespace

class TestXlsCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QFileInfo::exists(QStringLiteral(QUELVAR_XLSCHECK))) QSKIP("the checker is not installed");
        registerSpreadsheetApplication();
    }

    void files_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("allReaders");
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<bool>("distinct"); // texts that never repeat, past the table's sharing bound
        // Every reader, LibreOffice and Gnumeric included, on a small file of every kind of value, written
        // in the users' locale (a decimal comma) and in C.
        QTest::newRow("every kind, .xls") << ".xls" << 30 << true << QByteArray("pt_BR.UTF-8") << false;
        QTest::newRow("every kind, .xlsx") << ".xlsx" << 30 << true << QByteArray("pt_BR.UTF-8") << false;
        QTest::newRow("every kind, .xlsx, C") << ".xlsx" << 30 << true << QByteArray("C") << false;
        // Long files with the fast readers only: one full sheet, and continuation sheets.
        QTest::newRow("65,536 rows, .xls") << ".xls" << 65536 << false << QByteArray("C") << false;
        QTest::newRow("200,000 rows, .xls") << ".xls" << 200000 << false << QByteArray("C") << false;
        QTest::newRow("200,000 rows, .xlsx") << ".xlsx" << 200000 << false << QByteArray("pt_BR.UTF-8") << false;
        QTest::newRow("texts past the sharing bound, .xls") << ".xls" << 120000 << false << QByteArray("C") << true;
        QTest::newRow("texts past the sharing bound, .xlsx") << ".xlsx" << 120000 << false << QByteArray("C") << true;
        QTest::newRow("spill past 1,048,576 rows, .xlsx") << ".xlsx" << 1048580 << false << QByteArray("C") << false;
    }
    void files() {
        QFETCH(QString, suffix);
        QFETCH(int, rows);
        QFETCH(bool, allReaders);
        QFETCH(QByteArray, locale);
        QFETCH(bool, distinct);
        // The application object sets the user's locale; nothing written may depend on it.
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, locale.constData())) QSKIP("the locale is not installed");
        const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, previous.c_str()); });
        const bool xlsx = suffix == ".xlsx"_L1;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"verificação "_s + QString::number(rows) + suffix);
        OleVariant app = CreateOleObject(SpreadsheetProgId);
        app.get(u"Workbooks").call(u"Add");
        OleVariant book = app.get(u"ActiveWorkbook");
        OleVariant sheet = book.get(u"ActiveSheet");
        auto put = [&](int col, int row, const QVariant& v) {
            sheet.get(u"Range", {columnLetters(col) + QString::number(row)}).put(u"Value", v);
        };
        const QStringList heads = {u"id"_s,   u"preço"_s, u"descrição"_s, u"data"_s,   u"momento"_s,
                                   u"hora"_s, u"ativo"_s, u"nota"_s,      u"grande"_s, u"中文"_s};
        // One column past a sheet's last row: the second sheet is what matters, and Gnumeric is slow.
        const int columns = allReaders ? heads.size() : rows > 1048576 ? 1 : 3;
        for (int c = 1; c <= columns; ++c)
            put(c, 1, heads[c - 1]);
        for (int r = 2; r <= rows; ++r) {
            put(1, r, r);
            if (columns == 1) continue;
            put(2, r, distinct ? QVariant(u"preço %1"_s.arg(r)) : QVariant(r * 1.25));
            put(3, r, u"Não é possível %1"_s.arg(distinct ? r : r % 50));
            if (!allReaders) continue;
            put(4, r, QDate(2024, 3, 15).addDays(r));
            put(5, r, QDateTime(QDate(2024, 3, 15), QTime(13, 45, 30)).addSecs(r * 61));
            put(6, r, QTime(1, 2, 3).addSecs(r));
            put(7, r, r % 2 == 0);
            put(8, r, r % 3 == 0 ? QVariant() : QVariant(u"nota %1"_s.arg(r)));
            put(9, r, Q_INT64_C(1234567890123456789) + r);
            put(10, r, u"中文字符 ação %1"_s.arg(r));
        }
        if (allReaders) {
            put(1, rows + 1, QString(10000, u'x')); // a long text over several CONTINUE records
            put(2, rows + 1, QString(4000, u'é'));
            put(3, rows + 1, QString(3000, u'中')); // FreeXL refuses much longer CJK texts
            // Texts that need escapes in .xlsx, and a NUL, which both formats show as U+FFFD. No carriage
            // return: LibreOffice drops it and Gnumeric reads a line feed, in either format. No typed
            // "x005F_": openpyxl deletes it from every text.
            put(4, rows + 1, u"literal _x000D_ como digitado"_s);
            put(5, rows + 1, u"linha 1\nlinha 2\ttab"_s);
            put(6, rows + 1, u"nulo \0 no meio"_s);
            put(7, rows + 1, u"  espaços nas pontas  "_s);
            // Gnumeric drops control characters from .xls texts, LibreOffice escapes them.
            if (xlsx) put(8, rows + 1, u"controle \x01\x02\x1F fim"_s);
            put(9, rows + 1, 0.1 + 0.2);
            put(10, rows + 1, 1.7976931348623157e308);
            // All 256 columns of an .xls sheet, all 16,384 of an .xlsx one.
            for (int c = 1; c <= (xlsx ? 16384 : 256); ++c)
                put(c, rows + 2, c + 0.5);
            sheet.get(u"PageSetup").put(u"Orientation", 2);
            sheet.get(u"Columns").call(u"AutoFit");
        }
        book.call(u"SaveAs", {path});
        app.call(u"Quit");

        bool passed = false;
        // LibreOffice takes minutes over a long file, and so does Gnumeric over a full sheet: the fast readers
        // only. .xlsx has one, openpyxl, so Gnumeric stays as the second opinion on a long .xlsx that fits one
        // sheet, and the spill is read by openpyxl alone, beside the checker's own look at the file's parts.
        const bool spill = rows > 1048576;
        const QString skip = xlsx && !spill ? u"libreoffice"_s : u"libreoffice,gnumeric"_s;
        const QString report =
            runChecker(path, allReaders ? QStringList{} : QStringList{u"--skip"_s, skip}, passed);
        static const QRegularExpression onlyOneReader(u"^RESULT: FAIL -- fewer than two readers ran  \\("_s,
                                                      QRegularExpression::MultilineOption);
        if (xlsx && spill && !passed) passed = onlyOneReader.match(report).hasMatch();
        if (!passed) qWarning().noquote() << report;
        QVERIFY(passed);
    }

    // A checker stopped by its time limit has not checked the file: the case fails, whatever it printed.
    void checkerPastItsLimitFails() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"curto.xls"_s);
        OleVariant app = CreateOleObject(SpreadsheetProgId);
        app.get(u"Workbooks").call(u"Add");
        OleVariant book = app.get(u"ActiveWorkbook");
        book.get(u"ActiveSheet").get(u"Range", {u"A1"_s}).put(u"Value", 1);
        book.call(u"SaveAs", {path});
        app.call(u"Quit");

        bool passed = true;
        // Starting Python alone takes longer than this.
        const QString report = runChecker(path, {}, passed, 50);
        QVERIFY(!passed);
        QVERIFY2(report.contains(u"did not finish within"_s), qPrintable(report));

        // The same file with room to finish passes: the failure above is the limit's.
        const QString finished = runChecker(path, {u"--skip"_s, u"libreoffice,gnumeric"_s}, passed);
        QVERIFY2(passed, qPrintable(finished));
    }
};

QTEST_GUILESS_MAIN(TestXlsCheck)
#include "tst_xlscheck.moc"
