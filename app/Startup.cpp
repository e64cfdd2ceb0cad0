/*
 * Sets up spreadsheet automation and Qt's texts; main calls it after creating QApplication, before
 * building the window.
 */
#include "app/Startup.h"

#include "platform/forms/QtTexts.h"
#include "platform/spreadsheet/objects/Registration.h"

using namespace quelvar::spreadsheet;
using namespace quelvar::forms;

namespace quelvar::app {

void initializePlatform() {
    registerSpreadsheetApplication();
    loadPortugueseQtTexts();
}

} // namespace quelvar::app
