#include "platform/spreadsheet/xlsx/FastDeflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace quelvar::spreadsheet {

namespace {

constexpr int LitLenSymbols = 286;
constexpr int DistSymbols = 30;
constexpr int CodeLengthSymbols = 19;
constexpr int EndOfBlock = 256;
constexpr int MaxCodeLength = 15;
constexpr int MaxCodeLengthCodeLength = 7;
constexpr std::size_t MinMatch = 4; // what a candidate is checked for
// The hash covers five bytes, read as eight: on SpreadsheetML its matches come out longer than with four, and
// the sheets 6% smaller at the same speed.
constexpr std::size_t HashedBytes = 5, HashRead = 8;
constexpr std::size_t MaxMatch = 258;
constexpr std::size_t MaxDistance = 32768;
constexpr int HashBits = 15;
// Literals and matches per block: enough for a good code, and about one block for each chunk the pool
// hands out, as a block's codes cost a few percent of the time to make; a small buffer per worker.
constexpr std::size_t BlockItems = 32768;
constexpr std::size_t MaxStoredBlock = 65535;

constexpr std::array<std::uint16_t, 29> LengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code length code's own lengths are sent in.
constexpr std::array<std::uint8_t, 19> CodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

struct SymbolTables {
    std::array<std::uint8_t, MaxMatch + 1> lengthSymbol{}; // match length -> index into LengthBase
    std::array<std::uint8_t, 512> distSymbol{};            // see distanceSymbol
    SymbolTables() {
        for (int s = 0; s < 29; ++s)
            for (std::size_t len = LengthBase[s]; len <= MaxMatch && (s == 28 || len < LengthBase[s + 1]);
                 ++len)
                lengthSymbol[len] = std::uint8_t(s);
        lengthSymbol[MaxMatch] = 28;
        for (int s = 0; s < 30; ++s) {
            const std::size_t end = s == 29 ? MaxDistance + 1 : DistBase[s + 1];
            for (std::size_t d = DistBase[s]; d < end; ++d) {
                const std::size_t d1 = d - 1;
                if (d1 < 256)
                    distSymbol[d1] = std::uint8_t(s);
                else
                    distSymbol[256 + (d1 >> 7)] = std::uint8_t(s);
            }
        }
    }
    // Distances up to 256 have a table entry each; longer ones share one per 128, as their codes do.
    int distanceSymbol(std::size_t distance) const {
        const std::size_t d1 = distance - 1;
        return d1 < 256 ? distSymbol[d1] : distSymbol[256 + (d1 >> 7)];
    }
};
const SymbolTables& tables() {
    static const SymbolTables t;
    return t;
}

std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t reversed(std::uint32_t code, int length) {
    std::uint32_t r = 0;
    for (int i = 0; i < length; ++i, code >>= 1)
        r = (r << 1) | (code & 1);
    return r;
}

// Huffman code lengths for the frequencies, none longer than limit. Two symbols at least get a code, as
// decoders want a complete code; the longest codes go to the rarest symbols.
void makeLengths(const std::uint32_t* frequencies, int count, int limit, std::uint8_t* lengths) {
    std::vector<std::uint32_t> freq(frequencies, frequencies + count);
    int used = int(std::count_if(freq.begin(), freq.end(), [](std::uint32_t f) { return f > 0; }));
    for (int s = 0; used < 2 && s < count; ++s)
        if (freq[s] == 0) {
            freq[s] = 1;
            ++used;
        }
    std::vector<int> leaves;
    for (int s = 0; s < count; ++s)
        if (freq[s]) leaves.push_back(s);
    std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return freq[a] < freq[b]; });

    // Two queues: the sorted leaves and the internal nodes, which are made in order of weight.
    const int n = int(leaves.size());
    std::vector<std::uint64_t> weight(std::size_t(2 * n - 1));
    std::vector<int> parent(std::size_t(2 * n - 1));
    for (int i = 0; i < n; ++i)
        weight[std::size_t(i)] = freq[std::size_t(leaves[std::size_t(i)])];
    int nextLeaf = 0, nextNode = n;
    auto takeSmallest = [&](int made) {
        if (nextLeaf < n &&
            (nextNode >= made || weight[std::size_t(nextLeaf)] <= weight[std::size_t(nextNode)]))
            return nextLeaf++;
        return nextNode++;
    };
    for (int made = n; made < 2 * n - 1; ++made) {
        const int a = takeSmallest(made), b = takeSmallest(made);
        weight[std::size_t(made)] = weight[std::size_t(a)] + weight[std::size_t(b)];
        parent[std::size_t(a)] = parent[std::size_t(b)] = made;
    }
    std::vector<int> depth(std::size_t(2 * n - 1), 0);
    for (int i = 2 * n - 3; i >= 0; --i)
        depth[std::size_t(i)] = depth[std::size_t(parent[std::size_t(i)])] + 1;

    // Codes per length, the over-long ones cut to the limit and the code made whole again.
    std::array<int, 64> perLength{};
    for (int i = 0; i < n; ++i)
        ++perLength[std::size_t(std::min(depth[std::size_t(i)], limit))];
    std::uint32_t kraft = 0;
    for (int len = limit; len > 0; --len)
        kraft += std::uint32_t(perLength[std::size_t(len)]) << (limit - len);
    while (kraft > (1u << limit)) {
        --perLength[std::size_t(limit)];
        for (int len = limit - 1; len > 0; --len)
            if (perLength[std::size_t(len)]) {
                --perLength[std::size_t(len)];
                perLength[std::size_t(len + 1)] += 2;
                break;
            }
        --kraft;
    }
    std::fill(lengths, lengths + count, std::uint8_t(0));
    int leaf = n - 1; // the most frequent first
    for (int len = 1; len <= limit; ++len)
        for (int k = 0; k < perLength[std::size_t(len)]; ++k)
            lengths[leaves[std::size_t(leaf--)]] = std::uint8_t(len);
}

