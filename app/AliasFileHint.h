#pragma once

#include <QString>

namespace quelvar::app {

// Without an alias file the window has nothing to connect to: this says where the file is expected and where
// the installed example is. Empty when the file exists.
QString missingAliasFileHint(const QString& aliasFile);

} // namespace quelvar::app
