/*
 * Implements what scripts use inside a workbook: a sheet, its ranges, its page set-up and its
 * columns. Range turns a name into a cell or an area, and the RangeObject then reads and writes
 * one cell through fromCell and putCell. Sheets and ranges hold a raw SheetData pointer beside the
 * shared workbook state, so requireOpen has to pass before that pointer is used. PageSetupObject
 * and ColumnsObject reach both through the WorksheetObject they keep alive. The changes made here
 * clear the shared saved flag.
 */
#include "platform/spreadsheet/objects/WorksheetObjects.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/model/AutoFit.h"
#include "platform/spreadsheet/model/CellValue.h"
#include "platform/spreadsheet/model/PutCell.h"
#include "platform/spreadsheet/model/WriteError.h"

#include <memory>
#include <utility>

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;

// Range first: it is asked for once per cell.
const automation::Member<WorksheetObject> WorksheetObject::members[] = {
    {"Range"_L1, -1,
     [](WorksheetObject& sheet, QStringView member, DispatchArgs args) { return sheet.range(member, args); }},
    {"Name"_L1, 0, [](WorksheetObject& sheet, QStringView, DispatchArgs) { return OleVariant(sheet.sheet_->name); },
     [](WorksheetObject& sheet, QStringView member, DispatchArgs, const QVariant& value) {
         const QString name = ole::stringArg(sheet, member, value);
         // Up to 31 characters pass, so 32 are refused, and so is "2024/05" for its slash. The
         // whole name is checked before it is stored, so a refused one leaves the old name.
         static const QString forbidden = QStringLiteral(":\\/?*[]");
         if (name.isEmpty() || name.size() > 31 ||
             std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); }))
             throw EOleError(QStringLiteral("\"%1\" não é um nome válido de planilha").arg(name));
         sheet.sheet_->name = name;
         sheet.state_->saved = false;
     }},
    {"PageSetup"_L1, 0,
     [](WorksheetObject& sheet, QStringView, DispatchArgs) {
         return OleVariant(automation::makeDispatch<PageSetupObject>(sheet.shared_from_this()));
     }},
    {"Columns"_L1, 0,
     [](WorksheetObject& sheet, QStringView, DispatchArgs) {
         return OleVariant(automation::makeDispatch<ColumnsObject>(sheet.shared_from_this()));
     }},
};

OleVariant WorksheetObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                   const QVariant& value) {
    // Range is recognised below by its position, so it must stay the first entry of members. If
    // another entry took its place, that one would skip the open check made here.
    const automation::Member<WorksheetObject>* found = ole::findMember<WorksheetObject>(members, member);
    // Range refuses a write before it looks at the workbook (range() checks that); every other name, known or
    // not, needs the workbook open first.
    if (found != &members[0]) requireOpen(*state_, member);
    return ole::callMember(*this, found, kind, member, args, value);
}

OleVariant WorksheetObject::range(QStringView member, DispatchArgs args) {
    requireOpen(*state_, member);
    ole::requireArgs(*this, member, args, 1);
    const QVariant& arg = args.front();
    // The exact type test makes the cast below valid: constData() then points at a QString, which
    // is read in place without a copy. A number is refused, not converted.
    if (arg.typeId() != QMetaType::QString) ole::throwBadValue(*this, member, arg, "a cell name (text)");
    const QString& name = *static_cast<const QString*>(arg.constData());
    CellAddress at;
    // A single cell is tried first, as the common case. A name that fails is tried as an area,
    // which gets a Range of its own and leaves the spare alone. What remains is an error, with a
    // separate message for a column past the last, such as XFE1.
    if (!parseCellName(name, at)) [[unlikely]] {
        if (CellArea area; parseAreaName(name, area))
            return OleVariant(automation::makeDispatch<RangeObject>(state_, sheet_, area));
        if (columnBeyondLast(name))
            throw EOleError(QStringLiteral("A célula \"%1\" passa da coluna XFD, a última das 16.384 colunas "
                                           "de uma planilha")
                                .arg(name));
        throw EOleError(
            QStringLiteral("\"%1\" não é o nome de uma célula (A1 a XFD%2)").arg(name).arg(MaxRows));
    }
    // The one fast path of a sheet filled cell by cell: once its caller has let go of the last Range, that
    // Range is pointed at the next cell instead of a new one made and freed for every cell. A Range anyone
    // still holds is never moved.
    if (!spare_ || spare_.use_count() != 1)
        spare_ = automation::makeDispatch<RangeObject>(state_, sheet_, at);
    else
        spare_->moveTo(at);
    // The returned reference is what the count above detects. While a script holds the Range for
    // A1, asking for A2 finds a count of 2 and makes a new spare, so the held one stays at A1.
    // Once it is let go, the count is back to 1 and the spare can be moved.
    return OleVariant(spare_);
}

// Gives the reason together with the cell's name, so a failure while filling a large sheet can be
// located. value() and setValue() also turn a WriteError into an EOleError through it.
void RangeObject::badValue(const QString& why) const {
    throw EOleError(QStringLiteral("Célula %1: %2").arg(cellName(at_), why));
}

void RangeObject::notOneCell() const {
    throw EOleError(QStringLiteral("%1: Value é lido e escrito uma célula por vez").arg(address()));
}