// Canonical codes for the lengths, bit-reversed as deflate sends them.
void makeCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
    std::array<std::uint32_t, MaxCodeLength + 2> perLength{}, next{};
    for (int s = 0; s < count; ++s)
        ++perLength[lengths[s]];
    perLength[0] = 0;
    std::uint32_t code = 0;
    for (int len = 1; len <= MaxCodeLength; ++len) {
        code = (code + perLength[std::size_t(len - 1)]) << 1;
        next[std::size_t(len)] = code;
    }
    for (int s = 0; s < count; ++s)
        codes[s] = lengths[s] ? std::uint16_t(reversed(next[lengths[s]]++, lengths[s])) : 0;
}

class BitWriter {
public:
    explicit BitWriter(unsigned char* out) : start_(out), out_(out) {}
    // Adds bits to the buffer; flush() must follow before it holds more than 63.
    void add(std::uint64_t bits, unsigned count) {
        buffer_ |= bits << filled_;
        filled_ += count;
    }
    // Stores the buffer's whole bytes. Writes eight bytes at once, so the output needs seven spare.
    void flush() {
        std::memcpy(out_, &buffer_, 8);
        out_ += filled_ >> 3;
        buffer_ = (filled_ & ~7u) == 64 ? 0 : buffer_ >> (filled_ & ~7u);
        filled_ &= 7;
    }
    void put(std::uint32_t bits, unsigned count) {
        add(bits, count);
        flush();
    }
    // Pads with zero bits to the next byte boundary.
    void alignToByte() {
        flush();
        if (filled_) {
            *out_++ = static_cast<unsigned char>(buffer_);
            buffer_ = 0;
            filled_ = 0;
        }
    }
    void bytes(const unsigned char* data, std::size_t size) {
        if (size) std::memcpy(out_, data, size);
        out_ += size;
    }
    std::size_t written() const { return std::size_t(out_ - start_); }

private:
    unsigned char* start_;
    unsigned char* out_;
    std::uint64_t buffer_ = 0;
    unsigned filled_ = 0;
};

// A stored block of no data: ends the chunk on a byte boundary, or ends the stream when final.
void emptyStoredBlock(BitWriter& bits, bool final) {
    bits.put(final ? 1 : 0, 3);
    bits.alignToByte();
    static constexpr unsigned char LengthAndComplement[] = {0x00, 0x00, 0xFF, 0xFF};
    bits.bytes(LengthAndComplement, 4);
}

