#pragma once

#include <QIODevice>

#include <cstdint>
#include <memory>

namespace quelvar::spreadsheet {

// Buffered, strictly sequential writes to a device, so a pipe serves as well as a file; counts the bytes
// written, which the zip container needs for its offsets.
class OutputStream {
public:
    explicit OutputStream(QIODevice& device);
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    std::uint64_t position() const { return position_; }
    void write(const void* data, std::size_t n);
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    // Hands everything to the device; throws WriteError when it fails.
    void flush();

private:
    static constexpr std::size_t Capacity = 64 * 1024;
    void writeDevice(const char* data, std::size_t n);

    QIODevice& device_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t position_ = 0;
};

} // namespace quelvar::spreadsheet
