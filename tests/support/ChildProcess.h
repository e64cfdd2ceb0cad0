#pragma once

#include <QProcess>
#include <QString>

#include <csignal>
#include <unistd.h>

// Waits up to limitMs for a started child to end. Returns why it did not (it never started, or it was still
// running at the limit) or an empty text when it ended, by itself or by a signal. A child still running is
// killed, its process group too when it leads one, and reaped: after a bare waitForFinished that timed out,
// QProcess reports a normal exit with code 0, and a caller reading that would pass a run it never saw end.
[[nodiscard]] inline QString waitForEnd(QProcess& child, int limitMs) {
    if (child.state() != QProcess::NotRunning && !child.waitForFinished(limitMs) &&
        child.state() != QProcess::NotRunning) {
        const pid_t pid = pid_t(child.processId());
        if (pid > 0 && ::getpgid(pid) == pid) ::kill(-pid, SIGKILL); // its helpers would outlive it otherwise
        child.kill();
        child.waitForFinished(-1);
        return QStringLiteral("%1 did not finish within %2 s and was stopped")
            .arg(child.program())
            .arg(limitMs / 1000.0);
    }
    if (child.error() == QProcess::FailedToStart)
        return QStringLiteral("%1 did not start: %2").arg(child.program(), child.errorString());
    return {};
}

// Starts the child as the leader of its own process group, so waitForEnd stops its helpers with it.
inline void leadOwnProcessGroup(QProcess& child) {
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// In a test function: fails the case unless the child ends within limitMs.
#define QUELVAR_VERIFY_ENDS(child, limitMs)                                                                  \
    do {                                                                                                     \
        const QString why_ = waitForEnd(child, limitMs);                                                     \
        QVERIFY2(why_.isEmpty(), qPrintable(why_));                                                          \
    } while (false)
