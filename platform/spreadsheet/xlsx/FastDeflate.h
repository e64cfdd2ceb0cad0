#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quelvar::spreadsheet {

// Raw deflate of one chunk at a time, by ISA-L's igzip at its fastest level: on SpreadsheetML it runs half
// again as fast as the greedy match finder we had, for a file of the same size, and two and a half times as
// fast as zlib's fastest level. Each chunk ends byte-aligned (a full flush), or with the final block, so
// chunks compressed apart and joined in order make one deflate stream.
// igzip is never given a chunk without history: there (2.30) it hashes its own stream's address as if it
// were the chunk's third byte, so the same text deflated to other bytes in about one process in a hundred.
// A chunk after another is given that one's last byte as its history; a chunk that starts a run puts its
// first byte in a stored block and gives igzip the rest with that byte as history.
class FastDeflate {
public:
    FastDeflate();
    ~FastDeflate();
    FastDeflate(const FastDeflate&) = delete;
    FastDeflate& operator=(const FastDeflate&) = delete;

    // The most bytes compress() writes for size bytes of input.
    static std::size_t bound(std::size_t size);
    // Writes the chunk's deflate data to out, which has room for bound(size) bytes; returns the bytes
    // written. before: the last byte of the text just before the chunk in the stream, or -1 when the chunk
    // starts a run; the same text and before give the same bytes.
    std::size_t compress(const unsigned char* in, std::size_t size, unsigned char* out, bool last, int before);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quelvar::spreadsheet
