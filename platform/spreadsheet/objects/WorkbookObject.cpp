/*
 * Runs one workbook: the data of its sheets, the objects that scripts hold for them, and saving
 * and closing. The sheet data in state_ and the objects in sheets_ are parallel lists, so whatever
 * changes one must change the other at the same position. state_ is shared with sheets and ranges,
 * which can therefore still see that the workbook was closed after this object is gone. Calls
 * enter invoke, which refuses a closed workbook before it looks up the member.
 */
#include "platform/spreadsheet/objects/WorkbookObject.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/objects/SaveWorkbookAs.h"
#include "platform/spreadsheet/objects/SpreadsheetApplication.h"
#include "platform/spreadsheet/objects/WorksheetsObject.h"
#include "platform/spreadsheet/xlsx/XlsxRowEncoder.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;

// A workbook starts with one sheet, so index 0, the initial active_, is valid at once. newSheet
// uses state_, which the initialiser list has set up by the time the body runs.
WorkbookObject::WorkbookObject(automation::DispatchWeakRef<SpreadsheetApplication> app, QString name,
                               bool xlsxAhead)
    : app_(std::move(app)), name_(std::move(name)), state_(std::make_shared<WorkbookState>()),
      xlsxAhead_(xlsxAhead) {
    auto sheet = newSheet(QStringLiteral("Plan1"));
    // The sheet object takes the raw pointer before ownership moves into the list below. Moving
    // the unique_ptr does not move the SheetData, so the pointer stays good until close().
    sheets_.push_back(automation::makeDispatch<WorksheetObject>(state_, sheet.get()));
    state_->data.sheets.push_back(std::move(sheet));
}

automation::DispatchRef<WorksheetObject> WorkbookObject::sheetAt(int index) const {
    // Indexes count from 0 here but from 1 in the message: Worksheets(0) arrives as -1 and is
    // reported as sheet 0.
    if (index < 0 || index >= int(sheets_.size()))
        throw EOleError(QStringLiteral("A pasta de trabalho não tem a planilha %1").arg(index + 1));
    return sheets_[std::size_t(index)];
}

// Compares identity, not names. After close() the list is empty, so the answer is -1 for any
// sheet.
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
        // toInt clears ok when the rest is not a number, so "Plan" or "Planilha" does not count.
        // With Plan1, Plan7 and Resumo the new sheet is Plan8; gaps are not filled.
        const int n = s->name.startsWith(QLatin1String("Plan")) ? s->name.mid(4).toInt(&ok) : 0;
        if (ok) number = std::max(number, n);
    }
    auto sheet = newSheet(QStringLiteral("Plan%1").arg(number + 1));
    // An index past the end is brought back to it, so the sheet is appended and both inserts below
    // stay within range.
    index = std::min(index, sheets_.size());
    auto object = automation::makeDispatch<WorksheetObject>(state_, sheet.get());
    sheets_.insert(sheets_.begin() + std::ptrdiff_t(index), object);
    state_->data.sheets.insert(state_->data.sheets.begin() + std::ptrdiff_t(index), std::move(sheet));
    // The insert may have shifted the sheet that was active, so the old index could not be kept as
    // it stood.
    active_ = index;
    state_->saved = false;
    return object;
}

// The ParallelDeflate is made with the first encoder and shared by those of later sheets, so a
// workbook that does not encode ahead has none. The encoder is built on references to the
// workbook's data and this sheet, which is why the SheetData is on the heap before it is made.
std::unique_ptr<SheetData> WorkbookObject::newSheet(QString name) {
    auto sheet = std::make_unique<SheetData>();
    sheet->name = std::move(name);
    if (xlsxAhead_) {
        if (!deflate_) deflate_ = std::make_shared<ParallelDeflate>(ParallelDeflate::defaultThreads());
        sheet->encoder = std::make_unique<xlsx::XlsxRowEncoder>(state_->data, *sheet, deflate_);
    }
    return sheet;
}

// Sheets and ranges held elsewhere keep state_ alive, but their SheetData pointers dangle once the
// sheets are cleared. The closed flag is what stops them: requireOpen must pass before they use
// those pointers.
void WorkbookObject::close() {
    state_->closed = true;
    state_->data.strings.clear(); // first: it may still hold places in the sheets' cells
    for (auto& sheet : state_->data.sheets)
        clearSheet(*sheet);
    state_->data.sheets.clear();
    sheets_.clear();
    active_ = 0;
}

const automation::Member<WorkbookObject> WorkbookObject::members[] = {
    {"Saved"_L1, 0, [](WorkbookObject& book, QStringView, DispatchArgs) { return OleVariant(book.state_->saved); },
     [](WorkbookObject& book, QStringView member, DispatchArgs, const QVariant& value) {
         book.state_->saved = ole::boolValue(book, member, value);
     }},
    {"ActiveSheet"_L1, 0,
     [](WorkbookObject& book, QStringView, DispatchArgs) { return OleVariant(book.activeSheet()); }},
    // Worksheets alone is the collection, Worksheets(i) its i-th sheet.
    {"Worksheets"_L1, -1,
     [](WorkbookObject& book, QStringView member, DispatchArgs args) {
         if (args.isEmpty()) return OleVariant(automation::makeDispatch<WorksheetsObject>(book.shared_from_this()));
         ole::requireArgs(book, member, args, 1);
         // Scripts count sheets from 1, so Worksheets(1) asks for index 0.
         return OleVariant(book.sheetAt(ole::intValue(book, member, args.front()) - 1));
     }},
    {"Name"_L1, 0, [](WorkbookObject& book, QStringView, DispatchArgs) { return OleVariant(book.name_); }},
    {"cutTexts"_L1, 0,
     [](WorkbookObject& book, QStringView, DispatchArgs) { return OleVariant(qulonglong(book.state_->cutTexts)); }},
    {"firstCutText"_L1, 0,
     [](WorkbookObject& book, QStringView, DispatchArgs) { return OleVariant(book.state_->firstCutText); }},
    {"SaveAs"_L1, 1,
     [](WorkbookObject& book, QStringView member, DispatchArgs args) {
         const QString fileName = ole::stringArg(book, member, args.front());
         // The writers need memory of their own; the text index, which they do not read, makes room for it.
         book.state_->data.strings.releaseLookup();
         saveWorkbookAs(book.state_->data, fileName);
         // Reached only when saving did not throw, so a failed SaveAs leaves the flag as it was.
         book.state_->saved = true;
         return OleVariant();
     }},
    {"Close"_L1, 0,
     [](WorkbookObject& book, QStringView, DispatchArgs) {
         auto self = book.shared_from_this(); // the application drops its reference below
         // The lock fails when the application is already gone; the workbook is then closed just
         // the same.
         if (auto app = book.app_.lock()) app->removeWorkbook(&book);
         book.close();
         return OleVariant();
     }},
};

OleVariant WorkbookObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                  const QVariant& value) {
    // Applies to Close as well, so a second Close on the same workbook throws.
    requireOpen(*state_, member);
    return ole::callMember(*this, ole::findMember<WorkbookObject>(members, member), kind, member, args, value);
}

} // namespace quelvar::spreadsheet
