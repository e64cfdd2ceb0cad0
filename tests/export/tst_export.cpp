/*
 * Tests the grid exporter from its settings down to the finished .xls file. Each test that exports
 * builds its own ExportFixture, so database, folder and exporter start fresh. Some tests read the
 * saved file back through XlsFile or the external checker, while others put a recorder in place of
 * the spreadsheet application and compare the calls it logged. The recorder is declared after the
 * fixture, so the previous application factory is back in place before the fixture is torn down.
 */
#include "tests/export/ExportFixture.h"
#include "tests/export/RecordingApplication.h"
#include "tests/support/XlsFile.h"

#include <QSignalSpy>

namespace {

// One call of the progress listener, reduced to its bounds and position.
struct Report {
    quint32 min, max, position;
    bool operator==(const Report& o) const { return min == o.min && max == o.max && position == o.position; }
};

// Turns the reports into one string, such as "(0,3,0) (0,3,1)", so the expected sequence fits in a
// data row and a mismatch shows the whole sequence at once.
QString describe(const QList<Report>& reports) {
    QStringList out;
    for (const Report& r : reports) out << QStringLiteral("(%1,%2,%3)").arg(r.min).arg(r.max).arg(r.position);
    return out.join(QLatin1Char(' '));
}

// Swaps the spreadsheet application for a recorder while a test runs.
struct RecorderRegistration {
    // Shared with every recorder handed out, because the exporter may hold such objects while the
    // test reads the log.
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    OleFactory previous;
    RecorderRegistration() {
        // registerOleClass hands back the factory it replaces, which the destructor registers
        // again. The lambda captures a copy of the shared pointer, not this, so it does not depend
        // on the struct's lifetime.
        previous = registerOleClass(QStringLiteral("Excel.Application"), [log = log] {
            return makeDispatch<RecordingObject>(QStringLiteral("Application"), log);
        });
    }
    ~RecorderRegistration() { registerOleClass(QStringLiteral("Excel.Application"), previous); }
};

// Tells by exception: GetActiveOleObject throws EOleError when no instance is running. Another
// kind of exception is not caught and fails the test.
bool hasRunningApplication() {
    try {
        GetActiveOleObject(QStringLiteral("Excel.Application"));
        return true;
    } catch (const EOleError&) {
        return false;
    }
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT

private slots:
    void configurationErrorsAreRaisedWhateverSilentSays_data() {
        QTest::addColumn<int>("missing"); // 0 grid, 1 data source, 2 data set
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        // Three missing links times two modes give six rows. A missing data source and a missing
        // data set share one message, so the row name is what tells them apart.
        for (bool silent : {true, false}) {
            const char* s = silent ? ", silent" : ", raising";
            QTest::newRow(QByteArray("no grid") + s) << 0 << silent << "No grid assigned";
            QTest::newRow(QByteArray("no data source") + s) << 1 << silent << "Dataset or DataSource unassigned";
            QTest::newRow(QByteArray("no data set") + s) << 2 << silent << "Dataset or DataSource unassigned";
        }
    }
    void configurationErrorsAreRaisedWhateverSilentSays() {
        QFETCH(int, missing);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        ExportFixture f;
        RecorderRegistration recorder;
        f.open(QStringLiteral("SELECT * FROM t"));
        // The links are cut one at a time, from the exporter to the grid, the grid to its source,
        // and the source to the query, after the query was opened, so only the link named by the
        // row is missing.
        if (missing == 0) f.exporter->SetGrid(nullptr);
        if (missing == 1) f.columns->SetDataSource(nullptr);
        if (missing == 2) f.source->SetDataSet(nullptr);
        f.exporter->SetSilent(silent);
        int exceptions = 0;
        f.exporter->SetOnException([&](QObject*) { ++exceptions; });
        try {
            f.exportTo(QStringLiteral("x.xls"));
            QFAIL("no error raised");
        } catch (const EExportDBGridException& e) {
            QCOMPARE(e.message(), message);
        }
        // A configuration error goes straight to the caller: the exception listener is not told,
        // even in silent mode, and the check comes before the first call to the spreadsheet, so
        // the log stays empty and no file appears.
        QCOMPARE(exceptions, 0);
        QVERIFY2(recorder.log->isEmpty(), qPrintable(recorder.log->join('\n')));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("x.xls"))));
    }

    void gridDestroyedResetsTheLink() {
        ExportFixture f;
        // The fixture's own columns pointer dangles from here on and must not be used; only the
        // exporter's link is expected to be cleared.
        delete f.columns;
        QCOMPARE(f.exporter->Grid(), nullptr);
    }

    void columnSnapshotAndCellPlacement() {
        ExportFixture f;
        f.open(QStringLiteral("SELECT id, nome, foto, valor, dia FROM t ORDER BY id"));
        auto& columns = *f.columns;
        QCOMPARE(columns.Count(), 5);
        // Column indexes follow the SELECT list: id 0, nome 1, foto 2, valor 3, dia 4. Hiding nome
        // moves the later ones one cell to the left, so foto lands in B, valor in C and dia in D.
        columns.Items(1)->SetVisible(false);  // nome hidden: takes no cell
        columns.Items(4)->SetField(nullptr);  // dia unbound: header only
        columns.Items(4)->SetTitleCaption(QStringLiteral("Sem campo"));
        QVERIFY(f.exportTo(QStringLiteral("colunas.xls")));

        // The snapshot keeps all five columns, hidden ones too, so its indexes match the grid's
        // and not the sheet's letters. Visible decides whether a column takes a cell; Exportable
        // also needs a field whose data can be written.
        const auto& rc = f.exporter->RecordColumns();
        QCOMPARE(f.exporter->ColumnCount(), 5);
        QCOMPARE(rc[1].Visible, false);
        QCOMPARE(rc[1].Exportable, false);
        QCOMPARE(rc[2].Visible, true); // the BLOB: a header, no data
        QCOMPARE(rc[2].Exportable, false);
        QCOMPARE(rc[4].Field, nullptr);
        QCOMPARE(rc[4].Exportable, false);
        QCOMPARE(rc[3].ColumnName, QStringLiteral("valor"));

        const XlsFile file = XlsFile::read(f.path(QStringLiteral("colunas.xls")));
        QCOMPARE(file.error, FREEXL_OK);
        const auto& cells = file.sheets.value(0);
        QCOMPARE(cells.value("A1").toString(), QStringLiteral("id"));
        QCOMPARE(cells.value("B1").toString(), QStringLiteral("foto"));
        QCOMPARE(cells.value("C1").toString(), QStringLiteral("valor"));
        QCOMPARE(cells.value("D1").toString(), QStringLiteral("Sem campo"));
        QCOMPARE(cells.value("A2").toDouble(), 1.0);
        // The first row does have a BLOB value, so an empty B2 shows that the column's type keeps
        // it out and not a NULL.
        QVERIFY(!cells.contains("B2"));
        QCOMPARE(cells.value("C2").toDouble(), 10.5);
        QVERIFY(!cells.contains("D2"));
        QCOMPARE(cells.value("C3").toDouble(), -3.0);
        QCOMPARE(cells.value("A4").toDouble(), 3.0);
        // Four visible columns end at D, and a header plus three rows end at row 4, so E1 and A5
        // are the first cells outside the sheet's used area.
        QVERIFY(!cells.contains("E1"));
        QVERIFY(!cells.contains("A5"));
    }

    void gridWithoutColumnsWritesNoCells() {
        ExportFixture f;
        RecorderRegistration recorder;
        // A grid over a closed data set has no columns.
        QVERIFY(f.exportTo(QStringLiteral("vazio.xls")));
        QCOMPARE(f.exporter->ColumnCount(), 0);
        QVERIFY(f.exporter->RecordColumns().isEmpty());
        // Cell contents are written through the Value member, so no log line with that word means
        // that no cell was touched, the header included.
        QVERIFY(recorder.log->filter(QStringLiteral("Value")).isEmpty());
    }

    void progressSequence_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("autoFit");
        QTest::addColumn<QString>("expected");
        // The first report comes at position 0, before any row, and one follows each row. Auto-fit
        // adds a last report that repeats the final position, so an empty result with auto-fit
        // gives (0,0,0) twice.
        QTest::newRow("three rows") << "SELECT * FROM t" << false << "(0,3,0) (0,3,1) (0,3,2) (0,3,3)";
        QTest::newRow("three rows, autofit") << "SELECT * FROM t" << true << "(0,3,0) (0,3,1) (0,3,2) (0,3,3) (0,3,3)";
        QTest::newRow("empty result, autofit") << "SELECT * FROM t WHERE id > 9" << true << "(0,0,0) (0,0,0)";
    }
    void progressSequence() {
        QFETCH(QString, sql);
        QFETCH(bool, autoFit);
        QFETCH(QString, expected);
        ExportFixture f;
        f.open(sql);
        f.exporter->SetAutoFit(autoFit);
        QList<Report> reports;
        QStringList texts;
        f.exporter->SetOnProgress([&](QObject* sender, quint32 min, quint32 max, quint32 pos, const QString& text, bool&) {
            // A failing QCOMPARE here returns from the lambda only; the export goes on, and the
            // failure is still recorded against the test.
            QCOMPARE(sender, f.exporter);
            reports.append({min, max, pos});
            texts << text;
        });
        QVERIFY(f.exportTo(QStringLiteral("p.xls")));
        QCOMPARE(describe(reports), expected);
        // The text must be the same in every report, so the count of matches equals the size of
        // the list.
        QVERIFY(texts.count(QStringLiteral("Exporting to MS Excel...")) == texts.size());
    }

    void emptyResultGivesTheHeaderOnly() {
        ExportFixture f;
        f.open(QStringLiteral("SELECT id, nome FROM t WHERE 0"));
        QVERIFY(f.exportTo(QStringLiteral("so_titulo.xls")));
        const XlsFile file = XlsFile::read(f.path(QStringLiteral("so_titulo.xls")));
        // Comparing the full key list also proves that no data cell was written, which checking A1
        // and B1 alone would not.
        QCOMPARE(file.sheets.value(0).keys(), (QStringList{"A1", "B1"}));
    }

    // A listener that stops the walk gets no file, and nothing over an existing one: a part of the rows is
    // not what was asked for.
    void listenerStoppingAfterTheFirstRow() {
        ExportFixture f;
        f.open(QStringLiteral("SELECT id, nome FROM t ORDER BY id"));
        // Position 1 is reported after the first of three rows, so the walk is stopped with two
        // rows still to go. The listener stays set for the second export below.
        f.exporter->SetOnProgress([](QObject*, quint32, quint32, quint32 pos, const QString&, bool& go) {
            if (pos == 1) go = false;
        });
        QVERIFY(!f.exportTo(QStringLiteral("um.xls")));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("um.xls"))));
        QFile old(f.path(QStringLiteral("antigo.xls")));
        // write() returns the number of bytes written, 6 for "antigo", so a short write fails here
        // and not in the comparison at the end.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("antigo") == 6);
        old.close();
        QVERIFY(!f.exportTo(QStringLiteral("antigo.xls")));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("antigo"));
    }

    void dataSetReturnsToItsRow() {
        ExportFixture f;
        f.open(QStringLiteral("SELECT id FROM t ORDER BY id"));
        // Moves to the second row, neither the first nor the last, so a walk that ended by
        // rewinding or by staying at the end would be noticed.
        f.query->First();
        f.query->Next();
        QCOMPARE(f.query->FieldByName(QStringLiteral("id"))->Value().toInt(), 2);
        bool disabledDuringWalk = false;
        f.exporter->SetOnProgress([&](QObject*, quint32, quint32, quint32 pos, const QString&, bool&) {
            // Sampled in the middle of the walk, because controls must be enabled again by the
            // time exportTo() returns.
            if (pos == 1) disabledDuringWalk = f.query->ControlsDisabled();
        });
        QVERIFY(f.exportTo(QStringLiteral("volta.xls")));
        QVERIFY(disabledDuringWalk);
        QVERIFY(!f.query->ControlsDisabled());
        QCOMPARE(f.query->FieldByName(QStringLiteral("id"))->Value().toInt(), 2);
        QVERIFY(!f.query->Eof());
    }

    void fieldDisplayTextHook() {
        ExportFixture f;
        f.open(QStringLiteral("SELECT id, nome FROM t ORDER BY id"));
        // The prefix shows which value of display the exporter passed: "» " for display text, "? "
        // for edit text. B2 must carry the first.
        f.query->FieldByName(QStringLiteral("nome"))->SetOnGetText([](TField* sender, QString& text, bool display) {
            text = (display ? QStringLiteral("» ") : QStringLiteral("? ")) + sender->AsString();
        });
        f.exporter->SetUseFieldGetText(true);
        QVERIFY(f.exportTo(QStringLiteral("texto.xls")));
        const auto cells = XlsFile::read(f.path(QStringLiteral("texto.xls"))).sheets.value(0);
        QCOMPARE(cells.value("B2").toString(), QStringLiteral("» Ação"));
        QCOMPARE(cells.value("A2").toDouble(), 1.0); // no hook: the plain value
    }

    void failedSaveInSilentMode() {
        ExportFixture f;
        f.open(QStringLiteral("SELECT * FROM t"));
        QList<QObject*> senders;
        f.exporter->SetOnException([&](QObject* sender) { senders << sender; });
        // The folders do not exist, so saving must fail. Silent mode is not set here: the test
        // relies on it being the exporter's default.
        f.exporter->SetFileName(f.path(QStringLiteral("nao/existe/x.xls")));
        // The document was written and saving attempted: RunExport is true, the failure is recorded.
        QVERIFY(f.exporter->RunExport());
        QCOMPARE(senders, (QList<QObject*>{f.exporter}));
        QVERIFY(!f.exporter->LastExceptionMessage().isEmpty());
        // The exporter must not create the missing folders, and it must shut down the application
        // it started although the save failed.
        QVERIFY(!QFile::exists(f.path(QStringLiteral("nao"))));
        QVERIFY(!hasRunningApplication());
    }

    void exportToFileTellsWhetherTheFileWasSaved_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << "salvo.xls" << true;
        QTest::newRow("folder missing") << "nao/existe/x.xls" << false;
    }
    void exportToFileTellsWhetherTheFileWasSaved() {
        QFETCH(QString, name);
        QFETCH(bool, saved);
        ExportFixture f;
        // The export below runs on the same exporter after a failed one, so a stale error would
        // show up as a wrong result in the "saved" row and as a message with the wrong path in the
        // other.
        f.open(QStringLiteral("SELECT * FROM t"));
        // An earlier failure must not count against a later export, nor its message stand for it.
        f.exporter->exportToFile(f.path(QStringLiteral("antes/nao/existe.xls")));
        const ExportOutcome outcome = f.exporter->exportToFile(f.path(name));
        QCOMPARE(outcome.saved, saved);
        QCOMPARE(QFile::exists(f.path(name)), saved);
        if (saved)
            QVERIFY(outcome.error.isEmpty());
        else
            QVERIFY2(outcome.error.contains(QStringLiteral("nao/existe/x.xls")), qPrintable(outcome.error));
    }

    void raisingModeRethrowsTheSameError() {
        ExportFixture f;
        f.open(QStringLiteral("SELECT * FROM t"));
        f.exporter->SetSilent(false);
        int exceptions = 0;
        f.exporter->SetOnException([&](QObject*) { ++exceptions; });
        f.exporter->SetFileName(f.path(QStringLiteral("nao/existe/x.xls")));
        // QFAIL returns from the test, so it is reached only if RunExport() comes back without
        // throwing.
        try {
            f.exporter->RunExport();
            QFAIL("the save failure did not propagate");
        } catch (const EOleError& e) {
            QCOMPARE(e.message(), f.exporter->LastExceptionMessage());
        }
        // The message is recorded in both modes, but the listener is called only when the
        // exception is swallowed; here the caller receives it instead.
        QCOMPARE(exceptions, 0);
    }

    void failingSaveKeepsTheOldFile() {
        ExportFixture f;
        // 257 columns do not fit the .xls format: the save fails after the workbook was built.
        QStringList columns;
        // arg() replaces both %1 markers with the same number, giving "1 AS c1" up to "257 AS
        // c257". The format holds 256 columns, so this is one too many.
        for (int i = 1; i <= 257; ++i) columns << QStringLiteral("%1 AS c%1").arg(i);
        f.open(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")));
        const QString target = f.path(QStringLiteral("antigo.xls"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("conteúdo anterior");
        old.close();
        // True although nothing was saved, since silent mode only records the failure; the message
        // and the untouched file are the real evidence.
        QVERIFY(f.exportTo(QStringLiteral("antigo.xls")));
        QVERIFY(!f.exporter->LastExceptionMessage().isEmpty());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("conteúdo anterior"));
        // The three are t.db, aliases.ini and antigo.xls. Hidden files are counted too, so a
        // leftover with a leading dot would also be found.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary file left
    }

    void existingFileIsReplaced() {
        ExportFixture f;
        f.open(QStringLiteral("SELECT id FROM t"));
        QFile old(f.path(QStringLiteral("r.xls")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(f.exportTo(QStringLiteral("r.xls")));
        // With the header in row 1, the third record lies in row 4. The old content was plain
        // text, so reading a number there proves the file was replaced.
        QCOMPARE(XlsFile::read(f.path(QStringLiteral("r.xls"))).sheets.value(0).value("A4").toDouble(), 3.0);
    }

    void closeSettings_data() {
        QTest::addColumn<int>("close");
        QTest::addColumn<bool>("alreadyRunning");
        QTest::addColumn<bool>("runningAfter");
        // scNewInstance ends only an instance the export itself started, scAlways ends one that
        // was already running too, and scNever leaves even its own running. The enum travels as
        // int and is cast back in the test.
        QTest::newRow("new instance, none running") << int(scNewInstance) << false << false;
        QTest::newRow("new instance, one running") << int(scNewInstance) << true << true;
        QTest::newRow("always, one running") << int(scAlways) << true << false;
        QTest::newRow("never, none running") << int(scNever) << false << true;
    }
    void closeSettings() {
        QFETCH(int, close);
        QFETCH(bool, alreadyRunning);
        QFETCH(bool, runningAfter);
        ExportFixture f;
        f.open(QStringLiteral("SELECT id, nome FROM t"));
        OleVariant userInstance;
        if (alreadyRunning) {
            userInstance = CreateOleObject(QStringLiteral("Excel.Application"));
            userInstance.put(u"Visible", true); // a visible instance is the running one
            QVERIFY(hasRunningApplication());
        }
        f.exporter->SetClose(TOleServerClose(close));
        f.exporter->SetVisible(false);
        QVERIFY(f.exportTo(QStringLiteral("c.xls")));
        QCOMPARE(hasRunningApplication(), runningAfter);
        QVERIFY(XlsFile::read(f.path(QStringLiteral("c.xls"))).error == FREEXL_OK);
        // Only the "new instance, one running" row gets here.
        if (alreadyRunning && runningAfter) {
            // The new workbook stays open there, marked saved.
            const OleVariant app = GetActiveOleObject(QStringLiteral("Excel.Application"));
            QCOMPARE(app.get(u"ActiveWorkbook").get(u"ActiveSheet").get(u"Range", {QStringLiteral("B1")}).get(u"Value").value().toString(),
                     QStringLiteral("nome"));
        }
        // A running instance would be seen by the next row and spoil its starting state, so it is
        // ended here and the check below confirms it.
        if (runningAfter) GetActiveOleObject(QStringLiteral("Excel.Application")).call(u"Quit");
        QVERIFY(!hasRunningApplication());
    }

    // The exact conversation with the spreadsheet: a plain sheet's is the same as it always was; a ready
    // sheet adds a format per column and the bold titles before the rows, the filter and the frozen pane
    // after them.
    void exactMemberCallsForATwoByTwoGrid_data() {
        QTest::addColumn<bool>("ready");
        QTest::newRow("plain") << false;
        QTest::newRow("ready") << true;
    }
    void exactMemberCallsForATwoByTwoGrid() {
        QFETCH(bool, ready);
        ExportFixture f;
        RecorderRegistration recorder;
        f.open(QStringLiteral("SELECT id, nome FROM t WHERE id <= 2 ORDER BY id"));
        // Only a text for the log: the recorder's SaveAs writes no file.
        f.exporter->SetFileName(QStringLiteral("/tmp/qualquer.xls"));
        f.exporter->setExcelReady(ready);
        QVERIFY(f.exporter->RunExport());
        // A read logs the member and returns a recorder named after it, arguments included, which
        // is why writing to Range(A1) appears as its own line starting with "Range(A1)". The
        // parent's name is not repeated.
        const QStringList header{
            "Application.Visible := false",
            "Application.WorkBooks",
            // The workbook is told the file's format before it takes its first row.
            "Application.DefaultSaveFormat := 56",
            "WorkBooks.Add()",
            "Application.ActiveWorkbook",
            "ActiveWorkbook.ActiveSheet",
            "ActiveSheet.PageSetup",
            "PageSetup.Orientation := 1",
            "ActiveSheet.Range(A1)",
            "Range(A1).Value := id",
            "ActiveSheet.Range(B1)",
            "Range(B1).Value := nome",
        };
        // The format covers the whole column A:A, while bold is limited to the title cells A1:B1.
        const QStringList formats{
            // The integer column gets its format once, the text column none.
            "ActiveSheet.Range(A:A)",
            "Range(A:A).NumberFormat := 0",
            "ActiveSheet.Range(A1:B1)",
            "Range(A1:B1).Font",
            "Font.Bold := true",
        };
        // Records start in row 2, below the titles, and go row by row, with one Range read and one
        // Value write for each cell.
        const QStringList rows{
            "ActiveSheet.Range(A2)",
            "Range(A2).Value := 1",
            "ActiveSheet.Range(B2)",
            "Range(B2).Value := Ação",
            "ActiveSheet.Range(A3)",
            "Range(A3).Value := 2",
            "ActiveSheet.Range(B3)",
            "Range(B3).Value := Pão",
        };
        // The filter spans the titles and both records, A1:B3. The split is set to one row and no
        // column before FreezePanes, which freezes the panes at the split that is in place.
        const QStringList view{
            "ActiveSheet.Range(A1:B3)",
            "Range(A1:B3).AutoFilter()",
            "Application.ActiveWindow",
            "ActiveWindow.SplitColumn := 0",
            "ActiveWindow.SplitRow := 1",
            "ActiveWindow.FreezePanes := true",
        };
        // Saved is set before Close so that the spreadsheet has no unsaved changes to ask about.
        // In SaveAs the first brackets hold the argument and the second pair marks a method call.
        const QStringList save{
            // Whether texts had to be cut to fit their cells, for the warning after the save.
            "Application.ActiveWorkbook",
            "ActiveWorkbook.cutTexts",
            "Application.ActiveWorkbook",
            "ActiveWorkbook.SaveAs(/tmp/qualquer.xls)()",
            "Application.ActiveWorkbook",
            "ActiveWorkbook.Saved := true",
            "Application.ActiveWorkbook",
            "ActiveWorkbook.Close()",
            "Application.Quit()",
        };
        // List equality covers the order and the number of calls, so an extra read in the exporter
        // fails this test as well.
        const QStringList expected = ready ? header + formats + rows + view + save : header + rows + save;
        QCOMPARE(*recorder.log, expected);
    }

    void landscapeAndAutoFitAreAskedFor() {
        ExportFixture f;
        RecorderRegistration recorder;
        f.open(QStringLiteral("SELECT id FROM t WHERE id = 1"));
        f.exporter->SetOrientation(woLandscape);
        f.exporter->SetAutoFit(true);
        f.exporter->SetFileName(QStringLiteral("/tmp/qualquer.xls"));
        QVERIFY(f.exporter->RunExport());
        QVERIFY(recorder.log->contains("PageSetup.Orientation := 2"));
        // indexOf gives -1 for a missing line, and the first check below then fails, so a missing
        // AutoFit is caught too. Fitting must come after the last cell is written, to measure its
        // text, and before saving, to be part of the file.
        const qsizetype fit = recorder.log->indexOf("Columns.AutoFit()");
        QVERIFY(fit > recorder.log->indexOf("Range(A2).Value := 1"));
        QVERIFY(fit < recorder.log->indexOf("ActiveWorkbook.SaveAs(/tmp/qualquer.xls)()"));
    }

    void columnLetters_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("letters");
        // Letters count in base 26 without a zero digit: 52 is 1*26 + 26, so AZ; 703 is 1*676 +
        // 1*26 + 1, so AAA; 16384 is 24*676 + 6*26 + 4, so XFD. The rows sit on both sides of each
        // change in length.
        QTest::newRow("1") << 1 << "A";
        QTest::newRow("26") << 26 << "Z";
        QTest::newRow("27") << 27 << "AA";
        QTest::newRow("52") << 52 << "AZ";
        QTest::newRow("53") << 53 << "BA";
        QTest::newRow("702") << 702 << "ZZ";
        QTest::newRow("703") << 703 << "AAA";
        QTest::newRow("16384") << 16384 << "XFD";
    }
    void columnLetters() {
        QFETCH(int, column);
        QFETCH(QString, letters);
        QCOMPARE(TDBGridExcelExport::ColumnLetters(column), letters);
    }

    void columnsBeyondTheSheetFail() {
        // The nearest values outside the valid range of 1 to 16384. The message must name the
        // rejected column.
        for (int column : {0, 16385}) {
            try {
                TDBGridExcelExport::ColumnLetters(column);
                QFAIL("no error");
            } catch (const Exception& e) {
                QVERIFY(e.message().contains(QString::number(column)));
            }
        }
    }

    void exportedFilePassesTheChecker() {
        ExportFixture f;
        f.open(QStringLiteral("SELECT id, nome, valor, dia, nota FROM t ORDER BY id"));
        f.exporter->SetAutoFit(true);
        QVERIFY(f.exportTo(QStringLiteral("tipos.xls")));
        const QString expect = f.path(QStringLiteral("expect.json"));
        QFile json(expect);
        QVERIFY(json.open(QIODevice::WriteOnly));
        // Record n is in row n + 1. The nulls stand for database NULLs: E2 is nota of the first
        // record and D4 is dia of the third. The accented texts also check the encoding on the way
        // from SQLite to the file.
        json.write(R"({"Plan1": {"A1": "id", "B1": "nome", "A2": 1, "B2": "Ação", "C2": 10.5,
                      "D2": {"date": "2024-03-15T00:00:00"}, "E2": null, "C3": -3, "D4": null, "E4": "última"}})");
        // Closing flushes the buffered text to disk; the checker opens the file by its path and
        // could otherwise read it incomplete.
        json.close();
        QString output;
        const int code = xlscheck(f.path(QStringLiteral("tipos.xls")), &output, {QStringLiteral("--expect"), expect});
        QVERIFY2(code == 0, qPrintable(output));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
