#pragma once

#include "platform/engine/AliasDefinition.h"

#include <QSqlDatabase>
#include <QString>

namespace quelvar::engine {

// Opens a Qt SQL connection for an alias of the engine.
class Connector {
public:
    // Looks the alias up in the alias file; throws EDatabaseError when the name is empty or unknown.
    static AliasDefinition resolve(const QString& aliasFile, const QString& aliasName);
    // A server connection takes a user and a password; the embedded engine takes none.
    static bool takesLogin(const AliasDefinition& alias);

    // Opens a connection under connectionName. A STANDARD database file is never created: a missing
    // file fails. Throws EDatabaseError with the engine's or the server's message.
    static QSqlDatabase open(const AliasDefinition& alias, const QString& connectionName,
                             const QString& userName, const QString& password);
};

} // namespace quelvar::engine
