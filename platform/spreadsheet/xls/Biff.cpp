/*
 * Writes the strings and the substream marks that the BIFF8 record writers share. A string is its
 * length, an option byte and then its characters. Record lengths go out ahead of the body, so
 * callers take them from the size functions, which choose the character width by the same
 * fitsOneByte test as the writers.
 */
#include "platform/spreadsheet/xls/Biff.h"

namespace quelvar::spreadsheet::biff {

bool fitsOneByte(QStringView text) {
    for (QChar c : text)
        if (c.unicode() > 0xFF) return false;
    return true;
}

void characters(ByteSink& out, QStringView text, bool oneByte) {
    if (oneByte) {
        for (QChar c : text)
            out.u8(std::uint8_t(c.unicode()));
    } else {
        for (QChar c : text)
            out.u16(c.unicode());
    }
}

// "Arial" takes 2 + 5 = 7 bytes; five characters with one above 0xFF take 2 + 10 = 12.
std::size_t shortStringSize(QStringView text) {
    return 2 + text.size() * (fitsOneByte(text) ? 1 : 2);
}

void shortString(ByteSink& out, QStringView text) {
    const bool oneByte = fitsOneByte(text);
    // The length counts characters, not bytes, and must not exceed 255 to fit here.
    out.u8(std::uint8_t(text.size()));
    out.u8(oneByte ? 0 : 1);
    characters(out, text, oneByte);
}

std::size_t longStringSize(QStringView text) {
    return 3 + text.size() * (fitsOneByte(text) ? 1 : 2);
}

void longString(ByteSink& out, QStringView text) {
    const bool oneByte = fitsOneByte(text);
    out.u16(std::uint16_t(text.size()));
    out.u8(oneByte ? 0 : 1);
    characters(out, text, oneByte);
}

void bof(ByteSink& out, std::uint16_t substreamType) {
    header(out, rtBof, 16);
    out.u16(0x0600); // BIFF8
    out.u16(substreamType);
    out.u16(0x0DBB);     // build
    out.u16(0x07CC);     // year
    out.u32(0x00000041); // file history: written on Windows, by a BIFF8 writer
    out.u32(0x00000006); // lowest BIFF version that can read all records
}

void eof(ByteSink& out) {
    header(out, rtEof, 0);
}

} // namespace quelvar::spreadsheet::biff
