#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// A private X server (Xvfb) and the built program on it, driven from outside with XTEST input through
// xdotool, the way a keyboard's and a mouse's events reach the program.
class XSession {
public:
    XSession();
    ~XSession();

    bool ok() const { return !display_.isEmpty(); }
    const QString& error() const { return error_; }
    const QString& display() const { return display_; }

    // Starts quelvar-sql in the folder, reading the alias file there; true once a window of that title
    // (its main window, unless a box comes first) is on screen.
    bool startProgram(const QString& folder, const QString& firstWindow = QStringLiteral("Quelvar SQL"));
    void stopProgram();
    QString programOutput();

    // Runs xdotool on this display; false (with the output kept in error()) when it fails.
    bool xdotool(const QStringList& arguments, QString* output = nullptr);
    // The visible window whose title matches the pattern exactly, waited for up to the timeout; 0 if none.
    qulonglong waitForWindow(const QString& title, int timeoutMs = 20000);
    bool waitUntilGone(const QString& title, int timeoutMs = 20000);

    // Input, as a user gives it: a click at a point of a window, typed text, a key chord ("ctrl+F2").
    bool click(qulonglong window, int x, int y);
    bool type(const QString& text);
    bool key(const QString& chord);

    // A picture of the whole screen, to see what went wrong.
    bool screenshot(const QString& path);
    // When the running test case failed: a picture of the screen beside the build, named after the case,
    // and the program's output, both in the test's log.
    void reportFailedCase();
    // A window as it is drawn on the screen, in its own coordinates; null when it cannot be had.
    QImage grab(qulonglong window);

    // What another client of the display reads: the clipboard's text, or how wide a text is drawn in a font
    // (xprobe); empty, with error() set, when it fails.
    QString probe(const QStringList& arguments);
    // A window's property as xprop prints it.
    QString property(qulonglong window, const QString& name);

    // Polls until the condition holds or the timeout passes, keeping the event loop alive.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

private:
    QProcessEnvironment environment() const;

    QProcess server_;
    std::unique_ptr<QProcess> program_;
    QString display_;
    QString error_;
};
