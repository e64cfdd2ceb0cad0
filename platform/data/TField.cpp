#include "platform/data/TField.h"

#include "platform/data/FieldValues.h"
#include "platform/data/TDataSet.h"

#include <algorithm>

namespace quelvar::data {

TField::TField(TDataSet* dataSet, int index, const QString& fieldName, TFieldType dataType, int size,
               int scale)
    : QObject(dataSet), dataSet_(dataSet), index_(index), fieldName_(fieldName), dataType_(dataType),
      size_(std::max(0, size)), scale_(std::clamp(scale, 0, MaxShownScale)) {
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
    return displayTextOf(value, scale_);
}

QString TField::DisplayText() const {
    if (onGetText_) {
        QString text;
        onGetText_(const_cast<TField*>(this), text, true);
        return text;
    }
    return displayTextOf(Value(), scale_);
}

Qt::Alignment TField::Alignment() const {
    return isNumericFieldType(dataType_) ? Qt::AlignRight : Qt::AlignLeft;
}

int TField::DisplayWidth() const {
    switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return size_;
    case ftDate:
        return 10; // dd/MM/yyyy
    case ftTime:
        return 8; // hh:mm:ss
    case ftDateTime:
    case ftTimeStamp:
        return 19; // dd/MM/yyyy hh:mm:ss
    case ftBCD:
    case ftFMTBcd:
        // The digits, a sign and the decimal comma; a number of no declared size as a float's.
        return size_ > 0 ? size_ + 2 : UsualDigits + 2;
    case ftSmallint:
        return 6; // -32768
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return 11; // -2147483648
    case ftLargeint:
        // What a computed number usually reaches; a longer one widens the column when it shows.
        return UsualDigits + 1;
    case ftFloat:
    case ftCurrency:
        return UsualDigits + 2;
    case ftBoolean:
        return 5; // False
    default:
        return 0;
    }
}

} // namespace quelvar::data
