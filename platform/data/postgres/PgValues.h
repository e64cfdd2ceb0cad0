#pragma once

#include "platform/data/RowStore.h"
#include "platform/data/TFieldType.h"

#include <cstdint>

namespace quelvar::data {

// How a PostgreSQL value in the server's text form goes into the row store. Values read as numbers,
// booleans or zoned times only when that keeps them whole; anything else stays the server's text. The
// numbers are read as every server's text is (ServerTextValues.h); the rest are PostgreSQL's own forms.
enum class PgValueKind : std::uint8_t { Text, Integer, Float, Numeric, Boolean, Bytea, ZonedTimestamp };

PgValueKind pgValueKind(unsigned typeOid);
// Types whose binary form is read here as exactly as their text; a result of only these comes over in binary,
// which spares the server writing and us reading the text of numbers, dates and times.
bool pgReadsBinary(unsigned typeOid);
void putPgBinary(RowStore& store, unsigned typeOid, const char* data, qsizetype size);
TFieldType pgFieldType(unsigned typeOid);
// The declared length of a varchar(n) or char(n), and the precision and scale of a numeric(p,s), from the
// column's type modifier; both stay 0 when nothing is declared.
void pgDeclaredSize(unsigned typeOid, int typeModifier, int& size, int& scale);
void putPgValue(RowStore& store, PgValueKind kind, const char* text, qsizetype size);

} // namespace quelvar::data
