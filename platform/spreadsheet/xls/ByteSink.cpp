#include "platform/spreadsheet/xls/ByteSink.h"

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
        throw WriteError(QStringLiteral("Could not write the file: %1").arg(device_->errorString()));
}

void ByteSink::flush() {
    if (!device_ || used_ == 0) return;
    const std::size_t n = used_;
    used_ = 0;
    writeDirect(buffer_, n);
}
