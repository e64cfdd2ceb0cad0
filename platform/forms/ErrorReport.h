#pragma once

#include <QString>
#include <exception>

namespace quelvar::forms {

// The application's title: the program file's name without folder and without everything from its
// first full stop, every letter after the first in lower case.
QString applicationTitle();

// The report's text: a full stop is added unless the last character is one or sorts before it.
QString errorReportText(const QString& message);

// The standard report for an error no handler caught: an error box captioned with the title.
void showErrorReport(const QString& message);
void showErrorReport(const std::exception& error);

// Runs an event handler; any exception goes to the standard report, so none crosses the event loop.
template <class Handler> void guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showErrorReport(e);
    } catch (...) {
        showErrorReport(QStringLiteral("Erro desconhecido"));
    }
}

} // namespace quelvar::forms
