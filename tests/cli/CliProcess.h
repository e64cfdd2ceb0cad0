#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include "tests/support/ChildProcess.h"

// One run of the built quelvar-export, with what it printed.
struct CliRun {
    int code = -1;
    QString out;
    QByteArray outBytes; // standard output as written, for a workbook sent there
    QString err;

    QStringList errLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Standard input is a pipe holding input (closed after it), never a terminal.
inline CliRun runCli(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(QUELVAR_EXPORT_PROGRAM), arguments);
    CliRun run;
    if (!p.waitForStarted()) return run;
    p.write(input);
    p.closeWriteChannel();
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
