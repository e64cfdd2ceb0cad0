#include "platform/spreadsheet/Registration.h"

#include "platform/automation/OleRegistry.h"
#include "platform/spreadsheet/Application.h"

void registerSpreadsheetApplication() {
    registerOleClass(SpreadsheetProgId,
                     [] { return std::make_shared<spreadsheet::SpreadsheetApplication>(); });
}
