#include "app/Startup.h"

#include "platform/forms/QtTexts.h"
#include "platform/spreadsheet/Registration.h"

void initializePlatform() {
    registerSpreadsheetApplication();
    loadPortugueseQtTexts();
}