void storedBlocks(BitWriter& bits, const unsigned char* in, std::size_t size, bool final) {
    do {
        const std::size_t n = std::min(size, MaxStoredBlock);
        size -= n;
        bits.put(final && size == 0 ? 1 : 0, 3);
        bits.alignToByte();
        const unsigned char header[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                         static_cast<unsigned char>(~n), static_cast<unsigned char>(~n >> 8)};
        bits.bytes(header, 4);
        bits.bytes(in, n);
        in += n;
    } while (size > 0);
}

// Code lengths of both alphabets as deflate sends them: one run-length coded sequence.
struct LengthRun {
    std::uint8_t symbol; // 0-15 a length; 16 repeats the last, 17 and 18 repeat zero
    std::uint8_t extra;
};
std::vector<LengthRun> runLengths(const std::uint8_t* lengths, int count) {
    std::vector<LengthRun> out;
    for (int i = 0; i < count;) {
        const std::uint8_t len = lengths[i];
        int run = 1;
        while (i + run < count && lengths[i + run] == len)
            ++run;
        i += run;
        if (len == 0) {
            while (run >= 11) {
                const int r = std::min(run, 138);
                out.push_back({18, std::uint8_t(r - 11)});
                run -= r;
            }
            if (run >= 3) {
                out.push_back({17, std::uint8_t(run - 3)});
                run = 0;
            }
        } else {
            out.push_back({len, 0});
            --run;
            while (run >= 3) {
                const int r = std::min(run, 6);
                out.push_back({16, std::uint8_t(r - 3)});
                run -= r;
            }
        }
        for (; run > 0; --run)
            out.push_back({len, 0});
    }
    return out;
}

constexpr std::array<std::uint8_t, 19> RunExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 2, 3, 7};

} // namespace

struct FastDeflate::State {
    // Where each hashed four bytes were last seen, as base + offset: entries under base are older chunks'.
    std::vector<std::uint32_t> table = std::vector<std::uint32_t>(std::size_t(1) << HashBits, 0);
    std::uint32_t base = 1;
    // The block being made as literals (under 256) and matches (length << 16 | distance - 1).
    std::unique_ptr<std::uint32_t[]> items = std::make_unique_for_overwrite<std::uint32_t[]>(BlockItems);
    std::size_t itemCount = 0;
    std::array<std::uint32_t, LitLenSymbols> litFreq{};
    std::array<std::uint32_t, DistSymbols> distFreq{};

    void beginChunk(std::size_t size) {
        if (std::uint64_t(base) + size + 1 >= 0xFFFFFFFFull) {
            std::fill(table.begin(), table.end(), 0);
            base = 1;
        }
    }
    void endChunk(std::size_t size) { base += std::uint32_t(size) + 1; }
    // Takes the chunk's literals and matches from offset from on, until the block is full; returns where it
    // stopped.
    std::size_t findMatches(const unsigned char* in, std::size_t size, std::size_t from);
    std::size_t dynamicBits(const std::uint8_t* litLen, const std::uint8_t* distLen) const;
    // Writes the block of the items found, in stored form when that comes out smaller.
    void writeBlock(BitWriter& bits, const unsigned char* in, std::size_t size, bool final) const;
};

