#include "platform/spreadsheet/xlsx/OutputStream.h"

#include "platform/spreadsheet/xlsx/XlsxError.h"

#include <cstring>

OutputStream::OutputStream(QIODevice& device)
    : device_(device), buffer_(std::make_unique_for_overwrite<char[]>(Capacity)) {}

void OutputStream::write(const void* data, std::size_t n) {
    position_ += n;
    if (used_ + n > Capacity) {
        flush();
        if (n >= Capacity) return writeDevice(static_cast<const char*>(data), n);
    }
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
}

void OutputStream::u16(std::uint16_t v) {
    const unsigned char b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    write(b, 2);
}

void OutputStream::u32(std::uint32_t v) {
    u16(std::uint16_t(v));
    u16(std::uint16_t(v >> 16));
}

void OutputStream::u64(std::uint64_t v) {
    u32(std::uint32_t(v));
    u32(std::uint32_t(v >> 32));
}

void OutputStream::flush() {
    const std::size_t n = used_;
    used_ = 0;
    writeDevice(buffer_.get(), n);
}

void OutputStream::writeDevice(const char* data, std::size_t n) {
    while (n > 0) {
        const qint64 done = device_.write(data, qint64(n));
        if (done <= 0)
            throw XlsxError(QStringLiteral("Could not write the file: %1").arg(device_.errorString()));
        data += done;
        n -= std::size_t(done);
    }
}
