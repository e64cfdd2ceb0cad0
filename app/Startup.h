#pragma once

namespace quelvar::app {

// The platform's start-up: registers the in-process spreadsheet application for automation and puts Qt's own
// texts in Portuguese.
void initializePlatform();

} // namespace quelvar::app