std::size_t FastDeflate::State::findMatches(const unsigned char* in, std::size_t size, std::size_t from) {
    // Counted in locals: the items are stored through pointers of the same type, which could alias members.
    std::array<std::uint32_t, LitLenSymbols> lit{};
    std::array<std::uint32_t, DistSymbols> dist{};
    const SymbolTables& t = tables();
    std::uint32_t* item = items.get();
    std::uint32_t* const itemsEnd = item + BlockItems;
    std::size_t i = from;
    // The last few bytes, too near the end for the hash's read, go as literals.
    const std::size_t hashable = size >= HashRead ? size - HashRead + 1 : 0;
    // Each item takes a byte at least, so a stretch no longer than the room left cannot overfill the block.
    for (;;) {
        const std::size_t stop = std::min(hashable, i + std::size_t(itemsEnd - item));
        if (i >= stop) break;
        while (i < stop) {
            const std::uint32_t v = load32(in + i);
            const std::uint32_t h = std::uint32_t(
                ((load64(in + i) << (64 - 8 * HashedBytes)) * 0x9E3779B97F4A7C15ull) >> (64 - HashBits));
            const std::uint32_t seen = table[h];
            table[h] = base + std::uint32_t(i);
            if (seen >= base) {
                const std::size_t j = seen - base;
                if (i - j <= MaxDistance && load32(in + j) == v) {
                    const std::size_t most = std::min(MaxMatch, size - i);
                    std::size_t len = MinMatch;
                    for (;;) {
                        if (len + 8 > most) {
                            while (len < most && in[i + len] == in[j + len])
                                ++len;
                            break;
                        }
                        const std::uint64_t diff = load64(in + i + len) ^ load64(in + j + len);
                        if (diff) {
                            len += std::size_t(__builtin_ctzll(diff) >> 3);
                            break;
                        }
                        len += 8;
                    }
                    const std::size_t distance = i - j;
                    *item++ = std::uint32_t(len << 16 | (distance - 1));
                    ++lit[std::size_t(257 + t.lengthSymbol[len])];
                    ++dist[std::size_t(t.distanceSymbol(distance))];
                    i += len;
                    continue;
                }
            }
            *item++ = in[i];
            ++lit[in[i]];
            ++i;
        }
    }
    for (; i >= hashable && i < size && item < itemsEnd; ++i) {
        *item++ = in[i];
        ++lit[in[i]];
    }
    ++lit[EndOfBlock];
    litFreq = lit;
    distFreq = dist;
    itemCount = std::size_t(item - items.get());
    return i;
}

std::size_t FastDeflate::State::dynamicBits(const std::uint8_t* litLen, const std::uint8_t* distLen) const {
    std::size_t bits = 0;
    for (int s = 0; s < LitLenSymbols; ++s)
        bits += std::size_t(litFreq[std::size_t(s)]) *
                (litLen[s] + (s > 256 ? LengthExtra[std::size_t(s - 257)] : 0));
    for (int s = 0; s < DistSymbols; ++s)
        bits += std::size_t(distFreq[std::size_t(s)]) * (distLen[s] + DistExtra[std::size_t(s)]);
    return bits;
}

FastDeflate::FastDeflate() : state_(std::make_unique<State>()) {}
FastDeflate::~FastDeflate() = default;

std::size_t FastDeflate::bound(std::size_t size) {
    // Stored blocks at worst (a block ends at the item limit or at the longest stored block, whichever comes
    // first), then the closing empty block, and room for the eight-byte writes.
    return size + 5 * (size / MaxStoredBlock + size / BlockItems + 2) + 5 + 16;
}

std::size_t FastDeflate::compress(const unsigned char* in, std::size_t size, unsigned char* out, bool last) {
    BitWriter bits(out);
    State& s = *state_;
    s.beginChunk(size);
    for (std::size_t done = 0; done < size;) {
        const std::size_t end = s.findMatches(in, size, done);
        s.writeBlock(bits, in + done, end - done, last && end == size);
        done = end;
    }
    s.endChunk(size);
    if (size == 0 || !last) emptyStoredBlock(bits, last);
    return bits.written();
}

