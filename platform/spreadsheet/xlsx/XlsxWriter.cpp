#include "platform/spreadsheet/xlsx/XlsxWriter.h"

#include "platform/spreadsheet/xlsx/Utf8.h"

#include <QFile>

#include <xlsxwriter.h>

namespace {

class Failure {
public:
    explicit Failure(QString message) : message(std::move(message)) {}
    QString message;
};

void check(lxw_error e, const char* what) {
    if (e != LXW_NO_ERROR)
        throw Failure(
            QStringLiteral("Could not %1: %2").arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(e))));
}

struct Formats {
    lxw_format* date;
    lxw_format* dateTime;
    lxw_format* time;
};

Formats addFormats(lxw_workbook* wb) {
    Formats f{workbook_add_format(wb), workbook_add_format(wb), workbook_add_format(wb)};
    format_set_num_format(f.date, "dd/mm/yyyy");
    format_set_num_format(f.dateTime, "dd/mm/yyyy hh:mm:ss");
    format_set_num_format(f.time, "hh:mm:ss");
    return f;
}

void writeSheet(lxw_workbook* wb, const SheetData& sheet, const StringTable& strings, const Formats& f) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.toUtf8().constData());
    if (!ws) throw Failure(QStringLiteral("Could not add the sheet \"%1\"").arg(sheet.name));
    if (sheet.orientation == PageOrientation::Landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    for (const auto& [col, width] : sheet.columnWidths)
        check(worksheet_set_column(ws, col, col, width, nullptr), "set a column width");

    std::string text;
    sheet.cells.forEachRow(0, UINT32_MAX, [&](std::uint32_t row, const Cell* cells, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            const Cell& c = cells[k];
            lxw_error e = LXW_NO_ERROR;
            switch (c.kind) {
            case CellKind::Empty:
                break;
            case CellKind::Number:
                e = worksheet_write_number(ws, row, c.col, c.number(), nullptr);
                break;
            case CellKind::Date:
                e = worksheet_write_number(ws, row, c.col, c.number(), f.date);
                break;
            case CellKind::DateTime:
                e = worksheet_write_number(ws, row, c.col, c.number(), f.dateTime);
                break;
            case CellKind::Time:
                e = worksheet_write_number(ws, row, c.col, c.number(), f.time);
                break;
            case CellKind::Bool:
                e = worksheet_write_boolean(ws, row, c.col, c.boolean(), nullptr);
                break;
            case CellKind::String:
                e = worksheet_write_string(ws, row, c.col, utf8Text(strings, c.stringIndex(), text), nullptr);
                break;
            }
            check(e, "write a cell");
        }
    });
}

} // namespace

bool writeXlsxWorkbook(const WorkbookData& book, const QString& path, QString* error) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb) {
        if (error) *error = QStringLiteral("Could not start the workbook \"%1\"").arg(path);
        return false;
    }
    try {
        const Formats f = addFormats(wb);
        for (const auto& sheet : book.sheets)
            writeSheet(wb, *sheet, book.strings, f);
    } catch (const Failure& failure) {
        // Closing still writes what it has; the caller discards the file.
        workbook_close(wb);
        if (error) *error = failure.message;
        return false;
    }
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        if (error)
            *error =
                QStringLiteral("Could not write \"%1\": %2").arg(path, QString::fromUtf8(lxw_strerror(e)));
        return false;
    }
    return true;
}
