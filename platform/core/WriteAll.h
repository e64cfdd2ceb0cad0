#pragma once

#include <QByteArray>

namespace quelvar::core {

// Writes every byte to a file descriptor, going on after interrupted writes; gives up on an error and returns
// false, with errno (EIO when the descriptor took nothing) in errorCode when one is given.
bool writeAll(int fd, const char* data, qsizetype size, int* errorCode = nullptr);
inline bool writeAll(int fd, const QByteArray& bytes) {
    return writeAll(fd, bytes.constData(), bytes.size());
}

} // namespace quelvar::core
