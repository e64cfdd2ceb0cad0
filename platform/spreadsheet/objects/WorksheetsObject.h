#pragma once

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleVariant.h"

namespace quelvar::spreadsheet {

class WorkbookObject;

// The Worksheets collection of a workbook: Add([Before], [After]), Count, Item(index). Add puts the new
// sheet before the active one unless told otherwise, and makes it the active sheet.
class WorksheetsObject : public automation::IDispatchObject {
public:
    explicit WorksheetsObject(automation::DispatchRef<WorkbookObject> book) : book_(std::move(book)) {}
    QString typeName() const override { return QStringLiteral("Worksheets"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                                  const QVariant& value) override;

private:
    static const automation::Member<WorksheetsObject> members[];

    automation::OleVariant add(QStringView member, automation::DispatchArgs args);

    automation::DispatchRef<WorkbookObject> book_;
};

} // namespace quelvar::spreadsheet
