#pragma once

#include "platform/spreadsheet/model/WorkbookData.h"

#include <QIODevice>

namespace quelvar::spreadsheet {

// Writes the workbook as an Office Open XML .xlsx package to the device, strictly front to back (a pipe
// will do). A sheet longer than the format's 1,048,576 rows goes on in sheets "Name (2)", "Name (3)"...,
// each starting with a copy of the first row. Returns false with a message when the device fails or a cell
// lies beyond the format's 16,384 columns.
bool writeXlsxWorkbook(const WorkbookData& book, QIODevice& out, QString* error = nullptr);

// Settings the tests reach: a small sheet to see rows spill over, ZIP64 records on a small file.
struct XlsxOptions {
    std::uint32_t rowsPerSheet = 1048576;
    bool forceZip64 = false;
};
bool writeXlsxWorkbook(const WorkbookData& book, QIODevice& out, QString* error, const XlsxOptions& options);

} // namespace quelvar::spreadsheet
