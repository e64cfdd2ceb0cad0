#include "app/Startup.h"

#include "platform/spreadsheet/Registration.h"

void initializePlatform() { registerSpreadsheetApplication(); }
