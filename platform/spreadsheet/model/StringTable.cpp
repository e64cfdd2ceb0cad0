#include "platform/spreadsheet/model/StringTable.h"

#include "platform/core/HelperThread.h"
#include "platform/spreadsheet/model/WriteError.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

using namespace quelvar::core;

namespace quelvar::spreadsheet {

namespace {
constexpr std::size_t BlockSize = LargeBuffer::BlockSize;
constexpr std::size_t FirstSlots = 1024;

template <class T> T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A fast multiply-and-shift hash, eight bytes at a time: texts are hashed once per cell, so the
// general-purpose string hash would cost more than the rest of storing the cell.
std::uint32_t hashBytes(const unsigned char* p, std::size_t bytes) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes;
    for (; bytes >= 8; p += 8, bytes -= 8) {
        h = (h ^ load<std::uint64_t>(p)) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        tail = (tail << 8) | p[i];
    h = (h ^ tail) * 0x94D049BB133111EBULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return std::uint32_t(h >> 32);
}

std::size_t storedBytes(std::uint32_t length, bool latin1) {
    return latin1 ? length : std::size_t(length) * 2;
}

// Writes the text in stored form to out, which has room for two bytes a character: one byte per character
// when all fit, else UTF-16. Returns whether they fit. One pass narrows and checks at once.
// A U+0000 becomes U+FFFD: .xlsx cannot hold it at all, and .xls readers disagree on where such a text ends,
// so both formats show the same visible mark instead.
bool putStored(QStringView text, unsigned char* out) {
    const char16_t* chars = text.utf16();
    const qsizetype n = text.size();
    // Both marks are kept as char16_t: a bool one stops the compiler from vectorizing the loop.
    char16_t bits = 0;
    char16_t nul = 0;
    for (qsizetype i = 0; i < n; ++i) {
        bits |= chars[i];
        nul |= char16_t(chars[i] == 0);
        out[i] = static_cast<unsigned char>(chars[i]);
    }
    if (bits <= 0xFF && !nul) return true;
    std::memcpy(out, chars, std::size_t(n) * 2);
    if (nul) {
        // out need not be aligned for char16_t: batches pack one-byte texts.
        static constexpr char16_t Replacement = 0xFFFD;
        for (qsizetype i = 0; i < n; ++i)
            if (chars[i] == 0) std::memcpy(out + 2 * i, &Replacement, 2);
    }
    return false;
}

// Texts taken for numbering, in stored form back to back.
constexpr std::size_t BatchTexts = 8192;
constexpr std::size_t BatchBytes = 256 * 1024;

} // namespace

struct StringTable::Batch {
    struct Text {
        std::uint32_t offset;
        std::uint32_t length : 31;
        std::uint32_t latin1 : 1;
        std::uint32_t hash;
        std::uint32_t* index;
    };
    // A batch is numbered once past BatchBytes, so a text up to MaxText always fits after what it holds.
    static constexpr std::size_t MaxText = 64 * 1024;
    std::unique_ptr<unsigned char[]> bytes = std::make_unique_for_overwrite<unsigned char[]>(BatchBytes + MaxText);
    std::size_t used = 0;
    std::vector<Text> texts;

