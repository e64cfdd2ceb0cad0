/*
 * Registers a factory under SpreadsheetProgId; each call of the factory makes a new
 * SpreadsheetApplication object.
 */
#include "platform/spreadsheet/Registration.h"

#include "platform/automation/OleRegistry.h"
#include "platform/spreadsheet/Application.h"

namespace quelvar::spreadsheet {

using namespace quelvar::automation;

void registerSpreadsheetApplication() {
    registerOleClass(SpreadsheetProgId,
                     [] { return automation::makeDispatch<SpreadsheetApplication>(); });
}

} // namespace quelvar::spreadsheet
