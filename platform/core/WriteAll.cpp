/*
 * Repeats write until the whole buffer is taken, since one call may accept only part.
 */
#include "platform/core/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace quelvar::core {

bool writeAll(int fd, const char* data, qsizetype size, int* errorCode) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (errorCode) *errorCode = n < 0 ? errno : EIO;
            return false;
        }
        // If 4 of 10 bytes were taken, the next call offers the remaining 6.
        data += n;
        size -= n;
    }
    return true;
}

} // namespace quelvar::core
