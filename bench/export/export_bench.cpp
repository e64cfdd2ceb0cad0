// Times an export of a benchmark table two ways, in one process per run:
//   export_bench runexport DB OUT   RunExport alone, over a grid whose rows are already fetched
//   export_bench window DB OUT      the window's whole "Salvar Resultados" path: button, dialog, progress
//   export_bench values DB OUT      the data side alone: every field's Value of every row, three times
// Prints the seconds and the peak memory. BENCH_REPEAT=N runs RunExport N times in the one process.
#include "app/Startup.h"
#include "app/untSQL.h"
#include "export/DBGridExport.h"
#include "export/ExportChain.h"
#include "platform/data/LocalTime.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TField.h"
#include "platform/data/TQuery.h"
#include "platform/forms/ModalHook.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace quelvar::app;
using namespace quelvar::data;
using namespace quelvar::exporter;
using namespace quelvar::forms;
using namespace quelvar::engine;

namespace {

long peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

EngineSettings writeAliases(const QTemporaryDir& dir, const QString& db) {
    QFile f(dir.filePath(QStringLiteral("aliases.ini")));
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("[BENCH]\nTYPE=STANDARD\nPATH=%1\n").arg(db).toUtf8());
    f.close();
    return EngineSettings{f.fileName()};
}

int runExport(const EngineSettings& settings, const QString& out) {
    const ExportChain chain(nullptr, settings);
    chain.database->SetAliasName(QStringLiteral("BENCH"));
    TQuery& query = *chain.query;
    TDBGridExcelExport& excel = *chain.excel;
    query.SQL().Add(QStringLiteral("SELECT * FROM t"));
    query.Open();
    query.Last(); // the data already fetched: only the export is timed
    // A busy host slows single runs by up to half: BENCH_REPEAT runs the export again in the same process,
    // and the fastest run is the figure to compare.
    const int repeat = std::max(1, qEnvironmentVariableIntValue("BENCH_REPEAT"));
    const QString ext = out.section(QLatin1Char('.'), -1);
    double fastest = 0;
    bool saved = true;
    for (int i = 0; i < repeat; ++i) {
        query.First();
        QFile::remove(out);
        QElapsedTimer timer;
        timer.start();
        const ExportOutcome outcome = excel.exportToFile(out);
        const double s = timer.nsecsElapsed() / 1e9;
        saved = saved && outcome.saved;
        fastest = i == 0 ? s : std::min(fastest, s);
        const qint64 rows = query.RecordCount();
        std::printf("RunExport %-5s %8lld rows  %7.2f s  %6.2f M cells/s  peak %ld MiB%s\n", qPrintable(ext), rows,
                    s, rows * 10 / s / 1e6, peakMiB(), outcome.saved ? "" : "  FAILED");
    }
    if (repeat > 1) std::printf("RunExport %-5s fastest of %d: %.3f s\n", qPrintable(ext), repeat, fastest);
    return saved ? 0 : 1;
}

int valuesOnly(const EngineSettings& settings) {
    const ExportChain chain(nullptr, settings);
    chain.database->SetAliasName(QStringLiteral("BENCH"));
    TQuery& query = *chain.query;
    query.SQL().Add(QStringLiteral("SELECT * FROM t"));
    query.Open();
    query.Last();
    for (int i = 0; i < 3; ++i) {
        query.First();
        QElapsedTimer timer;
        timer.start();
        qint64 n = 0;
        while (!query.Eof()) {
            for (int c = 0; c < query.FieldCount(); ++c) n += query.Fields(c)->Value().isNull();
            query.Next();
        }
        std::printf("values %.3f s (%lld nulls)\n", timer.nsecsElapsed() / 1e9, n);
    }
    return 0;
}

int windowPath(const EngineSettings& settings, const QString& out) {
    TForm1 form(settings);
    form.show();
    form.AliasCombo->setEditText(QStringLiteral("BENCH"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    form.Memo1->setPlainText(QStringLiteral("SELECT * FROM t"));
    QTest::keyClick(form.Memo1, Qt::Key_F2);
    form.qryExecuta->Last(); // as for RunExport alone: the rows are on hand before the click
    form.qryExecuta->First();
    // What F2 and Ctrl+End take alone: the export should add little to it, keeping no copy of the rows.
    const long shownPeak = peakMiB();
    QElapsedTimer timer;
    double dialogShownAt = 0, dialogDoneAt = 0;
    setModalHook([&](QDialog& d) {
        dialogShownAt = timer.nsecsElapsed() / 1e9;
        auto& dialog = dynamic_cast<QFileDialog&>(d);
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(out);
        static_cast<QDialog&>(dialog).accept(); // the dialog's own Save handling
        dialogDoneAt = timer.nsecsElapsed() / 1e9;
        return dialog.result();
    });
    timer.start();
    QTest::mouseClick(form.btn1, Qt::LeftButton);
    const double s = timer.nsecsElapsed() / 1e9;
    const qint64 rows = form.qryExecuta->RecordCount();
    const long exportPeak = peakMiB();
    std::printf("window    %-5s %8lld rows  %7.2f s  %6.2f M cells/s  peak %ld MiB%s"
                "  (save dialog up %.2f s, answered %.2f s)\n",
                qPrintable(out.section(QLatin1Char('.'), -1)), rows, s, rows * 10 / s / 1e6, exportPeak,
                QFile::exists(out) ? "" : "  FAILED", dialogShownAt, dialogDoneAt);
    std::printf("window    peak %ld MiB after F2 and Ctrl+End alone, %ld MiB with the export: %.0f%% more "
                "(target <= 10%%: %s)\n",
                shownPeak, exportPeak, 100.0 * double(exportPeak - shownPeak) / double(shownPeak),
                exportPeak * 10 <= shownPeak * 11 ? "met" : "MISSED");
    return QFile::exists(out) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    fixLocalTimeZoneLookup(); // as the programs do
    if (argc != 4) {
        std::fprintf(stderr, "usage: export_bench runexport|window|values DB OUT\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initializePlatform();
    QTemporaryDir dir;
    const EngineSettings settings = writeAliases(dir, QString::fromLocal8Bit(argv[2]));
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    QFile::remove(out);
    if (mode == QLatin1String("values")) return valuesOnly(settings);
    return mode == QLatin1String("window") ? windowPath(settings, out) : runExport(settings, out);
}
