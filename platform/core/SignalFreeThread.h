#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace quelvar::core {

// Starts a thread that never takes the process's signals, so they keep going to the main thread: its
// handlers, and the sections where it holds them off (while a temporary file is named), count on that.
template <class Function> std::thread signalFreeThread(Function&& function) {
    sigset_t all, previous;
    sigfillset(&all);
    // The new thread inherits the mask in force when it starts.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    struct Restore {
        sigset_t* mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
    } restore{&previous};
    return std::thread(std::forward<Function>(function));
}

} // namespace quelvar::core
