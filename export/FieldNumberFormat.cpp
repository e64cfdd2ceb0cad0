/*
 * Chooses a spreadsheet number format from a field's data type; an empty result tells the caller
 * to leave the column's format alone.
 */
#include "export/FieldNumberFormat.h"

#include "platform/data/TField.h"

namespace quelvar::exporter {

using namespace quelvar::data;

QString fieldNumberFormat(const TField& field) {
    switch (field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        // Keeps long whole numbers out of the scientific notation General would show.
        return QStringLiteral("0");
    case ftBCD:
    case ftFMTBcd:
    case ftCurrency:
        // A scale of 2 gives "#,##0.00": grouped thousands and always two decimals.
        if (field.scale() > 0) return QStringLiteral("#,##0.") + QString(field.scale(), QLatin1Char('0'));
        // NUMERIC(10) holds whole numbers; a NUMERIC of no declared size may hold any decimals.
        return field.Size() > 0 ? QStringLiteral("0") : QStringLiteral("General");
    case ftFloat:
        return QStringLiteral("General");
    case ftDate:
        return QStringLiteral("dd/mm/yyyy");
    case ftDateTime:
    case ftTimeStamp:
        return QStringLiteral("dd/mm/yyyy hh:mm:ss");
    case ftTime:
        return QStringLiteral("hh:mm:ss");
    default:
        return QString();
    }
}

} // namespace quelvar::exporter
