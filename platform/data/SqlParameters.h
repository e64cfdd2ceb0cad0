#pragma once

#include <QString>

namespace quelvar::data {

// The name of the first parameter placeholder in a statement: a name directly preceded by a single colon,
// outside quoted strings, quoted names and comments. A double colon (a cast such as x::text) is no
// placeholder. Empty when the statement has none.
QString firstParameterName(const QString& sql);

} // namespace quelvar::data
