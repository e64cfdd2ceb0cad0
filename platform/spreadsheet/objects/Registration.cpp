/*
 * Ties SpreadsheetProgId to a factory in the automation registry; each run of the factory makes a
 * new SpreadsheetApplication.
 */
#include "platform/spreadsheet/objects/Registration.h"

#include "platform/automation/OleRegistry.h"
#include "platform/spreadsheet/objects/SpreadsheetApplication.h"

namespace quelvar::spreadsheet {

using namespace quelvar::automation;

void registerSpreadsheetApplication() {
    registerOleClass(SpreadsheetProgId,
                     [] { return automation::makeDispatch<SpreadsheetApplication>(); });
}

} // namespace quelvar::spreadsheet
