#pragma once

#include "platform/spreadsheet/model/ChunkedArray.h"
#include "platform/spreadsheet/model/ScratchFile.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quelvar::spreadsheet {

// The workbook's texts, each kept once and numbered in order of first use. Texts whose characters all fit in
// one byte are kept in one byte per character.
// The table shares texts only up to MaxSharedTexts or MaxSharedBytes: past that a new text is numbered
// afresh every time it comes, held until writeOutUnshared puts it on disk, so a result whose texts never
// repeat costs no memory per row. Which texts are shared depends only on the order they come in.
class StringTable {
public:
    static constexpr std::uint32_t MaxSharedTexts = 98304; // three quarters of 2^17 look-up slots
    static constexpr std::size_t MaxSharedBytes = std::size_t(8) << 20;

    // A text as stored: bytes when latin1, else UTF-16 code units.
    struct TextRef {
        const void* data;
        std::uint32_t length;
        bool latin1;
    };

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

    std::uint32_t size() const {
        return std::uint32_t(settledEntries().size() + writtenOut_ + unshared_.size());
    }
    // A text in memory: any but those writeOutUnshared put on disk.
    TextRef ref(std::uint32_t index) const;
    bool isLatin1(std::uint32_t index) const { return ref(index).latin1; }
    std::uint32_t length(std::uint32_t index) const { return ref(index).length; }
    const void* data(std::uint32_t index) const { return ref(index).data; }
    QString text(std::uint32_t index) const;
    // Every text in number order, those on disk read back; for the writers. Throws WriteError.
    void forEachText(const std::function<void(const TextRef&)>& visit) const;
    // The characters of all texts together.
    std::uint64_t totalLength() const {
        settledEntries();
        return totalLength_;
    }
    // Puts the unshared texts held in memory on disk; call once no cell in memory refers to them. Throws
    // WriteError.
    void writeOutUnshared();
    // Brings the texts on disk back into memory, for cells read back from disk. Throws WriteError.
    void loadWrittenOut();
    bool sharing() const { return !frozen_; }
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
    std::uint32_t unshared(const void* data, std::uint32_t length, bool latin1);
    // The entries the look-up covers.
    std::size_t sharedCount() const { return frozen_ ? sharedCount_ : entries_.size(); }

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
    bool frozen_ = false;          // past the sharing limits: new texts are numbered afresh
    std::size_t sharedCount_ = 0;  // entries the look-up covers once frozen
    std::uint64_t totalLength_ = 0;
    // Unshared texts: first those written out to disk, then those still held here.
    mutable ScratchFile disk_;
    std::uint32_t writtenOut_ = 0;
    std::vector<Entry> unshared_;
    std::vector<std::unique_ptr<unsigned char[]>> unsharedBlocks_;
    std::size_t unsharedUsed_ = 0, unsharedCapacity_ = 0, unsharedBytes_ = 0;
};

} // namespace quelvar::spreadsheet
