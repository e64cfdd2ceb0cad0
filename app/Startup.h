#pragma once

// The platform's start-up: registers the in-process spreadsheet application for automation.
void initializePlatform();
