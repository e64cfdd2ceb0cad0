/*
 * Answers late-bound calls on a workbook's sheet collection. invoke() looks the member name up in
 * a static table, whose lambdas act on the workbook held in book_. Adding a sheet first turns the
 * optional Before and After arguments into one zero-based index, which the workbook then uses to
 * insert it.
 */
#include "platform/spreadsheet/objects/WorksheetsObject.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/objects/WorkbookObject.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;

// Add has -1 where the others give a count, and add() checks the number of arguments itself.
const automation::Member<WorksheetsObject> WorksheetsObject::members[] = {
    {"Add"_L1, -1, [](WorksheetsObject& sheets, QStringView member, DispatchArgs args) { return sheets.add(member, args); }},
    {"Count"_L1, 0,
     [](WorksheetsObject& sheets, QStringView, DispatchArgs) { return OleVariant(int(sheets.book_->sheetCount())); }},
    {"Item"_L1, 1,
     [](WorksheetsObject& sheets, QStringView member, DispatchArgs args) {
         // Callers count sheets from 1 and the workbook from 0, so Item(1) asks for sheetAt(0).
         return OleVariant(sheets.book_->sheetAt(ole::intValue(sheets, member, args.front()) - 1));
     }},
};

OleVariant WorksheetsObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args, const QVariant& value) {
    return ole::callMember(*this, ole::findMember<WorksheetsObject>(members, member), kind, member, args, value,
                           [&] { requireOpen(book_->state(), member); });
}

OleVariant WorksheetsObject::add(QStringView member, DispatchArgs args) {
    if (args.size() > 2) ole::throwArgCount(*this, member, args, 2);
    // Before and After name a sheet of this workbook; an empty argument is one left out.
    auto place = [&](qsizetype i) -> int {
        if (i >= args.size() || !args[i].isValid() || args[i].isNull()) return -1;
        const DispatchPtr* sheet = dispatchOf(args[i]);
        const int at = sheet ? book_->indexOf(sheet->get()) : -1;
        if (at < 0) ole::throwBadValue(*this, member, args[i], "a sheet of this workbook");
        return at;
    };
    const int before = place(0), after = place(1);
    if (before >= 0 && after >= 0) throw EOleError(QStringLiteral("Worksheets.Add: use Before ou After, não os dois"));
    const int active = book_->indexOf(book_->activeSheet().get());
    // Before sheet 2 means index 2 and after it index 3; with neither, the new sheet takes the
    // active one's index.
    const std::size_t index = std::size_t(before >= 0 ? before : after >= 0 ? after + 1 : active);
    return OleVariant(book_->addSheet(index));
}

} // namespace quelvar::spreadsheet
