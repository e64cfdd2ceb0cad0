#pragma once

#include <QObject>
#include <QPointer>

namespace quelvar::data {

class TDataSet;

// Links a data set to the controls that show it.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr) : QObject(owner) {}

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);

signals:
    void dataSetChanged();

private:
    QPointer<TDataSet> dataSet_;
};

} // namespace quelvar::data
