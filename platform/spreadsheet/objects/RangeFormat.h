#pragma once

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleVariant.h"
#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/objects/WorkbookObjectState.h"

namespace quelvar::spreadsheet {

// The Font of a Range: Bold. Bold marks the cells the area holds now; a cell written later keeps its own.
class FontObject : public automation::IDispatchObject {
public:
    FontObject(WorkbookStatePtr state, SheetData* sheet, CellArea area)
        : state_(std::move(state)), sheet_(sheet), area_(area) {}
    QString typeName() const override { return QStringLiteral("Font"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                                  const QVariant& value) override;

private:
    static const automation::Member<FontObject> members[];

    bool bold() const;
    void setBold(bool bold);

    WorkbookStatePtr state_;
    SheetData* sheet_;
    CellArea area_;
};

} // namespace quelvar::spreadsheet
