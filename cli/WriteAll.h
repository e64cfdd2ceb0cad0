#pragma once

#include <QByteArray>

namespace quelvar::cli {

// Writes every byte to a file descriptor, going on after interrupted writes; gives up on an error.
void writeAll(int fd, const QByteArray& bytes);

} // namespace quelvar::cli
