#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace quelvar::data {

// Readers of the ISO 8601 text in which SQLite keeps dates ("2024-03-01", "13:45:00.250",
// "2024-03-01 13:45:00" or with a 'T', optionally ending in Z or a UTC offset). Each returns false, and
// leaves the result alone, for text that is not exactly such a value.
bool parseIsoDate(const char* text, qsizetype size, QDate& date);
bool parseIsoTime(const char* text, qsizetype size, QTime& time);
// A bare date is midnight of that day. Without a zone the value is local time; a time the local zone skips
// is not such a value. Digits finer than milliseconds must be zeros.
bool parseIsoDateTime(const char* text, qsizetype size, QDateTime& dateTime);
// A wall-clock date and time as local time, false for a time the local zone skips.
bool localDateTime(QDate date, QTime time, QDateTime& dateTime);

} // namespace quelvar::data
