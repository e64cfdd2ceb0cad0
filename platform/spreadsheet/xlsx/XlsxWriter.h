#pragma once

#include "platform/spreadsheet/model/SheetData.h"

// Writes the workbook as an Office Open XML .xlsx file at path, streaming rows in constant memory.
// Returns false with a message when the file cannot be written.
bool writeXlsxWorkbook(const WorkbookData& book, const QString& path, QString* error = nullptr);
