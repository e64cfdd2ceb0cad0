#pragma once

namespace quelvar::data {

// Without TZ, glibc re-reads /etc/localtime on every local-time conversion, which made each date-time
// value cost microseconds. Naming the same file in TZ, once, keeps the zone and drops the cost.
void fixLocalTimeZoneLookup();

} // namespace quelvar::data
