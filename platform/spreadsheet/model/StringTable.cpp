#include "platform/spreadsheet/model/StringTable.h"

#include <QHashFunctions>

namespace {
constexpr std::size_t BlockSize = 1 << 20;

bool fitsLatin1(QStringView text) {
    for (QChar c : text)
        if (c.unicode() > 0xFF) return false;
    return true;
}
} // namespace

StringTable::StringTable() : slots_(1024, 0) {}

void StringTable::clear() {
    entries_.clear();
    slots_.assign(1024, 0);
    blocks_.clear();
    large_.clear();
    blockUsed_ = blockBytes_ = storedBytes_ = 0;
}

std::size_t StringTable::bytes() const {
    return entries_.bytes() + slots_.size() * 8 + storedBytes_;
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
    for (std::uint32_t i = 0; i < e.length; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

void* StringTable::store(std::size_t bytes) {
    // Long texts get a block of their own so the shared blocks stay well filled.
    if (bytes > BlockSize / 4) {
        large_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        storedBytes_ += bytes;
        return large_.back().get();
    }
    if (blockUsed_ + bytes > blockBytes_) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(BlockSize));
        blockUsed_ = 0;
        blockBytes_ = BlockSize;
        storedBytes_ += BlockSize;
    }
    void* p = blocks_.back().get() + blockUsed_;
    blockUsed_ += (bytes + 1) & ~std::size_t(1); // keeps UTF-16 texts aligned
    return p;
}

void StringTable::rehash() {
    std::vector<std::uint64_t> table(slots_.size() * 2, 0);
    const std::size_t mask = table.size() - 1;
    for (std::uint64_t slot : slots_) {
        if (!slot) continue;
        std::size_t s = (slot >> 32) & mask;
        while (table[s])
            s = (s + 1) & mask;
        table[s] = slot;
    }
    slots_.swap(table);
}

std::uint32_t StringTable::add(QStringView text) {
    const std::uint32_t hash = std::uint32_t(qHash(text, 0));
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hash & mask;
    // Slots keep the hash beside the index, so probing past other texts never touches their entries.
    while (std::uint64_t slot = slots_[s]) {
        if (std::uint32_t(slot >> 32) == hash) {
            const std::uint32_t index = std::uint32_t(slot) - 1;
            if (equals(entries_[index], text)) return index;
        }
        s = (s + 1) & mask;
    }
    Entry e;
    e.length = std::uint32_t(text.size());
    e.latin1 = fitsLatin1(text);
    if (e.latin1) {
        auto* p = static_cast<unsigned char*>(store(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] = static_cast<unsigned char>(text[i].unicode());
        e.data = p;
    } else {
        void* p = store(text.size() * 2);
        std::memcpy(p, text.utf16(), text.size() * 2);
        e.data = p;
    }
    const std::uint32_t index = std::uint32_t(entries_.size());
    entries_.push_back(e);
    slots_[s] = (std::uint64_t(hash) << 32) | (index + 1);
    if (entries_.size() * 2 > slots_.size()) rehash();
    return index;
}
