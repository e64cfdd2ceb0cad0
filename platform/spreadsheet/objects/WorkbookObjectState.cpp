/*
 * Builds and throws the error for calls on a closed workbook, out of line so that the inline
 * requireOpen stays small.
 */
#include "platform/spreadsheet/objects/WorkbookObjectState.h"

#include "platform/automation/OleError.h"

namespace quelvar::spreadsheet {

void throwClosed(QStringView member) {
    throw automation::EOleError(
        QStringLiteral("Object disconnected: the workbook was closed (calling \"%1\")").arg(member));
}

} // namespace quelvar::spreadsheet
