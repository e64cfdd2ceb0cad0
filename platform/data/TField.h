#pragma once

#include "platform/data/TFieldType.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace quelvar::data {

class TDataSet;
class TField;

// The display-text hook: fills Text with what is shown for the field; DisplayText is false when the text
// for editing is wanted.
using TFieldGetTextEvent = std::function<void(TField* Sender, QString& Text, bool DisplayText)>;

// One column of an open data set, read at the data set's current row. The data set owns its fields and
// deletes them when it closes.
class TField : public QObject {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    TField(TDataSet* dataSet, int index, const QString& fieldName, TFieldType dataType, int size = 0,
           int scale = 0);

    TDataSet* DataSet() const { return dataSet_; }
    QString FieldName() const { return fieldName_; }
    TFieldType DataType() const { return dataType_; }
    int Index() const { return index_; }
    // The declared length of a text field, or the precision of a decimal one; 0 when not declared.
    int Size() const { return size_; }
    // How many characters the field's values take when shown, from its type and size: numbers of no
    // declared size get room for their type's usual values (UsualDigits digits); 0 when only the values
    // themselves can tell (undeclared text).
    int DisplayWidth() const;

    // The value at the current row. A null is a null QVariant of the field's type (isNull() true,
    // isValid() true), an invalid QVariant only for ftUnknown; no row at all reads as null too.
    QVariant Value() const;
    bool IsNull() const;
    // The value as text, without the display-text hook: empty for null, dates dd/MM/yyyy, decimals with a
    // comma and, when scaled, with all their scale's digits ("27,80"); binary values as their bytes.
    QString AsString() const;
    // What the grid shows: the hook's text when a hook is set, else the value's text ("(BLOB)" for binary).
    QString DisplayText() const;

    const TFieldGetTextEvent& OnGetText() const { return onGetText_; }
    void SetOnGetText(TFieldGetTextEvent handler) { onGetText_ = std::move(handler); }

    // Numbers are aligned right in the grid, everything else left.
    Qt::Alignment Alignment() const;

    // Our own additions.
    // The digits after the decimal point of a scaled decimal, which the grid always shows; 0 when none.
    int scale() const { return scale_; }
    static constexpr int UsualDigits = 15;
    bool hasOnGetText() const { return static_cast<bool>(onGetText_); }

private:
    TDataSet* dataSet_;
    int index_;
    QString fieldName_;
    TFieldType dataType_;
    int size_;
    int scale_;
    TFieldGetTextEvent onGetText_;
};

} // namespace quelvar::data
