#pragma once

#include "platform/data/RowStore.h"
#include "platform/data/TFieldType.h"

#include <QList>
#include <QString>

namespace quelvar::data {

struct ColumnInfo {
    QString name;
    TFieldType type = ftUnknown;
    // The declared length of a text column, or the precision of a decimal one; 0 when none is declared.
    int size = 0;
    // The digits after the decimal point of a scaled decimal (NUMERIC(10,2): 2); 0 when none is declared.
    int scale = 0;
};

// The open result of a statement, read one row at a time so that opening a large result reads only what is
// asked for.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Known once the first fetch has been tried: a column of no declared type takes the type of its first
    // value.
    virtual QList<ColumnInfo> columns() const = 0;
    // Appends the next row to the store; false past the last row. Throws EDatabaseError.
    virtual bool fetch(RowStore& store) = 0;
    // The driver's statement handle, for an engine that cancels statements (ODBC); nullptr for the others.
    virtual void* statementHandle() const { return nullptr; }
};

} // namespace quelvar::data
