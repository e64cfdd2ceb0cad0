#pragma once

#include "platform/core/LittleEndian.h"
#include "platform/spreadsheet/model/WriteError.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>

namespace quelvar::spreadsheet {

// The shared low-level emitter: little-endian values into a buffered device. Positions count from where
// the device stood when the sink was made, so a stream written after a file header has its own offsets.
// A sink told to write aside hands each full buffer to a thread of its own, which writes it while the next
// is filled: the kernel's copy into the page cache then overlaps the encoding instead of following it. The
// device is the writer's between hand-overs; flush() waits for it, and a failed write is thrown by the
// next call that hands on or waits. What is not flushed when the sink goes is dropped.
class ByteSink {
public:
    enum class Writes { InPlace, Aside };
    explicit ByteSink(QIODevice* device, Writes writes = Writes::InPlace);
    ~ByteSink();
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    std::uint64_t position() const { return position_; }

    void bytes(const void* data, std::size_t n) {
        position_ += n;
        if (used_ + n > Capacity) {
            handOn();
            if (n > Capacity) return writeDirect(data, n);
        }
        std::memcpy(buffer_.get() + used_, data, n);
        used_ += n;
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void u16(std::uint16_t v) { number(v); }
    void u32(std::uint32_t v) { number(v); }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        number(bits);
    }
    void zeros(std::size_t n);
    void flush();
    // Overwrites bytes written earlier, for fields known only later (offsets, counts, sizes).
    void patch(std::uint64_t at, const void* data, std::size_t n);
    void patch32(std::uint64_t at, std::uint32_t v) {
        unsigned char b[4];
        core::putLittleEndian(b, v);
        patch(at, b, 4);
    }

    // Room for up to n bytes (at most the buffer's size) written straight into the buffer, for records
    // emitted by the million; commit() then says where the writing ended.
    unsigned char* claim(std::size_t n) {
        if (used_ + n > Capacity) handOn();
        return reinterpret_cast<unsigned char*>(buffer_.get()) + used_;
    }
    void commit(const unsigned char* end) {
        const std::size_t n = std::size_t(end - reinterpret_cast<unsigned char*>(buffer_.get())) - used_;
        position_ += n;
        used_ += n;
    }
    static constexpr std::size_t Capacity = 1 << 18;

private:
    template <class T> void number(T v) {
        unsigned char b[sizeof v];
        core::putLittleEndian(b, v);
        bytes(b, sizeof v);
    }
    struct Writer;
    // Writes the buffer, or hands it to the writer and takes a free one.
    void handOn();
    // Waits until the writer has written every buffer handed to it.
    void settle();
    void writeDirect(const void* data, std::size_t n);
    void seekTo(std::uint64_t at);

    QIODevice* device_;
    std::uint64_t origin_;
    std::uint64_t position_ = 0;
    std::size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<Writer> writer_; // none: every write is made in place
};

} // namespace quelvar::spreadsheet
