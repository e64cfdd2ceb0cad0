/*
 * Answers the members of a range other than Value, and those of the Font object a range hands out.
 * RangeObject::formatMember tries the names it knows in turn and throws for the rest; Font makes a
 * FontObject over the same area, sheet and workbook state. Writes go straight into the sheet's
 * data and then clear the saved flag. Both objects refuse to work once the workbook is closed.
 */
#include "platform/spreadsheet/RangeFormat.h"

#include "platform/automation/MemberTable.h"
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/Worksheet.h"
#include "platform/spreadsheet/model/WriteError.h"

using namespace quelvar::automation;

namespace quelvar::spreadsheet {

using namespace Qt::StringLiterals;
using ole::sameName;

namespace {

// Rows count from 0, so "C:C" runs from row 0 to MaxRows - 1, while "C1:C100" ends at row 99 and
// does not pass.
bool wholeColumns(const CellArea& area) {
    return area.first.row == 0 && area.last.row == MaxRows - 1;
}

// The longest format code a file keeps.
constexpr qsizetype MaxFormatCode = 255;

} // namespace

OleVariant RangeObject::formatMember(DispatchKind kind, QStringView member, DispatchArgs args,
                                     const QVariant& value) {
    requireOpen(*state_, member);
    const CellArea area{at_, last_};
    if (sameName(member, "NumberFormat"_L1)) {
        ole::requireArgs(*this, member, args, 0);
        if (kind != DispatchKind::Put) {
            // The first column answers for the whole range, whatever the others hold. A column
            // without an entry has the General format.
            const auto it = sheet_->columnFormats.find(at_.col);
            return it == sheet_->columnFormats.end() ? QStringLiteral("General") : it->second;
        }
        // A format belongs to whole columns here: it is set once per column, never cell by cell.
        if (!wholeColumns(area))
            throw EOleError(QStringLiteral("%1: NumberFormat só vale para colunas inteiras, como \"C:C\"")
                                .arg(areaName(area)));
        const QString code = ole::stringArg(*this, member, value);
        if (code.isEmpty() || code.size() > MaxFormatCode)
            ole::throwBadValue(*this, member, value, "a number format of 1 to 255 characters");
        // Both ends are included: "C:E" goes through columns 2, 3 and 4. General is stored as no
        // entry, which the read above turns back into "General".
        for (std::uint32_t col = at_.col; col <= last_.col; ++col)
            if (code == QLatin1String("General"))
                sheet_->columnFormats.erase(std::uint16_t(col));
            else
                sheet_->columnFormats[std::uint16_t(col)] = code;
        state_->saved = false;
        return {};
    }
    if (sameName(member, "Font"_L1)) {
        if (kind == DispatchKind::Put) ole::throwNotWritable(*this, member);
        ole::requireArgs(*this, member, args, 0);
        return OleVariant(automation::makeDispatch<FontObject>(state_, sheet_, area));
    }
    // A sheet keeps one filter area, so a second call replaces the first.
    if (sameName(member, "AutoFilter"_L1)) {
        if (kind == DispatchKind::Put) ole::throwNotWritable(*this, member);
        ole::requireArgs(*this, member, args, 0);
        // The area's first row holds the titles; a filter needs at least that row.
        sheet_->autoFilter = area;
        state_->saved = false;
        return {};
    }
    if (sameName(member, "Address"_L1)) {
        if (kind == DispatchKind::Put) ole::throwNotWritable(*this, member);
        ole::requireArgs(*this, member, args, 0);
        return areaName(area);
    }
    ole::throwUnknownMember(*this, member);
}

OleVariant FontObject::invoke(DispatchKind kind, QStringView member, DispatchArgs args, const QVariant& value) {
    if (!sameName(member, "Bold"_L1)) ole::throwUnknownMember(*this, member);
    requireOpen(*state_, member);
    ole::requireArgs(*this, member, args, 0);
    if (kind != DispatchKind::Put) {
        // The top-left cell answers for the whole area, and a cell that does not exist is not
        // bold.
        const Cell* c = sheet_->onDisk(area_.first.row) ? nullptr : sheet_->cells.find(area_.first.row, area_.first.col);
        return c && c->bold();
    }
    const bool bold = ole::boolValue(*this, member, value);
    try {
        // The flag is set on cells in memory, so rows on disk are read back first. If that fails,
        // no flag has changed and the caller gets an automation error.
        if (sheet_->onDisk(area_.first.row)) readBackRows(*sheet_, state_->data.strings);
    } catch (const WriteError& e) {
        throw EOleError(e.message());
    }
    sheet_->cells.setFlag(area_.first.row, area_.last.row, area_.first.col, area_.last.col, Cell::BoldFlag, bold);
    // Only raised here: taking bold off one area says nothing about the cells outside it.
    if (bold) sheet_->hasBoldCells = true;
    state_->saved = false;
    return {};
}

} // namespace quelvar::spreadsheet
