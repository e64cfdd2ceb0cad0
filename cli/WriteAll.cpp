/*
 * Writes a whole byte array to a descriptor in a loop, because a single write may take only part
 * of it.
 */
#include "cli/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace quelvar::cli {

void writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= n;
    }
}

} // namespace quelvar::cli
