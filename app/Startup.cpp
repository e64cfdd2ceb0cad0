#include "app/Startup.h"

#include "platform/forms/QtTexts.h"
#include "platform/spreadsheet/Registration.h"

namespace quelvar::app {

void initializePlatform() {
    registerSpreadsheetApplication();
    loadPortugueseQtTexts();
}

} // namespace quelvar::app
