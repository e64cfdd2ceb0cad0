/*
 * Answers automation calls, by member name, for the spreadsheet application and its workbook
 * collection. A call first passes requireRunning, then the checks of name, kind and argument
 * count, and only then acts. Both objects work on the application's workbook list, whose last
 * entry counts as the active workbook. Quitting empties that list and makes later calls on either
 * object throw.
 */
#include "platform/spreadsheet/Application.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/automation/OleRegistry.h"
#include "platform/spreadsheet/Registration.h"
#include "platform/spreadsheet/Window.h"
#include "platform/spreadsheet/Workbook.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;
using ole::sameName;

// WorkbooksObject calls this too, so a collection obtained before Quit fails in the same way
// afterwards.
void SpreadsheetApplication::requireRunning(QStringView member) const {
    if (quit_) throw EOleError(QStringLiteral("The server has quit (calling \"%1\")").arg(member));
}

OleVariant SpreadsheetApplication::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                          const QVariant& value) {
    requireRunning(member);
    if (sameName(member, "Visible"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        if (kind != DispatchKind::Put) return visible_;
        setVisible(ole::boolValue(*this, member, value));
        return {};
    }
    // The shared checks for these four members, whose branches below rely on them. Only Put is
    // refused, so a plain read of Quit quits as well.
    if (sameName(member, "Workbooks"_L1) || sameName(member, "ActiveWorkbook"_L1) ||
        sameName(member, "Quit"_L1) || sameName(member, "Name"_L1)) {
        if (kind == DispatchKind::Put) ole::throwNotWritable(*this, member);
        ole::requireArgs(*this, member, args, 0);
    }
    if (sameName(member, "ActiveWindow"_L1)) {
        if (kind == DispatchKind::Put) ole::throwNotWritable(*this, member);
        ole::requireArgs(*this, member, args, 0);
        if (workbooks_.empty()) return {};
        return OleVariant(automation::makeDispatch<WindowObject>(shared_from_this()));
    }
    if (sameName(member, "Workbooks"_L1))
        return OleVariant(automation::makeDispatch<WorkbooksObject>(shared_from_this()));
    // New workbooks go to the end of the list, so this is the latest one added that is still
    // there, or an empty value when there is none.
    if (sameName(member, "ActiveWorkbook"_L1))
        return workbooks_.empty() ? OleVariant() : OleVariant(workbooks_.back());
    if (sameName(member, "Quit"_L1)) {
        quit();
        return {};
    }
    if (sameName(member, "Name"_L1)) return QStringLiteral("Quelvar Spreadsheet");
    ole::throwUnknownMember(*this, member);
}

// Hiding the instance again leaves its registration in place until quit() revokes it.
void SpreadsheetApplication::setVisible(bool visible) {
    visible_ = visible;
    // A shown instance is one the user can work in, so others may attach to it.
    if (visible) registerActiveObject(SpreadsheetProgId, shared_from_this());
}

void SpreadsheetApplication::quit() {
    for (auto& wb : workbooks_)
        wb->close();
    workbooks_.clear();
    // From here on requireRunning throws for every member, a second Quit included.
    quit_ = true;
    revokeActiveObject(SpreadsheetProgId, this);
}

automation::DispatchRef<WorkbookObject> SpreadsheetApplication::addWorkbook() {
    // The workbook gets a weak reference, since a strong one would form a cycle with the list. The
    // counter is not lowered on removal: with Pasta2 removed, the next is Pasta3.
    auto wb = automation::makeDispatch<WorkbookObject>(weak_from_this(), QStringLiteral("Pasta%1").arg(++created_));
    workbooks_.push_back(wb);
    return wb;
}

// Matches by address; a workbook not in the list changes nothing.
void SpreadsheetApplication::removeWorkbook(const WorkbookObject* workbook) {
    std::erase_if(workbooks_, [&](const auto& wb) { return wb.get() == workbook; });
}

OleVariant WorkbooksObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                   const QVariant&) {
    app_->requireRunning(member);
    // Checked before the kind, so a Put to an unknown name is reported as unknown, not as
    // read-only.
    if (!sameName(member, "Add"_L1) && !sameName(member, "Count"_L1)) ole::throwUnknownMember(*this, member);
    if (kind == DispatchKind::Put) ole::throwNotWritable(*this, member);
    ole::requireArgs(*this, member, args, 0);
    if (sameName(member, "Count"_L1)) return app_->workbookCount();
    return OleVariant(app_->addWorkbook());
}

} // namespace quelvar::spreadsheet
