#pragma once

#include "platform/spreadsheet/model/WorkbookData.h"

#include <QIODevice>

namespace quelvar::spreadsheet {

// Writes the workbook as a BIFF8 .xls file to the device. A sheet longer than the format's 65,536 rows goes
// on in sheets "Name (2)", "Name (3)"..., each starting with a copy of the first row. Returns false with a
// message when the device fails or the data does not fit the format.
bool writeXlsWorkbook(const WorkbookData& book, QIODevice& device, QString* error = nullptr);

} // namespace quelvar::spreadsheet
