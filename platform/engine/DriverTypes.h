/*
 * Names the driver types an alias may carry and checks a text against them. The comparison is
 * exact: "standard" in small letters is not known.
 */
#pragma once

#include <QString>

namespace quelvar::engine {

inline constexpr char DriverStandard[] = "STANDARD";
inline constexpr char DriverPostgreSql[] = "POSTGRESQL";
inline constexpr char DriverInterbase[] = "INTRBASE";
inline constexpr char DriverMySql[] = "MYSQL";
inline constexpr char DriverOdbc[] = "ODBC";

inline bool isKnownDriverType(const QString& type) {
    for (const char* known : {DriverStandard, DriverPostgreSql, DriverInterbase, DriverMySql, DriverOdbc})
        if (type == QLatin1String(known)) return true;
    return false;
}

} // namespace quelvar::engine
