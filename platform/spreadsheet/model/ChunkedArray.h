#pragma once

#include "platform/core/LargeBuffer.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace spreadsheet {

// An append-only array in fixed blocks: growing never copies, so peak memory stays at the data's size.
// Blocks are whole huge pages; from the second on, the next one is made ready while the current one fills.
template <class T> class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T>, "blocks are raw zeroed memory");
    static constexpr int shiftForHugePages() {
        int shift = 10;
        while ((sizeof(T) << shift) % LargeBuffer::HugePage != 0)
            ++shift;
        return shift;
    }

public:
    static constexpr int Shift = shiftForHugePages();
    static constexpr std::size_t ChunkSize = std::size_t(1) << Shift;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void push_back(const T& value) {
        if ((size_ & (ChunkSize - 1)) == 0 && (size_ >> Shift) == chunks_.size()) addChunk();
        chunk(size_ >> Shift)[size_ & (ChunkSize - 1)] = value;
        ++size_;
    }
    T& operator[](std::size_t i) { return chunk(i >> Shift)[i & (ChunkSize - 1)]; }
    const T& operator[](std::size_t i) const { return chunk(i >> Shift)[i & (ChunkSize - 1)]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    void clear() {
        chunks_.clear();
        supply_.reset();
        size_ = 0;
    }
    // Lets go of the block kept ready for growth; the array can still grow, at the cost of a fault then.
    void dropSpare() { supply_.dropSpare(); }
    // The memory the array holds, counting its last block as far as it is used.
    std::size_t bytes() const { return size_ * sizeof(T); }

private:
    void addChunk() { chunks_.push_back(supply_.next()); }
    T* chunk(std::size_t c) const { return static_cast<T*>(chunks_[c].data()); }

    std::vector<LargeBuffer> chunks_;
    BlockSupply supply_{ChunkSize * sizeof(T)};
    std::size_t size_ = 0;
};

} // namespace spreadsheet
