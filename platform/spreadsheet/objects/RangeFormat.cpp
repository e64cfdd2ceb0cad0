/*
 * Lets a script set number formats, the autofilter and bold on an area of a sheet. Formats and the
 * filter are kept beside the cells, so setting them touches no row, while bold is a flag in the
 * cells themselves and may first need rows brought back from disk. Each setter clears the
 * workbook's saved mark once its change is made.
 */
#include "platform/spreadsheet/objects/RangeFormat.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/model/WriteError.h"
#include "platform/spreadsheet/objects/WorksheetObjects.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;

namespace {

// The longest format code a file keeps.
constexpr qsizetype MaxFormatCode = 255;

} // namespace

// Asks the area's first column only: for B:D the format of B answers for all three.
OleVariant RangeObject::numberFormat() const {
    const auto it = sheet_->columnFormats.find(at_.col);
    return it == sheet_->columnFormats.end() ? QStringLiteral("General") : it->second;
}

void RangeObject::setNumberFormat(QStringView member, const QVariant& value) {
    // A format belongs to whole columns here: it is set once per column, never cell by cell.
    if (at_.row != 0 || last_.row != MaxRows - 1)
        throw EOleError(QStringLiteral("%1: NumberFormat só vale para colunas inteiras, como \"C:C\"").arg(address()));
    const QString code = ole::stringArg(*this, member, value);
    if (code.isEmpty() || code.size() > MaxFormatCode)
        ole::throwBadValue(*this, member, value, "a number format of 1 to 255 characters");
    // General is kept as the absence of an entry, which numberFormat reports as General again. The
    // match is exact, so "general" is stored like any other code.
    for (std::uint32_t col = at_.col; col <= last_.col; ++col)
        if (code == QLatin1String("General"))
            sheet_->columnFormats.erase(std::uint16_t(col));
        else
            sheet_->columnFormats[std::uint16_t(col)] = code;
    state_->saved = false;
}

OleVariant RangeObject::font() {
    // The new object holds the same state and sheet, so what it changes shows in this range at
    // once.
    return OleVariant(automation::makeDispatch<FontObject>(state_, sheet_, CellArea{at_, last_}));
}

void RangeObject::autoFilter() {
    // The area's first row holds the titles.
    sheet_->autoFilter = CellArea{at_, last_};
    state_->saved = false;
}

QString RangeObject::address() const {
    return areaName({at_, last_});
}

const automation::Member<FontObject> FontObject::members[] = {
    {"Bold"_L1, 0, [](FontObject& font, QStringView, DispatchArgs) { return OleVariant(font.bold()); },
     [](FontObject& font, QStringView member, DispatchArgs, const QVariant& value) {
         font.setBold(ole::boolValue(font, member, value));
     }},
};

OleVariant FontObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args, const QVariant& value) {
    return ole::callMember(*this, ole::findMember<FontObject>(members, member), kind, member, args, value,
                           [&] { requireOpen(*state_, member); });
}

// The area's first cell answers for the whole area; a cell that does not exist counts as not bold.
bool FontObject::bold() const {
    if (sheet_->onDisk(area_.first.row)) return false; // only the titles are asked about, and they stay in memory
    const Cell* c = sheet_->cells.find(area_.first.row, area_.first.col);
    return c && c->bold();
}

void FontObject::setBold(bool bold) {
    try {
        // Testing the first row is enough, as the rows on disk all come before those in memory.
        // With rows up to 9 on disk, an area from row 5 brings them all back, and one from row 10
        // needs nothing.
        if (sheet_->onDisk(area_.first.row)) readBackRows(*sheet_, state_->data.strings);
    } catch (const WriteError& e) {
        throw EOleError(e.message());
    }
    sheet_->cells.setFlag(area_.first.row, area_.last.row, area_.first.col, area_.last.col, Cell::BoldFlag, bold);
    // Only ever raised here: taking bold away leaves it set, since other cells may still be bold.
    if (bold) sheet_->hasBoldCells = true;
    state_->saved = false;
}

} // namespace quelvar::spreadsheet
