#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace quelvar::core {

// File names as the system keeps them, bytes, carried in a QString without loss: valid UTF-8 is decoded as
// usual and each byte that is not is kept as the lone surrogate U+DC80..U+DCFF, so a name read from the
// command line reaches the system again byte for byte.
QString decodeFileName(QByteArrayView bytes);
QByteArray encodeFileName(QStringView name);

} // namespace quelvar::core
