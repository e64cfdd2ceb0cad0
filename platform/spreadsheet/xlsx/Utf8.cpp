/*
 * Converts a table text, held as Latin-1 bytes or UTF-16 units, to UTF-8 one code point at a time.
 * The result points into the caller's buffer, so it is good only until that buffer is changed or
 * used for the next text.
 */
#include "platform/spreadsheet/xlsx/Utf8.h"

namespace {
// Takes one to four bytes by the size of the code point: U+00E9 becomes C3 A9, U+20AC becomes E2
// 82 AC.
void put(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}
} // namespace

const char* utf8Text(const StringTable& strings, std::uint32_t index, std::string& buffer) {
    buffer.clear();
    const std::uint32_t n = strings.length(index);
    if (strings.isLatin1(index)) {
        const auto* p = static_cast<const unsigned char*>(strings.data(index));
        // A Latin-1 byte is its own code point, so nothing needs decoding first.
        for (std::uint32_t i = 0; i < n; ++i)
            put(buffer, p[i]);
        return buffer.c_str();
    }
    const auto* p = static_cast<const char16_t*>(strings.data(index));
    for (std::uint32_t i = 0; i < n; ++i) {
        char32_t c = p[i];
        // D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex. The bound is tested before the next
        // unit is read, so a high surrogate at the very end counts as unpaired.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        put(buffer, c);
    }
    return buffer.c_str();
}
