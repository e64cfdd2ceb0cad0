#include "platform/core/TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace quelvar::core {

namespace {

enum SlotState : int { Free, Filling, Ready, Removing };

// Fixed storage: the handler may only read memory that no allocation can move or free.
struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

constexpr int SlotCount = 16;
Slot registry[SlotCount];

constexpr int CleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeAndRaise(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : registry) {
        // Claimed first, so that a slot being forgotten and refilled meanwhile is never read half-written.
        int ready = Ready;
        if (slot.state.compare_exchange_strong(ready, Removing)) ::unlink(slot.path);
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
    for (int signal : CleanedSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int registerTemporaryFile(const QByteArray& path) {
    if (path.isEmpty() || path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int free = Free;
        if (!registry[i].state.compare_exchange_strong(free, Filling)) continue;
        std::memcpy(registry[i].path, path.constData(), size_t(path.size()) + 1);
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