void FastDeflate::State::writeBlock(BitWriter& bits, const unsigned char* in, std::size_t size,
                                    bool final) const {
    const State& s = *this;
    std::array<std::uint8_t, LitLenSymbols> litLen{};
    std::array<std::uint8_t, DistSymbols> distLen{};
    makeLengths(s.litFreq.data(), LitLenSymbols, MaxCodeLength, litLen.data());
    makeLengths(s.distFreq.data(), DistSymbols, MaxCodeLength, distLen.data());
    int litCount = LitLenSymbols, distCount = DistSymbols;
    while (litCount > 257 && litLen[std::size_t(litCount - 1)] == 0)
        --litCount;
    while (distCount > 1 && distLen[std::size_t(distCount - 1)] == 0)
        --distCount;

    std::array<std::uint8_t, LitLenSymbols + DistSymbols> all{};
    std::copy_n(litLen.begin(), litCount, all.begin());
    std::copy_n(distLen.begin(), distCount, all.begin() + litCount);
    const std::vector<LengthRun> runs = runLengths(all.data(), litCount + distCount);
    std::array<std::uint32_t, CodeLengthSymbols> runFreq{};
    for (const LengthRun& r : runs)
        ++runFreq[r.symbol];
    std::array<std::uint8_t, CodeLengthSymbols> runLen{};
    makeLengths(runFreq.data(), CodeLengthSymbols, MaxCodeLengthCodeLength, runLen.data());
    int sentRunLengths = CodeLengthSymbols;
    while (sentRunLengths > 4 && runLen[CodeLengthOrder[std::size_t(sentRunLengths - 1)]] == 0)
        --sentRunLengths;

    std::size_t headerBits = 3 + 5 + 5 + 4 + 3 * std::size_t(sentRunLengths);
    for (const LengthRun& r : runs)
        headerBits += runLen[r.symbol] + RunExtraBits[r.symbol];
    const std::size_t dynamicBytes = (headerBits + s.dynamicBits(litLen.data(), distLen.data()) + 7) / 8;
    if (dynamicBytes >= size + 5 * (size / MaxStoredBlock + 1)) {
        storedBlocks(bits, in, size, final);
        return;
    }

    std::array<std::uint16_t, LitLenSymbols> litCode{};
    std::array<std::uint16_t, DistSymbols> distCode{};
    std::array<std::uint16_t, CodeLengthSymbols> runCode{};
    makeCodes(litLen.data(), LitLenSymbols, litCode.data());
    makeCodes(distLen.data(), DistSymbols, distCode.data());
    makeCodes(runLen.data(), CodeLengthSymbols, runCode.data());

    bits.put((final ? 1u : 0u) | 2u << 1, 3);
    bits.put(std::uint32_t(litCount - 257), 5);
    bits.put(std::uint32_t(distCount - 1), 5);
    bits.put(std::uint32_t(sentRunLengths - 4), 4);
    for (int k = 0; k < sentRunLengths; ++k)
        bits.put(runLen[CodeLengthOrder[std::size_t(k)]], 3);
    for (const LengthRun& r : runs) {
        bits.put(runCode[r.symbol], runLen[r.symbol]);
        if (RunExtraBits[r.symbol]) bits.put(r.extra, RunExtraBits[r.symbol]);
    }

    // Each match length and distance symbol with its code and extra-bit count, so a match is two look-ups.
    const SymbolTables& t = tables();
    std::array<std::uint32_t, MaxMatch + 1> lengthCode{};
    std::array<std::uint8_t, MaxMatch + 1> lengthBits{};
    for (std::size_t len = 3; len <= MaxMatch; ++len) {
        const int ls = t.lengthSymbol[len];
        const std::size_t sym = std::size_t(257 + ls);
        lengthCode[len] = litCode[sym] | std::uint32_t(len - LengthBase[std::size_t(ls)]) << litLen[sym];
        lengthBits[len] = std::uint8_t(litLen[sym] + LengthExtra[std::size_t(ls)]);
    }
    // A local writer and item range: stores through the output's bytes could otherwise alias them, and every
    // item would reload them from memory.
    BitWriter w = bits;
    const std::uint32_t* const items = s.items.get();
    const std::size_t count = s.itemCount;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t item = items[k];
        if (item < 256) {
            w.add(litCode[item], litLen[item]);
        } else {
            const std::size_t len = item >> 16;
            const std::size_t distance = (item & 0xFFFF) + 1;
            w.add(lengthCode[len], lengthBits[len]);
            const std::size_t ds = std::size_t(t.distanceSymbol(distance));
            w.add(distCode[ds] | std::uint64_t(distance - DistBase[ds]) << distLen[ds],
                  distLen[ds] + DistExtra[ds]);
        }
        w.flush();
    }
    bits = w;
    bits.put(litCode[EndOfBlock], litLen[EndOfBlock]);
    if (final) bits.alignToByte();
}

} // namespace quelvar::spreadsheet
