/*
 * Passes memory ranges through a mutex-guarded queue to one background thread, started by the
 * first request. The thread takes them in order and drops the lock while the kernel populates the
 * pages, so callers can go on queueing. Forgetting a range removes it from the queue, then waits
 * if it is the one in progress.
 */
#include "platform/core/PageWarmer.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace pagewarmer {

namespace {

class Warmer {
public:
    void warm(void* data, std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            if (!started_) {
                // Detached, and the warmer is never destroyed: nothing to tear down at exit.
                std::thread([this] { run(); }).detach();
                started_ = true;
            }
            queue_.emplace_back(data, bytes);
        }
        wake_.notify_one();
    }

    void forget(void* data) {
        std::unique_lock lock(mutex_);
        // Ranges are matched by start address alone, so data must be the pointer given to warm.
        std::erase_if(queue_, [data](const auto& range) { return range.first == data; });
        done_.wait(lock, [&] { return busy_ != data; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            const auto [data, bytes] = queue_.front();
            queue_.pop_front();
            // Set under the same lock that took the range off the queue, so forget finds it either
            // queued or busy.
            busy_ = data;
            lock.unlock();
            // Advice only: where the system cannot do it, the first touch faults the pages in as usual.
            madvise(data, bytes, MADV_POPULATE_WRITE);
            lock.lock();
            busy_ = nullptr;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::pair<void*, std::size_t>> queue_;
    void* busy_ = nullptr;
    bool started_ = false;
};

Warmer& warmer() {
    static Warmer* instance = new Warmer;
    return *instance;
}

} // namespace

void warm(void* data, std::size_t bytes) {
    warmer().warm(data, bytes);
}

void forget(void* data) {
    warmer().forget(data);
}

} // namespace pagewarmer
