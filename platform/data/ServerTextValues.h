#pragma once

#include "platform/data/RowStore.h"

#include <cstdint>

namespace quelvar::data {

// Values that a server hands over as its own text (PostgreSQL's, MySQL's, and the decimals and floats that
// the Firebird and driver readers write out the same way). A value is read as a number only when that keeps
// it whole; anything else stays the server's text.
enum class ServerTextKind : std::uint8_t { Text, Integer, Float, Numeric };

void putServerText(RowStore& store, ServerTextKind kind, const char* text, qsizetype size);

} // namespace quelvar::data
