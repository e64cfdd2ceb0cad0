#pragma once

#include <cstddef>

namespace quelvar::core {

// Zeroed memory for big blocks that are filled once and kept, mapped on its own so that freeing it gives it
// straight back (but for the few reused() blocks kept for the next). Small pages on purpose: on virtual
// machines that hand freed memory back to the host in 2 MiB pieces, a fresh huge page is mostly memory the
// host has to find again, and faulting it in took four to nine times as long per byte as small pages did.
class LargeBuffer {
public:
    // The size the stores give their blocks.
    static constexpr std::size_t BlockSize = std::size_t(2) << 20;

    LargeBuffer() noexcept = default;
    // Throws std::bad_alloc when the memory cannot be mapped. Only the pages touched take memory, which suits
    // a block that may stay nearly empty.
    explicit LargeBuffer(std::size_t bytes);
    // A block of BlockSize bytes, not zeroed: one that another reused block gave back lately, its pages still
    // in place, else a fresh one. A forward-only walk lets each batch's rows go before the next batch is
    // filled, and faulting every page of every batch in anew made an export 5-13% slower on a virtual
    // machine. Throws std::bad_alloc as above.
    static LargeBuffer reused();
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    // Faults the whole block in for writing now, for a block about to be read and written all over in no
    // order (a hash table): there a first read maps the shared zero page, and the write after it must replace
    // that page and flush it from the other processors' TLBs, one interrupt each.
    void prefault() noexcept;

    void* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    void release() noexcept;

    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool reusable_ = false; // goes back to the blocks kept for reuse rather than to the system
};

} // namespace quelvar::core