// Value first: it is asked for once per cell.
const automation::Member<RangeObject> RangeObject::members[] = {
    {"Value"_L1, 0, [](RangeObject& range, QStringView, DispatchArgs) { return range.value(); },
     [](RangeObject& range, QStringView, DispatchArgs, const QVariant& value) { range.setValue(value); }},
    {"NumberFormat"_L1, 0, [](RangeObject& range, QStringView, DispatchArgs) { return range.numberFormat(); },
     [](RangeObject& range, QStringView member, DispatchArgs, const QVariant& value) {
         range.setNumberFormat(member, value);
     }},
    {"Font"_L1, 0, [](RangeObject& range, QStringView, DispatchArgs) { return range.font(); }},
    {"AutoFilter"_L1, 0,
     [](RangeObject& range, QStringView, DispatchArgs) {
         range.autoFilter();
         return OleVariant();
     }},
    {"Address"_L1, 0, [](RangeObject& range, QStringView, DispatchArgs) { return OleVariant(range.address()); }},
};

OleVariant RangeObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                               const QVariant& value) {
    // The open check is handed to callMember to run, where WorkbookObject makes it up front. It
    // matters for each member that uses sheet_, which dangles after close.
    return ole::callMember(*this, ole::findMember<RangeObject>(members, member), kind, member, args, value,
                           [&] { requireOpen(*state_, member); });
}

OleVariant RangeObject::value() const {
    // Equal corners mean one cell, so an area that starts and ends on the same cell can be read
    // too.
    if (!(at_ == last_)) [[unlikely]]
        notOneCell();
    try {
        // Rows that have gone to disk are read back before the lookup, so that find can see their
        // cells. Reading one value can therefore cost file access and fail with a WriteError.
        if (sheet_->onDisk(at_.row)) readBackRows(*sheet_, state_->data.strings);
        const Cell* c = sheet_->cells.find(at_.row, at_.col);
        // A cell never filled gives an empty QVariant, not an error.
        return c ? fromCell(*c, state_->data.strings) : QVariant();
    } catch (const WriteError& e) {
        badValue(e.message());
    }
}

void RangeObject::setValue(const QVariant& value) {
    if (!(at_ == last_)) [[unlikely]]
        notOneCell();
    WorkbookData& book = state_->data;
    QString error;
    bool cut = false;
    try {
        // putCell reports a refused value by returning false with the reason in error, and a
        // failed write by throwing WriteError. An object reference gets its own wording here in
        // place of putCell's reason.
        if (!putCell(*sheet_, book.strings, at_, value, error, &cut)) [[unlikely]]
            badValue(dispatchOf(value) ? QStringLiteral("uma referência a objeto não cabe numa célula")
                                       : error);
    } catch (const WriteError& e) {
        badValue(e.message());
    }
    if (cut) [[unlikely]] {
        // One long text must not cost the whole file: it is cut, and whoever saves can tell the user.
        if (state_->cutTexts++ == 0) state_->firstCutText = cellName(at_);
    }
    // Both kinds of failure have thrown by now, so a refused value does not mark the workbook as
    // changed.
    state_->saved = false;
}

const automation::Member<PageSetupObject> PageSetupObject::members[] = {
    {"Orientation"_L1, 0,
     [](PageSetupObject& setup, QStringView, DispatchArgs) {
         return OleVariant(int(setup.sheet_->sheet().orientation));
     },
     [](PageSetupObject& setup, QStringView member, DispatchArgs, const QVariant& value) {
         const int v = ole::intValue(setup, member, value);
         // Keeps the cast below to the two values the property takes, so the getter hands back the
         // number that was set.
         if (v != 1 && v != 2) ole::throwBadValue(setup, member, value, "1 (portrait) or 2 (landscape)");
         setup.sheet_->sheet().orientation = PageOrientation(v);
         setup.sheet_->state().saved = false;
     }},
};

OleVariant PageSetupObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                   const QVariant& value) {
    // The set-up object holds its sheet object, and that holds the state, so the closed flag can
    // still be read after the workbook is gone.
    return ole::callMember(*this, ole::findMember<PageSetupObject>(members, member), kind, member, args, value,
                           [&] { requireOpen(sheet_->state(), member); });
}

const automation::Member<ColumnsObject> ColumnsObject::members[] = {
    {"AutoFit"_L1, 0,
     [](ColumnsObject& columns, QStringView, DispatchArgs) {
         WorksheetObject& sheet = *columns.sheet_;
         // The text table goes along with the sheet, as it does to fromCell, because a cell alone
         // does not give its text.
         autoFitColumns(sheet.sheet(), sheet.state().data.strings);
         // Set on every AutoFit, even when no width came out different.
         sheet.state().saved = false;
         return OleVariant();
     }},
};

OleVariant ColumnsObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args, const QVariant& value) {
    // A Columns object kept from before Close is stopped by this check; without it, AutoFit would
    // work on a freed sheet.
    return ole::callMember(*this, ole::findMember<ColumnsObject>(members, member), kind, member, args, value,
                           [&] { requireOpen(sheet_->state(), member); });
}

} // namespace quelvar::spreadsheet