    Batch() { texts.reserve(BatchTexts); }
    bool full() const { return texts.size() >= BatchTexts || used >= BatchBytes; }
    void clear() {
        used = 0;
        texts.clear();
    }
};

struct StringTable::Worker {
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<Batch> batch; // handed over for numbering
    std::unique_ptr<Batch> done;  // numbered, to be taken back
    std::exception_ptr failure;
    bool stopping = false;
    std::thread thread;
};

StringTable::StringTable()
    : slots_(FirstSlots * 8), slotCount_(FirstSlots), filling_(std::make_unique<Batch>()) {
    slots_.prefault();
}

StringTable::~StringTable() {
    if (!worker_) return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->changed.notify_all();
    worker_->thread.join();
}

void StringTable::clear() {
    try {
        awaitWorker();
    } catch (...) {
        // what it failed to number is dropped with the rest
    }
    filling_->clear(); // the cells waiting for these numbers go too
    entries_.clear();
    slots_ = LargeBuffer(FirstSlots * 8);
    slots_.prefault();
    slotCount_ = FirstSlots;
    blocks_.clear();
    blockUsed_ = blockBytes_ = storedBytes_ = 0;
    unsettled_ = false;
    frozen_ = false;
    sharedCount_ = 0;
    totalLength_ = 0;
    disk_.clear();
    writtenOut_ = 0;
    unshared_.clear();
    unsharedBlocks_.clear();
    unsharedUsed_ = unsharedCapacity_ = unsharedBytes_ = 0;
}

std::size_t StringTable::bytes() const {
    return settledEntries().bytes() + slotCount_ * 8 + storedBytes_ + unsharedBytes_ +
           unshared_.capacity() * sizeof(Entry);
}

StringTable::TextRef StringTable::ref(std::uint32_t index) const {
    const ChunkedArray<Entry>& entries = settledEntries();
    const Entry* e;
    if (index < entries.size()) {
        e = &entries[index];
    } else {
        const std::size_t held = std::size_t(index) - entries.size() - writtenOut_;
        Q_ASSERT(index >= entries.size() + writtenOut_ && held < unshared_.size());
        e = &unshared_[held];
    }
    return {e->data, e->length, bool(e->latin1)};
}

QString StringTable::text(std::uint32_t index) const {
    const TextRef e = ref(index);
    if (e.latin1) return QString::fromLatin1(static_cast<const char*>(e.data), e.length);
    return QString(static_cast<const QChar*>(e.data), e.length);
}

std::uint32_t StringTable::unshared(const void* data, std::uint32_t length, bool latin1) {
    const std::size_t bytes = storedBytes(length, latin1);
    const std::size_t room = (bytes + 1) & ~std::size_t(1); // keeps UTF-16 texts aligned
    if (unsharedUsed_ + room > unsharedCapacity_) {
        const std::size_t capacity = std::max<std::size_t>(room, 256 * 1024);
        unsharedBlocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(capacity));
        unsharedUsed_ = 0;
        unsharedCapacity_ = capacity;
        unsharedBytes_ += capacity;
    }
    unsigned char* stored = unsharedBlocks_.back().get() + unsharedUsed_;
    unsharedUsed_ += room;
    std::memcpy(stored, data, bytes);
    Entry e{};
    e.data = stored;
    e.length = length;
    e.latin1 = latin1;
    unshared_.push_back(e);
    totalLength_ += length;
    return std::uint32_t(entries_.size() + writtenOut_ + unshared_.size() - 1);
}

void StringTable::writeOutUnshared() {
    settle();
    if (unshared_.empty()) return;
    for (const Entry& e : unshared_) {
        const std::uint32_t head = (std::uint32_t(e.length) << 1) | e.latin1;
        disk_.append(&head, sizeof head);
        const std::size_t bytes = storedBytes(e.length, e.latin1);
        disk_.append(e.data, bytes);
        if (bytes & 1) disk_.append("", 1);
    }
    writtenOut_ += std::uint32_t(unshared_.size());
    unshared_.clear();
    // One block is kept for the next rows' texts.
    if (unsharedBlocks_.size() > 1) {
        auto last = std::move(unsharedBlocks_.back());
        unsharedBlocks_.clear();
        unsharedBlocks_.push_back(std::move(last));
        unsharedBytes_ = unsharedCapacity_;
    }
    unsharedUsed_ = 0;
}

void StringTable::forEachText(const std::function<void(const TextRef&)>& visit) const {
    const ChunkedArray<Entry>& entries = settledEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        visit({entries[i].data, entries[i].length, bool(entries[i].latin1)});
    if (writtenOut_) {
        ScratchReader reader(disk_, 0, "O arquivo temporário dos textos está danificado");
        for (std::uint32_t n = 0; n < writtenOut_; ++n) {
            reader.need(4);
            std::uint32_t head;
            std::memcpy(&head, reader.data(), 4);
            reader.skip(4);
            const TextRef text{nullptr, head >> 1, bool(head & 1)};
            const std::size_t bytes = storedBytes(text.length, text.latin1);
            const std::size_t padded = (bytes + 1) & ~std::size_t(1);
            reader.need(padded);
            visit({reader.data(), text.length, text.latin1});
            reader.skip(padded);
        }
    }
    for (const Entry& e : unshared_)
        visit({e.data, e.length, bool(e.latin1)});
}

