/*
 * Gathers small writes in one buffer and passes them to the device in order. Every path ends in
 * writeDevice(), which throws when the device takes nothing, and position_ counts bytes accepted,
 * buffered ones included.
 */
#include "platform/spreadsheet/xlsx/OutputStream.h"

#include "platform/core/LittleEndian.h"
#include "platform/spreadsheet/model/WriteError.h"

#include <cstring>

using namespace quelvar::core;

namespace quelvar::spreadsheet {

OutputStream::OutputStream(QIODevice& device)
    : device_(device), buffer_(std::make_unique_for_overwrite<char[]>(Capacity)) {}

void OutputStream::write(const void* data, std::size_t n) {
    position_ += n;
    // Exactly Capacity still fits. With 65,000 bytes held, 600 more would make 65,600, over
    // 65,536, so the buffer goes first.
    if (used_ + n > Capacity) {
        flush();
        if (n >= Capacity) return writeDevice(static_cast<const char*>(data), n);
    }
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
}

namespace {
template <class T> void putNumber(OutputStream& out, T v) {
    unsigned char b[sizeof v];
    core::putLittleEndian(b, v);
    out.write(b, sizeof v);
}
} // namespace

void OutputStream::u16(std::uint16_t v) {
    putNumber(*this, v);
}

void OutputStream::u32(std::uint32_t v) {
    putNumber(*this, v);
}

void OutputStream::u64(std::uint64_t v) {
    putNumber(*this, v);
}

void OutputStream::flush() {
    const std::size_t n = used_;
    // Cleared before writing, so a throw does not leave the same bytes to be sent again.
    used_ = 0;
    writeDevice(buffer_.get(), n);
}

void OutputStream::writeDevice(const char* data, std::size_t n) {
    while (n > 0) {
        const qint64 done = device_.write(data, qint64(n));
        // The device may take only part; zero counts as failure, or the loop could spin forever.
        if (done <= 0)
            throw WriteError(
                QStringLiteral("Não foi possível gravar o arquivo: %1").arg(device_.errorString()));
        data += done;
        n -= std::size_t(done);
    }
}

} // namespace quelvar::spreadsheet
