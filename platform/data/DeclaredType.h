#pragma once

#include "platform/data/TFieldType.h"

#include <QByteArrayView>

// The field type for a column's declared type in SQLite ("VARCHAR(60)", "NUMERIC(12,2)", "TIMESTAMP"),
// following SQLite's own affinity rules where names overlap. ftUnknown when nothing is declared.
TFieldType fieldTypeFromDeclaration(QByteArrayView declared);
