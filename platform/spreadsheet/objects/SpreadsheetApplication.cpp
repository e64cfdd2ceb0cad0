/*
 * Answers automation calls by name on the application and on its Workbooks collection, and keeps
 * the list of open workbooks both work on. A call enters invoke, which refuses it once Quit has
 * run, then looks the name up in a static members table and has ole::callMember carry it out.
 * WorkbooksObject holds no list of its own but forwards to the application. The order of the list
 * matters, because its last entry is the active workbook.
 */
#include "platform/spreadsheet/objects/SpreadsheetApplication.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/automation/OleRegistry.h"
#include "platform/spreadsheet/objects/Registration.h"
#include "platform/spreadsheet/objects/WindowObject.h"
#include "platform/spreadsheet/objects/WorkbookObject.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;

// Nothing sets quit_ back to false, so after Quit even reading Name or Visible ends here.
void SpreadsheetApplication::requireRunning(QStringView member) const {
    if (quit_) throw EOleError(QStringLiteral("The server has quit (calling \"%1\")").arg(member));
}

const automation::Member<SpreadsheetApplication> SpreadsheetApplication::members[] = {
    {"Visible"_L1, 0,
     [](SpreadsheetApplication& app, QStringView, DispatchArgs) -> OleVariant { return app.visible_; },
     [](SpreadsheetApplication& app, QStringView member, DispatchArgs, const QVariant& value) {
         app.setVisible(ole::boolValue(app, member, value));
     }},
    {"Workbooks"_L1, 0,
     [](SpreadsheetApplication& app, QStringView, DispatchArgs) {
         // Each read makes a new collection object. It holds a counted reference, so the
         // application lives on while a script keeps the collection.
         return OleVariant(automation::makeDispatch<WorkbooksObject>(app.shared_from_this()));
     }},
    {"ActiveWorkbook"_L1, 0,
     [](SpreadsheetApplication& app, QStringView, DispatchArgs) {
         // With no workbook open the getter returns an empty OleVariant instead of throwing.
         return app.workbooks_.empty() ? OleVariant() : OleVariant(app.workbooks_.back());
     }},
    {"ActiveWindow"_L1, 0,
     [](SpreadsheetApplication& app, QStringView, DispatchArgs) {
         return app.workbooks_.empty() ? OleVariant()
                                       : OleVariant(automation::makeDispatch<WindowObject>(app.shared_from_this()));
     }},
    {"Quit"_L1, 0,
     [](SpreadsheetApplication& app, QStringView, DispatchArgs) {
         app.quit();
         return OleVariant();
     }},
    {"Name"_L1, 0,
     [](SpreadsheetApplication&, QStringView, DispatchArgs) {
         return OleVariant(QStringLiteral("Quelvar Spreadsheet"));
     }},
    {"DefaultSaveFormat"_L1, 0,
     [](SpreadsheetApplication& app, QStringView, DispatchArgs) {
         return OleVariant(app.defaultSaveFormat_);
     },
     [](SpreadsheetApplication& app, QStringView member, DispatchArgs, const QVariant& value) {
         const int format = ole::intValue(app, member, value);
         // The check comes before the store, so a refused number leaves the earlier format in
         // force.
         if (format != xlOpenXMLWorkbook && format != xlExcel8)
             ole::throwBadValue(app, member, value, "51 (.xlsx) or 56 (.xls)");
         app.defaultSaveFormat_ = format;
     }},
};

OleVariant SpreadsheetApplication::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                          const QVariant& value) {
    requireRunning(member);
    return ole::callMember(*this, ole::findMember<SpreadsheetApplication>(members, member), kind, member, args,
                           value);
}

// Hiding the application does not withdraw its registration; quit() does that.
void SpreadsheetApplication::setVisible(bool visible) {
    visible_ = visible;
    // A shown instance is one the user can work in, so others may attach to it.
    if (visible) registerActiveObject(SpreadsheetProgId, shared_from_this());
}

void SpreadsheetApplication::quit() {
    // A script may still hold a workbook, so dropping it from the list would not be enough:
    // close() frees its data and marks it closed. close() does not call removeWorkbook, so the
    // vector stays unchanged during the loop.
    for (auto& wb : workbooks_)
        wb->close();
    workbooks_.clear();
    quit_ = true;
    revokeActiveObject(SpreadsheetProgId, this);
}

automation::DispatchRef<WorkbookObject> SpreadsheetApplication::addWorkbook() {
    // created_ counts up and is not lowered on close: with Pasta1 and Pasta2 made and Pasta1
    // closed, the next is Pasta3. The weak reference keeps application and workbook from owning
    // each other. The format is read once here, so changing DefaultSaveFormat later does not
    // affect this workbook.
    auto wb = automation::makeDispatch<WorkbookObject>(
        weak_from_this(), QStringLiteral("Pasta%1").arg(++created_), defaultSaveFormat_ == xlOpenXMLWorkbook);
    workbooks_.push_back(wb);
    return wb;
}

void SpreadsheetApplication::removeWorkbook(const WorkbookObject* workbook) {
    // Matches by address, and an unknown workbook leaves the list as it is. Removing the last
    // entry makes the one before it active.
    std::erase_if(workbooks_, [&](const auto& wb) { return wb.get() == workbook; });
}

const automation::Member<WorkbooksObject> WorkbooksObject::members[] = {
    {"Add"_L1, 0,
     [](WorkbooksObject& workbooks, QStringView, DispatchArgs) { return OleVariant(workbooks.app_->addWorkbook()); }},
    {"Count"_L1, 0,
     [](WorkbooksObject& workbooks, QStringView, DispatchArgs) { return OleVariant(workbooks.app_->workbookCount()); }},
};

OleVariant WorkbooksObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                   const QVariant& value) {
    // Comes before the lookup, so after Quit an unknown name is also answered with the quit error.
    app_->requireRunning(member);
    return ole::callMember(*this, ole::findMember<WorkbooksObject>(members, member), kind, member, args, value);
}

} // namespace quelvar::spreadsheet
