/*
 * Keeps a list of columns in step with the fields of a data set that is reached through a data
 * source. A change of source or of its data set leads to bindDataSet, which moves the signal
 * connections and then rebuilds; opening, closing or destroying the data set rebuilds directly.
 * Single columns report their own changes through the owner's columnChanged signal.
 */
#include "platform/data/TDBGridColumns.h"

#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"

namespace quelvar::data {

TColumn::TColumn(TDBGridColumns* owner, int index, TField* field, const QString& titleCaption)
    : owner_(owner), index_(index), field_(field), titleCaption_(titleCaption) {}

// Setting the present value emits nothing, so a listener that writes the same value back does not
// loop.
void TColumn::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    emit owner_->columnChanged(index_);
}

void TColumn::SetTitleCaption(const QString& caption) {
    if (titleCaption_ == caption) return;
    titleCaption_ = caption;
    emit owner_->columnChanged(index_);
}

TField* TColumn::Field() const {
    return field_;
}

void TColumn::SetField(TField* field) {
    if (field_ == field) return;
    field_ = field;
    emit owner_->columnChanged(index_);
}

TDBGridColumns::TDBGridColumns(QObject* parent) : QObject(parent) {}

TDBGridColumns::~TDBGridColumns() = default;

void TDBGridColumns::SetDataSource(TDataSource* source) {
    if (source_ == source) return;
    // The old source is disconnected first, or its later changes would still rebind these columns.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) connect(source_, &TDataSource::dataSetChanged, this, &TDBGridColumns::bindDataSet);
    bindDataSet();
}

TDataSet* TDBGridColumns::openDataSet() const {
    return dataSet_ && dataSet_->Active() ? dataSet_.data() : nullptr;
}

// An index out of range gives nullptr, not an error.
TColumn* TDBGridColumns::Items(int index) const {
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

void TDBGridColumns::bindDataSet() {
    TDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
    if (dataSet != dataSet_) {
        if (dataSet_) disconnect(dataSet_, nullptr, this, nullptr);
        dataSet_ = dataSet;
        if (dataSet_) {
            connect(dataSet_, &TDataSet::activeChanged, this, &TDBGridColumns::rebuild);
            // QPointers are cleared before destroyed is emitted, so this rebuild finds no data set
            // and leaves the list empty.
            connect(dataSet_, &QObject::destroyed, this, &TDBGridColumns::rebuild);
        }
        // Listeners hear of the new data set while the old columns are still in place; rebuild
        // replaces them next.
        emit dataSetBound(dataSet_);
    }
    rebuild();
}

// Every TColumn is destroyed and made anew, so pointers from Items end here, and titles,
// visibility and fields set on the old columns are lost.
void TDBGridColumns::rebuild() {
    emit aboutToRebuild();
    items_.clear();
    if (TDataSet* dataSet = openDataSet()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            TField* field = dataSet->Fields(i);
            items_.push_back(std::make_unique<TColumn>(this, i, field, field->FieldName()));
        }
    }
    emit rebuilt();
}

} // namespace quelvar::data
