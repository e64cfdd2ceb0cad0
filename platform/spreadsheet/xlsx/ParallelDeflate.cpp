#include "platform/spreadsheet/xlsx/ParallelDeflate.h"

#include <zlib.h>

#include <cstring>

namespace quelvar::spreadsheet {

namespace {

// One worker's zlib state, made once: initialising a stream costs more than compressing a small part.
class Deflater {
public:
    explicit Deflater(int level) {
        ok_ = deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool compress(ParallelDeflate::Chunk& c) {
        if (!ok_ || deflateReset(&z_) != Z_OK) return false;
        // A sync flush ends the chunk on a byte boundary with an empty stored block: 5 bytes past the bound.
        const std::size_t need = deflateBound(&z_, uLong(c.inSize)) + 16;
        if (c.outCapacity < need) {
            c.out = std::make_unique_for_overwrite<unsigned char[]>(need);
            c.outCapacity = need;
        }
        z_.next_in = reinterpret_cast<Bytef*>(c.in.get());
        z_.avail_in = uInt(c.inSize);
        z_.next_out = c.out.get();
        z_.avail_out = uInt(c.outCapacity);
        const int r = deflate(&z_, c.last ? Z_FINISH : Z_SYNC_FLUSH);
        // A full output buffer could still hold back the flush's last bytes.
        if (z_.avail_in != 0 || z_.avail_out == 0 || (c.last ? r != Z_STREAM_END : r != Z_OK)) return false;
        c.outSize = c.outCapacity - z_.avail_out;
        c.crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(c.in.get()), uInt(c.inSize)));
        return true;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

} // namespace

ParallelDeflate::ParallelDeflate(int level, int threads) : level_(level) {
    for (int i = 0; i < std::max(1, threads); ++i)
        workers_.emplace_back([this] { run(); });
}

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
    return c;
}

void ParallelDeflate::recycle(std::unique_ptr<Chunk> chunk) {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(chunk));
}

void ParallelDeflate::submit(Chunk* chunk) {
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
    Deflater deflater(level_);
    for (;;) {
        Chunk* c;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            c = queue_.front();
            queue_.pop_front();
        }
        const bool ok = deflater.compress(*c);
        {
            std::lock_guard lock(mutex_);
            c->failed = !ok;
            c->done = true;
        }
        finished_.notify_all();
    }
}

} // namespace quelvar::spreadsheet
