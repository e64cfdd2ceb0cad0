#pragma once

#include <QByteArray>

namespace quelvar::core {

// Everything left on a descriptor, read once, but no more than cap bytes: a FIFO or /dev/zero named as an
// input must end in a clear message, not hang twice or grow without end.
struct BoundedRead {
    QByteArray bytes;
    int error = 0;        // errno of a failed read
    bool tooLong = false; // more than cap bytes were there; bytes is empty
};

BoundedRead readAtMost(int fd, qsizetype cap);

} // namespace quelvar::core
