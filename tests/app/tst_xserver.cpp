// The built program on a real X server, driven by XTEST key presses and clicks from outside, its state read
// from the files it writes. Offscreen key clicks do not travel the way a keyboard's events do; these do.
#include "tests/app/XSession.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/XlsFile.h"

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
        if (QTest::currentTestFailed() && x && x->ok()) {
            QString name = QStringLiteral("%1-%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                                       QString::fromLatin1(QTest::currentDataTag()));
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
            const QString picture = QStringLiteral(QUELVAR_BINARY_DIR "/tests/app/xserver-%1.png").arg(name);
            if (x->screenshot(picture)) qWarning("screen at failure: %s", qPrintable(picture));
            qWarning("program output: %s", qPrintable(x->programOutput()));
        }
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
        for (int press = 1; press <= 3; ++press)
            QVERIFY(x->key(QStringLiteral("F3")));
        QVERIFY(XSession::waitFor([&] { return insertedRows() >= 3; }, 10000));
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
