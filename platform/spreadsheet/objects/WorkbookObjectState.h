#pragma once

#include "platform/spreadsheet/model/WorkbookData.h"

#include <memory>

namespace quelvar::spreadsheet {

// A workbook's data and the flags its automation objects share; ranges and sheets keep it alive.
struct WorkbookState {
    WorkbookData data;
    bool saved = true;
    bool closed = false;
    // Texts longer than a cell holds, cut to fit as they were put, and the name of the first such cell.
    quint64 cutTexts = 0;
    QString firstCutText;
};

using WorkbookStatePtr = std::shared_ptr<WorkbookState>;

[[noreturn]] void throwClosed(QStringView member);

// Throws automation::EOleError when the workbook was closed.
inline void requireOpen(const WorkbookState& state, QStringView member) {
    if (state.closed) [[unlikely]]
        throwClosed(member);
}

} // namespace quelvar::spreadsheet
