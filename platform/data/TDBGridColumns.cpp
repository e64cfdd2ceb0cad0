#include "platform/data/TDBGridColumns.h"

#include "platform/controls/TDBGrid.h"
#include "platform/data/TField.h"

TColumn::TColumn(TDBGrid* grid, int index, TField* field, const QString& titleCaption)
    : grid_(grid), index_(index), field_(field), titleCaption_(titleCaption) {}

void TColumn::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    grid_->columnChanged(index_);
}

void TColumn::SetTitleCaption(const QString& caption) {
    if (titleCaption_ == caption) return;
    titleCaption_ = caption;
    grid_->columnChanged(index_);
}

TField* TColumn::Field() const {
    return field_;
}

void TColumn::SetField(TField* field) {
    if (field_ == field) return;
    field_ = field;
    grid_->columnChanged(index_);
}

TColumn* TDBGridColumns::Items(int index) const {
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}
