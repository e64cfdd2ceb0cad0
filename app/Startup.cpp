#include "app/Startup.h"

#include "platform/forms/QtTexts.h"
#include "platform/spreadsheet/Registration.h"

using namespace quelvar::spreadsheet;

namespace quelvar::app {

void initializePlatform() {
    registerSpreadsheetApplication();
    loadPortugueseQtTexts();
}

} // namespace quelvar::app
