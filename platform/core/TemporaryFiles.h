#pragma once

#include <QByteArray>

namespace quelvar::core {

// Temporary files that a signal ending the program must not leave behind (a half-written save can be
// hundreds of megabytes, hidden beside the user's file).

// Installs handlers for every signal whose default action ends the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, a crash...) that remove every registered file and then end the program by the same
// signal, so the parent sees the usual status. A signal the program was started ignoring stays ignored.
// SIGXFSZ is ignored, so a file-size limit fails the write (EFBIG) instead of killing the program.
void removeTemporaryFilesOnSignals();

// Registers a name inside an open folder (the descriptor must stay open while registered); returns the
// handle to forget it by, or -1 when no slot is free (the file then simply is not removed on a signal).
int registerTemporaryFile(int folderFd, const QByteArray& name);
// Forgets a registration; the file itself is left alone. -1 is ignored.
void forgetTemporaryFile(int handle);

} // namespace quelvar::core
