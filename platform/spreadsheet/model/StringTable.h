#pragma once

#include "platform/spreadsheet/model/ChunkedArray.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace quelvar::spreadsheet {

// The workbook's texts, each kept once and numbered in order of first use. Texts whose characters all fit in
// one byte are kept in one byte per character.
class StringTable {
public:
    StringTable();
    ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    std::uint32_t add(QStringView text);
    // Takes a copy of the text now and writes its number to *index by the next settle() at the latest.
    // Such texts are numbered in batches on a thread of the table's own while the next batch fills, the
    // slots of the next few fetched while one is looked up, so that a sheet's filling waits neither on the
    // look-ups nor on their cache misses. *index must stay in place, and alive, until then.
    void addLater(QStringView text, std::uint32_t* index);
    // Numbers every text taken by addLater; every reader below does it first, so only whoever reads an
    // index the table is to write must call it.
    void settle();
    // Lets go of the index that finds a text already kept: writing a file reads the texts by number only, so
    // a save can give its memory back first. The next text added builds it again.
    void releaseLookup();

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
    struct Batch;
    struct Worker;

    const ChunkedArray<Entry>& settledEntries() const {
        if (unsettled_) [[unlikely]]
            settleForReader();
        return entries_;
    }
    // Texts waiting for their numbers are part of the table already: numbering them changes nothing a
    // reader can see, so a const reader may do it.
    void settleForReader() const { const_cast<StringTable*>(this)->settle(); }
    // Finds the text or stores it; the characters in stored form.
    std::uint32_t resolve(const void* data, std::uint32_t length, bool latin1, std::uint32_t hash);
    void number(Batch& batch);
    void submit();
    // Waits until the worker has numbered the batch it holds and takes that batch back; rethrows what
    // numbering it threw. Until then the worker alone may touch the table.
    void awaitWorker();
    void runWorker(Worker& worker);
    void* store(std::size_t bytes);
    void grow() {
        if (entries_.size() * 4 > slotCount_ * 3) rehash();
    }
    void rehash();
    // Every look-up asks; only the first after releaseLookup builds.
    void ensureLookup() {
        if (!slotCount_) [[unlikely]]
            rebuildLookup();
    }
    void rebuildLookup();

    std::uint64_t* slotData() const { return static_cast<std::uint64_t*>(slots_.data()); }

    ChunkedArray<Entry> entries_;
    core::LargeBuffer slots_; // hash << 32 | entry index + 1; 0 is free
    std::size_t slotCount_ = 0;
    std::vector<core::LargeBuffer> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockBytes_ = 0;
    std::size_t storedBytes_ = 0;
    std::unique_ptr<Batch> filling_; // texts taken by addLater and not yet handed on
    std::unique_ptr<Batch> spare_;   // a numbered batch, to be filled again
    std::unique_ptr<Worker> worker_; // started by the first full batch
    bool unsettled_ = false;         // some text taken by addLater may still lack its number
    std::vector<unsigned char> scratch_;
};

} // namespace quelvar::spreadsheet
