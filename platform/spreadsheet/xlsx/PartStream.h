#pragma once

#include "platform/spreadsheet/xlsx/ParallelDeflate.h"
#include "platform/spreadsheet/xlsx/Zip.h"

#include <deque>
#include <string_view>

namespace quelvar::spreadsheet {

// One part of the package: its text is written into chunk buffers, deflated on the pool and put into the
// zip entry in order as each chunk comes back. Memory stays at a few chunks however long the part is.
class PartStream {
public:
    PartStream(ParallelDeflate& deflate, ZipWriter& zip, const std::string& name, bool mayExceed4G);
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    // Room for at least n bytes; write through the pointer, then commit where the writing ended.
    char* room(std::size_t n) {
        if (chunk_->inCapacity - chunk_->inSize < n) makeRoom(n);
        return chunk_->in.get() + chunk_->inSize;
    }
    void commit(char* end) {
        chunk_->inSize = std::size_t(end - chunk_->in.get());
        if (chunk_->inSize >= ParallelDeflate::ChunkSize) handOn(false);
    }
    void append(std::string_view text) {
        char* p = room(text.size());
        std::memcpy(p, text.data(), text.size());
        commit(p + text.size());
    }
    // Ends the deflate stream and the zip entry.
    void finish();

private:
    void makeRoom(std::size_t n);
    void handOn(bool last);
    void writeFront();

    ParallelDeflate& deflate_;
    ZipWriter& zip_;
    std::unique_ptr<ParallelDeflate::Chunk> chunk_;
    std::deque<std::unique_ptr<ParallelDeflate::Chunk>> pending_;
    std::uint32_t crc_ = 0;
    std::uint64_t compressed_ = 0, uncompressed_ = 0;
};

} // namespace quelvar::spreadsheet
