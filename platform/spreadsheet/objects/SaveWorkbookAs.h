#pragma once

#include "platform/spreadsheet/model/WorkbookData.h"

#include <QString>

namespace quelvar::spreadsheet {

// Saves the workbook under fileName: .xlsx when the name ends so, else .xls; "-" is standard output.
// OutputFile decides how the name is written, so a failure leaves any earlier file as it was. Throws
// automation::EOleError with the reason.
void saveWorkbookAs(const WorkbookData& book, const QString& fileName);

} // namespace quelvar::spreadsheet
