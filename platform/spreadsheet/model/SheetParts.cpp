/*
 * Plans how the workbook's sheets are laid out as sheets of limited length, without copying any
 * cells. Each model sheet gives a first part under its own name, then continuation parts until its
 * last row is covered. The set of taken names is shared by the whole plan, so continuations of
 * different sheets cannot collide.
 */
#include "platform/spreadsheet/model/SheetParts.h"

#include <QSet>

namespace quelvar::spreadsheet {

namespace {

constexpr int MaxSheetName = 31;

QString uniqueName(const QString& wanted, QSet<QString>& taken) {
    QString name = wanted.left(MaxSheetName);
    // Compared without regard to case; a taken "Data (2)" becomes "Data (2) (2)", its start cut
    // where the suffix needs room.
    for (int n = 2; taken.contains(name.toCaseFolded()); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = wanted.left(MaxSheetName - suffix.size()) + suffix;
    }
    taken.insert(name.toCaseFolded());
    return name;
}

QString continuationName(const QString& name, int number) {
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    return name.left(MaxSheetName - suffix.size()) + suffix;
}

} // namespace

// rowsPerSheet must be at least 2: with 1, a continuation has no room beside its header and the
// part starts never advance.
std::vector<SheetPart> planSheetParts(const WorkbookData& book, std::uint32_t rowsPerSheet) {
    // Continuation sheets repeat the header row, so each holds one row fewer of the rest.
    const std::uint32_t rowsAfterHeader = rowsPerSheet - 1;
    std::vector<SheetPart> parts;
    QSet<QString> taken;
    // All sheet names are taken before any continuation is named, so none claims the name of a
    // later sheet.
    for (const auto& s : book.sheets)
        taken.insert(s->name.left(MaxSheetName).toCaseFolded());
    for (const auto& s : book.sheets) {
        SheetPart first;
        first.sheet = s.get();
        first.name = s->name.left(MaxSheetName);
        first.lastRow = rowsPerSheet - 1;
        first.selected = parts.empty();
        if (s->autoFilter && s->autoFilter->first.row <= first.lastRow) {
            CellArea f = *s->autoFilter;
            f.last.row = std::min(f.last.row, first.lastRow);
            first.autoFilter = f;
        }
        parts.push_back(first);
        const std::int64_t last = s->lastRow();
        // With 100 rows per sheet, part 1 holds rows 100 to 198 and part 2 starts at 199.
        for (std::size_t part = 1; std::int64_t(sheetPartFirstRow(part, rowsPerSheet)) <= last; ++part) {
            const std::int64_t from = std::int64_t(sheetPartFirstRow(part, rowsPerSheet));
            SheetPart more;
            more.sheet = s.get();
            more.name = uniqueName(continuationName(s->name, int(part) + 1), taken);
            more.firstRow = std::uint32_t(from);
            more.lastRow = std::uint32_t(std::min<std::int64_t>(from + rowsAfterHeader - 1, UINT32_MAX));
            // Leaves row 0 to the header: with firstRow 100 the shift is 99, so row 100 lands on
            // row 1 and a filter ending at 150 ends at 51.
            more.rowShift = more.firstRow - 1;
            more.withHeader = true;
            const auto& f = s->autoFilter;
            if (f && f->first.row == 0 && f->last.row >= more.firstRow)
                more.autoFilter = CellArea{{0, f->first.col},
                                           {std::min(f->last.row, more.lastRow) - more.rowShift, f->last.col}};
            parts.push_back(more);
        }
    }
    return parts;
}

} // namespace quelvar::spreadsheet
