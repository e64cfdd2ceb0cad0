#pragma once

namespace quelvar::cli {

// What the program's exit status tells a script.
enum ExitCode {
    ExitSaved = 0,
    ExitFailed = 1,  // the connection or the statement failed
    ExitUsage = 2,   // wrong options
    ExitNotSaved = 3 // the rows were read but the file could not be written
};

} // namespace quelvar::cli
