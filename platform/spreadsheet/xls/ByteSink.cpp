/*
 * Moves buffered bytes to the device and rewrites earlier fields, in the buffer while they are
 * still there and otherwise on the device.
 */
#include "platform/spreadsheet/xls/ByteSink.h"

namespace quelvar::spreadsheet {

void ByteSink::zeros(std::size_t n) {
    static const char zero[512] = {};
    while (n > 0) {
        const std::size_t k = std::min(n, sizeof zero);
        bytes(zero, k);
        n -= k;
    }
}

void ByteSink::writeDirect(const void* data, std::size_t n) {
    if (device_->write(static_cast<const char*>(data), qint64(n)) != qint64(n))
        throw WriteError(QStringLiteral("Não foi possível gravar o arquivo: %1").arg(device_->errorString()));
}

void ByteSink::flush() {
    if (used_ == 0) return;
    const std::size_t n = used_;
    used_ = 0;
    writeDirect(buffer_, n);
}

void ByteSink::seekTo(std::uint64_t at) {
    if (!device_->seek(qint64(origin_ + at)))
        throw WriteError(QStringLiteral("Não foi possível gravar o arquivo: %1").arg(device_->errorString()));
}

void ByteSink::patch(std::uint64_t at, const void* data, std::size_t n) {
    // position_ includes the buffered bytes: at position 100 with 30 buffered, offsets from 70 on
    // are still in memory.
    const std::uint64_t buffered = position_ - used_;
    if (at >= buffered) {
        std::memcpy(buffer_ + (at - buffered), data, n);
        return;
    }
    // The field may run from the device into the buffer, so the buffer goes out first; the last
    // seek returns to the end for later writes.
    flush();
    seekTo(at);
    writeDirect(data, n);
    seekTo(position_);
}

} // namespace quelvar::spreadsheet
