#include "platform/core/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace quelvar::core {

LargeBuffer::LargeBuffer(std::size_t bytes, bool hugePages) : size_(bytes) {
    if (bytes == 0) return;
    if (!hugePages || bytes < HugePage) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        data_ = p;
        mapped_ = bytes;
        return;
    }
    const std::size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
    const std::size_t span = rounded + HugePage;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Trim the mapping to a huge-page boundary at both ends.
    auto* base = static_cast<char*>(p);
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(base) + HugePage - 1) &
                                            ~std::uintptr_t(HugePage - 1));
    if (aligned > base) munmap(base, std::size_t(aligned - base));
    const std::size_t tail = std::size_t(base + span - (aligned + rounded));
    if (tail) munmap(aligned + rounded, tail);
    // Advice only: without huge pages the memory works the same, just slower to fault in.
    madvise(aligned, rounded, MADV_HUGEPAGE);
    data_ = aligned;
    mapped_ = rounded;
}

LargeBuffer::~LargeBuffer() {
    release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void LargeBuffer::release() noexcept {
    if (data_) munmap(data_, mapped_);
    data_ = nullptr;
    size_ = mapped_ = 0;
}

} // namespace quelvar::core
