#pragma once

#include <cstddef>

namespace quelvar::core {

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

private:
    void release() noexcept;

    void* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};

} // namespace quelvar::core
