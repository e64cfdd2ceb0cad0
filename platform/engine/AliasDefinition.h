#pragma once

#include <QMap>
#include <QString>

namespace quelvar::engine {

// One alias of the engine's alias file.
struct AliasDefinition {
    QString name;
    QString driverType; // "STANDARD", "POSTGRESQL", "INTRBASE", "MYSQL", "ODBC"
    QString description;
    QString physicalPath;              // STANDARD: absolute path of the database file
    QMap<QString, QString> parameters; // every key of the section, upper case

    QString parameter(const QString& key) const { return parameters.value(key); }
    QString userName() const { return parameter(QStringLiteral("USER NAME")); }
};

} // namespace quelvar::engine
