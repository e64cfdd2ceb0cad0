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
    std::uint32_t size() const { return std::uint32_t(entries_.size()); }

    bool isLatin1(std::uint32_t index) const { return entries_[index].latin1; }
    std::uint32_t length(std::uint32_t index) const { return entries_[index].length; }
    // The raw characters: bytes when isLatin1, else UTF-16 code units.
    const void* data(std::uint32_t index) const { return entries_[index].data; }
    QString text(std::uint32_t index) const;
    std::size_t bytes() const;
    void clear();

private:
    struct Entry {
        const void* data;
        std::uint32_t length : 31;
        std::uint32_t latin1 : 1;
    };
    bool equals(const Entry& e, QStringView text) const;
    void* store(std::size_t bytes);
    void rehash();

    std::uint64_t* slotData() const { return static_cast<std::uint64_t*>(slots_.data()); }

    ChunkedArray<Entry> entries_;
    LargeBuffer slots_; // hash << 32 | entry index + 1; 0 is free
    std::size_t slotCount_ = 0;
    std::vector<LargeBuffer> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockBytes_ = 0;
    std::size_t storedBytes_ = 0;
};
