#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>
#include "tests/support/ChildProcess.h"
#include "tests/support/SheetReader.h"

#include <freexl.h>

// A .xls file read back with libfreexl, addressed the way the program names cells: every sheet's cells as
// "A1" -> value (numbers as double, text as QString, dates as "date:" followed by FreeXL's ISO text).
struct XlsFile {
    QStringList sheetNames;
    QList<QMap<QString, QVariant>> sheets;
    int error = FREEXL_OK;

    static QString cellName(int row, int column) {
        QString letters;
        for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
        return letters + QString::number(row + 1);
    }

    static XlsFile read(const QString& path) {
        XlsFile file;
        QString failure;
        const QList<SeenSheet> seen = readWorkbook(path, failure);
        if (!failure.isEmpty()) {
            file.error = -1;
            return file;
        }
        for (const SeenSheet& sheet : seen) {
            file.sheetNames << sheet.name;
            QMap<QString, QVariant> cells;
            for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it) {
                const bool isDate = it->kind == QLatin1String("date") || it->kind == QLatin1String("datetime") ||
                                    it->kind == QLatin1String("time");
                cells.insert(cellName(it.key().first, it.key().second),
                             isDate ? QVariant(QStringLiteral("date:") + it->value.toString()) : it->value);
            }
            file.sheets << cells;
        }
        return file;
    }
};

// Runs the independent checker on a file; returns its exit code and keeps its output for the message.
inline int xlscheck(const QString& path, QString* output, const QStringList& extra = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    leadOwnProcessGroup(p);
    p.start(QStringLiteral(QUELVAR_XLSCHECK), QStringList{path} + extra);
    const QString unfinished = waitForEnd(p, 15 * 60 * 1000);
    if (output) *output = QString::fromUtf8(p.readAll()) + unfinished;
    return unfinished.isEmpty() && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
