/*
 * Presents a data set's rows to Qt views, keeping its own count of the rows announced so far,
 * which may lag behind what the data set has read. The count starts afresh in endRebuild and grows
 * in ensureRows, which fetchMore calls as the view scrolls. Both read through fetchRows and set a
 * flag while they notify the view, so requests that come back in the meantime are turned away.
 * Cell texts are looked up on demand.
 */
#include "platform/controls/DBGridModel.h"

#include "platform/data/TDBGridColumns.h"
#include "platform/data/TDataSet.h"
#include "platform/core/ErrorMessage.h"

#include <algorithm>
#include <exception>
#include <limits>

using namespace quelvar::core;

namespace quelvar::controls {

using namespace quelvar::data;

DBGridModel::DBGridModel(const TDBGridColumns& columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns) {}

qint64 DBGridModel::fetchRows(qint64 count) {
    if (!dataSet_ || !dataSet_->Active()) return 0;
    try {
        return dataSet_->fetchUpTo(count);
    } catch (...) {
        emit fetchFailed(currentErrorMessage());
        // After a failure the rows read before it still count, so the view can go on showing them.
        return dataSet_->fetchedCount();
    }
}

void DBGridModel::beginRebuild() {
    changing_ = true;
    beginResetModel();
}

// Must follow beginRebuild, which opened the reset. The flag is cleared only after endResetModel,
// since views may ask for more rows while handling that signal.
void DBGridModel::endRebuild(qint64 firstRows) {
    // The view counts rows in an int.
    const qint64 held = fetchRows(firstRows);
    rows_ = int(std::min<qint64>(held, std::numeric_limits<int>::max()));
    endResetModel();
    changing_ = false;
}

void DBGridModel::ensureRows(qint64 count) {
    count = std::min<qint64>(count, std::numeric_limits<int>::max());
    if (changing_ || count <= rows_) return;
    // The data set may hold more rows than asked for, or fewer. With 256 rows shown and 512
    // wanted, a data set that ends at 300 gives a target of 300, announced as rows 256 to 299.
    const int target = int(std::min(count, fetchRows(count)));
    if (target <= rows_) return;
    changing_ = true;
    beginInsertRows(QModelIndex(), rows_, target - 1);
    rows_ = target;
    endInsertRows();
    changing_ = false;
}

void DBGridModel::columnChanged(int column) {
    emit headerDataChanged(Qt::Horizontal, column, column);
    // With no rows there is no valid last index to report, so only the header is refreshed.
    if (rows_ > 0) emit dataChanged(index(0, column), index(rows_ - 1, column));
}

int DBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_.Count();
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !dataSet_ || !dataSet_->Active() || index.row() >= rows_) return QVariant();
    const TColumn* column = columns_.Items(index.column());
    TField* field = column ? column->Field() : nullptr;
    if (!field) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return dataSet_->displayTextAt(index.row(), field);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(field->Alignment() | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    const TColumn* column = columns_.Items(section);
    return column ? QVariant(column->TitleCaption()) : QVariant();
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool DBGridModel::canFetchMore(const QModelIndex& parent) const {
    if (changing_ || parent.isValid() || !dataSet_ || !dataSet_->Active()) return false;
    if (rows_ == std::numeric_limits<int>::max()) return false;
    // More can come from rows already read but not yet shown, or from reading further; the first
    // case still holds once the data set has reached its end.
    return rows_ < dataSet_->fetchedCount() || !dataSet_->fetchedAll();
}

void DBGridModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    // The sum is made in 64 bits, so near the int limit it cannot overflow before ensureRows caps
    // it.
    ensureRows(qint64(rows_) + Batch);
}

} // namespace quelvar::controls
