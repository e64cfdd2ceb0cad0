#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// An append-only array in fixed blocks: growing never copies, so peak memory stays at the data's size.
template <class T, int Shift = 14> class ChunkedArray {
public:
    static constexpr std::size_t ChunkSize = std::size_t(1) << Shift;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void push_back(const T& value) {
        if ((size_ & (ChunkSize - 1)) == 0 && (size_ >> Shift) == chunks_.size())
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(ChunkSize));
        chunks_[size_ >> Shift][size_ & (ChunkSize - 1)] = value;
        ++size_;
    }
    T& operator[](std::size_t i) { return chunks_[i >> Shift][i & (ChunkSize - 1)]; }
    const T& operator[](std::size_t i) const { return chunks_[i >> Shift][i & (ChunkSize - 1)]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }
    std::size_t bytes() const { return chunks_.size() * ChunkSize * sizeof(T); }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};
