#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace quelvar::data {

// The Julian day of 1970-01-01, from which the stores count their days.
inline constexpr qint64 JulianDay1970 = 2440588;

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
// The same for a wall-clock time in milliseconds since 1970-01-01 00:00.
bool localDateTime(qint64 wallMsecs, QDateTime& dateTime);
// Its date and time of day.
QDate wallDate(qint64 wallMsecs);
QTime wallTime(qint64 wallMsecs);

} // namespace quelvar::data
