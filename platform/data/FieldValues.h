#pragma once

#include "platform/data/RowStore.h"
#include "platform/data/TFieldType.h"

#include <QString>
#include <QVariant>

namespace quelvar::data {

// A null of the field's type: isNull() is true and the type tells what the field holds.
QVariant nullFieldValue(TFieldType type);

// The value of a stored cell for a field of the given type. The field type decides only how a cell is read
// where it says something (dates from ISO text, booleans and decimals from integers); anything else
// comes back as stored, so a column of mixed types in SQLite keeps every value.
QVariant fieldValue(const Cell& cell, TFieldType type);
// The same value, a text decoded into textBuffer and handed out as a shared copy of it: the buffer's storage
// serves the next text again once that copy has gone, where a walk over millions of texts allocated each.
QVariant fieldValue(const Cell& cell, TFieldType type, QString& textBuffer);

// The text the grid shows for a value: empty for null, dates as dd/MM/yyyy, decimals with a comma. A
// number of a scaled decimal shows scale digits after the comma ("27,80"), as the column declares.
QString displayTextOf(const QVariant& value, int scale = 0);

// More digits after the comma than a double holds would show noise, not the value.
constexpr int MaxShownScale = 15;

} // namespace quelvar::data
