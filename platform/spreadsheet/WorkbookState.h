#pragma once

#include "platform/spreadsheet/model/SheetData.h"

#include <memory>

// A workbook's data and the flags its automation objects share; ranges and sheets keep it alive.
struct WorkbookState {
    WorkbookData data;
    bool saved = true;
    bool closed = false;
};

using WorkbookStatePtr = std::shared_ptr<WorkbookState>;

// Throws EOleError when the workbook was closed.
void requireOpen(const WorkbookState& state, QStringView member);
