/*
 * Reads and sets the split and freeze settings of the active sheet. The window stores none of
 * them: each call finds the application's active workbook and that workbook's active sheet, so the
 * same object follows a change of either.
 */
#include "platform/spreadsheet/Window.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/Application.h"
#include "platform/spreadsheet/Workbook.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;
using ole::sameName;

OleVariant WindowObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args, const QVariant& value) {
    const bool row = sameName(member, "SplitRow"_L1), column = sameName(member, "SplitColumn"_L1);
    // The name is tested first, so an unknown member is reported as such even with no workbook
    // open.
    if (!row && !column && !sameName(member, "FreezePanes"_L1)) ole::throwUnknownMember(*this, member);
    app_->requireRunning(member);
    ole::requireArgs(*this, member, args, 0);
    const auto book = app_->activeWorkbook();
    if (!book) throw EOleError(QStringLiteral("Nenhuma pasta de trabalho aberta (chamando \"%1\")").arg(member));
    requireOpen(book->state(), member);
    const auto sheet = book->activeSheet();
    SheetData& data = sheet->sheet();
    if (kind != DispatchKind::Put) {
        if (row) return qlonglong(data.splitRows);
        if (column) return int(data.splitColumns);
        return data.frozen;
    }
    if (row || column) {
        const int n = ole::intValue(*this, member, value);
        // Zero means no split; the highest value is one less than the sheet's size, which leaves a
        // row or column beyond the split.
        if (n < 0 || (row ? qint64(n) >= qint64(MaxRows) : n >= MaxColumns))
            ole::throwBadValue(*this, member, value, row ? "a row count within the sheet" : "a column count within the sheet");
        if (row)
            data.splitRows = std::uint32_t(n);
        else
            data.splitColumns = std::uint16_t(n);
    } else {
        // The split counts are left alone, so they may be set before or after freezing.
        data.frozen = ole::boolValue(*this, member, value);
    }
    sheet->state().saved = false;
    return {};
}

} // namespace quelvar::spreadsheet
