#pragma once

#include <QString>

namespace quelvar::engine {

// What the engine reads from the program's surroundings, read once at start and owned by the session.
struct EngineSettings {
    QString aliasFile;

    // $QUELVAR_ALIASES if set, else $XDG_CONFIG_HOME/quelvar-sql/aliases.ini.
    static EngineSettings fromEnvironment();
};

} // namespace quelvar::engine
