#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <freexl.h>

// A .xls file read back with libfreexl: every sheet's cells as "A1" -> value, typed as FreeXL sees them
// (numbers as double or int, dates as "date:YYYY-MM-DD...", text as QString).
struct XlsFile {
    QStringList sheetNames;
    QList<QMap<QString, QVariant>> sheets;
    int error = FREEXL_OK;

    static QString cellName(unsigned row, unsigned short column) {
        QString letters;
        for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
        return letters + QString::number(row + 1);
    }

    static XlsFile read(const QString& path) {
        XlsFile file;
        const void* handle = nullptr;
        file.error = freexl_open(path.toLocal8Bit().constData(), &handle);
        if (file.error != FREEXL_OK || !handle) {
            if (file.error == FREEXL_OK) file.error = -1;
            freexl_close(handle);
            return file;
        }
        unsigned count = 0;
        freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
        for (unsigned s = 0; s < count; ++s) {
            const char* name = nullptr;
            freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name);
            file.sheetNames << QString::fromUtf8(name);
            freexl_select_active_worksheet(handle, static_cast<unsigned short>(s));
            unsigned rows = 0;
            unsigned short columns = 0;
            freexl_worksheet_dimensions(handle, &rows, &columns);
            QMap<QString, QVariant> cells;
            for (unsigned r = 0; r < rows; ++r)
                for (unsigned short c = 0; c < columns; ++c) {
                    FreeXL_CellValue v;
                    if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
                    QVariant value;
                    switch (v.type) {
                    case FREEXL_CELL_INT: value = double(v.value.int_value); break;
                    case FREEXL_CELL_DOUBLE: value = v.value.double_value; break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT: value = QString::fromUtf8(v.value.text_value); break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        value = QStringLiteral("date:") + QString::fromUtf8(v.value.text_value);
                        break;
                    default: continue;
                    }
                    cells.insert(cellName(r, c), value);
                }
            file.sheets << cells;
        }
        freexl_close(handle);
        return file;
    }
};

// Runs the independent checker on a file; returns its exit code and keeps its output for the message.
inline int xlscheck(const QString& path, QString* output, const QStringList& extra = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QUELVAR_XLSCHECK), QStringList{path} + extra);
    if (!p.waitForFinished(15 * 60 * 1000)) return -1;
    if (output) *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
