#pragma once

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleVariant.h"
#include "platform/spreadsheet/objects/WorkbookObjectState.h"
#include "platform/spreadsheet/model/CellName.h"

namespace quelvar::spreadsheet {

// A sheet: Name, PageSetup, Range(name), Columns.
class RangeObject;

class WorksheetObject : public automation::IDispatchObject, public automation::EnableDispatchRef<WorksheetObject> {
public:
    WorksheetObject(WorkbookStatePtr state, SheetData* sheet) : state_(std::move(state)), sheet_(sheet) {}

    QString typeName() const override { return QStringLiteral("Worksheet"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                      const QVariant& value) override;

    SheetData& sheet() const { return *sheet_; }
    WorkbookState& state() const { return *state_; }

private:
    static const automation::Member<WorksheetObject> members[];

    automation::OleVariant range(QStringView member, automation::DispatchArgs args);

    WorkbookStatePtr state_;
    SheetData* sheet_;
    automation::DispatchRef<RangeObject> spare_;
};

// One cell or an area: Value (one cell), NumberFormat (whole columns), Font, AutoFilter, Address.
class RangeObject : public automation::IDispatchObject {
public:
    RangeObject(WorkbookStatePtr state, SheetData* sheet, CellAddress at)
        : state_(std::move(state)), sheet_(sheet), at_(at), last_(at) {}
    RangeObject(WorkbookStatePtr state, SheetData* sheet, CellArea area)
        : state_(std::move(state)), sheet_(sheet), at_(area.first), last_(area.last) {}
    // Points the Range at another cell of its sheet; only for the sheet's own spare (WorksheetObject::range).
    void moveTo(CellAddress at) { at_ = last_ = at; }

    QString typeName() const override { return QStringLiteral("Range"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                      const QVariant& value) override;

private:
    static const automation::Member<RangeObject> members[];

    automation::OleVariant value() const;
    void setValue(const QVariant& value);
    [[noreturn]] void badValue(const QString& why) const;
    [[noreturn]] void notOneCell() const;
    // The members beyond Value, in RangeFormat.cpp: the number format of whole columns, the Font, the
    // autofilter over the area and the area's name.
    automation::OleVariant numberFormat() const;
    void setNumberFormat(QStringView member, const QVariant& value);
    automation::OleVariant font();
    void autoFilter();
    QString address() const;

    WorkbookStatePtr state_;
    SheetData* sheet_;
    CellAddress at_;
    CellAddress last_; // the area's other corner; at_ for one cell
};

// The sheet's page set-up: Orientation (1 portrait, 2 landscape).
class PageSetupObject : public automation::IDispatchObject {
public:
    explicit PageSetupObject(automation::DispatchRef<WorksheetObject> sheet) : sheet_(std::move(sheet)) {}
    QString typeName() const override { return QStringLiteral("PageSetup"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                      const QVariant& value) override;

private:
    static const automation::Member<PageSetupObject> members[];

    automation::DispatchRef<WorksheetObject> sheet_;
};

// All columns of the sheet: AutoFit.
class ColumnsObject : public automation::IDispatchObject {
public:
    explicit ColumnsObject(automation::DispatchRef<WorksheetObject> sheet) : sheet_(std::move(sheet)) {}
    QString typeName() const override { return QStringLiteral("Columns"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                      const QVariant& value) override;

private:
    static const automation::Member<ColumnsObject> members[];

    automation::DispatchRef<WorksheetObject> sheet_;
};

} // namespace quelvar::spreadsheet
