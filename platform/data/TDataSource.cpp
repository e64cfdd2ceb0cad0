#include "platform/data/TDataSource.h"

#include "platform/data/TDataSet.h"

namespace quelvar::data {

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ == dataSet) return;
    if (dataSet_) disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    // A freed data set leaves the source empty, and the grid with it.
    if (dataSet_) connect(dataSet_, &QObject::destroyed, this, [this] { emit dataSetChanged(); });
    emit dataSetChanged();
}

} // namespace quelvar::data
