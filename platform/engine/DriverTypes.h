#pragma once

#include <QString>

inline constexpr char DriverStandard[] = "STANDARD";
inline constexpr char DriverPostgreSql[] = "POSTGRESQL";

inline bool isKnownDriverType(const QString& type) {
    return type == QLatin1String(DriverStandard) || type == QLatin1String(DriverPostgreSql);
}
