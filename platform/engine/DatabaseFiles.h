#pragma once

#include "platform/engine/AliasDefinition.h"

#include <QStringList>

namespace quelvar::engine {

// The files on this machine that an alias's engine opens or may write (its database and the engine's side
// files), existing or not: a save over any of them would destroy the database. A server's own files are not
// known, except a Firebird database reached by a local path.
QStringList databaseFilesOf(const AliasDefinition& alias);

} // namespace quelvar::engine
