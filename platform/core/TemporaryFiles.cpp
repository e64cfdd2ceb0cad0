#include "platform/core/TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quelvar::core {

namespace {

enum SlotState : int { Free, Filling, Ready, Removing };

// Fixed storage: the handler may only read memory that no allocation can move or free.
struct Slot {
    std::atomic<int> state{Free};
    int folderFd = -1;
    char name[NAME_MAX + 1];
};

constexpr int SlotCount = 16;
Slot registry[SlotCount];

// Every signal whose default action ends the program.
constexpr int CleanedSignals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};

void removeAndRaise(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : registry) {
        // Claimed first, so that a slot being forgotten and refilled meanwhile is never read half-written.
        int ready = Ready;
        if (slot.state.compare_exchange_strong(ready, Removing)) ::unlinkat(slot.folderFd, slot.name, 0);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal); // delivered as soon as the handler returns and the signal is unblocked
    errno = savedErrno;
}

} // namespace

void removeTemporaryFilesOnSignals() {
    static_assert(std::atomic<int>::is_always_lock_free);
    struct sigaction action {};
    action.sa_handler = removeAndRaise;
    sigemptyset(&action.sa_mask);
    for (int signal : CleanedSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    const auto install = [&](int signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
        ::sigaction(signal, &action, nullptr);
    };
    for (int signal : CleanedSignals)
        install(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        install(signal);
    std::signal(SIGXFSZ, SIG_IGN);
}

int registerTemporaryFile(int folderFd, const QByteArray& name) {
    if (folderFd < 0 || name.isEmpty() || name.size() > NAME_MAX) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int free = Free;
        if (!registry[i].state.compare_exchange_strong(free, Filling)) continue;
        registry[i].folderFd = folderFd;
        std::memcpy(registry[i].name, name.constData(), size_t(name.size()) + 1);
        registry[i].state.store(Ready);
        return i;
    }
    return -1;
}

void forgetTemporaryFile(int handle) {
    if (handle < 0 || handle >= SlotCount) return;
    int ready = Ready;
    registry[handle].state.compare_exchange_strong(ready, Free);
}

} // namespace quelvar::core
