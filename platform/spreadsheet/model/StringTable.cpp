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

StringTable::StringTable() : slots_(FirstSlots * 8), slotCount_(FirstSlots) {}

void StringTable::clear() {
    entries_.clear();
    slots_ = LargeBuffer(FirstSlots * 8);
    slotCount_ = FirstSlots;
    blocks_.clear();
    blockUsed_ = blockBytes_ = storedBytes_ = 0;
}

std::size_t StringTable::bytes() const {
    return entries_.bytes() + slotCount_ * 8 + storedBytes_;
}

QString StringTable::text(std::uint32_t index) const {
    const Entry& e = entries_[index];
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
        blocks_.emplace_back(BlockSize, storedBytes_ > 0);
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
    for (std::size_t i = 0; i < slotCount_; ++i) {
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

std::uint32_t StringTable::add(QStringView text) {
    const char16_t* chars = text.utf16();
    const qsizetype n = text.size();
    const std::uint32_t hash = hashText(chars, n);
    std::uint64_t* table = slotData();
    const std::size_t mask = slotCount_ - 1;
    std::size_t s = hash & mask;
    // Slots keep the hash beside the index, so probing past other texts never touches their entries.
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
    if (e.latin1) {
        auto* p = static_cast<unsigned char*>(store(n));
        for (qsizetype i = 0; i < n; ++i)
            p[i] = static_cast<unsigned char>(chars[i]);
        e.data = p;
    } else {
        void* p = store(n * 2);
        std::memcpy(p, chars, n * 2);
        e.data = p;
    }
    const std::uint32_t index = std::uint32_t(entries_.size());
    entries_.push_back(e);
    table[s] = (std::uint64_t(hash) << 32) | (index + 1);
    if (entries_.size() * 2 > slotCount_) rehash();
    return index;
}
