#pragma once

#include <QString>

namespace quelvar::data {
class TField;
}

namespace quelvar::exporter {

// The number format a field's column gets in a sheet, so that it shows as the grid shows it: integers
// "0", decimals of a declared scale s with s decimals and thousands grouped ("#,##0.00"), floats and
// decimals of no declared size "General", dates "dd/mm/yyyy", date-times "dd/mm/yyyy hh:mm:ss", times
// "hh:mm:ss"; empty for texts, Booleans and the rest, whose cells need none.
QString fieldNumberFormat(const data::TField& field);

} // namespace quelvar::exporter
