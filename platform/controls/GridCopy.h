#pragma once

#include <QItemSelection>
#include <QString>

#include <functional>

class QAbstractItemModel;

namespace quelvar::controls {

// The selected cells as a spreadsheet pastes them: the selection's bounding rows and columns, cells
// separated by tabs and rows by a line feed, each cell as the grid shows it (a cell outside the
// selection is left empty). A text holding a tab, a line break or a double quote goes between double
// quotes, its quotes doubled, so that it stays one cell. Columns for which shown() is false are left out;
// with titles, the column titles come first.
QString selectionAsText(const QAbstractItemModel& model, const QItemSelection& selection, bool withTitles,
                        const std::function<bool(int column)>& shown);

} // namespace quelvar::controls
