#pragma once

namespace quelvar::data {

// Without TZ, glibc re-reads /etc/localtime on every local-time conversion, which made each date-time
// value cost microseconds. Naming the same file in TZ keeps the zone and drops the cost. A program calls
// this once, first thing in main, before any other thread starts: setting a variable is not thread-safe.
void fixLocalTimeZoneLookup();

} // namespace quelvar::data
