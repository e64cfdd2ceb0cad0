/*
 * Answers the members of a workbook's sheet collection: Count, Item and Add. It keeps no list of
 * its own and passes the work to the workbook, so it shows sheets added after it was made. Scripts
 * count sheets from 1, the workbook from 0.
 */
#include "platform/spreadsheet/Worksheets.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/Workbook.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;
using ole::sameName;

OleVariant WorksheetsObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args, const QVariant&) {
    requireOpen(book_->state(), member);
    if (kind == DispatchKind::Put) {
        if (sameName(member, "Add"_L1) || sameName(member, "Count"_L1) || sameName(member, "Item"_L1))
            ole::throwNotWritable(*this, member);
        ole::throwUnknownMember(*this, member);
    }
    if (sameName(member, "Count"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        return int(book_->sheetCount());
    }
    if (sameName(member, "Item"_L1)) {
        ole::requireArgs(*this, member, args, 1);
        return OleVariant(book_->sheetAt(ole::intValue(*this, member, args.front()) - 1));
    }
    if (sameName(member, "Add"_L1)) {
        if (args.size() > 2) ole::throwArgCount(*this, member, args, 2);
        // Before and After name a sheet of this workbook; an empty argument is one left out.
        auto place = [&](qsizetype i) -> int {
            // Here -1 stands only for an argument left out; a value that is not a sheet of this
            // workbook throws below instead.
            if (i >= args.size() || !args[i].isValid() || args[i].isNull()) return -1;
            const DispatchPtr* sheet = dispatchOf(args[i]);
            const int at = sheet ? book_->indexOf(sheet->get()) : -1;
            if (at < 0) ole::throwBadValue(*this, member, args[i], "a sheet of this workbook");
            return at;
        };
        const int before = place(0), after = place(1);
        if (before >= 0 && after >= 0)
            throw EOleError(QStringLiteral("Worksheets.Add: use Before ou After, não os dois"));
        const int active = book_->indexOf(book_->activeSheet().get());
        // With three sheets, Before the second gives 1, and After the third gives 3, which
        // appends. With neither, the new sheet takes the active one's index and pushes it one
        // place on.
        const std::size_t index = std::size_t(before >= 0 ? before : after >= 0 ? after + 1 : active);
        // The workbook makes the new sheet active, so a following Add without arguments goes in
        // front of it.
        return OleVariant(book_->addSheet(index));
    }
    ole::throwUnknownMember(*this, member);
}

} // namespace quelvar::spreadsheet
