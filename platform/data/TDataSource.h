#pragma once

#include <QObject>
#include <QPointer>

namespace quelvar::data {

class TDataSet;

// Links a data set to the controls that show it.
class TDataSource : public QObject {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TDataSource(QObject* owner = nullptr) : QObject(owner) {}

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);

signals:
    void dataSetChanged();

private:
    QPointer<TDataSet> dataSet_;
};

} // namespace quelvar::data
