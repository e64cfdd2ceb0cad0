/*
 * Packs rows into large chunks as cells, each a tag byte and its data, and keeps one pointer to
 * the start of each row. A row is written as beginRow, one put per cell, then endRow, or
 * abandonRow to drop it. Local date-times live in a separate queue and their cells hold only a
 * number, counted from dateTimeBase_, so that number survives dropping earlier rows or joining
 * stores.
 */
#include "platform/data/RowStore.h"

#include "platform/data/IsoDateText.h"

#include <algorithm>
#include <cstring>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

// Keeps small negatives short as varints: 0, -1, 1, -2 become 0, 1, 2, 3.
quint64 zigzag(qint64 v) {
    return (quint64(v) << 1) ^ quint64(v >> 63);
}
} // namespace

char* RowStore::reserveInNewChunk(std::size_t n) {
    // A row never spans two chunks: what is written of it moves along to the new chunk.
    const std::size_t partial = chunk_ ? used_ - rowStart_ : 0;
    // A row too long for a standard chunk gets a buffer of just its size.
    LargeBuffer fresh = partial + n <= ChunkSize ? LargeBuffer::reused() : LargeBuffer(partial + n);
    char* start = static_cast<char*>(fresh.data());
    if (partial) std::memcpy(start, chunk_ + rowStart_, partial);
    // Counts only finished rows in chunks left behind; the partial row moves on and is not counted
    // here.
    bytesUsed_ += rowStart_;
    // Must follow the copy above, which still reads the old chunk.
    if (chunk_ && rowStart_ == 0) chunks_.pop_back(); // the old chunk held only this row
    chunk_ = start;
    chunkSize_ = fresh.size();
    chunks_.push_back(std::move(fresh));
    rowStart_ = 0;
    used_ = partial + n;
    return chunk_ + partial;
}

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes AC 02. A 64-bit
// value takes at most 10 bytes.
char* RowStore::putVarint(char* p, quint64 value) {
    while (value >= 0x80) {
        *p++ = char((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *p++ = char(value);
    return p;
}

void RowStore::beginRow() {
    if (chunk_) rowStart_ = used_;
    // The mark to which abandonRow cuts the date-times back.
    rowDateTimes_ = dateTimes_.size();
}

void RowStore::putNull() {
    *reserve(1) = char(CellTag::Null);
}

void RowStore::putInt(qint64 value) {
    putNumber(CellTag::Int, value);
}

void RowStore::putNumber(CellTag tag, qint64 value) {
    char* p = reserve(11);
    *p = char(tag);
    // Reserves the worst case, tag plus 10, and returns the rest: 5 takes 2 bytes, so 9 go back.
    used_ -= std::size_t(p + 11 - putVarint(p + 1, zigzag(value)));
}

void RowStore::putDouble(double value) {
    char* p = reserve(1 + sizeof value);
    *p = char(CellTag::Double);
    // Copied bytewise because the place after the tag need not be aligned.
    std::memcpy(p + 1, &value, sizeof value);
}

void RowStore::putBytes(CellTag tag, const void* bytes, qsizetype size) {
    const std::size_t most = 11 + std::size_t(size);
    char* p = reserve(most);
    *p = char(tag);
    char* data = putVarint(p + 1, quint64(size));
    // An empty value may come with a null pointer, which memcpy must not be given.
    if (size > 0) std::memcpy(data, bytes, std::size_t(size));
    used_ -= std::size_t(p + most - (data + size));
}

void RowStore::putText(const char* bytes, qsizetype size) {
    putBytes(CellTag::Text, bytes, size);
}

void RowStore::putBlob(const void* bytes, qsizetype size) {
    putBytes(CellTag::Blob, bytes, size);
}

void RowStore::putDateTime(qint64 wallMsecs, int offsetSeconds) {
    char* p = reserve(21);
    *p = char(CellTag::DateTime);
    char* end = putVarint(putVarint(p + 1, zigzag(wallMsecs)), zigzag(offsetSeconds));
    used_ -= std::size_t(p + 21 - end);
}

void RowStore::putWallDateTime(qint64 wallMsecs) {
    QDateTime local;
    // A time the local zone skips has no local date-time, so its milliseconds are stored instead.
    if (!localDateTime(wallMsecs, local)) return putNumber(CellTag::WallDateTime, wallMsecs);
    putLocalDateTime(local);
}

void RowStore::putLocalDateTime(const QDateTime& dateTime) {
    char* p = reserve(11);
    *p = char(CellTag::LocalDateTime);
    // Numbered before the push: with base 3 and 2 held, this one is 5.
    used_ -= std::size_t(p + 11 - putVarint(p + 1, quint64(dateTimeBase_ + dateTimes_.size())));
    dateTimes_.push_back(dateTime);
}

void RowStore::endRow() {
    // A row without cells still needs an address.
    if (!chunk_) reserveInNewChunk(0);
    rows_.push_back(chunk_ + rowStart_);
    rowStart_ = used_;
    lastRowDateTimes_ = rowDateTimes_;
}

void RowStore::keepLastRowOnly() {
    if (rows_.size() < 2) return;
    // A row never spans two chunks and the last ends where the current chunk's use ends.
    const char* last = rows_.back();
    // Holds only between rows: a half-written row would be counted into the last one.
    const std::size_t length = std::size_t(chunk_ + used_ - last);
    // Source and target can overlap in the same chunk, hence memmove.
    std::memmove(chunk_, last, length);
    if (chunks_.size() > 1) {
        LargeBuffer current = std::move(chunks_.back());
        chunks_.clear();
        chunks_.push_back(std::move(current));
    }
    rows_.assign(1, chunk_);
    used_ = rowStart_ = length;
    bytesUsed_ = 0;
    // Its date-times keep their numbers: the ones before it go, and the numbering starts further on.
    dateTimes_.erase(dateTimes_.begin(), dateTimes_.begin() + std::ptrdiff_t(lastRowDateTimes_));
    // With base 0 and the last row's date-times starting at 3, three are erased and the base
    // becomes 3, so number 3 now finds the first entry.
    dateTimeBase_ += lastRowDateTimes_;
    rowDateTimes_ -= lastRowDateTimes_;
    lastRowDateTimes_ = 0;
}

// Prepares this store to be appended to other later; other must gain no date-times in between, or
// the numbers would clash.
void RowStore::continueAfter(const RowStore& other) {
    clear();
    dateTimeBase_ = other.dateTimeBase_ + other.dateTimes_.size();
}

void RowStore::append(RowStore& other) {
    Q_ASSERT(other.dateTimeBase_ == dateTimeBase_ + dateTimes_.size());
    Q_ASSERT(used_ == rowStart_); // no row half written here
    if (other.rows_.empty()) {
        other.clear();
        return;
    }
    // This store's current chunk becomes one of the full ones; the rows keep their addresses.
    if (chunk_) bytesUsed_ += rowStart_;
    if (chunk_ && rowStart_ == 0) chunks_.pop_back(); // an empty chunk: nothing in it to keep
    bytesUsed_ += other.bytesUsed_;
    for (LargeBuffer& chunk : other.chunks_)
        chunks_.push_back(std::move(chunk));
    chunk_ = other.chunk_;
    chunkSize_ = other.chunkSize_;
    used_ = other.used_;
    rowStart_ = other.rowStart_;
    rows_.insert(rows_.end(), other.rows_.begin(), other.rows_.end());
    const std::size_t held = dateTimes_.size();
    // These marks are positions in the queue, so they shift by what was already held here.
    rowDateTimes_ = held + other.rowDateTimes_;
    lastRowDateTimes_ = held + other.lastRowDateTimes_;
    for (QDateTime& dateTime : other.dateTimes_)
        dateTimes_.push_back(std::move(dateTime));
    // Also resets other's numbering, so it needs continueAfter again before it is refilled for
    // another append.
    other.clear();
}

void RowStore::abandonRow() {
    if (chunk_) used_ = rowStart_;
    dateTimes_.resize(rowDateTimes_);
}

void RowStore::clear() {
    // Swapping with an empty container releases the memory, which clear() on a vector would keep.
    std::vector<const char*>().swap(rows_);
    std::vector<LargeBuffer>().swap(chunks_);
    std::deque<QDateTime>().swap(dateTimes_);
    rowDateTimes_ = lastRowDateTimes_ = dateTimeBase_ = 0;
    chunk_ = nullptr;
    chunkSize_ = used_ = rowStart_ = bytesUsed_ = 0;
}

} // namespace quelvar::data
