#pragma once

#include "platform/core/LargeBuffer.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace quelvar::spreadsheet {

// An append-only array in fixed blocks: growing never copies, so peak memory stays at the data's size.
// Blocks are a whole number of the buffers' block size.
template <class T> class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T>, "blocks are raw zeroed memory");
    static constexpr int shiftForWholeBlocks() {
        int shift = 10;
        while ((sizeof(T) << shift) % core::LargeBuffer::BlockSize != 0)
            ++shift;
        return shift;
    }

public:
    static constexpr int Shift = shiftForWholeBlocks();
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
        size_ = 0;
    }
    // Empties the array but keeps its blocks, already in memory, for what comes next.
    void truncate() { size_ = 0; }
    // The memory the array holds, counting its last block as far as it is used.
    std::size_t bytes() const { return size_ * sizeof(T); }

private:
    void addChunk() { chunks_.emplace_back(ChunkSize * sizeof(T)); }
    T* chunk(std::size_t c) const { return static_cast<T*>(chunks_[c].data()); }

    std::vector<core::LargeBuffer> chunks_;
    std::size_t size_ = 0;
};

} // namespace quelvar::spreadsheet
