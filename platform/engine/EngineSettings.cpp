/*
 * Finds the path of the alias file from the environment. A variable that is set but empty counts
 * as unset, and $HOME/.config stands in for an empty XDG_CONFIG_HOME.
 */
#include "platform/engine/EngineSettings.h"

#include <QDir>

namespace quelvar::engine {

EngineSettings EngineSettings::fromEnvironment() {
    EngineSettings settings;
    settings.aliasFile = qEnvironmentVariable("QUELVAR_ALIASES");
    if (settings.aliasFile.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
        settings.aliasFile = config + QStringLiteral("/quelvar-sql/aliases.ini");
    }
    return settings;
}

} // namespace quelvar::engine
