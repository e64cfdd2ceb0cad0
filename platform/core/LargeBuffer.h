#pragma once

#include <cstddef>

// Zeroed memory for big blocks that are filled once and kept: mapped on its own, aligned to the system's
// huge pages and marked for them. On virtual machines a first touch of an ordinary 4 KiB page costs
// microseconds; a 2 MiB page is faulted in at once.
class LargeBuffer {
public:
    static constexpr std::size_t HugePage = std::size_t(2) << 20;

    LargeBuffer() noexcept = default;
    // Throws std::bad_alloc when the memory cannot be mapped. Without huge pages (or under one huge page's
    // size) only the pages touched take memory, which suits a block that may stay nearly empty.
    explicit LargeBuffer(std::size_t bytes, bool hugePages = true);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    void* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    // Has the pages faulted in on a helper thread, for a block that is going to be filled soon.
    void warmAhead();

private:
    void release() noexcept;

    void* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
    bool warming_ = false;
};

// Hands out blocks of one size for a structure that grows block by block. From the second block on, the
// next one is kept ready and faulted in ahead on a helper thread while the current one fills.
class BlockSupply {
public:
    explicit BlockSupply(std::size_t bytes) : bytes_(bytes) {}
    LargeBuffer next();
    // Lets go of the spare, for a structure that is likely done growing.
    void dropSpare() { spare_ = LargeBuffer(); }
    // Lets go of the spare; the structure counts as new again.
    void reset();

private:
    std::size_t bytes_;
    std::size_t handedOut_ = 0;
    LargeBuffer spare_;
};
