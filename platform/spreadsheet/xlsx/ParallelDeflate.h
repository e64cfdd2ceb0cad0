#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quelvar::spreadsheet {

// Raw deflate spread over worker threads the way pigz does it: the data is cut into chunks, each chunk
// compressed on its own and ended by a sync flush (the last one by the final block), so the compressed chunks
// joined in order make one deflate stream. A chunk's history is the previous one's last byte only, not its
// tail: loading 32 KiB hashes that much more per chunk and saves little on rows of a table.
class ParallelDeflate {
public:
    // Each chunk costs a hand-over and a worker's wake-up: with 32 KiB chunks those took 4-10% of a
    // million-row export's time on a virtual machine.
    static constexpr std::size_t ChunkSize = 128 * 1024;

    struct Chunk {
        std::unique_ptr<char[]> in;
        std::size_t inCapacity = 0, inSize = 0;
        bool last = false;
        int before = -1; // the last byte of the chunk before it in its run, or -1 for a run's first
        std::unique_ptr<unsigned char[]> out;
        std::size_t outCapacity = 0, outSize = 0;
        std::uint32_t crc = 0;
        bool done = false, failed = false;
    };

    explicit ParallelDeflate(int threads);
    // A worker for each core this process may run on, up to eight.
    static int defaultThreads();
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // A chunk to fill, its input buffer recycled when one is spare.
    std::unique_ptr<Chunk> newChunk(std::size_t capacity);
    void recycle(std::unique_ptr<Chunk> chunk);
    void submit(Chunk* chunk);
    // Waits until the chunk is compressed; false when there was no memory to compress it.
    bool wait(Chunk* chunk);
    int threads() const { return threads_; }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable work_, finished_;
    std::deque<Chunk*> queue_;
    std::vector<std::unique_ptr<Chunk>> spare_;
    bool stopping_ = false;
    const int threads_;
    std::once_flag started_;
    std::vector<std::thread> workers_; // started with the first chunk, so an idle pool costs no threads
};

} // namespace quelvar::spreadsheet
