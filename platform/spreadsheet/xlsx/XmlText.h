#pragma once

#include "platform/spreadsheet/model/StringTable.h"

#include <QStringView>

#include <cstdint>

namespace quelvar::spreadsheet {

// Writers of XML text straight into a buffer; each returns where it stopped. Numbers go out locale-free.
namespace xml {

// The shortest text that reads back as the same double; at most MaxNumber bytes.
constexpr std::size_t MaxNumber = 24;
char* number(char* p, double d);
char* unsignedNumber(char* p, std::uint64_t v);
// Column letters of a column counted from zero; at most three.
char* column(char* p, std::uint16_t col);

// Bytes that escapedText may write for a text of n UTF-16 units (or one-byte characters).
constexpr std::size_t maxEscaped(std::size_t n) {
    return n * 7;
}
// Text as UTF-8 with XML's and the format's escapes: control characters as _xhhhh_. An underscore that would
// start such an escape ends a text run instead (needsRuns tells when the text must be written as runs), or
// in an attribute is escaped as _x005F_, so every text reads back as typed. inAttribute escapes quotes too.
char* escapedText(char* p, const StringTable::TextRef& text);
char* escapedText(char* p, QStringView text, bool inAttribute);
bool needsRuns(const StringTable::TextRef& text);
// Whether the text starts or ends with white space, which the reader keeps only under xml:space="preserve".
bool needsPreserve(const StringTable::TextRef& text);

} // namespace xml

} // namespace quelvar::spreadsheet
