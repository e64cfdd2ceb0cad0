#pragma once

#include "tests/support/ChildProcess.h"
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of the built quelvar-export, with what it printed.
struct CliRun {
    int code = -1;
    QString out;
    QByteArray outBytes; // standard output as written, for a workbook sent there
    QString err;

    QStringList errLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Waits for a started run and collects what it printed; code stays -1 unless it exited by itself.
inline CliRun finishCliRun(QProcess& p) {
    CliRun run;
    if (const QString unfinished = waitForEnd(p, 5 * 60 * 1000); !unfinished.isEmpty()) {
        run.err = unfinished;
        return run;
    }
    run.outBytes = p.readAllStandardOutput();
    run.out = QString::fromUtf8(run.outBytes);
    run.err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() == QProcess::NormalExit) run.code = p.exitCode();
    return run;
}

// Standard input is a pipe holding input (closed after it), never a terminal.
inline CliRun runCli(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(QUELVAR_EXPORT_PROGRAM), arguments);
    if (!p.waitForStarted()) return {};
    p.write(input);
    p.closeWriteChannel();
    return finishCliRun(p);
}

// Standard input read from a file (a device, say) instead of a pipe.
inline CliRun runCliWithInputFile(const QStringList& arguments, const QString& input) {
    QProcess p;
    p.setStandardInputFile(input);
    p.start(QStringLiteral(QUELVAR_EXPORT_PROGRAM), arguments);
    if (!p.waitForStarted()) return {};
    return finishCliRun(p);
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// How the command line starts each refusal of a statement that is not a single read.
namespace refusal {
inline const QString several = QStringLiteral("O texto tem mais de um comando SQL");
inline const QString changes = QStringLiteral("O comando altera o banco de dados");
inline const QString noRows = QStringLiteral("O comando não devolve linhas");
} // namespace refusal
