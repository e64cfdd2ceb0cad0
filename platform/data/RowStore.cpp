#include "platform/data/RowStore.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t FirstChunk = 16 * 1024;
constexpr std::size_t LargestChunk = 1024 * 1024;

quint64 zigzag(qint64 v) {
    return (quint64(v) << 1) ^ quint64(v >> 63);
}
qint64 unzigzag(quint64 v) {
    return qint64(v >> 1) ^ -qint64(v & 1);
}

quint64 readVarint(const char*& p) {
    quint64 value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
        shift += 7;
    }
}
} // namespace

char* RowStore::reserve(std::size_t n) {
    if (!chunk_ || used_ + n > chunkSize_) {
        // A row never spans two chunks: what is written of it moves along to the new chunk.
        const std::size_t partial = chunk_ ? used_ - rowStart_ : 0;
        std::size_t size = chunkSize_ ? std::min(chunkSize_ * 2, LargestChunk) : FirstChunk;
        size = std::max(size, (partial + n) * 2);
        auto fresh = std::make_unique_for_overwrite<char[]>(size);
        if (partial) std::memcpy(fresh.get(), chunk_ + rowStart_, partial);
        if (chunk_ && rowStart_ == 0 && partial) chunks_.pop_back(); // the old chunk held only this row
        chunk_ = fresh.get();
        chunks_.push_back(std::move(fresh));
        chunkSize_ = size;
        rowStart_ = 0;
        used_ = partial;
    }
    char* p = chunk_ + used_;
    used_ += n;
    bytesUsed_ += n;
    return p;
}

void RowStore::putVarint(quint64 value) {
    char buffer[10];
    int n = 0;
    do {
        auto byte = static_cast<unsigned char>(value & 0x7f);
        value >>= 7;
        if (value) byte |= 0x80;
        buffer[n++] = char(byte);
    } while (value);
    std::memcpy(reserve(std::size_t(n)), buffer, std::size_t(n));
}

void RowStore::beginRow() {
    if (chunk_) rowStart_ = used_;
}

void RowStore::putNull() {
    *reserve(1) = char(CellTag::Null);
}

void RowStore::putInt(qint64 value) {
    *reserve(1) = char(CellTag::Int);
    putVarint(zigzag(value));
}

void RowStore::putDouble(double value) {
    char* p = reserve(1 + sizeof value);
    *p = char(CellTag::Double);
    std::memcpy(p + 1, &value, sizeof value);
}

void RowStore::putText(const char* bytes, qsizetype size) {
    *reserve(1) = char(CellTag::Text);
    putVarint(quint64(size));
    if (size > 0) std::memcpy(reserve(std::size_t(size)), bytes, std::size_t(size));
}

void RowStore::putBlob(const void* bytes, qsizetype size) {
    *reserve(1) = char(CellTag::Blob);
    putVarint(quint64(size));
    if (size > 0) std::memcpy(reserve(std::size_t(size)), bytes, std::size_t(size));
}

void RowStore::endRow() {
    if (!chunk_) reserve(0);
    rows_.push_back(chunk_ + rowStart_);
    rowStart_ = used_;
}

void RowStore::abandonRow() {
    if (!chunk_) return;
    bytesUsed_ -= used_ - rowStart_;
    used_ = rowStart_;
}

void RowStore::clear() {
    std::vector<const char*>().swap(rows_);
    std::vector<std::unique_ptr<char[]>>().swap(chunks_);
    chunk_ = nullptr;
    chunkSize_ = used_ = rowStart_ = bytesUsed_ = 0;
}

Cell RowStore::readCell(const char*& p) {
    Cell cell;
    cell.tag = CellTag(*p++);
    switch (cell.tag) {
    case CellTag::Null:
        break;
    case CellTag::Int:
        cell.integer = unzigzag(readVarint(p));
        break;
    case CellTag::Double:
        std::memcpy(&cell.real, p, sizeof cell.real);
        p += sizeof cell.real;
        break;
    case CellTag::Text:
    case CellTag::Blob:
        cell.size = qsizetype(readVarint(p));
        cell.bytes = p;
        p += cell.size;
        break;
    }
    return cell;
}

void RowStore::skipCell(const char*& p) {
    readCell(p);
}
