#include "platform/spreadsheet/model/StringTable.h"

#include <cstring>

namespace {
constexpr std::size_t BlockSize = LargeBuffer::HugePage;
constexpr std::size_t FirstSlots = 1024;

// Whether every character fits in one byte. No early exit, so the loop runs vectorised.
bool fitsLatin1(const char16_t* p, qsizetype n) {
    char16_t bits = 0;
    for (qsizetype i = 0; i < n; ++i)
        bits |= p[i];
    return bits <= 0xFF;
}

template <class T> T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A fast multiply-and-shift hash over the UTF-16 bytes, eight at a time: texts are hashed once per cell,
// so the general-purpose string hash would cost more than the rest of storing the cell.
std::uint32_t hashText(const char16_t* text, qsizetype n) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t bytes = std::size_t(n) * 2;
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes;
    for (; bytes >= 8; p += 8, bytes -= 8) {
        h = (h ^ load<std::uint64_t>(p)) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    if (bytes & 4) {
        tail = load<std::uint32_t>(p);
        p += 4;
    }
    if (bytes & 2) tail = (tail << 16) | load<std::uint16_t>(p);
    h = (h ^ tail) * 0x94D049BB133111EBULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return std::uint32_t(h >> 32);
}
} // namespace

StringTable::StringTable() : slots_(FirstSlots * 8), slotCount_(FirstSlots), blockSupply_(BlockSize) {}

void StringTable::clear() {
    pendingCount_ = 0;
    entries_.clear();
    slots_ = LargeBuffer(FirstSlots * 8);
    slotCount_ = FirstSlots;
    blocks_.clear();
    blockSupply_.reset();
    blockUsed_ = blockBytes_ = storedBytes_ = 0;
}

std::size_t StringTable::bytes() const {
    return entries_.bytes() + slotCount_ * 8 + storedBytes_;
}

QString StringTable::text(std::uint32_t index) const {
    const Entry& e = settledEntries()[index];
    if (e.latin1) return QString::fromLatin1(static_cast<const char*>(e.data), e.length);
    return QString(static_cast<const QChar*>(e.data), e.length);
}

bool StringTable::equals(const Entry& e, QStringView text) const {
    if (e.length != text.size()) return false;
    if (!e.latin1) return std::memcmp(e.data, text.utf16(), e.length * 2) == 0;
    const auto* p = static_cast<const unsigned char*>(e.data);
    const char16_t* q = text.utf16();
    char16_t differ = 0;
    for (std::uint32_t i = 0; i < e.length; ++i)
        differ |= char16_t(p[i] ^ q[i]);
    return differ == 0;
}

void* StringTable::store(std::size_t bytes) {
    // Long texts get a block of their own so the shared blocks stay well filled.
    if (bytes > BlockSize / 4) {
        storedBytes_ += bytes;
        // Inserted before the shared block in use, which must stay last.
        auto at = blocks_.empty() ? blocks_.end() : blocks_.end() - 1;
        return blocks_.emplace(at, bytes, false)->data();
    }
    if (blockUsed_ + bytes > blockBytes_) {
        // The first block takes only the pages it touches; a small workbook stays small.
        blocks_.push_back(blockSupply_.next());
        blockUsed_ = 0;
        blockBytes_ = BlockSize;
        storedBytes_ += BlockSize;
    }
    void* p = static_cast<char*>(blocks_.back().data()) + blockUsed_;
    blockUsed_ += (bytes + 1) & ~std::size_t(1); // keeps UTF-16 texts aligned
    return p;
}

void StringTable::rehash() {
    const std::size_t count = slotCount_ * 2;
    LargeBuffer fresh(count * 8); // mapped memory comes zeroed: every slot free
    auto* table = static_cast<std::uint64_t*>(fresh.data());
    const std::size_t mask = count - 1;
    const std::uint64_t* old = slotData();
    // Each slot lands at random in the new table: fetching a few slots ahead keeps several misses in flight.
    constexpr std::size_t Ahead = 16;
    for (std::size_t i = 0; i < slotCount_; ++i) {
        if (i + Ahead < slotCount_) __builtin_prefetch(table + ((old[i + Ahead] >> 32) & mask), 1);
        const std::uint64_t slot = old[i];
        if (!slot) continue;
        std::size_t s = (slot >> 32) & mask;
        while (table[s])
            s = (s + 1) & mask;
        table[s] = slot;
    }
    slots_ = std::move(fresh);
    slotCount_ = count;
}

