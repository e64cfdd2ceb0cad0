/*
 * Exposes the split position and the frozen state of whichever sheet is active when a call
 * arrives. No sheet is remembered: each access goes from the application to its last workbook and
 * on to that workbook's active sheet, so one WindowObject follows along as workbooks and sheets
 * are added. A setter checks its value, stores it in the sheet and then calls changed() to mark
 * the workbook unsaved.
 */
#include "platform/spreadsheet/objects/WindowObject.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/objects/SpreadsheetApplication.h"
#include "platform/spreadsheet/objects/WorkbookObject.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;

// The reference is good for the current call only, since closing the workbook frees the sheet
// behind it.
SheetData& WindowObject::sheet(QStringView member) const {
    const auto book = app_->activeWorkbook();
    if (!book) throw EOleError(QStringLiteral("Nenhuma pasta de trabalho aberta (chamando \"%1\")").arg(member));
    requireOpen(book->state(), member);
    return book->activeSheet()->sheet();
}

void WindowObject::changed() const {
    if (const auto book = app_->activeWorkbook()) book->activeSheet()->state().saved = false;
}

const automation::Member<WindowObject> WindowObject::members[] = {
    {"SplitRow"_L1, 0,
     [](WindowObject& w, QStringView member, DispatchArgs) { return OleVariant(qlonglong(w.sheet(member).splitRows)); },
     [](WindowObject& w, QStringView member, DispatchArgs, const QVariant& value) {
         const int n = ole::intValue(w, member, value);
         // Zero is accepted, while MaxRows itself is refused, so at least one row stays below the
         // split. The test must precede the unsigned cast, which would turn -1 into 4294967295.
         if (n < 0 || qint64(n) >= qint64(MaxRows)) ole::throwBadValue(w, member, value, "a row count within the sheet");
         w.sheet(member).splitRows = std::uint32_t(n);
         w.changed();
     }},
    {"SplitColumn"_L1, 0,
     [](WindowObject& w, QStringView member, DispatchArgs) { return OleVariant(int(w.sheet(member).splitColumns)); },
     [](WindowObject& w, QStringView member, DispatchArgs, const QVariant& value) {
         const int n = ole::intValue(w, member, value);
         // Without this test the 16-bit cast would wrap: 65536 would be stored as 0.
         if (n < 0 || n >= MaxColumns) ole::throwBadValue(w, member, value, "a column count within the sheet");
         w.sheet(member).splitColumns = std::uint16_t(n);
         w.changed();
     }},
    {"FreezePanes"_L1, 0,
     [](WindowObject& w, QStringView member, DispatchArgs) { return OleVariant(w.sheet(member).frozen); },
     [](WindowObject& w, QStringView member, DispatchArgs, const QVariant& value) {
         w.sheet(member).frozen = ole::boolValue(w, member, value);
         w.changed();
     }},
};

OleVariant WindowObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args, const QVariant& value) {
    return ole::callMember(*this, ole::findMember<WindowObject>(members, member), kind, member, args, value,
                           [&] { app_->requireRunning(member); });
}

} // namespace quelvar::spreadsheet
