#pragma once

namespace quelvar::cli {

// SIGINT, SIGTERM and SIGHUP while a statement runs: the handler only notes the signal and wakes the event
// loop the statement is waited in, which sends the engine's cancel, so nothing goes on running on the server
// after the program has gone. The program then ends by the signal all the same (endBySignal). Outside a
// statement the handlers installed before (removing temporary files) act at once, as they did. Call after
// those are installed and once the application object exists.
void cancelStatementsOnSignals();

// The signal that stopped a statement, or 0.
int stoppingSignal();

// Ends the program by that signal, through the handler installed before; returns when there is none.
void endBySignal();

} // namespace quelvar::cli