void StringTable::loadWrittenOut() {
    settle();
    if (!writtenOut_ && unshared_.empty()) return;
    std::vector<Entry> loaded;
    loaded.reserve(writtenOut_ + unshared_.size());
    // Visits the entries in memory first: only those past them are taken.
    std::size_t skip = entries_.size();
    forEachText([&](const TextRef& t) {
        if (skip) {
            --skip;
            return;
        }
        Entry e{};
        void* stored = store(storedBytes(t.length, t.latin1));
        std::memcpy(stored, t.data, storedBytes(t.length, t.latin1));
        e.data = stored;
        e.length = t.length;
        e.latin1 = t.latin1;
        loaded.push_back(e);
    });
    for (const Entry& e : loaded)
        entries_.push_back(e);
    disk_.clear();
    writtenOut_ = 0;
    unshared_.clear();
    unsharedBlocks_.clear();
    unsharedUsed_ = unsharedCapacity_ = unsharedBytes_ = 0;
}

void* StringTable::store(std::size_t bytes) {
    // Long texts get a block of their own so the shared blocks stay well filled.
    if (bytes > BlockSize / 4) {
        storedBytes_ += bytes;
        // Inserted before the shared block in use, which must stay last.
        auto at = blocks_.empty() ? blocks_.end() : blocks_.end() - 1;
        return blocks_.emplace(at, bytes)->data();
    }
    if (blockUsed_ + bytes > blockBytes_) {
        blocks_.emplace_back(BlockSize);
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
    fresh.prefault();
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

std::uint32_t StringTable::resolve(const void* data, std::uint32_t length, bool latin1, std::uint32_t hash) {
    const std::size_t bytes = storedBytes(length, latin1);
    std::uint64_t* table = slotData();
    const std::size_t mask = slotCount_ - 1;
    std::size_t s = hash & mask;
    // Slots keep the hash beside the index, so probing past other texts never touches their entries; the
    // table may fill to three quarters, since a probe runs along one cache line.
    while (std::uint64_t slot = table[s]) {
        if (std::uint32_t(slot >> 32) == hash) {
            const std::uint32_t index = std::uint32_t(slot) - 1;
            const Entry& e = entries_[index];
            // A text fits one byte per character or it does not, so equal texts are stored alike.
            if (e.length == length && e.latin1 == latin1 && std::memcmp(e.data, data, bytes) == 0) return index;
        }
        s = (s + 1) & mask;
    }
    if (frozen_) return unshared(data, length, latin1);
    // Made whole first: bit fields set on a part-made entry were merged into its place in the array by a
    // read, which mapped a fresh page as the shared zero page and cost a TLB flush at the write after it.
    Entry e{};
    void* stored = store(bytes);
    std::memcpy(stored, data, bytes);
    e.data = stored;
    e.length = length;
    e.latin1 = latin1;
    const std::uint32_t index = std::uint32_t(entries_.size());
    entries_.push_back(e);
    table[s] = (std::uint64_t(hash) << 32) | (index + 1);
    totalLength_ += length;
    if (entries_.size() >= MaxSharedTexts || storedBytes_ >= MaxSharedBytes) {
        frozen_ = true;
        sharedCount_ = entries_.size();
    }
    grow();
    return index;
}

void StringTable::releaseLookup() {
    settle();
    slots_ = LargeBuffer();
    slotCount_ = 0;
}

void StringTable::rebuildLookup() {
    const std::size_t shared = sharedCount();
    std::size_t count = FirstSlots;
    while (shared * 4 > count * 3)
        count *= 2;
    LargeBuffer fresh(count * 8);
    fresh.prefault();
    auto* table = static_cast<std::uint64_t*>(fresh.data());
    const std::size_t mask = count - 1;
    for (std::size_t i = 0; i < shared; ++i) {
        const Entry& e = entries_[i];
        const std::uint32_t hash =
            hashBytes(static_cast<const unsigned char*>(e.data), storedBytes(e.length, e.latin1));
        std::size_t s = hash & mask;
        while (table[s])
            s = (s + 1) & mask;
        table[s] = (std::uint64_t(hash) << 32) | (i + 1);
    }
    slots_ = std::move(fresh);
    slotCount_ = count;
}

std::uint32_t StringTable::add(QStringView text) {
    settle(); // numbers stay in order of first use
    ensureLookup();
    scratch_.resize(std::size_t(text.size()) * 2);
    const bool latin1 = putStored(text, scratch_.data());
    const auto length = std::uint32_t(text.size());
    return resolve(scratch_.data(), length, latin1, hashBytes(scratch_.data(), storedBytes(length, latin1)));
}

void StringTable::addLater(QStringView text, std::uint32_t* index) {
    if (std::size_t(text.size()) * 2 > Batch::MaxText) {
        *index = add(text);
        return;
    }
    Batch& batch = *filling_;
    const auto length = std::uint32_t(text.size());
    const bool latin1 = putStored(text, batch.bytes.get() + batch.used);
    batch.texts.push_back({std::uint32_t(batch.used), length, latin1, 0, index});
    batch.used += storedBytes(length, latin1);
    unsettled_ = true;
    if (batch.full()) submit();
}

void StringTable::submit() {
    if (!worker_) {
        auto worker = std::make_unique<Worker>();
        try {
            worker->thread = core::helperThread([this, w = worker.get()] { runWorker(*w); });
            worker_ = std::move(worker);
        } catch (const std::system_error&) {
            // no thread to be had now: this batch is numbered here
        }
    }
    if (!worker_) {
        number(*filling_);
        filling_->clear();
        return;
    }
    awaitWorker();
    std::unique_ptr<Batch> next = spare_ ? std::move(spare_) : std::make_unique<Batch>();
    next->clear();
    {
        std::lock_guard lock(worker_->mutex);
        worker_->batch = std::move(filling_);
    }
    worker_->changed.notify_all();
    filling_ = std::move(next);
}

void StringTable::awaitWorker() {
    if (!worker_) return;
    std::unique_lock lock(worker_->mutex);
    worker_->changed.wait(lock, [this] { return !worker_->batch; });
    if (worker_->done) spare_ = std::move(worker_->done);
    if (std::exception_ptr failure = std::exchange(worker_->failure, nullptr)) std::rethrow_exception(failure);
}

void StringTable::runWorker(Worker& w) {
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.changed.wait(lock, [&] { return w.batch || w.stopping; });
        if (!w.batch) return;
        Batch& batch = *w.batch;
        lock.unlock();
        try {
            number(batch);
        } catch (...) {
            lock.lock();
            w.failure = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        w.done = std::move(w.batch);
        w.changed.notify_all();
    }
}

void StringTable::settle() {
    if (!unsettled_) return;
    awaitWorker();
    number(*filling_);
    filling_->clear();
    unsettled_ = false;
}

void StringTable::number(Batch& batch) {
    ensureLookup();
    const std::size_t n = batch.texts.size();
    const unsigned char* base = batch.bytes.get();
    for (Batch::Text& t : batch.texts)
        t.hash = hashBytes(base + t.offset, storedBytes(t.length, t.latin1));
    // The slots of the next few texts are fetched while the current one is looked up.
    constexpr std::size_t Ahead = 8;
    const std::uint64_t* table = slotData();
    for (std::size_t i = 0; i < n && i < Ahead; ++i)
        __builtin_prefetch(table + (batch.texts[i].hash & (slotCount_ - 1)));
    for (std::size_t i = 0; i < n; ++i) {
        if (i + Ahead < n) __builtin_prefetch(slotData() + (batch.texts[i + Ahead].hash & (slotCount_ - 1)));
        const Batch::Text& t = batch.texts[i];
        *t.index = resolve(base + t.offset, t.length, t.latin1, t.hash);
    }
}

} // namespace quelvar::spreadsheet
