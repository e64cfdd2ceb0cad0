/*
 * Turns a grid selection into delimited text. The selection's ranges are first merged into one
 * bounding rectangle, and its shown columns are listed once. Titles and rows are then both written
 * from that list, which keeps them aligned, with each text passing through the same quoting step.
 */
#include "platform/controls/GridCopy.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <set>
#include <vector>

namespace quelvar::controls {

namespace {

QString cellText(const QVariant& value) {
    QString text = value.toString();
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('"')))
        return text;
    // Inner quotes are doubled before the outer ones go on, or those would be doubled too: 5"
    // becomes "5""".
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString selectionAsText(const QAbstractItemModel& model, const QItemSelection& selection, bool withTitles,
                        const std::function<bool(int column)>& shown) {
    if (selection.isEmpty()) return {};
    // The bounds start inside out, so the first range replaces all four.
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        bottom = std::max(bottom, range.bottom());
        left = std::min(left, range.left());
        right = std::max(right, range.right());
    }
    std::vector<int> columns;
    for (int c = left; c <= right; ++c)
        if (!shown || shown(c)) columns.push_back(c);
    // With no column shown, the loops below would still write bare line feeds.
    if (columns.empty()) return {};

    QString text;
    // Rows are separated, not ended: one cell copies as its text alone.
    auto endRow = [&] { text += QLatin1Char('\n'); };
    if (withTitles) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) text += QLatin1Char('\t');
            text += cellText(model.headerData(columns[i], Qt::Horizontal, Qt::DisplayRole));
        }
        endRow();
    }
    for (int r = top; r <= bottom; ++r) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) text += QLatin1Char('\t');
            const QModelIndex index = model.index(r, columns[i]);
            // The tab is already written, so a cell outside the selection keeps its place and
            // later ones don't shift left.
            if (selection.contains(index)) text += cellText(model.data(index, Qt::DisplayRole));
        }
        endRow();
    }
    // The last row also ran endRow, so its line feed comes off here.
    text.chop(1);
    return text;
}

} // namespace quelvar::controls
