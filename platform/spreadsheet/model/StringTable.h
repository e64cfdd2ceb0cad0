#pragma once

#include "platform/spreadsheet/model/ChunkedArray.h"

#include <QString>

#include <cstdint>
#include <vector>

// The workbook's texts, each kept once and numbered in order of first use. Texts whose characters all fit in
// one byte are kept in one byte per character.
class StringTable {
public:
    StringTable();
    std::uint32_t add(QStringView text);
    // Takes the text now and writes its number to *index by the next settle() at the latest. Texts are
    // numbered in small batches whose look-ups in the big table overlap instead of each waiting on memory.
    // *index must stay in place until then.
    void addLater(QStringView text, std::uint32_t* index);
    // Numbers every text taken by addLater. Reading the table, or any index it is to write, needs it first.
    void settle() {
        if (pendingCount_) settlePending();
    }

    std::uint32_t size() const { return std::uint32_t(settledEntries().size()); }
    bool isLatin1(std::uint32_t index) const { return settledEntries()[index].latin1; }
    std::uint32_t length(std::uint32_t index) const { return settledEntries()[index].length; }
    // The raw characters: bytes when isLatin1, else UTF-16 code units.
    const void* data(std::uint32_t index) const { return settledEntries()[index].data; }
    QString text(std::uint32_t index) const;
    std::size_t bytes() const;
    void clear();

private:
    struct Entry {
        const void* data;
        std::uint32_t length : 31;
        std::uint32_t latin1 : 1;
    };
    struct Pending {
        const void* data;
        std::uint32_t* index;
        std::uint32_t hash;
        std::uint32_t length : 31;
        std::uint32_t latin1 : 1;
    };
    static constexpr int BatchSize = 32;

    const ChunkedArray<Entry>& settledEntries() const {
        Q_ASSERT(pendingCount_ == 0);
        return entries_;
    }
    bool equals(const Entry& e, QStringView text) const;
    void* store(std::size_t bytes);
    const void* storeText(QStringView text, bool latin1);
    void settlePending();
    void grow() {
        if (entries_.size() * 4 > slotCount_ * 3) rehash();
    }
    void rehash();

    std::uint64_t* slotData() const { return static_cast<std::uint64_t*>(slots_.data()); }

    ChunkedArray<Entry> entries_;
    LargeBuffer slots_; // hash << 32 | entry index + 1; 0 is free
    std::size_t slotCount_ = 0;
    std::vector<LargeBuffer> blocks_;
    BlockSupply blockSupply_;
    std::size_t blockUsed_ = 0;
    std::size_t blockBytes_ = 0;
    std::size_t storedBytes_ = 0;
    Pending pending_[BatchSize];
    int pendingCount_ = 0;
    std::size_t pendingStart_ = 0; // where the pending texts begin in the last block
};