const void* StringTable::storeText(QStringView text, bool latin1) {
    const char16_t* chars = text.utf16();
    const qsizetype n = text.size();
    if (!latin1) {
        void* p = store(n * 2);
        std::memcpy(p, chars, n * 2);
        return p;
    }
    auto* p = static_cast<unsigned char*>(store(n));
    for (qsizetype i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(chars[i]);
    return p;
}

std::uint32_t StringTable::add(QStringView text) {
    settle(); // numbers stay in order of first use
    const char16_t* chars = text.utf16();
    const qsizetype n = text.size();
    const std::uint32_t hash = hashText(chars, n);
    std::uint64_t* table = slotData();
    const std::size_t mask = slotCount_ - 1;
    std::size_t s = hash & mask;
    // Slots keep the hash beside the index, so probing past other texts never touches their entries; the
    // table may fill to three quarters, since a probe runs along one cache line.
    while (std::uint64_t slot = table[s]) {
        if (std::uint32_t(slot >> 32) == hash) {
            const std::uint32_t index = std::uint32_t(slot) - 1;
            if (equals(entries_[index], text)) return index;
        }
        s = (s + 1) & mask;
    }
    Entry e;
    e.length = std::uint32_t(n);
    e.latin1 = fitsLatin1(chars, n);
    e.data = storeText(text, e.latin1);
    const std::uint32_t index = std::uint32_t(entries_.size());
    entries_.push_back(e);
    table[s] = (std::uint64_t(hash) << 32) | (index + 1);
    grow();
    return index;
}

void StringTable::addLater(QStringView text, std::uint32_t* index) {
    const char16_t* chars = text.utf16();
    const qsizetype n = text.size();
    const bool latin1 = fitsLatin1(chars, n);
    const std::size_t bytes = latin1 ? std::size_t(n) : std::size_t(n) * 2;
    // Pending texts lie side by side at the end of the last block; anything else is numbered at once.
    if (bytes > BlockSize / 4 || blockUsed_ + bytes > blockBytes_) {
        *index = add(text);
        return;
    }
    if (pendingCount_ == 0) pendingStart_ = blockUsed_;
    const std::uint32_t hash = hashText(chars, n);
    __builtin_prefetch(slotData() + (hash & (slotCount_ - 1)));
    Pending& p = pending_[pendingCount_++];
    p.data = storeText(text, latin1);
    p.index = index;
    p.hash = hash;
    p.length = std::uint32_t(n);
    p.latin1 = latin1;
    if (pendingCount_ == BatchSize) settlePending();
}

void StringTable::settlePending() {
    // Texts found already stored are dropped, and the new ones close up behind each other.
    char* block = static_cast<char*>(blocks_.back().data());
    char* cursor = block + pendingStart_;
    for (int i = 0; i < pendingCount_; ++i) {
        const Pending& p = pending_[i];
        const std::size_t bytes = p.latin1 ? p.length : std::size_t(p.length) * 2;
        std::uint64_t* table = slotData();
        const std::size_t mask = slotCount_ - 1;
        std::size_t s = p.hash & mask;
        bool found = false;
        while (std::uint64_t slot = table[s]) {
            if (std::uint32_t(slot >> 32) == p.hash) {
                const std::uint32_t index = std::uint32_t(slot) - 1;
                const Entry& e = entries_[index];
                // A text fits one byte per character or it does not, so equal texts are stored alike.
                if (e.length == p.length && e.latin1 == p.latin1 && std::memcmp(e.data, p.data, bytes) == 0) {
                    *p.index = index;
                    found = true;
                    break;
                }
            }
            s = (s + 1) & mask;
        }
        if (found) continue;
        if (p.data != cursor) std::memmove(cursor, p.data, bytes);
        Entry e;
        e.data = cursor;
        e.length = p.length;
        e.latin1 = p.latin1;
        cursor += (bytes + 1) & ~std::size_t(1);
        const std::uint32_t index = std::uint32_t(entries_.size());
        entries_.push_back(e);
        table[s] = (std::uint64_t(p.hash) << 32) | (index + 1);
        *p.index = index;
        grow();
    }
    blockUsed_ = std::size_t(cursor - block);
    pendingCount_ = 0;
}
