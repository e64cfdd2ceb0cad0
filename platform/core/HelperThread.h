#pragma once

#include "platform/core/SignalFreeThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace quelvar::core {

// Starts a signal-free thread for work that feeds the thread driving it (reading rows ahead, numbering
// texts, compressing). It runs a little below the driving thread's priority: every row waits on that one
// thread, and on two cores a fair share with its helpers made whole exports 2-7% slower.
template <class Function> std::thread helperThread(Function&& function) {
    return signalFreeThread([work = std::forward<Function>(function)]() mutable {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        // Only a hint: a failure leaves the thread as it was.
        if (errno == 0) setpriority(PRIO_PROCESS, id_t(gettid()), std::min(nice + 5, 19));
        work();
    });
}

} // namespace quelvar::core
