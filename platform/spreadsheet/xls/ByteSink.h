#pragma once

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <cstring>
#include <stdexcept>

// A failed write, carrying the message for the user.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The shared low-level emitter: little-endian values into a buffered device. Positions count from where
// the device stood when the sink was made, so a stream written after a file header has its own offsets.
class ByteSink {
public:
    explicit ByteSink(QIODevice* device) : device_(device), origin_(device->pos()) {}
    ~ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    std::uint64_t position() const { return position_; }

    void bytes(const void* data, std::size_t n) {
        position_ += n;
        if (used_ + n > sizeof buffer_) {
            flush();
            if (n > sizeof buffer_) return writeDirect(data, n);
        }
        std::memcpy(buffer_ + used_, data, n);
        used_ += n;
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void u16(std::uint16_t v) {
        const unsigned char b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
        bytes(b, 2);
    }
    void u32(std::uint32_t v) {
        const unsigned char b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                    std::uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u32(std::uint32_t(bits));
        u32(std::uint32_t(bits >> 32));
    }
    void zeros(std::size_t n);
    void flush();
    // Overwrites bytes written earlier, for fields known only later (offsets, counts, sizes).
    void patch(std::uint64_t at, const void* data, std::size_t n);
    void patch32(std::uint64_t at, std::uint32_t v) {
        const unsigned char b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                    std::uint8_t(v >> 24)};
        patch(at, b, 4);
    }

    // Room for up to n bytes (at most the buffer's size) written straight into the buffer, for records
    // emitted by the million; commit() then says where the writing ended.
    unsigned char* claim(std::size_t n) {
        if (used_ + n > sizeof buffer_) flush();
        return reinterpret_cast<unsigned char*>(buffer_) + used_;
    }
    void commit(const unsigned char* end) {
        const std::size_t n = std::size_t(end - reinterpret_cast<unsigned char*>(buffer_)) - used_;
        position_ += n;
        used_ += n;
    }
    static constexpr std::size_t Capacity = 1 << 16;

private:
    void writeDirect(const void* data, std::size_t n);
    void seekTo(std::uint64_t at);

    QIODevice* device_;
    std::uint64_t origin_;
    std::uint64_t position_ = 0;
    std::size_t used_ = 0;
    char buffer_[Capacity];
};
