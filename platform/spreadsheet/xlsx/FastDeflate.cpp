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

std::size_t FastDeflate::compress(const unsigned char* in, std::size_t size, unsigned char* out, bool last,
                                  int before) {
    const std::size_t room = bound(size);
    if (room <= std::numeric_limits<std::uint32_t>::max()) {
        const unsigned char* text = in;
        std::size_t left = size;
        unsigned char* o = out;
        unsigned char history = static_cast<unsigned char>(before);
        if (before < 0 && left > 0) {
            o += storedBlocks(text, 1, o, last && left == 1);
            history = *text++;
            if (--left == 0) return std::size_t(o - out);
        }
        isal_zstream& s = state_->stream;
        isal_deflate_init(&s);
        s.level = 1;
        s.level_buf = state_->levelBuffer.get();
        s.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
        s.gzip_flag = IGZIP_DEFLATE;
        if (size > 0 && isal_deflate_set_dict(&s, &history, 1) != COMP_OK) return storedBlocks(in, size, out, last);
        s.next_in = const_cast<unsigned char*>(text);
        s.avail_in = std::uint32_t(left);
        s.next_out = o;
        s.avail_out = std::uint32_t(room - std::size_t(o - out));
        s.end_of_stream = last ? 1 : 0;
        s.flush = last ? NO_FLUSH : FULL_FLUSH;
        // Done only when every byte went in and the stream is flushed or ended; else it ran out of room.
        if (isal_deflate(&s) == COMP_OK && s.avail_in == 0 &&
            s.internal_state.state == (last ? ZSTATE_END : ZSTATE_NEW_HDR))
            return room - s.avail_out;
    }
    return storedBlocks(in, size, out, last);
}

} // namespace quelvar::spreadsheet
