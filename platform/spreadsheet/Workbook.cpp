/*
 * Keeps a workbook's sheets and answers its automation members. Each sheet exists twice, as
 * SheetData in the shared state and as the WorksheetObject that scripts hold, and both lists keep
 * the same order, so one index serves both. Changes clear the saved flag and a successful SaveAs
 * sets it. Closing marks the shared state first, which is how sheets and ranges still held
 * elsewhere learn that their data is gone.
 */
#include "platform/spreadsheet/Workbook.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/Application.h"
#include "platform/spreadsheet/SaveWorkbook.h"
#include "platform/spreadsheet/Worksheets.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;
using ole::sameName;

WorkbookObject::WorkbookObject(automation::DispatchWeakRef<SpreadsheetApplication> app, QString name)
    : app_(std::move(app)), name_(std::move(name)), state_(std::make_shared<WorkbookState>()) {
    auto sheet = std::make_unique<SheetData>();
    sheet->name = QStringLiteral("Plan1");
    // The object gets a plain pointer to the data, taken before the move below empties the
    // unique_ptr. The move leaves the data at the same address, so the pointer stays good while
    // the state owns it.
    sheets_.push_back(automation::makeDispatch<WorksheetObject>(state_, sheet.get()));
    state_->data.sheets.push_back(std::move(sheet));
}

// The index counts from 0, but the message shows the number a script used, counted from 1.
automation::DispatchRef<WorksheetObject> WorkbookObject::sheetAt(int index) const {
    if (index < 0 || index >= int(sheets_.size()))
        throw EOleError(QStringLiteral("A pasta de trabalho não tem a planilha %1").arg(index + 1));
    return sheets_[std::size_t(index)];
}

// Compares identity, not names; -1 means the object is not a sheet of this workbook.
int WorkbookObject::indexOf(const automation::IDispatchObject* sheet) const {
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == sheet) return int(i);
    return -1;
}

automation::DispatchRef<WorksheetObject> WorkbookObject::addSheet(std::size_t index) {
    // "PlanN" after the highest N in use, as a new sheet is named.
    int number = 0;
    for (const auto& s : state_->data.sheets) {
        bool ok = false;
        // "Plan1" and "Plan3" give 3, so the new sheet is "Plan4"; the gap is not filled. "Plan"
        // alone or "Plan2b" does not parse and is passed over.
        const int n = s->name.startsWith(QLatin1String("Plan")) ? s->name.mid(4).toInt(&ok) : 0;
        if (ok) number = std::max(number, n);
    }
    auto sheet = std::make_unique<SheetData>();
    sheet->name = QStringLiteral("Plan%1").arg(number + 1);
    // An index past the end appends.
    index = std::min(index, sheets_.size());
    auto object = automation::makeDispatch<WorksheetObject>(state_, sheet.get());
    sheets_.insert(sheets_.begin() + std::ptrdiff_t(index), object);
    // Inserted at the same place as the object above; if the two lists differed, an index would
    // pair an object with another sheet's data.
    state_->data.sheets.insert(state_->data.sheets.begin() + std::ptrdiff_t(index), std::move(sheet));
    active_ = index;
    state_->saved = false;
    return object;
}

void WorkbookObject::close() {
    // Objects still held share this state and have plain pointers into the sheets freed below. The
    // flag makes their requireOpen throw before they follow one.
    state_->closed = true;
    state_->data.strings.clear(); // first: it may still hold places in the sheets' cells
    for (auto& sheet : state_->data.sheets)
        clearSheet(*sheet);
    state_->data.sheets.clear();
    sheets_.clear();
    active_ = 0;
}

OleVariant WorkbookObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                  const QVariant& value) {
    requireOpen(*state_, member);
    if (sameName(member, "Saved"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        if (kind != DispatchKind::Put) return state_->saved;
        // A script may set this to True to mark changes as not worth saving, or to False; the data
        // is not touched.
        state_->saved = ole::boolValue(*this, member, value);
        return {};
    }
    if (kind == DispatchKind::Put) {
        if (sameName(member, "ActiveSheet"_L1) || sameName(member, "SaveAs"_L1) ||
            sameName(member, "Close"_L1) || sameName(member, "Name"_L1) ||
            sameName(member, "Worksheets"_L1) || sameName(member, "cutTexts"_L1) ||
            sameName(member, "firstCutText"_L1))
            ole::throwNotWritable(*this, member);
        ole::throwUnknownMember(*this, member);
    }
    if (sameName(member, "ActiveSheet"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        return OleVariant(activeSheet());
    }
    if (sameName(member, "Worksheets"_L1)) {
        // Without an index the collection itself is returned, and it keeps this workbook alive.
        // With one, the sheet is returned directly, counted from 1.
        if (args.isEmpty()) return OleVariant(automation::makeDispatch<WorksheetsObject>(shared_from_this()));
        ole::requireArgs(*this, member, args, 1);
        return OleVariant(sheetAt(ole::intValue(*this, member, args.front()) - 1));
    }
    if (sameName(member, "Name"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        return name_;
    }
    if (sameName(member, "cutTexts"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        return qulonglong(state_->cutTexts);
    }
    if (sameName(member, "firstCutText"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        // The name of the first cell whose text was cut; cutTexts above tells how many there were.
        return state_->firstCutText;
    }
    if (sameName(member, "SaveAs"_L1)) {
        ole::requireArgs(*this, member, args, 1);
        const QString fileName = ole::stringArg(*this, member, args.front());
        // The writers need memory of their own; the text index, which they do not read, makes room for it.
        state_->data.strings.releaseLookup();
        saveWorkbookAs(state_->data, fileName);
        // Reached only when the save did not throw, so a failed save leaves the flag as it was.
        state_->saved = true;
        return {};
    }
    if (sameName(member, "Close"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        auto self = shared_from_this(); // the application drops its reference below
        // The application may already be gone; the workbook then just closes itself.
        if (auto app = app_.lock()) app->removeWorkbook(this);
        close();
        return {};
    }
    ole::throwUnknownMember(*this, member);
}

} // namespace quelvar::spreadsheet
