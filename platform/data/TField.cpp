#include "platform/data/TField.h"

#include "platform/data/FieldValues.h"
#include "platform/data/TDataSet.h"

TField::TField(TDataSet* dataSet, int index, const QString& fieldName, TFieldType dataType)
    : QObject(dataSet), dataSet_(dataSet), index_(index), fieldName_(fieldName), dataType_(dataType) {
    setObjectName(fieldName);
}

QVariant TField::Value() const {
    return dataSet_->readValue(index_, dataType_);
}

bool TField::IsNull() const {
    return dataSet_->readIsNull(index_);
}

QString TField::AsString() const {
    const QVariant value = Value();
    if (value.typeId() == QMetaType::QByteArray) return QString::fromLatin1(value.toByteArray());
    return displayTextOf(value);
}

QString TField::DisplayText() const {
    if (onGetText_) {
        QString text;
        onGetText_(const_cast<TField*>(this), text, true);
        return text;
    }
    return displayTextOf(Value());
}

Qt::Alignment TField::Alignment() const {
    return isNumericFieldType(dataType_) ? Qt::AlignRight : Qt::AlignLeft;
}
