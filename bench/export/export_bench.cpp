// Times an export of a benchmark table two ways, in one process per run:
//   export_bench runexport DB OUT   RunExport alone, over a grid whose rows are already fetched
//   export_bench window DB OUT      the window's whole "Salvar Resultados" path: button, dialog, progress
// Prints the seconds and the peak memory.
#include "app/Startup.h"
#include "app/untSQL.h"
#include "export/DBGridExport.h"
#include "platform/data/LocalTime.h"
#include "platform/data/TDBGrid.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "platform/data/TSession.h"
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

#include <cstdio>
#include <sys/resource.h>

namespace {

long peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

void writeAliases(const QTemporaryDir& dir, const QString& db) {
    QFile f(dir.filePath(QStringLiteral("aliases.ini")));
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("[BENCH]\nTYPE=STANDARD\nPATH=%1\n").arg(db).toUtf8());
    f.close();
    qputenv("QUELVAR_ALIASES", f.fileName().toUtf8());
}

int runExport(const QString& out) {
    TSession session(nullptr, QStringLiteral("Session1"));
    TDatabase database(nullptr, &session);
    database.SetDatabaseName(QStringLiteral("@Conecta"));
    database.SetAliasName(QStringLiteral("BENCH"));
    TQuery query;
    query.SetSessionName(QStringLiteral("Session1"));
    query.SetDatabaseName(QStringLiteral("@Conecta"));
    TDataSource source;
    source.SetDataSet(&query);
    TDBGrid grid;
    grid.SetDataSource(&source);
    TDBGridExcelExport excel;
    excel.SetGrid(&grid);
    excel.SetFileName(out);
    query.SQL().Add(QStringLiteral("SELECT * FROM t"));
    query.Open();
    query.Last(); // the data already fetched: only the export is timed
    query.First();
    QElapsedTimer timer;
    timer.start();
    const bool ok = excel.RunExport();
    const double s = timer.nsecsElapsed() / 1e9;
    const qint64 rows = query.RecordCount();
    std::printf("RunExport %-5s %8lld rows  %7.2f s  %6.2f M cells/s  peak %ld MiB%s\n",
                qPrintable(out.section(QLatin1Char('.'), -1)), rows, s, rows * 10 / s / 1e6, peakMiB(),
                ok && excel.ExportErrorCount() == 0 ? "" : "  FAILED");
    return ok ? 0 : 1;
}

int windowPath(const QString& out) {
    TForm1 form;
    form.show();
    form.AliasCombo->setEditText(QStringLiteral("BENCH"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    form.Memo1->setPlainText(QStringLiteral("SELECT * FROM t"));
    QTest::keyClick(form.Memo1, Qt::Key_F2);
    form.qryExecuta->Last(); // as for RunExport alone: the rows are on hand before the click
    form.qryExecuta->First();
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
    std::printf("window    %-5s %8lld rows  %7.2f s  %6.2f M cells/s  peak %ld MiB%s"
                "  (save dialog up %.2f s, answered %.2f s)\n",
                qPrintable(out.section(QLatin1Char('.'), -1)), rows, s, rows * 10 / s / 1e6, peakMiB(),
                QFile::exists(out) ? "" : "  FAILED", dialogShownAt, dialogDoneAt);
    return QFile::exists(out) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    fixLocalTimeZoneLookup(); // as the programs do
    if (argc != 4) {
        std::fprintf(stderr, "usage: export_bench runexport|window DB OUT\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initializePlatform();
    QTemporaryDir dir;
    writeAliases(dir, QString::fromLocal8Bit(argv[2]));
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    QFile::remove(out);
    return mode == QLatin1String("window") ? windowPath(out) : runExport(out);
}
