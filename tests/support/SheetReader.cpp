/*
 * Turns a spreadsheet file into typed cells keyed by zero-based row and column, whichever format
 * it has. The file's suffix picks the path: FreeXL reads within this process, while openpyxl runs
 * in a Python child whose JSON output is parsed back into the same structures. Cells without a
 * value are left out on both paths, so a missing key means an empty cell. The error string is
 * written only on failure and never cleared, so a caller that tests it must pass it in empty.
 */
#include "tests/support/SheetReader.h"
#include "tests/support/ChildProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <freexl.h>

namespace {

QList<SeenSheet> readXls(const QString& path, QString& error) {
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK || !handle) {
        error = QStringLiteral("freexl cannot open %1").arg(path);
        return {};
    }
    QList<SeenSheet> sheets;
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned short s = 0; s < count; ++s) {
        SeenSheet sheet;
        const char* name = nullptr;
        freexl_get_worksheet_name(handle, s, &name);
        sheet.name = QString::fromUtf8(name);
        // FreeXL reads dimensions and cells from the active worksheet, so this must come before
        // both calls below.
        freexl_select_active_worksheet(handle, s);
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(handle, &rows, &cols);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
                SeenCell cell;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    // Widened to double so that integers and doubles share one kind and one value
                    // type: a stored 42 becomes 42.0.
                    cell = {QStringLiteral("number"), double(v.value.int_value)};
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell = {QStringLiteral("number"), v.value.double_value};
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell = {QStringLiteral("text"), QString::fromUtf8(v.value.text_value)};
                    break;
                case FREEXL_CELL_DATE:
                    cell = {QStringLiteral("date"), QString::fromUtf8(v.value.text_value)};
                    break;
                case FREEXL_CELL_DATETIME:
                    cell = {QStringLiteral("datetime"), QString::fromUtf8(v.value.text_value)};
                    break;
                case FREEXL_CELL_TIME:
                    cell = {QStringLiteral("time"), QString::fromUtf8(v.value.text_value)};
                    break;
                default:
                    // Skips the insert as well, since continue inside the switch moves on to the
                    // next column.
                    continue;
                }
                sheet.cells.insert({int(r), int(c)}, cell);
            }
        }
        sheets.append(sheet);
    }
    freexl_close(handle);
    return sheets;
}

} // namespace

QList<SeenSheet> seenSheetsFromJson(const QByteArray& json) {
    QList<SeenSheet> sheets;
    // [["A", [[0, 2, "text", "x"]]]] gives one sheet "A" with "x" at row 0, column 2. Input that
    // does not parse yields an empty list, with no error reported.
    for (const QJsonValue& s : QJsonDocument::fromJson(json).array()) {
        SeenSheet sheet;
        sheet.name = s[0].toString();
        for (const QJsonValue& c : s[1].toArray()) {
            const QJsonArray a = c.toArray();
            sheet.cells.insert({a[0].toInt(), a[1].toInt()}, {a[2].toString(), a[3].toVariant()});
        }
        sheets.append(sheet);
    }
    return sheets;
}

namespace {

// Recorded dimensions are reset so that rows come from the data itself. bool is tested before int
// because Python's bool is a subclass of int. Only an 'h' in the number format separates a
// datetime from a date: yyyy-mm-dd gives a date, dd/mm/yyyy hh:mm a datetime. openpyxl counts from
// one, hence the subtractions.
const char* OpenpyxlScript = R"(
import datetime, json, sys, openpyxl
wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'), read_only=True)
out = []
for ws in wb.worksheets:
    ws.reset_dimensions()
    cells = []
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None or getattr(c, 'row', None) is None: continue
            if isinstance(v, bool): k = 'bool'
            elif isinstance(v, (int, float)): k, v = 'number', float(v)
            elif isinstance(v, datetime.datetime):
                if 'h' in c.number_format: k, v = 'datetime', v.strftime('%Y-%m-%d %H:%M:%S')
                else: k, v = 'date', v.strftime('%Y-%m-%d')
            elif isinstance(v, datetime.time): k, v = 'time', v.strftime('%H:%M:%S')
            else: k = 'text'
            cells.append([c.row - 1, c.column - 1, k, v])
    out.append([ws.title, cells])
json.dump(out, sys.stdout)
)";

QList<SeenSheet> readXlsx(const QString& path, QString& error) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(OpenpyxlScript), path});
    // The exit code means something only once the process has ended, so the wait's result is
    // tested first.
    if (const QString unfinished = waitForEnd(python, 300000);
        !unfinished.isEmpty() || python.exitCode() != 0) {
        error = QStringLiteral("openpyxl cannot read %1: %2")
                    .arg(path, unfinished + QString::fromUtf8(python.readAllStandardError()));
        return {};
    }
    return seenSheetsFromJson(python.readAllStandardOutput());
}

} // namespace

// Any suffix other than .xlsx, in whatever case, goes to FreeXL.
QList<SeenSheet> readWorkbook(const QString& path, QString& error) {
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? readXlsx(path, error)
                                                                      : readXls(path, error);
}
