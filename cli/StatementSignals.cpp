/*
 * Turns a stopping signal that arrives during a statement into a cancel made from the event loop.
 * The handler records the signal and writes a byte to a pipe; a notifier at the other end drains
 * the pipe and cancels the runner. The runner's started and finished signals switch the flag by
 * which the handler chooses between this and the earlier handler.
 */
#include "cli/StatementSignals.h"

#include "platform/data/StatementRunner.h"

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quelvar::cli {

namespace {

constexpr int StoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Touched by the handler: fixed storage and lock-free atomics only.
std::atomic<bool> statementRunning{false};
std::atomic<int> stopping{0};
int wakePipe[2] = {-1, -1};
// Indexed by signal number. Each entry is filled before our handler goes in, as the handler may
// need it at once.
struct sigaction previous[NSIG];

void onSignal(int signal) {
    if (statementRunning.load()) {
        int expected = 0;
        // The exchange succeeds only from 0, so the first signal is the one kept.
        stopping.compare_exchange_strong(expected, signal);
        // The write may change errno under the code that was interrupted.
        const int saved = errno;
        [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], "!", 1);
        errno = saved;
        return;
    }
    // No statement to stop, or a second signal while one stops: the earlier handler decides.
    ::sigaction(signal, &previous[signal], nullptr);
    ::raise(signal);
}

} // namespace

void cancelStatementsOnSignals() {
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the draining loop
    // stops once the pipe is empty. Without a pipe no handler is installed.
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
        }
        data::StatementRunner::instance().cancel();
    });
    data::StatementRunner& runner = data::StatementRunner::instance();
    QObject::connect(&runner, &data::StatementRunner::started, notifier, [] { statementRunning.store(true); });
    QObject::connect(&runner, &data::StatementRunner::finished, notifier,
                     [] { statementRunning.store(false); });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // While one of these signals is handled, the others wait.
    for (int signal : StoppingSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : StoppingSignals) {
        struct sigaction current {};
        // A signal the program was started ignoring stays ignored.
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        previous[signal] = current;
        ::sigaction(signal, &action, nullptr);
    }
}

int stoppingSignal() {
    return stopping.load();
}

void endBySignal() {
    const int signal = stopping.load();
    if (signal == 0) return;
    // From here on another stopping signal goes to the earlier handler instead of asking for a
    // cancel.
    statementRunning.store(false);
    ::sigaction(signal, &previous[signal], nullptr);
    ::raise(signal);
}

} // namespace quelvar::cli
