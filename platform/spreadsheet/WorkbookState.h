#pragma once

#include "platform/spreadsheet/model/SheetData.h"

#include <memory>

namespace quelvar::spreadsheet {

// A workbook's data and the flags its automation objects share; ranges and sheets keep it alive.
struct WorkbookState {
    WorkbookData data;
    bool saved = true;
    bool closed = false;
};

using WorkbookStatePtr = std::shared_ptr<WorkbookState>;

[[noreturn]] void throwClosed(QStringView member);

// Throws automation::EOleError when the workbook was closed.
inline void requireOpen(const WorkbookState& state, QStringView member) {
    if (state.closed) [[unlikely]]
        throwClosed(member);
}

} // namespace quelvar::spreadsheet
