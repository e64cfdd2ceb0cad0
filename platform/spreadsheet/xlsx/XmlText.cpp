#include "platform/spreadsheet/xlsx/XmlText.h"

#include "platform/spreadsheet/model/ShortDecimal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quelvar::spreadsheet::xml {

namespace {

// Lower case: LibreOffice writes its escapes so, and the readers that leave escapes undecoded then agree
// with it on the text.
constexpr char Hex[] = "0123456789abcdef";

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

template <class Char> bool startsEscape(const Char* s, std::size_t i, std::size_t n) {
    return s[i] == '_' && i + 6 < n && s[i + 1] == 'x' && isHexDigit(s[i + 2]) && isHexDigit(s[i + 3]) &&
           isHexDigit(s[i + 4]) && isHexDigit(s[i + 5]) && s[i + 6] == '_';
}

char* escape(char* p, char32_t c) {
    *p++ = '_';
    *p++ = 'x';
    for (int shift = 12; shift >= 0; shift -= 4)
        *p++ = Hex[(c >> shift) & 0xF];
    *p++ = '_';
    return p;
}

char* utf8(char* p, char32_t c) {
    if (c < 0x80) {
        *p++ = char(c);
    } else if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
        *p++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    } else {
        *p++ = char(0xF0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3F));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

constexpr std::uint64_t EveryByte = 0x0101010101010101ull, HighBits = 0x8080808080808080ull;

// Some byte of v is zero; exact as a yes or no.
constexpr std::uint64_t anyZeroByte(std::uint64_t v) {
    return (v - EveryByte) & ~v & HighBits;
}

// Whether eight one-byte characters all go out as they are: printable ASCII other than what is escaped.
// A borrow between bytes can only say no to plain characters, never yes to others.
constexpr bool allPlain(std::uint64_t x) {
    if (x & HighBits) return false;
    if ((x - EveryByte * 0x20) & HighBits) return false;
    return !(anyZeroByte(x ^ (EveryByte * '&')) | anyZeroByte(x ^ (EveryByte * '<')) |
             anyZeroByte(x ^ (EveryByte * '>')) | anyZeroByte(x ^ (EveryByte * '_')) |
             anyZeroByte(x ^ (EveryByte * '"')));
}
static_assert(allPlain(0x6362612041424344ull) && !allPlain(0x636261264142434Full) &&
              !allPlain(0x63626120414243E7ull) && !allPlain(0x636261204142430Aull));

template <class Char> char* escapeChars(char* p, const Char* s, std::size_t n, bool inAttribute) {
    for (std::size_t i = 0; i < n; ++i) {
        if constexpr (sizeof(Char) == 1) {
            // Most texts are letters, digits and spaces: those go eight at a time.
            for (std::uint64_t x; i + 8 <= n && (std::memcpy(&x, s + i, 8), allPlain(x)); i += 8, p += 8)
                std::memcpy(p, &x, 8);
            if (i == n) break;
        }
        char32_t c = s[i];
        if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '_' && c != '"') {
            *p++ = char(c);
            continue;
        }
        switch (c) {
        case '&':
            std::memcpy(p, "&amp;", 5);
            p += 5;
            continue;
        case '<':
            std::memcpy(p, "&lt;", 4);
            p += 4;
            continue;
        case '>':
            std::memcpy(p, "&gt;", 4);
            p += 4;
            continue;
        case '"':
            if (inAttribute) {
                std::memcpy(p, "&quot;", 6);
                p += 6;
            } else {
                *p++ = '"';
            }
            continue;
        case '_':
            // A literal "_x0041_" would otherwise read back as "A". In an attribute it takes the format's
            // escape of the underscore; in a text the run ends after it, which every reader takes as typed,
            // where some leave "_x005F_" undecoded.
            if (!startsEscape(s, i, n)) {
                *p++ = '_';
            } else if (inAttribute) {
                p = escape(p, '_');
            } else {
                static constexpr char RunBreak[] = "_</t></r><r><t xml:space=\"preserve\">";
                std::memcpy(p, RunBreak, sizeof RunBreak - 1);
                p += sizeof RunBreak - 1;
            }
            continue;
        case '\t':
        case '\n':
            if (!inAttribute) {
                *p++ = char(c);
                continue;
            }
            break;
        default:
            break;
        }
        // A carriage return too: a reader would turn it into a line feed.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) {
            p = escape(p, c);
            continue;
        }
        if constexpr (sizeof(Char) == 2) {
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            else if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
        }
        p = utf8(p, c);
    }
    return p;
}

bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The shortest text of a short decimal as to_chars writes it, without its general search; null when that
// text is in exponent form, which to_chars chooses for a whole number with many trailing zeros or a tiny
// fraction.
char* shortDecimalText(char* p, double d) {
    const std::optional<ShortDecimal> s = shortDecimal(d);
    if (!s || (s->whole == 0 && s->decimals == 0)) return nullptr; // zero: to_chars writes "0"
    const int significant = significantDigits(*s);
    const int exponentLength = (s->negative ? 1 : 0) + significant + (significant > 1 ? 1 : 0) + 4; // d.de+XX
    if (exponentLength < plainLength(*s)) return nullptr;
    if (s->negative) *p++ = '-';
    p = std::to_chars(p, p + 20, s->whole).ptr;
    if (s->decimals) {
        *p++ = '.';
        std::uint32_t fraction = s->fraction;
        for (int k = s->decimals - 1; k >= 0; --k) {
            p[k] = char('0' + fraction % 10);
            fraction /= 10;
        }
        p += s->decimals;
    }
    return p;
}

} // namespace

char* number(char* p, double d) {
    // Readers take a number without a point or exponent for an integer, and an integer has no minus zero.
    if (d == 0 && std::signbit(d)) {
        std::memcpy(p, "-0.0", 4);
        return p + 4;
    }
    if (char* end = shortDecimalText(p, d)) return end;
    return std::to_chars(p, p + MaxNumber, d).ptr;
}

char* unsignedNumber(char* p, std::uint64_t v) {
    return std::to_chars(p, p + 20, v).ptr;
}

char* column(char* p, std::uint16_t col) {
    char buf[3];
    int n = 0;
    for (std::uint32_t c = col + 1u; c > 0; c = (c - 1) / 26)
        buf[n++] = char('A' + (c - 1) % 26);
    while (n > 0)
        *p++ = buf[--n];
    return p;
}

char* escapedText(char* p, const StringTable::TextRef& text) {
    const std::size_t n = text.length;
    if (text.latin1) return escapeChars(p, static_cast<const unsigned char*>(text.data), n, false);
    return escapeChars(p, static_cast<const char16_t*>(text.data), n, false);
}

char* escapedText(char* p, QStringView text, bool inAttribute) {
    return escapeChars(p, text.utf16(), std::size_t(text.size()), inAttribute);
}

bool needsRuns(const StringTable::TextRef& text) {
    const std::size_t n = text.length;
    const void* data = text.data;
    if (text.latin1) {
        const auto* s = static_cast<const unsigned char*>(data);
        const unsigned char* end = s + n;
        for (const unsigned char* u = s;
             (u = static_cast<const unsigned char*>(std::memchr(u, '_', std::size_t(end - u)))); ++u)
            if (startsEscape(s, std::size_t(u - s), n)) return true;
        return false;
    }
    const auto* s = static_cast<const char16_t*>(data);
    for (std::size_t i = 0; i < n; ++i)
        if (startsEscape(s, i, n)) return true;
    return false;
}

bool needsPreserve(const StringTable::TextRef& text) {
    const std::size_t n = text.length;
    if (n == 0) return false;
    if (text.latin1) {
        const auto* s = static_cast<const unsigned char*>(text.data);
        return isSpace(s[0]) || isSpace(s[n - 1]);
    }
    const auto* s = static_cast<const char16_t*>(text.data);
    return isSpace(s[0]) || isSpace(s[n - 1]);
}

} // namespace quelvar::spreadsheet::xml
