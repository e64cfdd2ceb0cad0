#pragma once

// The grid export components: the framework and the spreadsheet exporter.
#include "export/CustomDBGridExport.h"
#include "export/DBGridExcelExport.h"
