/*
 * Drives a real form through simulated keys and clicks, then checks what the user would see:
 * texts, grid contents, message boxes and the database behind them. Most tests build a Window from
 * the fixture, connect through the alias box and button, and run SQL with F2 or F3; a few build
 * the form directly because the alias file has to be missing or chosen first. Message boxes are
 * recorded, so a test reads them afterwards and clears the record before the next step it wants to
 * judge alone. Expected texts are compared in Portuguese, mostly word for word.
 */
#include "tests/app/WindowFixture.h"

#include "platform/data/TSession.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <new>

using namespace quelvar::engine;

namespace {
// Stands between the connection error's first part and the engine's message. The expected texts
// are built with it, so a line feed in its place fails the comparisons.
const QChar CR(13);
// Fixed start of a failed connection's message. The alias, CR and the engine's own text follow it,
// as in "...Dados: NAOEXISTE", CR, "Alias desconhecido: NAOEXISTE".
const QString ConnectError = QStringLiteral("Não foi Possivel Conectar ao Banco de Dados: ");
} // namespace

// Qt Test calls the private slots as tests and runs a slot once for each row of the slot with the
// same name plus _data. Each test makes its own form and alias files, so none depends on what an
// earlier one left behind.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    // Where the layout puts each control, from this table of the required places: the window's frame on the
    // screen, a control's place in its parent, or only the height of one aligned to an edge.
    void placesAsDesigned_data() {
        // Column names and types must match the QFETCH lines of the test below; a mismatch aborts
        // at run time, not at compile time.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("place"); // null when only the height is given
        QTest::addColumn<int>("height");
        // The height column repeats the rectangle's own height, here 640, because the height check
        // runs for this row as well as for those without a rectangle.
        QTest::newRow("window") << "Form1" << QRect(329, 215, 870, 640) << 640;
        QTest::newRow("connection group") << "GroupBox1" << QRect() << 49;
        QTest::newRow("alias box") << "AliasCombo" << QRect(8, 18, 233, 21) << 21;
        QTest::newRow("connect button") << "Button1" << QRect(248, 16, 89, 25) << 25;
        QTest::newRow("save button") << "btn1" << QRect(344, 16, 129, 25) << 25;
        QTest::newRow("editor") << "Memo1" << QRect() << 213;
        QTest::newRow("status bar") << "StatusBar1" << QRect() << 19;
    }
    void placesAsDesigned() {
        QFETCH(QString, control);
        QFETCH(QRect, place);
        QFETCH(int, height);
        Window w;
        // findChild looks only among descendants, so the form itself has to be matched by its name
        // first.
        QWidget* widget =
            control == w.form->objectName() ? w.form.get() : w.form->findChild<QWidget*>(control);
        QVERIFY2(widget, qPrintable(control));
        // frameGeometry includes the window's frame and is in screen coordinates, while geometry
        // of a child is relative to its parent. The table gives its places in the same two ways.
        const QRect seen = widget->isWindow() ? widget->frameGeometry() : widget->geometry();
        // QRect() has width and height 0 and so is null: the "connection group" row skips this
        // comparison and is held only to its height of 49.
        if (!place.isNull()) QCOMPARE(seen, place);
        QCOMPARE(seen.height(), height);
    }

    void layoutAsDesigned() {
        Window w;
        TForm1& f = *w.form;
        QCOMPARE(f.windowTitle(), QStringLiteral("Quelvar SQL"));
        QCOMPARE(f.font().pixelSize(), 11);
        QCOMPARE(f.GroupBox1->title(), QStringLiteral("Conectar ao Banco"));
        QCOMPARE(f.GroupBox1->font().family(), QStringLiteral("Verdana"));
        QVERIFY(f.AliasCombo->isEditable());
        QCOMPARE(f.Button1->text(), QStringLiteral("Conectar"));
        QCOMPARE(f.btn1->text(), QStringLiteral("Salvar Resultados"));
        QVERIFY(!f.btn1->isEnabled());
        QCOMPARE(f.Memo1->font().family(), QStringLiteral("Courier"));
        QCOMPARE(f.Splitter1->handleWidth(), 3);
        QCOMPARE(f.GroupBox2->title(), QStringLiteral("Resultado"));
        // The labels are collected by type and searched by text, so this check does not depend on
        // their order or on how many there are.
        const auto panels = f.StatusBar1->findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* l : panels)
            texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("   F2 - Executa Comando SQL(Open)")));
        QVERIFY(texts.contains(QStringLiteral("   F3 - Executa Comando SQL(Exec)")));
        // Before any statement has run, the editor holds nothing and the grid has no columns.
        QVERIFY(f.Memo1->toPlainText().isEmpty());
        QCOMPARE(w.gridColumns(), 0);

        // Tab order within the group box, then down the window.
        QWidget* afterCombo = f.AliasCombo->lineEdit()->nextInFocusChain();
        // The chain also holds widgets that never take focus, so they are passed over until one is
        // reached where Tab could really stop.
        while (afterCombo && afterCombo->focusPolicy() == Qt::NoFocus)
            afterCombo = afterCombo->nextInFocusChain();
        QCOMPARE(afterCombo, f.Button1);
    }

    // However small the user makes it, the window keeps the top row of controls whole.
    void shrinkingKeepsTheTopRowWhole() {
        Window w;
        TForm1& f = *w.form;
        // Far smaller than the controls need: btn1 alone starts at 344 and is 129 wide. The
        // window's minimum size has to hold the resize back, and the events are processed so that
        // the layout has settled before measuring.
        f.resize(120, 90);
        QCoreApplication::processEvents();
        for (QWidget* control : {static_cast<QWidget*>(f.AliasCombo), static_cast<QWidget*>(f.Button1),
                                 static_cast<QWidget*>(f.btn1)}) {
            // geometry is relative to the group box, so the place is mapped into the window's
            // coordinates for the first check. Both are needed, since a control can be cut off by
            // the window or by the group box.
            const QRect inWindow(control->mapTo(&f, QPoint(0, 0)), control->size());
            QVERIFY2(f.rect().contains(inWindow) && f.GroupBox1->rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
        }
        // QRect::right is left + width - 1, so with the designed place it is 344 + 129 - 1 = 472
        // and the window must be at least 480 wide, which leaves a margin after the last button.
        QVERIFY(f.width() >= f.btn1->geometry().right() + 8);
    }

    void tabInEditorInsertsATab() {
        Window w;
        w.form->Memo1->setFocus();
        // A text editor can be set to pass Tab on as a focus change. The text shows that the key
        // was taken, and the focus check shows that it did not also move on.
        QTest::keyClick(w.form->Memo1, Qt::Key_Tab);
        QCOMPARE(w.form->Memo1->toPlainText(), QStringLiteral("\t"));
        QCOMPARE(QApplication::focusWidget(), w.form->Memo1);
    }

    void splitterResizesTheEditor() {
        Window w;
        TForm1& f = *w.form;
        // Taken before the drag, for the last check: what the editor gains the result must lose.
        // With the editor going from 213 to 273, the result shrinks by 60.
        const int resultHeight = f.GroupBox2->height();
        // Handle i lies before widget i, and handle 0 is always hidden, so 1 is the one between
        // editor and result.
        QSplitterHandle* handle = f.Splitter1->handle(1);
        // The handle is 3 pixels high, so y = 1 is its middle row.
        const QPoint start(handle->width() / 2, 1);
        const QPoint end = start + QPoint(0, 60);
        // Sends the event straight to the handle. Positions are given in the handle's own
        // coordinates and mapped to the screen at the moment of sending, because the handle moves
        // during the drag.
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &e);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, end, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, end, Qt::NoButton);
        // The handle follows the pointer to within a pixel of where it was grabbed.
        QVERIFY2(qAbs(f.Memo1->height() - (213 + 60)) <= 1, qPrintable(QString::number(f.Memo1->height())));
        QCOMPARE(f.GroupBox2->height(), resultHeight - (f.Memo1->height() - 213));
    }

    void listsStandardAliasesSorted() {
        // The PostgreSQL alias must be left out, and the order must ignore case: sorting by
        // character code would give DEMO, ZETA, alfa. The file starts with ZETA, so keeping file
        // order fails too.
        Window w(
            QStringLiteral("[ZETA]\nTYPE=STANDARD\nPATH=demo.db\n[SRV]\nTYPE=POSTGRESQL\nSERVER NAME=h\n"
                           "[alfa]\nTYPE=STANDARD\nPATH=demo.db\n[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n"));
        QStringList items;
        for (int i = 0; i < w.form->AliasCombo->count(); ++i)
            items << w.form->AliasCombo->itemText(i);
        QCOMPARE(items, (QStringList{"alfa", "DEMO", "ZETA"}));
        // The list is filled but no alias is preselected; the user has to choose one.
        QVERIFY(w.form->AliasCombo->currentText().isEmpty());
    }

    void noAliasFileMeansAnEmptyList() {
        TestAliases aliases;
        // Made before the form, so that a box opened while the form is built or shown is recorded
        // too.
        ModalRecorder modals;
        TForm1 form(EngineSettings{aliases.path(QStringLiteral("none.ini"))});
        form.show();
        QCOMPARE(form.AliasCombo->count(), 0);
        QVERIFY(modals.boxes().isEmpty());
    }

    // With nothing to connect to, the status bar says where the alias file belongs and where the example is;
    // nothing is created in its place.
    void missingAliasFileIsPointedOut_data() {
        QTest::addColumn<QString>("variable"); // QUELVAR_ALIASES, inside the scratch folder; empty: unset
        QTest::addColumn<QString>("expected"); // the file the message names; empty: no message
        QTest::newRow("named by QUELVAR_ALIASES") << "none.ini"
                                                  << "none.ini";
        // With QUELVAR_ALIASES unset the path comes from XDG_CONFIG_HOME, which the test points at
        // the scratch folder's "config".
        QTest::newRow("in the configuration folder") << ""
                                                     << "config/quelvar-sql/aliases.ini";
        QTest::newRow("present") << "aliases.ini"
                                 << "";
    }
    void missingAliasFileIsPointedOut() {
        QFETCH(QString, variable);
        QFETCH(QString, expected);
        TestAliases aliases;
        // qgetenv gives an empty array both for an unset variable and for an empty one, so whether
        // it was set is remembered separately.
        const bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        // A failing QVERIFY or QCOMPARE returns from the function at once. The guard still runs
        // then, so later tests get the variable back as it was.
        const auto restore = qScopeGuard([&] {
            if (hadConfigHome)
                qputenv("XDG_CONFIG_HOME", configHome);
            else
                qunsetenv("XDG_CONFIG_HOME");
        });
        // The environment has to be ready before fromEnvironment reads it below.
        qputenv("XDG_CONFIG_HOME", aliases.path(QStringLiteral("config")).toUtf8());
        if (variable.isEmpty())
            qunsetenv("QUELVAR_ALIASES");
        else
            qputenv("QUELVAR_ALIASES", aliases.path(variable).toUtf8());
        ModalRecorder modals;
        TForm1 form(EngineSettings::fromEnvironment());
        form.show();
        const QString message = form.StatusBar1->currentMessage();
        // QStatusBar hides its ordinary widgets while a temporary message is shown, so a visible
        // panel also tells that no message covers the function keys.
        auto* panel = form.StatusBar1->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
        QVERIFY(modals.boxes().isEmpty());
        if (expected.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            QVERIFY(panel->isVisible());
            return;
        }
        const QString missing = aliases.path(expected);
        QVERIFY2(message.contains(missing) && message.contains(QStringLiteral("/examples/aliases.ini")),
                 qPrintable(message));
        // The tool tip repeats the message, which keeps a long path readable where the status bar
        // is too narrow for it.
        QCOMPARE(form.StatusBar1->toolTip(), message);
        QVERIFY(!QFileInfo::exists(missing));
        // Not even the folder may appear: looking for the alias file must not prepare a place for
        // it.
        QVERIFY(!QFileInfo::exists(aliases.path(QStringLiteral("config"))));
    }

    // Once a connection works the status bar shows the function keys again.
    void aliasFileHintGoesOnConnecting() {
        TestAliases aliases;
        // The file has to be gone before the form is built, since the hint is expected as soon as
        // the form is shown. remove succeeds only if the file was there, so the check also proves
        // that it was.
        QVERIFY(QFile::remove(aliases.aliasFile()));
        ModalRecorder modals;
        TForm1 form(EngineSettings{aliases.aliasFile()});
        form.show();
        QVERIFY(!form.StatusBar1->currentMessage().isEmpty());
        aliases.write(QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n"));
        // Typed rather than picked: the file did not exist when the form was built. This also
        // shows that connecting reads the file as it is now.
        form.AliasCombo->setEditText(QStringLiteral("DEMO"));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY2(modals.boxes().isEmpty(), qPrintable(modals.texts()));
        QVERIFY(form.StatusBar1->currentMessage().isEmpty());
        QVERIFY(form.StatusBar1->toolTip().isEmpty());
        QVERIFY(form.StatusBar1->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->isVisible());
    }

    void malformedAliasFileGoesToTheReport() {
        // The line without an equals sign is the fourth, after the section name and its two
        // settings, and that is the number the report must give.
        Window w(QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=demo.db\nnonsense\n"));
        QCOMPARE(w.modals.boxes().size(), 1);
        const auto box = w.modals.boxes().first();
        // Faults in the alias file appear under the application's name, unlike failed connections,
        // whose caption is "Erro".
        QCOMPARE(box.caption, QStringLiteral("tst_window"));
        QVERIFY2(box.text.contains(w.aliases.aliasFile()) && box.text.contains(QStringLiteral("linha 4")),
                 qPrintable(box.text));
    }

    // One bad entry leaves the good ones listed; it is reported once, and refused with that same text.
    void badAliasEntriesAreSetAside() {
        Window w(
            QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n[RUIM]\nTYPE=DBASE\n[%1]\nTYPE=STANDARD\n"
                           "PATH=demo.db\n[ZETA]\nTYPE=STANDARD\nPATH=demo.db\n")
                .arg(QString(32, QLatin1Char('N'))));
        QStringList items;
        for (int i = 0; i < w.form->AliasCombo->count(); ++i)
            items << w.form->AliasCombo->itemText(i);
        QCOMPARE(items, (QStringList{"DEMO", "ZETA"}));
        QCOMPARE(w.modals.boxes().size(), 1);
        // One box holds both reports, one per line and in file order.
        const QStringList reported = w.modals.boxes().first().text.split(QLatin1Char('\n'));
        QCOMPARE(reported.size(), 2);
        QVERIFY2(reported[0].contains(w.aliases.aliasFile() + QStringLiteral(", linha 4")),
                 qPrintable(reported[0]));
        QVERIFY2(reported[1].contains(QStringLiteral("linha 6")), qPrintable(reported[1]));

        // Emptied so that texts() below holds just what this connection attempt brings up.
        w.modals.clear();
        w.connectTo(QStringLiteral("RUIM"));
        // The refusal has to carry the first line of the report unchanged, file name and line
        // number included.
        QCOMPARE(w.modals.texts(), QStringLiteral("Erro: ") + ConnectError + "RUIM" + CR + reported[0]);
        w.modals.clear();
        w.connectTo(QStringLiteral("ZETA"));
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));

        // Without the file, the message says so and where it was looked for.
        QTest::mouseClick(w.form->Button1, Qt::LeftButton); // Desconectar
        const QString none = w.aliases.path(QStringLiteral("nenhum.ini"));
        // The form stays as it is and only the session gets new settings; the next connection has
        // to use them.
        w.form->Session1->setEngineSettings(EngineSettings{none});
        w.connectTo(QStringLiteral("DEMO"));
        QCOMPARE(w.modals.texts(), QStringLiteral("Erro: ") + ConnectError + "DEMO" + CR +
                                       "Arquivo de aliases não encontrado: " + none);
    }

    void connectWithEmptyAliasOnlyWarns() {
        Window w;
        // Nothing was chosen, which is a warning and not an error: no attempt is made, so button,
        // save button and database keep their unconnected state.
        w.connectTo(QString());
        QCOMPARE(w.modals.texts(), QStringLiteral("Aviso: Nenhum Banco Selecionado!"));
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Conectar"));
        QVERIFY(!w.form->btn1->isEnabled());
        QVERIFY(!w.form->Database1->Connected());
    }

    void failingConnectionsReportAndReset_data() {
        QTest::addColumn<QString>("aliasText");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("engineMessage");
        // File that a failed attempt must not leave behind; empty means nothing to check. SQLite
        // by default creates a missing database when it opens one, so a mistyped path could
        // otherwise yield a new empty database.
        QTest::addColumn<QString>("mustNotExist");
        QTest::newRow("unknown alias") << ""
                                       << "NAOEXISTE"
                                       << "Alias desconhecido: NAOEXISTE"
                                       << "";
        QTest::newRow("missing database file") << "[SUMIU]\nTYPE=STANDARD\nPATH=sumiu.db\n"
                                               << "SUMIU"
                                               << "Arquivo de banco de dados não encontrado"
                                               << "sumiu.db";
        QTest::newRow("alias with spaces and accents, missing file")
            << "[Filial São José]\nTYPE=STANDARD\nPATH=filial são josé.db\n"
            << "Filial São José"
            << "Arquivo de banco de dados não encontrado"
            << "filial são josé.db";
    }
    void failingConnectionsReportAndReset() {
        QFETCH(QString, aliasText);
        QFETCH(QString, alias);
        QFETCH(QString, engineMessage);
        QFETCH(QString, mustNotExist);
        // A "" from the table is empty but not null, while QString() is null, so the row without
        // alias text passes a null string.
        Window w(aliasText.isEmpty() ? QString() : aliasText);
        w.connectTo(alias);
        QCOMPARE(w.modals.boxes().size(), 1);
        const auto box = w.modals.boxes().first();
        QCOMPARE(box.caption, QStringLiteral("Erro"));
        // Only the start is compared, because the engine's message may go on with details such as
        // the path.
        QVERIFY2(box.text.startsWith(ConnectError + alias + CR + engineMessage), qPrintable(box.text));
        QVERIFY(!box.text.contains(QLatin1Char('\n')));
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Conectar"));
        // After a failure the form is back at its start: the alias box is emptied and the button
        // offers to connect again.
        QVERIFY(w.form->AliasCombo->currentText().isEmpty());
        QVERIFY(!w.form->btn1->isEnabled());
        QVERIFY(!w.form->Database1->Connected());
        if (!mustNotExist.isEmpty()) QVERIFY(!QFile::exists(w.aliases.path(mustNotExist)));
    }

    void connectAndDisconnect() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Desconectar"));
        QVERIFY(w.form->btn1->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w.form->Memo1);
        QVERIFY(w.form->Database1->Connected());

        // Gives the grid a result before disconnecting, so that the checks below can tell whether
        // it is kept.
        w.run(QStringLiteral("SELECT id, nome FROM cidades ORDER BY id"), Qt::Key_F2);
        QCOMPARE(w.gridRows(), 8);

        QTest::mouseClick(w.form->Button1, Qt::LeftButton);
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Conectar"));
        QVERIFY(!w.form->btn1->isEnabled());
        // The connection and the result stay; F2 still runs over the open connection.
        QVERIFY(w.form->Database1->Connected());
        QCOMPARE(w.gridRows(), 8);
        w.run(QStringLiteral("SELECT id FROM cidades WHERE id < 3"), Qt::Key_F2);
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QCOMPARE(w.gridRows(), 2);
        // Running a statement over the kept connection must not enable saving again; that takes a
        // new connect.
        QVERIFY(!w.form->btn1->isEnabled());
    }

    void connectingAgainEmptiesTheGridFirst() {
        Window w(
            QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n[SUMIU]\nTYPE=STANDARD\nPATH=sumiu.db\n"));
        // Starts from a full grid and an open connection, so the zero rows at the end show that
        // both were dropped. The second alias names a file that does not exist, so nothing new can
        // fill the grid.
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM cidades"), Qt::Key_F2);
        QCOMPARE(w.gridRows(), 8);
        QTest::mouseClick(w.form->Button1, Qt::LeftButton); // Desconectar
        w.connectTo(QStringLiteral("SUMIU"));
        QCOMPARE(w.modals.boxes().size(), 1);
        QVERIFY(!w.form->qryExecuta->Active());
        QCOMPARE(w.gridRows(), 0);
        QVERIFY(!w.form->Database1->Connected());
    }

    void typedUnlistedAliasConnects() {
        Window w;
        // Added after the list was filled: not listed, but typing it works.
        w.aliases.write(
            QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n[OUTRO]\nTYPE=STANDARD\nPATH=demo.db\n"));
        // Confirms that the list was not refreshed; otherwise the test would not cover an unlisted
        // name.
        QCOMPARE(w.form->AliasCombo->findText(QStringLiteral("OUTRO")), -1);
        w.connectTo(QStringLiteral("OUTRO"));
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Desconectar"));
    }

    void loginCancelledFailsTheConnection() {
        Window w(QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n"
                                "[SRV]\nTYPE=POSTGRESQL\nSERVER NAME=127.0.0.1\nPORT=9\nUSER NAME=joao\n"));
        w.connectTo(QStringLiteral("SRV"));
        // Two boxes in order: the login prompt, then the error. The error names the alias first
        // and then '@Conecta', the name used inside the engine's message.
        QCOMPARE(w.modals.boxes().size(), 2);
        QCOMPARE(w.modals.boxes()[0].caption, QStringLiteral("Database Login"));
        QCOMPARE(w.modals.boxes()[1].text,
                 ConnectError + "SRV" + CR +
                     QStringLiteral("Não é possível conectar com o banco de dados '@Conecta'"));
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Conectar"));
    }

    void functionKeysRunTheEditorText() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        // Several lines, NULLs, titles from the field names.
        w.run(QStringLiteral("SELECT id,\n       nome AS \"Nome do Cliente\",\n       limite\n"
                             "FROM clientes\nWHERE id IN (10, 11, 12)\nORDER BY id"),
              Qt::Key_F2);
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QCOMPARE(w.gridColumns(), 3);
        QCOMPARE(w.title(0), QStringLiteral("id"));
        QCOMPARE(w.title(1), QStringLiteral("Nome do Cliente"));
        QCOMPARE(w.gridRows(), 3);
        QCOMPARE(w.cell(1, 1), QStringLiteral("Antônia Gonçalves 11"));
        // Rows are counted from 0 and sorted by id, so row 1 is client 11. A NULL shows as empty
        // text.
        QCOMPARE(w.cell(1, 2), QString()); // limite is NULL for 11

        // F3: the update runs, the grid is empty.
        w.run(QStringLiteral("UPDATE cidades SET nome = 'Santarém' WHERE id = 2"), Qt::Key_F3);
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QCOMPARE(w.gridColumns(), 0);
        QVERIFY(!w.form->qryExecuta->Active());
        // The value is read back from the database, since an F3 statement leaves nothing in the
        // grid to check.
        QCOMPARE(w.aliases.scalar(QStringLiteral("SELECT nome FROM cidades WHERE id = 2")).toString(),
                 QStringLiteral("Santarém"));

        // F2 with an update: the change is made, then the report.
        w.run(QStringLiteral("UPDATE cidades SET nome = 'Marabá' WHERE id = 2"), Qt::Key_F2);
        // F2 expects a result to show. An UPDATE yields none, so an error is reported although the
        // change has been made, as the next check shows; the connection stays up.
        QCOMPARE(w.modals.texts(), QStringLiteral("tst_window: Erro ao criar handle do cursor."));
        QCOMPARE(w.aliases.scalar(QStringLiteral("SELECT nome FROM cidades WHERE id = 2")).toString(),
                 QStringLiteral("Marabá"));
        QCOMPARE(w.gridColumns(), 0);
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Desconectar"));
    }

    void modifiersAndFocusDoNotMatter_data() {
        QTest::addColumn<QString>("focus");
        // The flags travel through the table as int and are turned back into Qt::KeyboardModifiers
        // when the key is sent.
        QTest::addColumn<int>("modifiers");
        QTest::newRow("editor") << "Memo1" << int(Qt::NoModifier);
        QTest::newRow("editor, Ctrl") << "Memo1" << int(Qt::ControlModifier);
        QTest::newRow("editor, Shift+Alt") << "Memo1" << int(Qt::ShiftModifier | Qt::AltModifier);
        QTest::newRow("grid") << "DBGrid1" << int(Qt::NoModifier);
        QTest::newRow("alias box") << "AliasCombo" << int(Qt::ControlModifier);
    }
    void modifiersAndFocusDoNotMatter() {
        QFETCH(QString, focus);
        QFETCH(int, modifiers);
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.form->Memo1->setPlainText(QStringLiteral("SELECT * FROM cidades"));
        auto* target = w.form->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        // The widget that really has the focus may be another than the one asked, as with an
        // editable combo box, whose line edit takes the typing. The key has to start where a
        // user's key would.
        QWidget* receiver = QApplication::focusWidget();
        QVERIFY(receiver);
        QTest::keyClick(receiver, Qt::Key_F2, Qt::KeyboardModifiers(modifiers));
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QCOMPARE(w.gridRows(), 8);
        // The key must run the text without altering it or typing anything into the editor.
        QCOMPARE(w.form->Memo1->toPlainText(), QStringLiteral("SELECT * FROM cidades"));
        // Once per key press, however far the key travels up.
        w.run(QStringLiteral("UPDATE produtos SET peso = peso + 1 WHERE id = 1"), Qt::Key_F3);
        // The weight goes up by 1 per run, so 1.5 means a single run from 0.5; handling the same
        // key at two levels would give 2.5.
        QCOMPARE(w.aliases.scalar(QStringLiteral("SELECT peso FROM produtos WHERE id = 1")).toDouble(), 1.5);
    }

    // Qt builds each new key event where the last one was; every press must still run once.
    void pressesAtOneAddressEachRun_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("editor") << "Memo1";
        QTest::newRow("grid") << "DBGrid1";
        QTest::newRow("alias box") << "AliasCombo";
    }
    void pressesAtOneAddressEachRun() {
        QFETCH(QString, focus);
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.form->Memo1->setPlainText(
            QStringLiteral("INSERT INTO cidades (nome, estado) VALUES ('Teste', 'TS')"));
        w.form->findChild<QWidget*>(focus)->setFocus();
        QWidget* receiver = QApplication::focusWidget();
        // Memory for one event, aligned for its type. Building each press here gives them all the
        // same address, so code that told a repeated event by its pointer would wrongly skip the
        // second F3.
        alignas(QKeyEvent) unsigned char slot[sizeof(QKeyEvent)];
        const auto press = [&](Qt::Key key) {
            auto* event = new (slot) QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(receiver, event);
            // An object built with placement new is not deleted, so its destructor is called by
            // hand before the next press reuses the memory.
            event->~QKeyEvent();
        };
        // A key the control takes, then F3 twice: each F3 runs, once.
        press(Qt::Key_End);
        press(Qt::Key_F3);
        press(Qt::Key_F3);
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        // Exactly two rows: one would mean a lost press, more would mean that a press ran again on
        // its way up to the window.
        QCOMPARE(w.aliases.scalar(QStringLiteral("SELECT count(*) FROM cidades WHERE estado = 'TS'")).toInt(),
                 2);
    }

    void failuresGoToTheReport_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected"); // the whole text shown, when it is ours
        // An empty expected text means that the wording is the engine's own; the test then asks
        // only that there is some text.
        QTest::newRow("syntax error") << "SELEC * FROM cidades" << int(Qt::Key_F2) << "";
        QTest::newRow("missing table") << "SELECT * FROM nada" << int(Qt::Key_F2) << "";
        QTest::newRow("empty editor, F2") << "" << int(Qt::Key_F2) << "Erro ao criar handle do cursor.";
        QTest::newRow("missing parameter value, F2")
            << "SELECT * FROM cidades WHERE id = :id" << int(Qt::Key_F2)
            << "qryExecuta: Nenhum valor para o parâmetro 'id'"; // ends below the full stop: none added
        QTest::newRow("missing parameter value, F3") << "UPDATE cidades SET nome = :nome" << int(Qt::Key_F3)
                                                     << "qryExecuta: Nenhum valor para o parâmetro 'nome'";
    }
    void failuresGoToTheReport() {
        QFETCH(QString, sql);
        QFETCH(int, key);
        QFETCH(QString, expected);
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        // Fills the grid first, so that finding no columns afterwards shows that the failed
        // statement removed the old result.
        w.run(QStringLiteral("SELECT * FROM cidades"), Qt::Key_F2);
        QCOMPARE(w.gridRows(), 8);
        w.run(sql, Qt::Key(key));
        QCOMPARE(w.modals.boxes().size(), 1);
        const auto box = w.modals.boxes().first();
        QCOMPARE(box.caption, QStringLiteral("tst_window"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(!box.text.isEmpty());
        if (!expected.isEmpty()) QCOMPARE(box.text, expected);
        QCOMPARE(w.gridColumns(), 0);
        // A failing statement must not look like a failing connection: button and database stay
        // connected.
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Desconectar"));
        QVERIFY(w.form->Database1->Connected());
    }

    void doubleColonIsSentUnchanged() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        // SQLite has no :: cast: the engine's own syntax error shows the text reached it untouched.
        w.run(QStringLiteral("SELECT nome::text FROM cidades"), Qt::Key_F2);
        QCOMPARE(w.modals.boxes().size(), 1);
        // A message about a "parâmetro" would mean that part of "::text" had been taken for a
        // placeholder, as happens with ":id" in the table above.
        QVERIFY2(!w.modals.boxes().first().text.contains(QStringLiteral("parâmetro")),
                 qPrintable(w.modals.texts()));
        w.modals.clear();
        // Colons inside strings and comments are no placeholders either.
        w.run(QStringLiteral("SELECT ':nome' AS a -- :comentario\nFROM cidades /* :x */ WHERE id = 1"),
              Qt::Key_F2);
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QCOMPARE(w.cell(0, 0), QStringLiteral(":nome"));
    }

    void twoStatementsAreSentAsOneText() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("UPDATE cidades SET estado = 'XX' WHERE id = 1;\nUPDATE cidades SET estado = "
                             "'YY' WHERE id = 2"),
              Qt::Key_F3);
        // One text to the engine, which runs it as SQLite's own exec does: both statements, nothing cut off.
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QCOMPARE(w.aliases.scalar(QStringLiteral("SELECT estado FROM cidades WHERE id = 1")).toString(),
                 "XX");
        // Both rows are checked: had the text been cut at the first semicolon, the row with id 2
        // would not have become YY.
        QCOMPARE(w.aliases.scalar(QStringLiteral("SELECT estado FROM cidades WHERE id = 2")).toString(),
                 "YY");
        QCOMPARE(w.gridColumns(), 0);
    }

    void emptyEditorOnF3IsTheEnginesAffair() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        // The same empty editor gives an error on F2, as the table of failures shows, because
        // there a result is expected.
        w.run(QString(), Qt::Key_F3);
        // SQLite runs a bare line break without complaint: nothing to report, the grid stays empty.
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QCOMPARE(w.gridColumns(), 0);
    }

    void hugeResultsAndStatementsStayResponsive() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        // Ten million rows: F2 reads what the grid shows, not the whole result.
        w.run(QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000000)\n"
                  "SELECT i, 'linha ' || i AS texto FROM n"),
              Qt::Key_F2);
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        // The bound is loose on purpose: far more than a grid shows at once, yet tiny against ten
        // million, so it fails only if the result is read ahead.
        QVERIFY(w.form->qryExecuta->fetchedCount() < 5000);
        // Paging reads on a batch at a time (Ctrl+End reads the rest, as Last does: the grid's tests pin it).
        QTest::keyClick(w.form->DBGrid1, Qt::Key_PageDown);
        QVERIFY(w.form->qryExecuta->fetchedCount() < 100000);
        QCOMPARE(w.cell(0, 1), QStringLiteral("linha 1"));

        // A 2 MB statement, 20,000 lines of values, goes through whole.
        QStringList rows;
        // With its separator a late line has 103 characters and the first has 99, which over
        // 20,000 lines gives a little more than two million. Shorter filler would miss the size
        // checked below.
        for (int i = 0; i < 20000; ++i)
            rows << QStringLiteral("(%1, '%2')").arg(i).arg(QString(90, QLatin1Char('x')));
        // SQLite names the columns of a VALUES list column1, column2 and so on; the aliases give
        // them readable titles.
        const QString sql = QStringLiteral("SELECT column1 AS n, column2 AS texto FROM (VALUES\n") +
                            rows.join(QStringLiteral(",\n")) + QStringLiteral(")");
        QVERIFY(sql.size() > 2000000);
        w.run(sql, Qt::Key_F2);
        // Cut short, since an error text could quote the whole statement.
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts().left(200)));
        QCOMPARE(w.cell(0, 0), QStringLiteral("0"));
        QCOMPARE(w.form->qryExecuta->RecordCount(), 20000);
    }

    // Esc, or closing the window, while F2 or F3 runs a statement of minutes: it stops with no error box,
    // the window says so or closes, and the connection runs the next statement.
    void stoppingARunningStatement_data() {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("key");
        QTest::newRow("Esc, F2") << false << int(Qt::Key_F2);
        QTest::newRow("Esc, F3") << false << int(Qt::Key_F3);
        QTest::newRow("closing, F2") << true << int(Qt::Key_F2);
    }
    void stoppingARunningStatement() {
        QFETCH(bool, closing);
        QFETCH(int, key);
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        const QString count = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000000000) "
            "SELECT count(*) FROM n");
        // Delivered by the loop the window waits in while the statement runs.
        QTimer::singleShot(300, w.form.get(), [&w, closing] {
            QVERIFY(w.form->running());
            // The key is posted, not sent, so it arrives through the event loop like a real one;
            // Qt then owns the event and deletes it, which is why it is created with new.
            if (closing)
                w.form->close();
            else
                QApplication::postEvent(w.form->Memo1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        QElapsedTimer clock;
        clock.start();
        // The + binds tighter than the ?:, so F2 gets the bare count, while F3 gets it wrapped as
        // "UPDATE ... WHERE (" count ") > 0" and must finish counting before it can decide on any
        // row.
        w.run(key == Qt::Key_F2 ? count : QStringLiteral("UPDATE cidades SET nome = 'x' WHERE (") + count + ") > 0",
              Qt::Key(key));
        // Includes the 300 ms before the stop. Counting to three billion would take far longer, so
        // passing means that the statement was really interrupted.
        QVERIFY2(clock.elapsed() < 5000, "the statement was not stopped");
        QVERIFY2(w.modals.boxes().isEmpty(), qPrintable(w.modals.texts()));
        QVERIFY(!w.form->running());
        QCOMPARE(w.gridColumns(), 0);
        if (closing) {
            // The window may finish closing only after run has returned, so this keeps the event
            // loop going until it is hidden. The remaining checks need an open window.
            QTRY_VERIFY(!w.form->isVisible());
            return;
        }
        QCOMPARE(w.form->StatusBar1->currentMessage(), QStringLiteral("Comando cancelado."));
        // A cancelled update must leave no row changed.
        QCOMPARE(w.aliases.scalar(QStringLiteral("SELECT count(*) FROM cidades WHERE nome = 'x'")).toInt(), 0);
        w.run(QStringLiteral("SELECT nome FROM cidades WHERE id = 1"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QStringLiteral("São Paulo"));
        // The notice of the cancelled statement goes away once another statement has run.
        QVERIFY(w.form->StatusBar1->currentMessage().isEmpty());
    }

    void keyBeforeAnyConnectionReportsTheEngineError() {
        Window w;
        // No connection was made first. The error comes up under the application's name like other
        // failed statements, not under "Erro" as when connecting fails.
        w.run(QStringLiteral("SELECT 1"), Qt::Key_F2);
        QCOMPARE(w.modals.boxes().size(), 1);
        QCOMPARE(w.modals.boxes().first().caption, QStringLiteral("tst_window"));
        // The wording is left open; the message only has to end with a full stop.
        QVERIFY(w.modals.boxes().first().text.endsWith(QLatin1Char('.')));
        QCOMPARE(w.gridColumns(), 0);
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Conectar"));
    }
};

// Creates the application object and runs the slots of TestWindow. The .moc file is included after
// it because a class with Q_OBJECT declared in a .cpp file needs its generated code in the same
// unit.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
