/*
 * Reads a descriptor to its end in pieces of up to 64 KiB, dropping what was gathered if a read
 * fails or the total would pass the cap.
 */
#include "platform/core/BoundedRead.h"

#include <cerrno>
#include <unistd.h>

namespace quelvar::core {

BoundedRead readAtMost(int fd, qsizetype cap) {
    BoundedRead result;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = errno;
            result.bytes.clear();
            return result;
        }
        if (n == 0) return result;
        // Tested before appending, so exactly cap bytes still pass.
        if (result.bytes.size() + n > cap) {
            result.tooLong = true;
            result.bytes.clear();
            return result;
        }
        result.bytes.append(buffer, n);
    }
}

} // namespace quelvar::core
