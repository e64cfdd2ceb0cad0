#pragma once

#include "platform/spreadsheet/model/ScratchFile.h"
#include "platform/spreadsheet/xlsx/ParallelDeflate.h"
#include "platform/spreadsheet/xlsx/Zip.h"

#include <deque>
#include <string_view>

namespace quelvar::spreadsheet {

// One part of the package: its text is written into chunk buffers, deflated on the pool and put into the
// zip entry in order as each chunk comes back. Memory stays at a few chunks however long the part is.
// Where a chunk ends depends only on the text written since the last cut(), so the same rows deflate to the
// same bytes whether written into the part at once or deflated ahead into a scratch file and spliced in.
class PartStream {
public:
    // What the chunks written so far hold: their CRC-32 and their sizes before and after deflating.
    struct Run {
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0, uncompressed = 0;
    };
    // Rows deflated ahead of the save: their run in a scratch file and the text of the chunk not yet full,
    // with the last byte of the chunk before that text (-1: none since the run began).
    struct Spliced {
        ScratchFile* file = nullptr;
        std::uint64_t offset = 0;
        Run run;
        std::string_view unsent;
        int before = -1;
    };

    PartStream(ParallelDeflate& deflate, ZipWriter& zip, const std::string& name, bool mayExceed4G);
    // Deflates into the end of a scratch file instead of a zip entry; finish() is not called.
    PartStream(ParallelDeflate& deflate, ScratchFile& file);
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    // Room for at least n bytes; write through the pointer, then commit where the writing ended.
    char* room(std::size_t n) {
        // Measured against the chunk's fixed size, not the buffer at hand, which may be a larger one
        // recycled.
        if (n > ChunkCapacity - chunk_->inSize) makeRoom(n);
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
    // Ends the chunk being filled, so that what follows starts one of its own.
    void cut() {
        if (chunk_->inSize > 0) handOn(false);
        before_ = -1;
    }
    // Waits for every chunk handed on and writes it.
    void settle();
    // What has been written so far (after settle(): every chunk handed on) and the text not yet handed on.
    const Run& run() const { return run_; }
    std::string_view unsent() const { return {chunk_->in.get(), chunk_->inSize}; }
    // The last byte of the chunk handed on before the unsent text, or -1 when none was since the last cut.
    int before() const { return before_; }
    // Cuts, then goes on as if the spliced rows had been written here: their deflated bytes are copied in and
    // their unsent text becomes the chunk being filled. Throws WriteError.
    void splice(const Spliced& rows);
    // Ends the deflate stream and the zip entry.
    void finish();

    // Rows are written whole, so a chunk holds a little more than ChunkSize; a longer row grows it.
    static constexpr std::size_t ChunkCapacity = ParallelDeflate::ChunkSize + 16 * 1024;

private:
    void makeRoom(std::size_t n);
    void handOn(bool last);
    void writeFront();

    ParallelDeflate& deflate_;
    ZipWriter* zip_ = nullptr;
    ScratchFile* file_ = nullptr;
    std::unique_ptr<ParallelDeflate::Chunk> chunk_;
    std::deque<std::unique_ptr<ParallelDeflate::Chunk>> pending_;
    Run run_;
    int before_ = -1; // what the chunk being filled gets as Chunk::before
};

} // namespace quelvar::spreadsheet
