#pragma once

#include "platform/spreadsheet/model/StringTable.h"

#include <string>

// A table text as UTF-8 in a reused buffer; unpaired surrogates become U+FFFD.
const char* utf8Text(const StringTable& strings, std::uint32_t index, std::string& buffer);
