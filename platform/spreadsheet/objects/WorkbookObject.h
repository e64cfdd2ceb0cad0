#pragma once

#include "platform/automation/OleVariant.h"
#include "platform/spreadsheet/objects/WorksheetObjects.h"

#include <vector>

namespace quelvar::spreadsheet {

class SpreadsheetApplication;
class ParallelDeflate;

// A workbook: ActiveSheet, Worksheets(index) and Worksheets (Add, Count, Item), SaveAs(file), Saved, Close,
// Name; and, read-only, cutTexts
// (how many texts were cut to what a cell holds) and firstCutText (the first such cell's name, "B2").
class WorkbookObject : public automation::IDispatchObject, public automation::EnableDispatchRef<WorkbookObject> {
public:
    // xlsxAhead: the sheets encode their rows for .xlsx as they go to disk.
    WorkbookObject(automation::DispatchWeakRef<SpreadsheetApplication> app, QString name, bool xlsxAhead);

    QString typeName() const override { return QStringLiteral("Workbook"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                      const QVariant& value) override;

    // Frees the data and disconnects every object that refers to it.
    void close();
    const WorkbookState& state() const { return *state_; }
    // The sheet ActiveSheet names; the one added last, else the first.
    automation::DispatchRef<WorksheetObject> activeSheet() const { return sheets_.at(active_); }
    std::size_t sheetCount() const { return sheets_.size(); }
    // The sheet at index (from 0); throws EOleError when there is none.
    automation::DispatchRef<WorksheetObject> sheetAt(int index) const;
    // Inserts a new sheet "PlanN" at index (from 0) and makes it the active sheet.
    automation::DispatchRef<WorksheetObject> addSheet(std::size_t index);
    // Where a sheet stands, from 0, or -1 when it is not one of this workbook's.
    int indexOf(const automation::IDispatchObject* sheet) const;

private:
    static const automation::Member<WorkbookObject> members[];

    std::unique_ptr<SheetData> newSheet(QString name);

    automation::DispatchWeakRef<SpreadsheetApplication> app_;
    QString name_;
    WorkbookStatePtr state_;
    std::vector<automation::DispatchRef<WorksheetObject>> sheets_;
    std::size_t active_ = 0;
    bool xlsxAhead_;
    std::shared_ptr<ParallelDeflate> deflate_; // the sheets' encoders', once there is one
};

} // namespace quelvar::spreadsheet
