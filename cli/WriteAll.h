#pragma once

#include <QByteArray>

// Writes every byte to a file descriptor, going on after interrupted writes; gives up on an error.
void writeAll(int fd, const QByteArray& bytes);
