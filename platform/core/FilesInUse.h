#pragma once

#include <QString>

namespace quelvar::core {

// Files that a save must never write over while the program uses them: the files of an open connection's
// database and the alias file it was opened from. Files are told apart by identity, so another path or a
// link to the same file is caught too; a file that does not exist yet (a journal the database may write) is
// told by its folder and name.

// Counted: a file in use by two connections stays in use until both let it go.
void markFileInUse(const QString& path);
void releaseFileInUse(const QString& path);

// The path under which the file that output names was marked, or an empty string.
QString fileInUseAt(const QString& output);

// True when both names reach one existing file, or name one place in one existing folder (links followed).
bool sameFile(const QString& a, const QString& b);

} // namespace quelvar::core
