#pragma once

#include "platform/engine/AliasDefinition.h"

#include <QList>
#include <QString>
#include <optional>

// The engine's alias file: an INI file with one section per alias.
class AliasFile {
public:
    static constexpr int MaxAliasNameLength = 31;

    // QUELVAR_ALIASES if set, else $XDG_CONFIG_HOME/quelvar-sql/aliases.ini.
    static QString location();

    // Reads the file at location(); a missing file holds no aliases. Throws EDatabaseError naming file and line.
    static AliasFile load();
    static AliasFile load(const QString& path);
    // Parses text as if read from path (relative PATH keys resolve against path's folder).
    static AliasFile parse(const QString& path, const QString& text);

    const QList<AliasDefinition>& aliases() const { return aliases_; }
    std::optional<AliasDefinition> find(const QString& name) const;
    const QString& path() const { return path_; }

private:
    QString path_;
    QList<AliasDefinition> aliases_;
};
