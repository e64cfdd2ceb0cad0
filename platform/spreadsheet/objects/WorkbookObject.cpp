#include "platform/spreadsheet/objects/WorkbookObject.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/objects/SpreadsheetApplication.h"
#include "platform/spreadsheet/objects/SaveWorkbookAs.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;

WorkbookObject::WorkbookObject(automation::DispatchWeakRef<SpreadsheetApplication> app, QString name)
    : app_(std::move(app)), name_(std::move(name)), state_(std::make_shared<WorkbookState>()) {
    auto sheet = std::make_unique<SheetData>();
    sheet->name = QStringLiteral("Plan1");
    sheets_.push_back(automation::makeDispatch<WorksheetObject>(state_, sheet.get()));
    state_->data.sheets.push_back(std::move(sheet));
}

void WorkbookObject::close() {
    state_->closed = true;
    state_->data.strings.clear(); // first: it may still hold places in the sheets' cells
    for (auto& sheet : state_->data.sheets)
        clearSheet(*sheet);
    state_->data.sheets.clear();
    sheets_.clear();
}

const automation::Member<WorkbookObject> WorkbookObject::members[] = {
    {"Saved"_L1, 0, [](WorkbookObject& book, QStringView, DispatchArgs) { return OleVariant(book.state_->saved); },
     [](WorkbookObject& book, QStringView member, DispatchArgs, const QVariant& value) {
         book.state_->saved = ole::boolValue(book, member, value);
     }},
    {"ActiveSheet"_L1, 0,
     [](WorkbookObject& book, QStringView, DispatchArgs) { return OleVariant(book.sheets_.front()); }},
    {"Worksheets"_L1, 1,
     [](WorkbookObject& book, QStringView member, DispatchArgs args) {
         const int i = ole::intValue(book, member, args.front());
         if (i < 1 || i > int(book.sheets_.size()))
             throw EOleError(QStringLiteral("A pasta de trabalho não tem a planilha %1").arg(i));
         return OleVariant(book.sheets_[i - 1]);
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
         book.state_->saved = true;
         return OleVariant();
     }},
    {"Close"_L1, 0,
     [](WorkbookObject& book, QStringView, DispatchArgs) {
         auto self = book.shared_from_this(); // the application drops its reference below
         if (auto app = book.app_.lock()) app->removeWorkbook(&book);
         book.close();
         return OleVariant();
     }},
};

OleVariant WorkbookObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                  const QVariant& value) {
    requireOpen(*state_, member);
    return ole::callMember(*this, ole::findMember<WorkbookObject>(members, member), kind, member, args, value);
}

} // namespace quelvar::spreadsheet
