/*
 * Answers the members of a worksheet and of the objects it hands out: ranges, page setup and
 * columns. A script's cell access goes from invoke to range, which turns a name into a
 * RangeObject, and from there to RangeObject::invoke, which reads or writes the cell in the shared
 * SheetData and text table. Members of a range other than Value go to formatMember. Changes clear
 * the workbook's saved flag, and a closed workbook makes the calls throw.
 */
#include "platform/spreadsheet/Worksheet.h"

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
using ole::sameName;

OleVariant WorksheetObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                   const QVariant& value) {
    // Tested before the other names because a sheet filled cell by cell asks for it once per cell.
    // range makes its own check that the workbook is open.
    if (sameName(member, "Range"_L1)) {
        if (kind == DispatchKind::Put) ole::throwNotWritable(*this, member);
        return range(member, args);
    }
    requireOpen(*state_, member);
    if (sameName(member, "Name"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        if (kind != DispatchKind::Put) return sheet_->name;
        const QString name = ole::stringArg(*this, member, value);
        static const QString forbidden = QStringLiteral(":\\/?*[]");
        // A name has 1 to 31 characters and none of the forbidden ones; a refused name leaves the
        // old one in place.
        if (name.isEmpty() || name.size() > 31 ||
            std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); }))
            throw EOleError(QStringLiteral("\"%1\" não é um nome válido de planilha").arg(name));
        sheet_->name = name;
        state_->saved = false;
        return {};
    }
    if (kind == DispatchKind::Put) {
        if (sameName(member, "PageSetup"_L1) || sameName(member, "Columns"_L1))
            ole::throwNotWritable(*this, member);
        ole::throwUnknownMember(*this, member);
    }
    if (sameName(member, "PageSetup"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        // The object made here holds a reference to this worksheet, so it stays usable after the
        // script lets go of the sheet.
        return OleVariant(automation::makeDispatch<PageSetupObject>(shared_from_this()));
    }
    if (sameName(member, "Columns"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        return OleVariant(automation::makeDispatch<ColumnsObject>(shared_from_this()));
    }
    ole::throwUnknownMember(*this, member);
}

OleVariant WorksheetObject::range(QStringView member, DispatchArgs args) {
    requireOpen(*state_, member);
    ole::requireArgs(*this, member, args, 1);
    const QVariant& arg = args.front();
    // Nothing is converted to text here: a number is refused. The cast below depends on this test,
    // as it reads the QString inside the variant without copying it.
    if (arg.typeId() != QMetaType::QString) ole::throwBadValue(*this, member, arg, "a cell name (text)");
    const QString& name = *static_cast<const QString*>(arg.constData());
    CellAddress at;
    if (!parseCellName(name, at)) [[unlikely]] {
        // Areas such as "A1:B5" or "C:C" are tried only after a single cell fails, and get a new
        // object each time; the spare is kept for single cells.
        if (CellArea area; parseAreaName(name, area))
            return OleVariant(automation::makeDispatch<RangeObject>(state_, sheet_, area));
        // A name like "XFE1" is well formed but one column too far, so it gets a message of its
        // own.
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
    // The copy returned here raises the count to 2. While the caller keeps it, the next call makes
    // a new object; once it is released, the count is back to 1 and the object can be moved.
    return OleVariant(spare_);
}

// Puts the cell's name before the reason, so a script that fills many cells can tell which one
// failed.
void RangeObject::badValue(const QString& why) const {
    throw EOleError(QStringLiteral("Célula %1: %2").arg(cellName(at_), why));
}

OleVariant RangeObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                               const QVariant& value) {
    if (!sameName(member, "Value"_L1)) return formatMember(kind, member, args, value);
    requireOpen(*state_, member);
    // A range of several cells is refused for reading and writing alike; no array of values is
    // returned or taken.
    if (!(at_ == last_)) [[unlikely]]
        throw EOleError(QStringLiteral("%1: Value é lido e escrito uma célula por vez").arg(
            areaName({at_, last_})));
    if (!args.isEmpty()) ole::requireArgs(*this, member, args, 0);
    WorkbookData& book = state_->data;
    QString error;
    bool cut = false;
    try {
        if (kind != DispatchKind::Put) {
            // The lookup below searches the cells in memory, so a row on disk has to be read back
            // first.
            if (sheet_->onDisk(at_.row)) readBackRows(*sheet_, book.strings);
            const Cell* c = sheet_->cells.find(at_.row, at_.col);
            // A cell that was never written reads as an empty variant, not as an error.
            return c ? fromCell(*c, book.strings) : QVariant();
        }
        // An object reference gets its own message; other refusals use the reason putCell gave.
        // Either way the saved flag stays as it was.
        if (!putCell(*sheet_, book.strings, at_, value, error, &cut)) [[unlikely]]
            badValue(dispatchOf(value) ? QStringLiteral("uma referência a objeto não cabe numa célula")
                                       : error);
    } catch (const WriteError& e) {
        // Trouble with the rows on disk arrives as a WriteError and leaves as an automation error
        // that names the cell.
        badValue(e.message());
    }
    // The count is raised after the test, so only the first cut, at count 0, records its cell;
    // later ones just add to the count.
    if (cut) [[unlikely]] {
        // One long text must not cost the whole file: it is cut, and whoever saves can tell the user.
        if (state_->cutTexts++ == 0) state_->firstCutText = cellName(at_);
    }
    state_->saved = false;
    return {};
}

OleVariant PageSetupObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                                   const QVariant& value) {
    if (!sameName(member, "Orientation"_L1)) ole::throwUnknownMember(*this, member);
    requireOpen(sheet_->state(), member);
    ole::requireArgs(*this, member, args, 0);
    SheetData& sheet = sheet_->sheet();
    if (kind != DispatchKind::Put) return int(sheet.orientation);
    const int v = ole::intValue(*this, member, value);
    // Checked before the cast below, so the enum never takes a number other than 1 or 2.
    if (v != 1 && v != 2) ole::throwBadValue(*this, member, value, "1 (portrait) or 2 (landscape)");
    sheet.orientation = PageOrientation(v);
    sheet_->state().saved = false;
    return {};
}

// Offers AutoFit alone, and it works on the whole sheet.
OleVariant ColumnsObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args, const QVariant&) {
    if (!sameName(member, "AutoFit"_L1)) ole::throwUnknownMember(*this, member);
    if (kind == DispatchKind::Put) ole::throwNotWritable(*this, member);
    requireOpen(sheet_->state(), member);
    ole::requireArgs(*this, member, args, 0);
    // Widths are computed now and stored, so cells written later do not widen a column until the
    // next call. A column with nothing measured keeps the width it had.
    autoFitColumns(sheet_->sheet(), sheet_->state().data.strings);
    sheet_->state().saved = false;
    return {};
}

} // namespace quelvar::spreadsheet
