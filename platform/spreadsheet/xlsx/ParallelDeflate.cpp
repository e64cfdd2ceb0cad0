/*
 * Runs a pool of threads that deflate chunks taken from a shared queue. A caller gets a chunk from
 * newChunk(), fills it, submits it, waits for it and gives it back with recycle(). The queue holds
 * plain pointers, so the caller keeps ownership and must neither free nor change a chunk between
 * submit() and the return of wait(). One mutex guards the queue, the spare chunks and the done and
 * failed flags; compression runs outside it, each worker with a FastDeflate of its own.
 */
#include "platform/spreadsheet/xlsx/ParallelDeflate.h"

#include "platform/core/HelperThread.h"
#include "platform/spreadsheet/xlsx/FastDeflate.h"

#include <isa-l/crc.h>

#include <sched.h>

#include <algorithm>
#include <new>

namespace quelvar::spreadsheet {

namespace {

bool compress(FastDeflate& deflater, ParallelDeflate::Chunk& c) try {
    // For 131,072 bytes of input the bound is 131,072 + 5 * (2 + 2) + 16 = 131,108. The buffer
    // stays with a recycled chunk, so it is made anew only when too small.
    const std::size_t need = FastDeflate::bound(c.inSize);
    if (c.outCapacity < need) {
        c.out = std::make_unique_for_overwrite<unsigned char[]>(need);
        c.outCapacity = need;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(c.in.get());
    c.outSize = deflater.compress(in, c.inSize, c.out.get(), c.last, c.before);
    // Taken over the text before deflating, so that chunk checksums can be joined with
    // crc32_combine().
    c.crc = crc32_gzip_refl(0, in, std::uint64_t(c.inSize));
    return true;
} catch (const std::bad_alloc&) {
    return false; // an exception would end the program from this thread
}

} // namespace

int ParallelDeflate::defaultThreads() {
    // The cores this process may run on, which a container or taskset may hold below the machine's.
    cpu_set_t allowed;
    const unsigned cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? unsigned(CPU_COUNT(&allowed))
                               : std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0, which becomes one worker; 12 cores give 8.
    return int(std::clamp(cores, 1u, 8u));
}

ParallelDeflate::ParallelDeflate(int threads) : threads_(std::max(1, threads)) {}

ParallelDeflate::~ParallelDeflate() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

std::unique_ptr<ParallelDeflate::Chunk> ParallelDeflate::newChunk(std::size_t capacity) {
    std::unique_ptr<Chunk> c;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            c = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!c) c = std::make_unique<Chunk>();
    if (c->inCapacity < capacity) {
        c->in = std::make_unique_for_overwrite<char[]>(capacity);
        c->inCapacity = capacity;
    }
    c->inSize = c->outSize = 0;
    c->last = c->done = c->failed = false;
    c->before = -1;
    return c;
}

void ParallelDeflate::recycle(std::unique_ptr<Chunk> chunk) {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(chunk));
}

void ParallelDeflate::submit(Chunk* chunk) {
    std::call_once(started_, [this] {
        for (int i = 0; i < threads_; ++i)
            workers_.push_back(core::helperThread([this] { run(); }));
    });
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(chunk);
    }
    work_.notify_one();
}

bool ParallelDeflate::wait(Chunk* chunk) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return chunk->done; });
    return !chunk->failed;
}

void ParallelDeflate::run() {
    FastDeflate deflater;
    for (;;) {
        Chunk* c;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Tests the queue and not stopping_, so chunks already submitted are still compressed
            // before the workers end.
            if (queue_.empty()) return;
            c = queue_.front();
            queue_.pop_front();
        }
        const bool ok = compress(deflater, *c);
        {
            std::lock_guard lock(mutex_);
            c->failed = !ok;
            c->done = true;
        }
        // Threads waiting for different chunks share this condition; waking just one could wake
        // the wrong one.
        finished_.notify_all();
    }
}

} // namespace quelvar::spreadsheet
