#pragma once

#include "platform/automation/OleVariant.h"
#include "platform/spreadsheet/objects/WorksheetObjects.h"

#include <vector>

namespace quelvar::spreadsheet {

class SpreadsheetApplication;

// A workbook: ActiveSheet, Worksheets(index), SaveAs(file), Saved, Close, Name; and, read-only, cutTexts
// (how many texts were cut to what a cell holds) and firstCutText (the first such cell's name, "B2").
class WorkbookObject : public automation::IDispatchObject, public automation::EnableDispatchRef<WorkbookObject> {
public:
    WorkbookObject(automation::DispatchWeakRef<SpreadsheetApplication> app, QString name);

    QString typeName() const override { return QStringLiteral("Workbook"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                      const QVariant& value) override;

    // Frees the data and disconnects every object that refers to it.
    void close();
    const WorkbookState& state() const { return *state_; }

private:
    static const automation::Member<WorkbookObject> members[];

    automation::DispatchWeakRef<SpreadsheetApplication> app_;
    QString name_;
    WorkbookStatePtr state_;
    std::vector<automation::DispatchRef<WorksheetObject>> sheets_;
};

} // namespace quelvar::spreadsheet
