#pragma once

#include "platform/data/TFieldType.h"

#include <QByteArrayView>

namespace quelvar::data {

// The field type for a column's declared type in SQLite ("VARCHAR(60)", "NUMERIC(12,2)", "TIMESTAMP"),
// following SQLite's own affinity rules where names overlap. ftUnknown when nothing is declared.
TFieldType fieldTypeFromDeclaration(QByteArrayView declared);

// The first number in the declaration's parentheses ("VARCHAR(60)" 60, "NUMERIC(12,2)" 12); 0 when none.
int sizeFromDeclaration(QByteArrayView declared);

// The second number in the parentheses of a NUMERIC or DECIMAL declaration ("NUMERIC(12,2)" 2); 0 when none.
int scaleFromDeclaration(QByteArrayView declared);

} // namespace quelvar::data
