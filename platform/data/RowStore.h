#pragma once

#include "platform/core/LargeBuffer.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelvar::data {

// How one cell is kept: the storage class of the value, as the engine delivered it.
// DateTime is a wall-clock time in milliseconds since 1970 with the UTC offset it was given in; WallDateTime one
// with no zone (read as local time, like a date-time text); Date a day counted from 1970-01-01.
enum class CellTag : std::uint8_t { Null, Int, Double, Text, Blob, DateTime, WallDateTime, Date };

// One cell read back from the store. Text and blob bytes point into the store.
struct Cell {
    CellTag tag = CellTag::Null;
    qint64 integer = 0;
    int offset = 0; // seconds east of UTC, for DateTime
    double real = 0;
    const char* bytes = nullptr;
    qsizetype size = 0;
};

// Every fetched row, packed back to back in large chunks: a tag byte per cell, integers as variable-length
// numbers, text as UTF-8 bytes. A million rows cost about what the database file holds for them, instead of
// a heap object per cell.
class RowStore {
public:
    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    void beginRow();
    void putNull();
    void putInt(qint64 value);
    void putDouble(double value);
    void putText(const char* bytes, qsizetype size);
    void putBlob(const void* bytes, qsizetype size);
    void putDateTime(qint64 wallMsecs, int offsetSeconds);
    void putWallDateTime(qint64 wallMsecs) { putNumber(CellTag::WallDateTime, wallMsecs); }
    void putDate(qint64 daysSince1970) { putNumber(CellTag::Date, daysSince1970); }
    void endRow();
    // Drops a row begun but not ended, after a failed fetch.
    void abandonRow();

    qsizetype rowCount() const { return qsizetype(rows_.size()); }
    // The first cell of a row; read the cells in order with readCell.
    const char* row(qsizetype index) const { return rows_[size_t(index)]; }
    void clear();
    std::size_t bytesUsed() const { return bytesUsed_ + used_; }

    // Reads the cell at p and leaves p on the next one.
    static Cell readCell(const char*& p);
    static void skipCell(const char*& p);

private:
    char* reserve(std::size_t n) {
        if (used_ + n <= chunkSize_) {
            char* p = chunk_ + used_;
            used_ += n;
            return p;
        }
        return reserveInNewChunk(n);
    }
    char* reserveInNewChunk(std::size_t n);
    static char* putVarint(char* p, quint64 value);
    void putBytes(CellTag tag, const void* bytes, qsizetype size);
    void putNumber(CellTag tag, qint64 value);

    static constexpr std::size_t ChunkSize = core::LargeBuffer::BlockSize;

    std::vector<core::LargeBuffer> chunks_;
    std::vector<const char*> rows_;
    char* chunk_ = nullptr;
    std::size_t chunkSize_ = 0;
    std::size_t used_ = 0;
    std::size_t rowStart_ = 0;
    std::size_t bytesUsed_ = 0; // in the chunks before the current one
};

} // namespace quelvar::data
