/*
 * Tests the export command from the click on btn1 to the file on disk. A typical case builds a
 * Window, connects it to DEMO, runs a statement into the grid, queues an answer for the save
 * dialog and clicks btn1. The click returns only after the export has ended, so the recorded
 * boxes, the file and the window's state are checked right after it. The answer has to be queued
 * before the click, since the recorder cancels a dialog it has no answer for. ProgressWatcher
 * listens from the side, and files are read back through XlsFile, xlscheck or their raw bytes.
 */
#include "tests/app/WindowFixture.h"
#include "tests/support/EnglishWords.h"
#include "tests/support/XlsFile.h"

#include "export/DBGridExport.h"
#include "platform/forms/TProgressDialog.h"
#include "platform/spreadsheet/objects/Registration.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScopeGuard>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace quelvar::exporter;
using namespace quelvar::spreadsheet;
using namespace quelvar::forms;

namespace {

// Watches for the progress window: whether it appeared, and every value its bar took.
class ProgressWatcher : public QObject {
public:
    // A filter on the application object sees the events of its widgets, so the progress window
    // need not exist yet. A watcher therefore has to be created before the click that starts the
    // export.
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }

    int shown = 0;
    QString caption;
    QString label;
    // Holds one entry per change of the bar, in order, gathered from the moment the window is
    // shown.
    QList<int> values;
    // Stays -1 until the bar first changes its value.
    int maximum = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The object name is the only test made before the cast below, so it has to belong to a
        // QProgressDialog.
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("ProgressWindow")) {
            auto* dialog = static_cast<QProgressDialog*>(watched);
            ++shown;
            caption = dialog->windowTitle();
            label = dialog->labelText();
            if (auto* bar = dialog->findChild<QProgressBar*>()) {
                // Passing this as the context ends the connection with the watcher, so a bar that
                // outlives it cannot write into a dead list. The maximum is read at each change
                // because it may be set after the window is shown.
                connect(bar, &QProgressBar::valueChanged, this, [this, bar](int v) {
                    values << v;
                    maximum = bar->maximum();
                });
            }
        }
        // Returning false lets the event go on to its receiver; the watcher only looks.
        return false;
    }
};

// Answers the save dialog as a user would: checks what it offers, types a name, presses Save.
ModalRecorder::Answer typeFileName(const QString& name, QString* offered = nullptr) {
    // The lambda runs later, when the dialog opens, so the name is copied into it. The offered
    // pointer is kept as it is, and its string has to live until then.
    return [name, offered](QDialog& d) {
        auto& dialog = dynamic_cast<QFileDialog&>(d);
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return int(QDialog::Rejected);
        // Joins title, filters, chosen filter, suggested name and overwrite behaviour with "|", so
        // that one comparison covers the whole offer. It is taken before the name is typed, and so
        // shows the suggested one.
        if (offered)
            *offered = dialog.windowTitle() + "|" + dialog.nameFilters().join(";") + "|" +
                       dialog.selectedNameFilter() + "|" + edit->text() + "|" +
                       (dialog.testOption(QFileDialog::DontConfirmOverwrite) ? "no question" : "asks");
        // Typed whole: key by key, the dialog's completer would wander into the folders named on the way.
        edit->setText(name);
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog&>(dialog).accept(); // the dialog's own Save handling
        // Read back rather than assumed to be Accepted, because the dialog may refuse the name and
        // stay unaccepted.
        return dialog.result();
    };
}

// Builds "SELECT 1 AS c1, 2 AS c2, ..." up to c257, one column more than the 256 an .xls sheet can
// hold.
QString select257Columns() {
    QStringList columns;
    for (int i = 1; i <= 257; ++i)
        columns << QStringLiteral("%1 AS c%1").arg(i);
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "));
}

} // namespace

// The cases share no window or files: each builds its own Window, and with it its own aliases and
// recorder.
class TestExportCommand : public QObject {
    Q_OBJECT

