/*
 * Writes the shared string table as one SST record followed by as many CONTINUE records as the
 * texts need, then an index of buckets into it. Strings are gathered in a RecordBuffer, which
 * writes a record only when its length is known. While the strings go by, the place of the first
 * one in each bucket is noted, and extSst() writes these places at the end.
 */
#include "platform/spreadsheet/xls/SharedStrings.h"

#include "platform/spreadsheet/xls/Biff.h"

#include <vector>

namespace quelvar::spreadsheet::biff {

namespace {

// One SST or CONTINUE record being filled; written out whole once it is full.
class RecordBuffer {
public:
    explicit RecordBuffer(ByteSink& out) : out_(out), start_(out.position()) {}

    std::size_t room() const { return MaxRecordData - used_; }
    std::size_t used() const { return used_; }
    std::uint64_t start() const { return start_; }
    // Does not check for space; callers compare with room() first.
    void put(const void* data, std::size_t n) {
        std::memcpy(data_ + used_, data, n);
        used_ += n;
    }
    void put8(std::uint8_t v) { put(&v, 1); }
    void put16(std::uint16_t v) { used_ = std::size_t(core::putLittleEndian(data_ + used_, v) - data_); }
    void put32(std::uint32_t v) { used_ = std::size_t(core::putLittleEndian(data_ + used_, v) - data_); }
    // The first record is the SST and later ones are CONTINUE. start_ then points at the next
    // record's header, which holds only while nothing else writes to out_.
    void flush() {
        header(out_, type_, used_);
        out_.bytes(data_, used_);
        type_ = rtContinue;
        used_ = 0;
        start_ = out_.position();
    }

private:
    ByteSink& out_;
    std::uint16_t type_ = rtSst;
    std::uint64_t start_;
    std::size_t used_ = 0;
    unsigned char data_[MaxRecordData];
};

struct BucketStart {
    std::uint32_t streamPos;
    std::uint16_t recordOffset;
};

void putCharacters(RecordBuffer& rec, const StringTable::TextRef& text, std::uint32_t from,
                   std::uint32_t count) {
    if (text.latin1) {
        rec.put(static_cast<const char*>(text.data) + from, count);
        return;
    }
    const char16_t* p = static_cast<const char16_t*>(text.data) + from;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Memory already has the file's byte order here, so the characters are copied in one go.
    rec.put(p, count * 2);
#else
    for (std::uint32_t k = 0; k < count; ++k)
        rec.put16(p[k]);
#endif
}

void extSst(ByteSink& out, std::uint16_t perBucket, const std::vector<BucketStart>& buckets) {
    header(out, rtExtSst, 2 + 8 * buckets.size());
    out.u16(perBucket);
    for (const BucketStart& b : buckets) {
        out.u32(b.streamPos);
        out.u16(b.recordOffset);
        out.u16(0);
    }
}

} // namespace

std::uint64_t sharedStrings(ByteSink& out, const StringTable& strings, std::uint32_t totalRefs) {
    const std::uint32_t count = strings.size();
    // EXTSST holds at most 128 buckets; eight strings a bucket is the usual minimum.
    const std::uint32_t perBucket = std::max<std::uint32_t>(8, (count + 127) / 128);
    // Rounding up keeps to the 128 buckets: 2000 strings give 16 to a bucket and so 125 buckets.
    std::vector<BucketStart> buckets;

    RecordBuffer rec(out);
    const std::uint64_t totalAt = rec.start() + 4; // after the record header
    rec.put32(totalRefs);
    rec.put32(count);
    std::uint32_t i = 0;
    strings.forEachText([&](const StringTable::TextRef& text) {
        const bool oneByte = text.latin1;
        const std::size_t unit = oneByte ? 1 : 2;
        const std::uint32_t length = text.length;
        // A string's header and its first character stay together in one record.
        if (rec.room() < 3 + unit) rec.flush();
        // Comes after the flush above, so that the place is in the record that really holds the
        // string. The first string follows the 4-byte header and two 4-byte counts, hence record
        // offset 12.
        if (i % perBucket == 0 && buckets.size() < (MaxRecordData - 2) / 8)
            buckets.push_back({std::uint32_t(rec.start() + 4 + rec.used()), std::uint16_t(4 + rec.used())});
        rec.put16(std::uint16_t(length));
        rec.put8(oneByte ? 0 : 1);
        std::uint32_t done = 0;
        for (;;) {
            // Only whole characters are taken: with 7 bytes of room, a two-byte string puts in 3
            // and leaves one byte unused. An empty string takes 0 and ends the loop at once.
            const std::uint32_t fit = std::uint32_t(std::min<std::size_t>(rec.room() / unit, length - done));
            putCharacters(rec, text, done, fit);
            done += fit;
            if (done == length) break;
            // A split string goes on in a CONTINUE record that repeats its option byte.
            rec.flush();
            rec.put8(oneByte ? 0 : 1);
        }
        ++i;
    });
    rec.flush();
    extSst(out, std::uint16_t(perBucket), buckets);
    return totalAt;
}

} // namespace quelvar::spreadsheet::biff
