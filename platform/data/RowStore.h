#pragma once

#include "platform/core/LargeBuffer.h"

#include <QDateTime>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace quelvar::data {

// How one cell is kept: the storage class of the value, as the engine delivered it.
// DateTime is a wall-clock time in milliseconds since 1970 with the UTC offset it was given in; WallDateTime one
// with no zone (read as local time, like a date-time text); Date a day counted from 1970-01-01.
// LocalDateTime is a WallDateTime already made into the local date-time it reads as; WallDateTime is left
// only for a time the local zone skips.
enum class CellTag : std::uint8_t { Null, Int, Double, Text, Blob, DateTime, WallDateTime, Date, LocalDateTime };

// One cell read back from the store. Text and blob bytes point into the store.
struct Cell {
    CellTag tag = CellTag::Null;
    qint64 integer = 0;
    int offset = 0; // seconds east of UTC, for DateTime
    double real = 0;
    const char* bytes = nullptr;
    qsizetype size = 0;
    const QDateTime* dateTime = nullptr; // for LocalDateTime, kept by the store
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
    // Made into a local date-time now: the zone look-up costs more than the rest of a row's cells, and while
    // rows come from a server it is paid as the fetch waits on it.
    void putWallDateTime(qint64 wallMsecs);
    // A date-time as its field gives it (a text read as one), for a reader that works it out as it fetches.
    void putLocalDateTime(const QDateTime& dateTime);
    void putDate(qint64 daysSince1970) { putNumber(CellTag::Date, daysSince1970); }
    void endRow();
    // Drops a row begun but not ended, after a failed fetch.
    void abandonRow();
    // Drops every row but the last, keeping the memory for the rows that follow; the last becomes row 0.
    void keepLastRowOnly();
    // For an empty store whose rows will be appended to other: numbers its date-times on from other's.
    void continueAfter(const RowStore& other);
    // Moves every row of other, continued after this store (and nothing added here since), to the end of this
    // one without copying them; other is left empty.
    void append(RowStore& other);

    qsizetype rowCount() const { return qsizetype(rows_.size()); }
    // The first cell of a row; read the cells in order with readCell.
    const char* row(qsizetype index) const { return rows_[size_t(index)]; }
    void clear();
    std::size_t bytesUsed() const { return bytesUsed_ + used_ + dateTimes_.size() * sizeof(QDateTime); }

    // Reads the cell at p and leaves p on the next one. Inline: an export reads every cell of every row.
    Cell readCell(const char*& p) const {
        Cell cell;
        cell.tag = CellTag(*p++);
        switch (cell.tag) {
        case CellTag::Null:
            break;
        case CellTag::Int:
        case CellTag::WallDateTime:
        case CellTag::Date:
            cell.integer = unzigzag(readVarint(p));
            break;
        case CellTag::LocalDateTime:
            cell.integer = qint64(readVarint(p));
            cell.dateTime = &dateTimes_[std::size_t(cell.integer) - dateTimeBase_];
            break;
        case CellTag::Double:
            std::memcpy(&cell.real, p, sizeof cell.real);
            p += sizeof cell.real;
            break;
        case CellTag::DateTime:
            cell.integer = unzigzag(readVarint(p));
            cell.offset = int(unzigzag(readVarint(p)));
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
    static void skipCell(const char*& p) {
        switch (CellTag(*p++)) {
        case CellTag::Null:
            return;
        case CellTag::Double:
            p += sizeof(double);
            return;
        case CellTag::Text:
        case CellTag::Blob: {
            const quint64 size = readVarint(p);
            p += size;
            return;
        }
        case CellTag::DateTime:
            readVarint(p);
            readVarint(p);
            return;
        default:
            readVarint(p);
            return;
        }
    }

private:
    static quint64 readVarint(const char*& p) {
        quint64 value = 0;
        int shift = 0;
        for (;;) {
            const auto byte = static_cast<unsigned char>(*p++);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return value;
            shift += 7;
        }
    }
    static qint64 unzigzag(quint64 v) { return qint64(v >> 1) ^ -qint64(v & 1); }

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
    std::deque<QDateTime> dateTimes_;
    std::size_t rowDateTimes_ = 0; // dateTimes_ held when the row being written began
    std::size_t lastRowDateTimes_ = 0; // and when the last row ended began
    std::size_t dateTimeBase_ = 0; // the number of dateTimes_[0] as cells refer to it
    std::vector<const char*> rows_;
    char* chunk_ = nullptr;
    std::size_t chunkSize_ = 0;
    std::size_t used_ = 0;
    std::size_t rowStart_ = 0;
    std::size_t bytesUsed_ = 0; // in the chunks before the current one
};

} // namespace quelvar::data
