#pragma once

#include "platform/automation/OleVariant.h"
#include "platform/spreadsheet/Worksheet.h"

#include <vector>

namespace spreadsheet {

class SpreadsheetApplication;

// A workbook: ActiveSheet, Worksheets(index), SaveAs(file), Saved, Close, Name.
class WorkbookObject : public IDispatchObject, public std::enable_shared_from_this<WorkbookObject> {
public:
    WorkbookObject(std::weak_ptr<SpreadsheetApplication> app, QString name);

    QString typeName() const override { return QStringLiteral("Workbook"); }
    OleVariant invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                      const QVariant& value) override;

    // Frees the data and disconnects every object that refers to it.
    void close();
    const WorkbookState& state() const { return *state_; }

private:
    std::weak_ptr<SpreadsheetApplication> app_;
    QString name_;
    WorkbookStatePtr state_;
    std::vector<std::shared_ptr<WorksheetObject>> sheets_;
};

// Saves the workbook under fileName: .xlsx when the name ends so, else .xls; "-" is standard output.
// OutputFile decides how the name is written, so a failure leaves any earlier file as it was. Throws
// EOleError with the reason.
void saveWorkbookAs(const WorkbookData& book, const QString& fileName);

} // namespace spreadsheet
