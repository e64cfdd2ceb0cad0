#include "platform/spreadsheet/xlsx/FastDeflate.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace quelvar::spreadsheet {

namespace {

constexpr std::size_t MaxStoredBlock = 65535;

// The chunk as stored blocks, from the byte boundary every chunk starts on: what is left when the
// compressor cannot take it.
std::size_t storedBlocks(const unsigned char* in, std::size_t size, unsigned char* out, bool last) {
    unsigned char* p = out;
    do {
        const std::size_t n = std::min(size, MaxStoredBlock);
        size -= n;
        *p++ = last && size == 0 ? 1 : 0; // the final bit, block type 0, padding
        const unsigned char lengths[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                          static_cast<unsigned char>(~n),
                                          static_cast<unsigned char>(~n >> 8)};
        std::memcpy(p, lengths, 4);
        if (n) std::memcpy(p + 4, in, n);
        p += 4 + n;
        in += n;
    } while (size > 0);
    return std::size_t(p - out);
}

} // namespace

struct FastDeflate::State {
    isal_zstream stream;
    // The level's work area, made once for every chunk this deflater compresses.
    std::unique_ptr<unsigned char[]> levelBuffer =
        std::make_unique_for_overwrite<unsigned char[]>(ISAL_DEF_LVL1_DEFAULT);
};

FastDeflate::FastDeflate() : state_(std::make_unique<State>()) {}
FastDeflate::~FastDeflate() = default;

std::size_t FastDeflate::bound(std::size_t size) {
    // Stored blocks at worst, each with its five-byte head, and some bytes to spare.
    return size + 5 * (size / MaxStoredBlock + 2) + 16;
}

std::size_t FastDeflate::compress(const unsigned char* in, std::size_t size, unsigned char* out, bool last) {
    const std::size_t room = bound(size);
    if (room <= std::numeric_limits<std::uint32_t>::max()) {
        isal_zstream& s = state_->stream;
        isal_deflate_stateless_init(&s);
        s.level = 1;
        s.level_buf = state_->levelBuffer.get();
        s.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
        s.gzip_flag = IGZIP_DEFLATE;
        s.next_in = const_cast<unsigned char*>(in);
        s.avail_in = std::uint32_t(size);
        s.next_out = out;
        s.avail_out = std::uint32_t(room);
        s.end_of_stream = last ? 1 : 0;
        s.flush = last ? NO_FLUSH : FULL_FLUSH;
        if (isal_deflate_stateless(&s) == COMP_OK) return room - s.avail_out;
    }
    return storedBlocks(in, size, out, last);
}

} // namespace quelvar::spreadsheet
