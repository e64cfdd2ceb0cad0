#pragma once

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleVariant.h"

#include <vector>

namespace quelvar::spreadsheet {

class WorkbookObject;

// The file formats DefaultSaveFormat names, by Excel's numbers.
constexpr int xlOpenXMLWorkbook = 51; // .xlsx
constexpr int xlExcel8 = 56;          // .xls

// The in-process spreadsheet application: Visible, Workbooks (Add, Count), ActiveWorkbook, ActiveWindow,
// Quit, and DefaultSaveFormat, the format a workbook added later encodes its rows for as they are written
// (SaveAs still saves in either).
class SpreadsheetApplication : public automation::IDispatchObject,
                               public automation::EnableDispatchRef<SpreadsheetApplication> {
public:
    QString typeName() const override { return QStringLiteral("Application"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                      const QVariant& value) override;

    automation::DispatchRef<WorkbookObject> addWorkbook();
    void removeWorkbook(const WorkbookObject* workbook);
    int workbookCount() const { return int(workbooks_.size()); }
    // The workbook added last, or none.
    automation::DispatchRef<WorkbookObject> activeWorkbook() const {
        return workbooks_.empty() ? automation::DispatchRef<WorkbookObject>() : workbooks_.back();
    }
    void requireRunning(QStringView member) const;

private:
    void setVisible(bool visible);
    void quit();

    static const automation::Member<SpreadsheetApplication> members[];

    bool visible_ = false;
    bool quit_ = false;
    int defaultSaveFormat_ = xlOpenXMLWorkbook;
    int created_ = 0;
    std::vector<automation::DispatchRef<WorkbookObject>> workbooks_;
};

// The Workbooks collection of an application.
class WorkbooksObject : public automation::IDispatchObject {
public:
    explicit WorkbooksObject(automation::DispatchRef<SpreadsheetApplication> app) : app_(std::move(app)) {}
    QString typeName() const override { return QStringLiteral("Workbooks"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                      const QVariant& value) override;

private:
    static const automation::Member<WorkbooksObject> members[];

    automation::DispatchRef<SpreadsheetApplication> app_;
};

} // namespace quelvar::spreadsheet
