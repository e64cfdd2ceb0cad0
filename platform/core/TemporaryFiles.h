#pragma once

#include <QByteArray>

namespace quelvar::core {

// Temporary files that a signal ending the program must not leave behind (a half-written save can be
// hundreds of megabytes, hidden beside the user's file).

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every registered file and then end the
// program by the same signal, so the parent sees the usual status. A signal the program was started
// ignoring stays ignored.
void removeTemporaryFilesOnSignals();

// Registers a path; returns the handle to forget it by, or -1 when no slot is free (the file then simply is
// not removed on a signal).
int registerTemporaryFile(const QByteArray& path);
// Forgets a registration; the file itself is left alone. -1 is ignored.
void forgetTemporaryFile(int handle);

} // namespace quelvar::core
