#pragma once

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleVariant.h"

namespace quelvar::spreadsheet {

class SpreadsheetApplication;
struct SheetData;

// The application's ActiveWindow: SplitRow, SplitColumn and FreezePanes, for the active workbook's active
// sheet at the time of each call. Frozen panes keep the rows above and the columns left of the split in view.
class WindowObject : public automation::IDispatchObject {
public:
    explicit WindowObject(automation::DispatchRef<SpreadsheetApplication> app) : app_(std::move(app)) {}
    QString typeName() const override { return QStringLiteral("Window"); }
    automation::OleVariant invoke(automation::DispatchKind kind, QStringView member, automation::DispatchArgs args,
                                  const QVariant& value) override;

private:
    static const automation::Member<WindowObject> members[];

    // The active sheet now; throws EOleError when no workbook is open.
    SheetData& sheet(QStringView member) const;
    void changed() const;

    automation::DispatchRef<SpreadsheetApplication> app_;
};

} // namespace quelvar::spreadsheet
