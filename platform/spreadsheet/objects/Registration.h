#pragma once

#include <QString>

namespace quelvar::spreadsheet {

// The programmatic identifier the spreadsheet application answers to.
inline const QString SpreadsheetProgId = QStringLiteral("Excel.Application");

// Registers the in-process spreadsheet application under SpreadsheetProgId; call once at start-up.
// Calling it again re-registers the same class.
void registerSpreadsheetApplication();

} // namespace quelvar::spreadsheet