    void writeOld(const QString& path) {
        // QVERIFY returns from the function it stands in, so a failure here ends the helper and
        // not the calling case.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("arquivo antigo");
    }
    QByteArray contents(const QString& path) {
        // A file that cannot be opened gives an empty array, the same as an empty file.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Qt Test runs this once before the first case, so the registration is in place for every
    // export below.
    void initTestCase() { registerSpreadsheetApplication(); }

    void savesTheRowsOnScreen() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        // The factor 11 pairs product 1 with client 11 and product 10 with client 110, which gives
        // ten rows with dates, a boolean, a null limit and a photo among their columns.
        w.run(QStringLiteral(
                  "SELECT p.id, p.descricao, p.preco, c.nascimento, c.cadastro, c.limite, p.foto, c.ativo\n"
                  "FROM produtos p JOIN clientes c ON c.id = p.id * 11\nORDER BY p.id"),
              Qt::Key_F2);
        QCOMPARE(w.gridRows(), 10);
        const QString target = w.aliases.path(QStringLiteral("resultado.xls"));
        QString offered;
        ProgressWatcher progress;
        w.modals.thenAnswer(typeFileName(target, &offered));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QCOMPARE(w.modals.boxes().size(), 1); // the dialog only: no message
        QCOMPARE(
            offered,
            QStringLiteral("Escolha o Nome Para Salvar o Arquivo Exportado|Arquivos Excel (*.xls);"
                           "Pasta de trabalho do Excel (*.xlsx)|Arquivos Excel (*.xls)|Arquivo|no question"));
        // The progress window has come and gone by now: the watcher remembers it, while the
        // component no longer has a window.
        QCOMPARE(progress.shown, 1);
        QCOMPARE(progress.caption, QStringLiteral("Aguarde Por Favor..."));
        QCOMPARE(progress.label, QStringLiteral("Exportando..."));
        QVERIFY(!w.form->progresso->window());
        QVERIFY(!w.form->exporting());

        // Client 11 has no limite; product 1 has a photo, which is never written.
        const QString expect = w.aliases.path(QStringLiteral("expect.json"));
        QFile json(expect);
        QVERIFY(json.open(QIODevice::WriteOnly));
        // Titles take row 1, so product n stands in row n + 1: A11 holds id 10, and a null A12
        // shows that nothing follows the last row. G2 and G4 have to be empty because photos are
        // left out.
        json.write(R"({"Plan1": {
            "A1": "id", "B1": "descricao", "C1": "preco", "D1": "nascimento", "E1": "cadastro", "F1": "limite",
            "G1": "foto", "H1": "ativo",
            "A2": 1, "B2": "Café torrado 500 g", "C2": 18.9, "D2": {"date": "1961-06-01T00:00:00"},
            "E2": {"date": "2020-04-19T08:05:41"}, "H2": true,
            "F2": null, "G2": null, "B3": "Açúcar cristal 1 kg", "G4": null, "A11": 10, "A12": null}})");
        // Closing flushes the expectations to disk before the separate checker reads them.
        json.close();
        QString output;
        QVERIFY2(xlscheck(target, &output, {QStringLiteral("--expect"), expect}) == 0,
                 qPrintable(output.right(3000)));
        const auto cells = XlsFile::read(target).sheets.value(0);
        // Tests the cell's kind as well as its value: a timestamp stored as plain text would lack
        // the "date:" mark.
        QVERIFY(cells.value("E2").toString().startsWith(QStringLiteral("date:")));
    }

    void nameWithoutExtensionGetsXls() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM cidades"), Qt::Key_F2);
        // The name is typed without an extension; the checks below want "resultado.xls" and no
        // file under the bare name.
        w.modals.thenAnswer(typeFileName(w.aliases.path(QStringLiteral("resultado"))));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QVERIFY(QFile::exists(w.aliases.path(QStringLiteral("resultado.xls"))));
        QVERIFY(!QFile::exists(w.aliases.path(QStringLiteral("resultado"))));
        // B9 is the second column of the eighth city, since the titles take row 1.
        QCOMPARE(XlsFile::read(w.aliases.path(QStringLiteral("resultado.xls")))
                     .sheets.value(0)
                     .value("B9")
                     .toString(),
                 QStringLiteral("João Pessoa"));
    }

    // Runs the same case for both formats, which share the limit of 32,767 characters per cell.
    void longTextsAreCutAndToldOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow(".xls") << "longos.xls";
        QTest::newRow(".xlsx") << "longos.xlsx";
    }
    // A text longer than a cell holds does not cost the file: it is cut to fit, and one warning after the
    // save says how many were cut and where the first is.
    void longTextsAreCutAndToldOnce() {
        QFETCH(QString, name);
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        // hex() writes two digits per byte, so zeroblob(20000) becomes 40,000 zeros, over the
        // limit. Ids 1 and 2 keep their names and ids 3 to 8 get the long text: six cuts, the
        // first for id 3 in sheet row 4, hence B4 in the message.
        w.run(QStringLiteral("SELECT id, CASE WHEN id > 2 THEN hex(zeroblob(20000)) ELSE nome END AS texto\n"
                             "FROM cidades ORDER BY id"),
              Qt::Key_F2);
        QCOMPARE(w.gridRows(), 8);
        const QString target = w.aliases.path(name);
        w.modals.thenAnswer(typeFileName(target));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        // The save dialog and a single warning, however many texts were cut.
        QCOMPARE(w.modals.boxes().size(), 2);
        const auto box = w.modals.boxes().last();
        QCOMPARE(box.caption, QStringLiteral("Aviso"));
        QCOMPARE(box.text,
                 QStringLiteral("6 textos maiores que os 32.767 caracteres que cabem numa célula foram "
                                "cortados; o primeiro, na célula B4."));
        // FreeXL refuses any text past about 16,400 bytes, as long as a cell holds: the other readers check.
        QFile json(w.aliases.path(QStringLiteral("expect.json")));
        QVERIFY(json.open(QIODevice::WriteOnly));
        const QByteArray cut(32767, '0');
        // Grid row 1 is sheet row 3, because the grid counts from 0 and the sheet has a title row;
        // B3 is thus the last text left whole. B4 and B9 are the first and last cut ones, expected
        // at exactly 32,767 characters.
        json.write(R"({"Plan1": {"B3": ")" + w.cell(1, 1).toUtf8() + R"(", "B4": ")" + cut + R"(", "B9": ")" +
                   cut + R"(", "B10": null}})");
        json.close();
        QString output;
        QVERIFY2(xlscheck(target, &output,
                          {"--expect", json.fileName(), "--skip",
                           target.endsWith(".xls") ? "freexl,libreoffice,gnumeric" : "libreoffice"}) == 0,
                 qPrintable(output.right(3000)));
    }

    // downs is how many times Down is pressed in the list of types, counted from the one chosen at
    // the start. magic holds the file's first bytes, which tell the real format whatever the
    // extension says.
    void saveDialogOffersBothTypes_data() {
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("Arquivos Excel, the default")
            << 0 << "resultado.xls" << QByteArray("\xD0\xCF\x11\xE0");
        QTest::newRow("Pasta de trabalho do Excel") << 1 << "resultado.xlsx" << QByteArray("PK\x03\x04");
    }
    // Both types are offered, .xls first and chosen; a name typed without an extension takes the chosen
    // type's.
    void saveDialogOffersBothTypes() {
        QFETCH(int, downs);
        QFETCH(QString, written);
        QFETCH(QByteArray, magic);
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM cidades"), Qt::Key_F2);
        const QString typed = w.aliases.path(QStringLiteral("resultado"));
        QStringList types;
        // Captures by reference are fine here, as the answer runs during the click below, while
        // these locals still exist.
        w.modals.thenAnswer([&](QDialog& d) {
            auto& dialog = dynamic_cast<QFileDialog&>(d);
            types = dialog.nameFilters();
            // The chosen filter goes in front of the offered ones, and before any key is pressed.
            // That is why the .xls filter appears twice in the expected list: once as the choice,
            // once as the first offer.
            types.prepend(dialog.selectedNameFilter());
            // Picked the way a user picks it, from the list of types.
            auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (!combo) return int(QDialog::Rejected);
            // Each Down moves the choice by one entry, so 0 keeps .xls and 1 reaches .xlsx.
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(combo, Qt::Key_Down);
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            static_cast<QDialog&>(dialog).accept();
            return dialog.result();
        });
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QCOMPARE(types, (QStringList{QStringLiteral("Arquivos Excel (*.xls)"),
                                     QStringLiteral("Arquivos Excel (*.xls)"),
                                     QStringLiteral("Pasta de trabalho do Excel (*.xlsx)")}));
        // The dialog alone: the export ended without a message.
        QCOMPARE(w.modals.boxes().size(), 1);
        QCOMPARE(contents(w.aliases.path(written)).left(4), magic);
        // The extension has to be part of the name written, not a second file beside the bare one.
        QVERIFY(!QFile::exists(typed));
    }

    void existingFileIsReplacedWithoutAQuestion() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM cidades"), Qt::Key_F2);
        const QString target = w.aliases.path(QStringLiteral("existe.xls"));
        // The old content is plain text that no spreadsheet reader accepts, so a clean read at the
        // end proves that the file was replaced.
        writeOld(target);
        w.modals.thenAnswer(typeFileName(target));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        // One box means that neither a question about overwriting nor an error came up.
        QCOMPARE(w.modals.boxes().size(), 1);
        QCOMPARE(XlsFile::read(target).error, FREEXL_OK);
    }

    void cancellingChangesNothing() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM cidades"), Qt::Key_F2);
        ProgressWatcher progress;
        // Listed after the query has run, so files made by connecting or reading are already
        // counted and only the cancelled export could change the list.
        const QStringList before = QDir(w.aliases.path(QString())).entryList(QDir::Files);
        QTest::mouseClick(w.form->btn1, Qt::LeftButton); // the recorder cancels dialogs it has no answer for
        QCOMPARE(w.modals.boxes().size(), 1);
        QCOMPARE(w.modals.boxes().first().kind, QStringLiteral("SaveDialog"));
        QCOMPARE(progress.shown, 0);
        QCOMPARE(QDir(w.aliases.path(QString())).entryList(QDir::Files), before);
        QCOMPARE(w.gridRows(), 8);
    }

    // Reaches an empty export in two ways: after a statement that returns no rows at all, and
    // after a query whose result has none. In both, the warning is the only box, so the save
    // dialog is not opened.
    void nothingToExport() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        // Sets each value to itself, so the statement runs without changing the data.
        w.run(QStringLiteral("UPDATE cidades SET estado = estado"), Qt::Key_F3);
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QCOMPARE(w.modals.texts(), QStringLiteral("Aviso: Nenhum registro a ser Exportado!"));
        // Without this the second check would also see the first warning.
        w.modals.clear();
        w.run(QStringLiteral("SELECT * FROM cidades WHERE 0"), Qt::Key_F2);
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QCOMPARE(w.modals.texts(), QStringLiteral("Aviso: Nenhum registro a ser Exportado!"));
    }

    void disconnectedMeansNoExport() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM cidades"), Qt::Key_F2);
        // The same button connects and disconnects, so this second click closes the connection.
        QTest::mouseClick(w.form->Button1, Qt::LeftButton); // Desconectar
        QVERIFY(!w.form->btn1->isEnabled());
        // Clicks the disabled button anyway, to show that no dialog or message comes of it.
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QVERIFY(w.modals.boxes().isEmpty());
        // The rows already fetched stay in the grid after the connection is closed.
        QCOMPARE(w.gridRows(), 8);
    }

    void thousandRowsDriveTheBarRowByRow() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM pedidos ORDER BY id LIMIT 1000"), Qt::Key_F2);
        ProgressWatcher progress;
        w.modals.thenAnswer(typeFileName(w.aliases.path(QStringLiteral("mil.xls"))));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QCOMPARE(progress.shown, 1);
        QCOMPARE(progress.maximum, 1000);
        // valueChanged fires only when the value differs, so 1000 entries running from 1 to 1000
        // mean that the bar moved once per row, with no jump and no step back.
        QCOMPARE(progress.values.size(), 1000);
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(progress.values[i], i + 1);
        // Closing puts the component's settings back as they were when shown.
        QCOMPARE(w.form->progresso->Max(), 100);
        QCOMPARE(w.form->progresso->Position(), 0);
        // Row 1 has the titles, so A1001 is the thousandth row, with id 1000.
        QCOMPARE(XlsFile::read(w.aliases.path(QStringLiteral("mil.xls")))
                     .sheets.value(0)
                     .value("A1001")
                     .toDouble(),
                 1000.0);
    }

    // The two rows fail for different reasons: the first has no folder to write into and no
    // earlier file, the second has a writable target that already holds an old file.
    void failedExportIsToldAndKeepsTheOldFile_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("oldFile");
        QTest::newRow("missing folder") << "SELECT * FROM cidades"
                                        << "nao/existe/x.xls" << false;
        QTest::newRow("too many columns for the format") << select257Columns() << "antigo.xls" << true;
    }
    void failedExportIsToldAndKeepsTheOldFile() {
        QFETCH(QString, sql);
        QFETCH(QString, name);
        QFETCH(bool, oldFile);
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(sql, Qt::Key_F2);
        const QString target = w.aliases.path(name);
        // Comes before the click, so that the failing export meets an existing file.
        if (oldFile) writeOld(target);
        w.modals.thenAnswer(typeFileName(target));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        // The save dialog, then the error message.
        QCOMPARE(w.modals.boxes().size(), 2);
        const auto box = w.modals.boxes().last();
        QCOMPARE(box.caption, QStringLiteral("Erro"));
        // The fixed opening is 39 characters long, so a size above 40 makes sure that some reason
        // follows it.
        QVERIFY2(box.text.startsWith(QStringLiteral("Não foi possível salvar os resultados: ")) &&
                     box.text.size() > 40,
                 qPrintable(box.text));
        // From character 39 on, after the opening, the box has to show exactly the message the
        // Excel component kept.
        QCOMPARE(box.text.mid(39), w.form->Excel->LastExceptionMessage());
        // The reason is shown to a Portuguese-speaking user, so no English wording from lower
        // layers may get through.
        QVERIFY2(englishWordsIn(box.text).isEmpty(), qPrintable(box.text));
        // A failed export must leave the target as it found it: the old bytes intact, or still no
        // file.
        if (oldFile)
            QCOMPARE(contents(target), QByteArray("arquivo antigo"));
        else
            QVERIFY(!QFile::exists(target));
        // The exporting state has to end on failure too, not only after a successful save.
        QVERIFY(!w.form->exporting());
    }

    // Queues three commands that would disturb a running export: another query, closing the window
    // and disconnecting. Each must have no effect, and the file must still hold the full first
    // result.
    void commandsAreHeldOffDuringAnExport() {
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM pedidos"), Qt::Key_F2);
        const QString target = w.aliases.path(QStringLiteral("durante.xls"));
        w.modals.thenAnswer([&](QDialog& d) {
            // Builds the usual answer and runs it at once on this dialog, so the name is accepted
            // before the commands are queued.
            const int result = typeFileName(target)(d);
            // Queued now, delivered while the export pumps the loop.
            w.form->Memo1->setPlainText(QStringLiteral("SELECT 1"));
            // postEvent takes ownership of the event, so it has to be created with new and is not
            // deleted here.
            QApplication::postEvent(w.form->Memo1,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier));
            // A queued connection delays the call until events are next processed; a direct one
            // would close the window from inside the dialog's answer.
            QMetaObject::invokeMethod(w.form.get(), &QWidget::close, Qt::QueuedConnection);
            QMetaObject::invokeMethod(w.form->Button1, &QPushButton::click, Qt::QueuedConnection);
            return result;
        });
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QCOMPARE(w.modals.boxes().size(), 1);
        QVERIFY(w.form->isVisible());
        // SELECT 1 would have left a single column.
        QCOMPARE(w.gridColumns(), 7); // still the pedidos result
        // Row 3001 is the last of 3000 orders below the titles, so the export ran to its end.
        QCOMPARE(XlsFile::read(target).sheets.value(0).value("A3001").toDouble(), 3000.0);
    }

    // The window's own database and alias file, by any name that reaches them, are never saved over.
    void filesInUseAreNeverSavedOver_data() {
        // name is what gets typed into the dialog. link, when not empty, is what a symbolic link
        // of that name points to.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link"); // made beforehand, pointing at the database
        QTest::newRow("the database") << "demo.db"
                                      << "";
        QTest::newRow("a link to the database") << "atalho.xls"
                                                << "demo.db";
        QTest::newRow("the alias file") << "aliases.ini"
                                        << "";
        // The log does not exist at this point, so it has to be recognised by its name and not by
        // comparing existing files.
        QTest::newRow("the write-ahead log, not there yet") << "demo.db-wal"
                                                            << "";
        QTest::newRow("a link to the rollback journal") << "atalho.xls"
                                                        << "demo.db-journal";
    }
    void filesInUseAreNeverSavedOver() {
        QFETCH(QString, name);
        QFETCH(QString, link);
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM cidades"), Qt::Key_F2);
        // The first argument is what the link points to and the second is the link itself. The
        // relative target resolves in the link's own folder, next to the database; for the journal
        // it leads to a file that does not exist.
        if (!link.isEmpty()) QVERIFY(QFile::link(link, w.aliases.path(name)));
        // Both files are read after the query and before the export, so that a change of even one
        // byte shows up below.
        const QByteArray database = contents(w.aliases.path(QStringLiteral("demo.db")));
        const QByteArray aliasFile = contents(w.aliases.aliasFile());
        w.modals.thenAnswer(typeFileName(w.aliases.path(name)));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QCOMPARE(w.modals.boxes().size(), 2);
        const QString text = w.modals.boxes().last().text;
        // The message opens like other save errors and closes by saying that the open connection
        // uses the file; the part between is left unchecked.
        QVERIFY2(text.startsWith(QStringLiteral("Não foi possível salvar os resultados: ")) &&
                     text.endsWith(QStringLiteral(", em uso pela conexão aberta")),
                 qPrintable(text));
        QCOMPARE(contents(w.aliases.path(QStringLiteral("demo.db"))), database);
        QCOMPARE(contents(w.aliases.aliasFile()), aliasFile);
        // Writing to the log's name, or through the dangling link, would have created one of these
        // files.
        for (const char* side : {"demo.db-wal", "demo.db-journal"})
            QVERIFY2(!QFileInfo::exists(w.aliases.path(QLatin1String(side))), side);
    }
    // Saved as root over another user's file, the file keeps its owner.
    void replacedFileKeepsItsOwner() {
        // Only root may give a file to another user, so without that right the case is skipped
        // rather than failed.
        if (::geteuid() != 0) QSKIP("files of another user need root");
        Window w;
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT * FROM cidades"), Qt::Key_F2);
        const QString target = w.aliases.path(QStringLiteral("dele.xls"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("antigo") == 6);
        old.close();
        // The new owner differs from root, so a file simply created anew by this process would
        // show up as owned by 0 in the checks below.
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        w.modals.thenAnswer(typeFileName(target));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        // Shows that the content was replaced, since an untouched old file would pass the owner
        // checks as well.
        QVERIFY(contents(target).startsWith("\xD0\xCF\x11\xE0"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
    }

    // A timestamp at a time the local zone skips is saved as the date-time it reads, not as text.
    void skippedWallClockIsSavedAsADateTime() {
        // A null array means that TZ was not set, which differs from set but empty; the guard
        // below uses this to unset it again.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "America/Sao_Paulo");
        // The C library keeps its own idea of the zone and reads TZ again on this call.
        tzset();
        // A failing check returns from the middle of the case, so the zone is restored by a guard.
        // It is declared before the Window and therefore runs after the window is gone.
        const auto restore = qScopeGuard([&] {
            zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
            tzset();
        });
        Window w;
        w.aliases.scalar(QStringLiteral("CREATE TABLE momentos (momento TIMESTAMP)"));
        // In São Paulo the clocks went from 00:00 straight to 01:00 on 4 November 2018, so 00:30
        // did not exist there that day.
        w.aliases.scalar(QStringLiteral("INSERT INTO momentos VALUES ('2018-11-04 00:30:00')"));
        w.connectTo(QStringLiteral("DEMO"));
        w.run(QStringLiteral("SELECT momento FROM momentos"), Qt::Key_F2);
        // The grid must show the stored time, not one shifted to 01:30 or 23:30.
        QCOMPARE(w.cell(0, 0), QStringLiteral("04/11/2018 00:30:00"));
        const QString target = w.aliases.path(QStringLiteral("momento.xls"));
        w.modals.thenAnswer(typeFileName(target));
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        const QString value = XlsFile::read(target).sheets.value(0).value(QStringLiteral("A2")).toString();
        // Checks the cell's kind and day only; text would come back without the "date:" mark.
        QVERIFY2(value.startsWith(QStringLiteral("date:2018-11-04")), qPrintable(value));
    }
};

// Supplies main() with the application object that the widgets need. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestExportCommand)
#include "tst_export_command.moc"
