#include "platform/spreadsheet/xls/XlsWriter.h"

#include "platform/spreadsheet/xls/Biff.h"
#include "platform/spreadsheet/xls/CompoundFile.h"
#include "platform/spreadsheet/xls/Globals.h"
#include "platform/spreadsheet/xls/Worksheet.h"

#include <QSet>

namespace {

constexpr int MaxSheetName = 31;
// Continuation sheets repeat the header row, so each holds this many further rows.
constexpr std::uint32_t RowsAfterHeader = biff::MaxSheetRows - 1;

QString uniqueName(const QString& wanted, QSet<QString>& taken) {
    QString name = wanted.left(MaxSheetName);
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

std::vector<biff::SheetPart> planParts(const WorkbookData& book) {
    std::vector<biff::SheetPart> parts;
    QSet<QString> taken;
    for (const auto& s : book.sheets)
        taken.insert(s->name.left(MaxSheetName).toCaseFolded());
    for (const auto& s : book.sheets) {
        biff::SheetPart first;
        first.sheet = s.get();
        first.name = s->name.left(MaxSheetName);
        first.lastRow = biff::MaxSheetRows - 1;
        first.selected = parts.empty();
        parts.push_back(first);
        const std::int64_t last = s->cells.lastRow();
        int number = 2;
        for (std::int64_t from = biff::MaxSheetRows; from <= last; from += RowsAfterHeader, ++number) {
            biff::SheetPart more;
            more.sheet = s.get();
            more.name = uniqueName(continuationName(s->name, number), taken);
            more.firstRow = std::uint32_t(from);
            more.lastRow = std::uint32_t(from + RowsAfterHeader - 1);
            more.rowShift = more.firstRow - 1;
            more.withHeader = true;
            parts.push_back(more);
        }
    }
    return parts;
}

} // namespace

bool writeXlsWorkbook(const WorkbookData& book, QIODevice& device, QString* error) {
    try {
        std::vector<biff::SheetPart> parts = planParts(book);
        std::vector<biff::SheetEntry> entries;
        for (const biff::SheetPart& p : parts)
            entries.push_back({p.name, 0});

        // Counting pass: sizes, offsets, dimensions and string references.
        ByteSink counter;
        std::uint32_t stringRefs = 0;
        biff::workbookGlobals(counter, entries, book.strings, 0);
        std::vector<std::uint64_t> ends;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            entries[i].offset = std::uint32_t(counter.position());
            biff::worksheet(counter, parts[i]);
            stringRefs += parts[i].stringRefs;
            ends.push_back(counter.position());
        }
        const std::uint64_t streamSize = counter.position();
        if (streamSize > 0xFFFFFFFFull)
            throw WriteError(QStringLiteral("The workbook is too large for the .xls format; save as .xlsx"));
        const cfb::Layout layout = cfb::plan(std::max<std::uint64_t>(streamSize, cfb::MinStreamSize));

        ByteSink out(&device);
        cfb::writeHeader(out, layout);
        const std::uint64_t base = out.position();
        biff::workbookGlobals(out, entries, book.strings, stringRefs);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            biff::worksheet(out, parts[i]);
            if (out.position() - base != ends[i])
                throw WriteError(QStringLiteral("Internal error: sheet size changed"));
        }
        out.zeros(std::size_t(layout.streamSize - streamSize));
        cfb::writeTail(out, layout);
        out.flush();
        return true;
    } catch (const WriteError& e) {
        if (error) *error = e.message();
        return false;
    }
}
