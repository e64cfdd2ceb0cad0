#pragma once

#include <QString>

namespace quelvar::core {

// Files that a save must never write over while the program uses them: the database of an open connection
// and the alias file it was opened from. Files are told apart by identity, so another path or a link to the
// same file is caught too.

// Counted: a file in use by two connections stays in use until both let it go.
void markFileInUse(const QString& path);
void releaseFileInUse(const QString& path);

// The path under which the file that output names was marked, or an empty string.
QString fileInUseAt(const QString& output);

// True when both names reach one existing file.
bool sameExistingFile(const QString& a, const QString& b);

} // namespace quelvar::core
