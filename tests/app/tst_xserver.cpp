// The built program on a real X server, driven by XTEST key presses and clicks from outside, its state read
// from the files it writes. Offscreen key clicks do not travel the way a keyboard's events do; these do.
#include "tests/app/XSession.h"
#include "tests/support/TestAliases.h"
#include "tests/support/XlsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

const QString MainTitle = QStringLiteral("Quelvar SQL");
const QString SaveTitle = QStringLiteral("Escolha o Nome Para Salvar o Arquivo Exportado");

// Where to click, in the window's own coordinates, to put the focus in each control of the designed layout.
QPoint focusPoint(const QString& control) {
    if (control == QLatin1String("alias box")) return {124, 28};
    if (control == QLatin1String("grid")) return {400, 450};
    return {400, 150}; // the editor
}
const QPoint ConnectButton(292, 28);
const QPoint SaveButton(408, 28);
// The grid's first cell, under its titles.
const QPoint FirstCell(60, 313);
// The grid's cells are drawn in the result box's font.
const QString CellFont = QStringLiteral("Verdana");

// The current cell as the grid draws it: the box in the selection's colour, and how wide the light text in
// it runs, in pixels (0 when no such box is on screen).
struct DrawnCell {
    QRect box;
    int inkWidth = 0;
};
DrawnCell currentCell(const QImage& window) {
    auto selection = [](QRgb p) { return qBlue(p) > 150 && qBlue(p) - qRed(p) > 80; };
    auto ink = [](QRgb p) { return qRed(p) > 170 && qGreen(p) > 170 && qBlue(p) > 170; };
    DrawnCell cell;
    // Below the editor: the grid only.
    for (int y = FirstCell.y() - 10; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            if (selection(window.pixel(x, y))) cell.box |= QRect(x, y, 1, 1);
    int left = window.width(), right = -1;
    for (int y = cell.box.top(); y <= cell.box.bottom(); ++y)
        for (int x = cell.box.left(); x <= cell.box.right(); ++x)
            if (ink(window.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    cell.inkWidth = right < left ? 0 : right - left + 1;
    return cell;
}

const QString Insert = QStringLiteral("insert into cidades (nome, estado) values ('Teste', 'TS')");
const QString Inserted = QStringLiteral("select count(*) from cidades where estado = 'TS'");
const QString Select = QStringLiteral("select id, nome from cidades where id < 4");

} // namespace

class TestXServer : public QObject {
    Q_OBJECT

    std::unique_ptr<XSession> x;
    std::unique_ptr<TestAliases> files;
    qulonglong window = 0;

    // A fresh program over its own copy of the demo database, connected to DEMO by typing and clicking.
    bool startConnected() {
        if (!x->startProgram(files->path(QString()))) return false;
        window = x->waitForWindow(MainTitle);
        const QPoint alias = focusPoint(QStringLiteral("alias box"));
        return window && x->click(window, alias.x(), alias.y()) && x->type(QStringLiteral("DEMO")) &&
               x->click(window, ConnectButton.x(), ConnectButton.y());
    }

    // Replaces the editor's text by typing.
    bool typeStatement(const QString& sql) {
        const QPoint editor = focusPoint(QStringLiteral("editor"));
        return x->click(window, editor.x(), editor.y()) && x->key(QStringLiteral("ctrl+a")) && x->type(sql);
    }

    bool focusAndPress(const QString& control, const QString& chord) {
        const QPoint at = focusPoint(control);
        if (control != QLatin1String("editor") && !x->click(window, at.x(), at.y())) return false;
        return x->key(chord);
    }

    // "Salvar Resultados", a name typed over the proposed one, Return; the written file.
    QString saveResults(const QString& typedName) {
        if (!x->click(window, SaveButton.x(), SaveButton.y())) return QString();
        if (!x->waitForWindow(SaveTitle)) return QString();
        if (!x->key(QStringLiteral("ctrl+a")) || !x->type(typedName) || !x->key(QStringLiteral("Return")))
            return QString();
        const QString written = files->path(typedName + QStringLiteral(".xls"));
        XSession::waitFor([&] { return QFileInfo::exists(written); });
        return written;
    }

    int insertedRows() const { return files->scalar(Inserted).toInt(); }

private slots:
    void initTestCase() {
        x = std::make_unique<XSession>();
        QVERIFY2(x->ok(), qPrintable(x->error()));
    }

    void init() { files = std::make_unique<TestAliases>(); }

    void cleanup() {
        if (x) x->reportFailedCase();
        if (x) x->stopProgram();
        files.reset();
    }

    void f2ShowsTheRows_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("chord");
        QTest::newRow("F2 in the editor") << "editor" << "F2";
        QTest::newRow("Ctrl+F2 in the editor") << "editor" << "ctrl+F2";
        QTest::newRow("Shift+F2 in the editor") << "editor" << "shift+F2";
        QTest::newRow("Alt+F2 in the editor") << "editor" << "alt+F2";
        QTest::newRow("F2 in the grid") << "grid" << "F2";
        QTest::newRow("F2 in the alias box") << "alias box" << "F2";
    }

    // One press after typing shows the rows: the saved file holds them under their titles.
    void f2ShowsTheRows() {
        QFETCH(QString, control);
        QFETCH(QString, chord);
        QVERIFY2(startConnected(), qPrintable(x->error()));
        QVERIFY2(typeStatement(Select), qPrintable(x->error()));
        QVERIFY2(focusAndPress(control, chord), qPrintable(x->error()));
        const QString written = saveResults(QStringLiteral("resultado"));
        QVERIFY2(QFileInfo::exists(written), "no file: the press ran nothing, so there were no rows to save");
        const XlsFile file = XlsFile::read(written);
        QCOMPARE(file.error, FREEXL_OK);
        QCOMPARE(file.sheets.size(), 1);
        const auto& cells = file.sheets.first();
        QCOMPARE(cells.value(QStringLiteral("A1")).toString(), QStringLiteral("id"));
        QCOMPARE(cells.value(QStringLiteral("B1")).toString(), QStringLiteral("nome"));
        QCOMPARE(cells.value(QStringLiteral("A4")).toDouble(), 3.0);
        QCOMPARE(cells.value(QStringLiteral("B2")).toString(), QStringLiteral("São Paulo"));
        QVERIFY(!cells.contains(QStringLiteral("A5")));
    }

    void f3RunsOnce_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("chord");
        QTest::newRow("F3 in the editor") << "editor" << "F3";
        QTest::newRow("Ctrl+F3 in the editor") << "editor" << "ctrl+F3";
        QTest::newRow("Shift+F3 in the editor") << "editor" << "shift+F3";
        QTest::newRow("F3 in the grid") << "grid" << "F3";
        QTest::newRow("F3 in the alias box") << "alias box" << "F3";
    }

    // A typed change and one press: the change is in the database file, made exactly once.
    void f3RunsOnce() {
        QFETCH(QString, control);
        QFETCH(QString, chord);
        QVERIFY2(startConnected(), qPrintable(x->error()));
        QVERIFY2(typeStatement(Insert), qPrintable(x->error()));
        QVERIFY2(focusAndPress(control, chord), qPrintable(x->error()));
        QVERIFY2(XSession::waitFor([&] { return insertedRows() > 0; }, 10000),
                 "the statement did not run: the press was lost");
        // A second run would follow within the same key delivery; give it a moment to show.
        QTest::qWait(300);
        QCOMPARE(insertedRows(), 1);
    }

    // Each press of a series runs once, however Qt places the events it builds.
    void everyPressOfASeriesRuns() {
        QVERIFY2(startConnected(), qPrintable(x->error()));
        QVERIFY2(typeStatement(Insert), qPrintable(x->error()));
        // Each after the one before has ended: a press while a statement runs is held off, not queued.
        for (int press = 1; press <= 3; ++press) {
            QVERIFY(x->key(QStringLiteral("F3")));
            QVERIFY(XSession::waitFor([&] { return insertedRows() >= press; }, 10000));
        }
        QTest::qWait(300);
        QCOMPARE(insertedRows(), 3);
    }

    // The standard error box answers Return, and the window takes keys again afterwards.
    void errorBoxClosesWithReturn() {
        QVERIFY2(startConnected(), qPrintable(x->error()));
        QVERIFY2(typeStatement(QStringLiteral("select * from nao_existe")), qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("F2")));
        QVERIFY2(x->waitForWindow(QStringLiteral("Quelvar-sql")), qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("Return")));
        QVERIFY2(x->waitUntilGone(QStringLiteral("Quelvar-sql")), qPrintable(x->error()));

        QVERIFY2(typeStatement(Insert), qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("F3")));
        QVERIFY(XSession::waitFor([&] { return insertedRows() > 0; }, 10000));
    }

    // A bad alias entry is reported once as the window opens, and the good ones still connect.
    void badAliasEntryReportedOnce() {
        files->write(QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n[RUIM]\nTYPE=DBASE\n"));
        // The report comes while the window is being shown, before it is on screen.
        QVERIFY2(x->startProgram(files->path(QString()), QStringLiteral("Quelvar-sql")),
                 qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("Return")));
        QVERIFY2(x->waitUntilGone(QStringLiteral("Quelvar-sql")), qPrintable(x->error()));
        QVERIFY2(!x->waitForWindow(QStringLiteral("Quelvar-sql"), 1500), "the report came twice");

        window = x->waitForWindow(MainTitle);
        QVERIFY2(window, qPrintable(x->error()));
        const QPoint alias = focusPoint(QStringLiteral("alias box"));
        QVERIFY(x->click(window, alias.x(), alias.y()) && x->type(QStringLiteral("DEMO")) &&
                x->click(window, ConnectButton.x(), ConnectButton.y()));
        QVERIFY2(typeStatement(Insert), qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("F3")));
        QVERIFY(XSession::waitFor([&] { return insertedRows() == 1; }, 10000));
    }

    // The current cell copied as a user copies it: what the grid shows, decimals with their scale's digits.
    void scaledDecimalShowsItsScale() {
        QVERIFY2(startConnected(), qPrintable(x->error()));
        QVERIFY2(typeStatement(QStringLiteral("select preco from produtos where descricao like 'Castanha%'")),
                 qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("F2")));
        QVERIFY2(x->click(window, FirstCell.x(), FirstCell.y()), qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("ctrl+c")));
        QString copied;
        XSession::waitFor([&] { return (copied = x->probe({QStringLiteral("clipboard")})) == u"27,80"; },
                          10000);
        QCOMPARE(copied, QStringLiteral("27,80"));
    }

    // After Ctrl+End on 100,000 computed rows the last value is drawn whole, not cut short with an ellipsis.
    void computedColumnShowsTheLastValueWhole() {
        QVERIFY2(startConnected(), qPrintable(x->error()));
        QVERIFY2(
            typeStatement(QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c "
                                         "where n < 100000) select n * 1234567890 as valor from c")),
            qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("F2")));
        QVERIFY2(x->click(window, FirstCell.x(), FirstCell.y()), qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("ctrl+End")));
        const QString last = QStringLiteral("123456789000000");
        // The rows are read beside the window, which takes keys meanwhile: copy until the move has ended.
        QString copied;
        XSession::waitFor(
            [&] {
                return x->key(QStringLiteral("ctrl+c")) &&
                       (copied = x->probe({QStringLiteral("clipboard")})) == last;
            },
            20000);
        QCOMPARE(copied, last);
        const int whole = x->probe({QStringLiteral("advance"), CellFont, QStringLiteral("11"), last}).toInt();
        QVERIFY2(whole > 50, qPrintable(x->error()));
        DrawnCell cell;
        XSession::waitFor([&] { return (cell = currentCell(x->grab(window))).inkWidth >= whole - 3; }, 5000);
        QVERIFY2(cell.inkWidth >= whole - 3,
                 qPrintable(QStringLiteral("the text runs %1 pixels in a cell of %2; whole it takes %3")
                                .arg(cell.inkWidth)
                                .arg(cell.box.width())
                                .arg(whole)));
    }

    void saveDialogOffersBothTypes_data() {
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("Arquivos Excel (*.xls), the first")
            << 0 << "Arquivo.xls" << QByteArray("\xD0\xCF\x11\xE0");
        QTest::newRow("Pasta de trabalho do Excel (*.xlsx)")
            << 1 << "Arquivo.xlsx" << QByteArray("PK\x03\x04");
    }
    // The type is picked from the dialog's list with the keyboard; the proposed name takes its extension.
    void saveDialogOffersBothTypes() {
        QFETCH(int, downs);
        QFETCH(QString, written);
        QFETCH(QByteArray, magic);
        QVERIFY2(startConnected(), qPrintable(x->error()));
        QVERIFY2(typeStatement(Select), qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("F2")));
        QVERIFY(x->click(window, SaveButton.x(), SaveButton.y()));
        QVERIFY2(x->waitForWindow(SaveTitle), qPrintable(x->error()));
        // From the name, Tab reaches the list of types.
        QVERIFY(x->key(QStringLiteral("Tab")));
        for (int i = 0; i < downs; ++i)
            QVERIFY(x->key(QStringLiteral("Down")));
        QVERIFY(x->key(QStringLiteral("Return")));
        const QString path = files->path(written);
        QVERIFY2(XSession::waitFor([&] { return QFileInfo::exists(path); }), qPrintable(path));
        QFile file(path);
        QVERIFY(XSession::waitFor([&] { return QFileInfo(path).size() > 4; }));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(4), magic);
        const QString other =
            files->path(written.endsWith(QLatin1Char('x')) ? QStringLiteral("Arquivo.xls")
                                                           : QStringLiteral("Arquivo.xlsx"));
        QVERIFY(!QFileInfo::exists(other));
    }

    // The window tells the window manager how small it may get: never so narrow that the top row is cut.
    void windowKeepsTheTopRowWhole() {
        QVERIFY2(x->startProgram(files->path(QString())), qPrintable(x->error()));
        window = x->waitForWindow(MainTitle);
        QVERIFY(window);
        const QString hints = x->property(window, QStringLiteral("WM_NORMAL_HINTS"));
        const QRegularExpressionMatch minimum =
            QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)")).match(hints);
        QVERIFY2(minimum.hasMatch(), qPrintable(hints));
        // "Salvar Resultados" ends at 473, and the box keeps the alias box's margin after it.
        QVERIFY2(minimum.captured(1).toInt() >= 473 + 8, qPrintable(hints));
        QVERIFY2(minimum.captured(2).toInt() >= 49, qPrintable(hints));
        // The first size and place stay as designed.
        QString geometry;
        QVERIFY(x->xdotool({QStringLiteral("getwindowgeometry"), QString::number(window)}, &geometry));
        QVERIFY2(geometry.contains(QStringLiteral("329,215")) && geometry.contains(QStringLiteral("870x640")),
                 qPrintable(geometry));
    }

    // Saving without a new name keeps the proposed one and its extension.
    void saveDialogProposesArquivo() {
        QVERIFY2(startConnected(), qPrintable(x->error()));
        QVERIFY2(typeStatement(Select), qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("F2")));
        QVERIFY(x->click(window, SaveButton.x(), SaveButton.y()));
        QVERIFY2(x->waitForWindow(SaveTitle), qPrintable(x->error()));
        QVERIFY(x->key(QStringLiteral("Return")));
        const QString written = files->path(QStringLiteral("Arquivo.xls"));
        QVERIFY2(XSession::waitFor([&] { return QFileInfo::exists(written); }), qPrintable(written));
        QCOMPARE(XlsFile::read(written).error, FREEXL_OK);
    }
};

QTEST_GUILESS_MAIN(TestXServer)
#include "tst_xserver.moc"
