#pragma once

namespace quelvar::data {

// Without TZ, glibc re-reads /etc/localtime on every local-time conversion, which made each date-time
// value cost microseconds. Naming the same file in TZ keeps the zone and drops the cost; TZ is then moved to
// the front of the environment, where each conversion's look-up finds it first. A program calls this once,
// first thing in main, before any other thread starts: changing the environment is not thread-safe.
void fixLocalTimeZoneLookup();

} // namespace quelvar::data
