#pragma once

#include <QtEndian>

#include <concepts>
#include <cstring>

namespace quelvar::core {

// Stores v at p, least significant byte first, and returns the byte after it: how every binary record of
// our files lays out its numbers, whatever the machine's own order.
template <std::unsigned_integral T> inline unsigned char* putLittleEndian(unsigned char* p, T v) {
    v = qToLittleEndian(v);
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

} // namespace quelvar::core
