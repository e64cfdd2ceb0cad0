#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace quelvar::data {
class TDataSet;
class TDBGridColumns;
} // namespace quelvar::data

namespace quelvar::controls {

// The grid's rows: those the data set has read, offered to the view a batch at a time as it scrolls, so
// that even a result walked to its end costs the view only the rows the user has scrolled past.
class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DBGridModel(const data::TDBGridColumns& columns, QObject* parent = nullptr);

    void setDataSet(data::TDataSet* dataSet) { dataSet_ = dataSet; }
    // Between these the grid rebuilds its columns; the rows start again with those the data set holds,
    // reading up to firstRows of them.
    void beginRebuild();
    void endRebuild(qint64 firstRows);
    // Makes at least count rows (of those the data set can read) known to the view.
    void ensureRows(qint64 count);
    void columnChanged(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr int Batch = 256;

signals:
    // Rows could not be read; whoever shows it must wait until the view is done asking.
    void fetchFailed(const QString& message);

private:
    // Reads rows for the view; a failure is sent as fetchFailed, never thrown through the view.
    qint64 fetchRows(qint64 count);

    const data::TDBGridColumns& columns_;
    QPointer<data::TDataSet> dataSet_;
    int rows_ = 0;
    // Views and testers ask for more rows while a change goes out: they get them after it.
    bool changing_ = false;
};

} // namespace quelvar::controls
