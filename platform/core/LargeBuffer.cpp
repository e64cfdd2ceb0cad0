#include "platform/core/LargeBuffer.h"

#include <sys/mman.h>

#include <mutex>
#include <new>
#include <utility>

namespace quelvar::core {

namespace {

// Blocks given back by reused ones, for the next: a few, so that what is kept stays small whatever the
// data.
class KeptBlocks {
public:
    static constexpr std::size_t Most = 4;

    void* take() {
        std::lock_guard lock(mutex_);
        return count_ ? blocks_[--count_] : nullptr;
    }
    bool keep(void* block) {
        std::lock_guard lock(mutex_);
        if (count_ == Most) return false;
        blocks_[count_++] = block;
        return true;
    }

private:
    std::mutex mutex_;
    void* blocks_[Most] = {};
    std::size_t count_ = 0;
};

KeptBlocks& keptBlocks() {
    // Never destroyed: a block may be given back by a thread still running at exit.
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

} // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) : size_(bytes) {
    if (bytes == 0) return;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = p;
}

LargeBuffer LargeBuffer::reused() {
    LargeBuffer buffer;
    if (void* block = keptBlocks().take()) {
        buffer.data_ = block;
        buffer.size_ = BlockSize;
    } else {
        buffer = LargeBuffer(BlockSize);
    }
    buffer.reusable_ = true;
    return buffer;
}

void LargeBuffer::prefault() noexcept {
    if (!data_) return;
#ifdef MADV_POPULATE_WRITE
    if (::madvise(data_, size_, MADV_POPULATE_WRITE) == 0) return;
#endif
    // Older kernels: one written byte a page does the same.
    auto* bytes = static_cast<volatile unsigned char*>(data_);
    for (std::size_t at = 0; at < size_; at += 4096) bytes[at] = 0;
}

LargeBuffer::~LargeBuffer() {
    release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      reusable_(std::exchange(other.reusable_, false)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        reusable_ = std::exchange(other.reusable_, false);
    }
    return *this;
}

void LargeBuffer::release() noexcept {
    if (data_ && !(reusable_ && keptBlocks().keep(data_))) munmap(data_, size_);
    reusable_ = false;
    data_ = nullptr;
    size_ = 0;
}

} // namespace quelvar::core
