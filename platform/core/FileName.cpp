/*
 * Converts file names between bytes and QString so that the round trip loses nothing. Decoding
 * checks each sequence strictly and escapes one byte at a time where the check fails; encoding
 * turns those escapes back into bytes and the text between them into UTF-8.
 */
#include "platform/core/FileName.h"

namespace quelvar::core {

namespace {

// Length of the well-formed UTF-8 sequence at p (overlongs, surrogates and values past U+10FFFF are not),
// or 0.
qsizetype utf8Sequence(const unsigned char* p, qsizetype left) {
    const unsigned char c = p[0];
    qsizetype length;
    // Limits for the second byte, narrowed below for four lead bytes: after 0xED it ends at 0x9F,
    // so ED B2 80, an encoded U+DC80, is escaped bytewise and not mistaken for an escape.
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end is never read past it.
    if (left < length || p[1] < low || p[1] > high) return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return length;
}

} // namespace

QString decodeFileName(QByteArrayView bytes) {
    QString name;
    name.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const qsizetype length = utf8Sequence(p + i, size - i);
        if (length == 0) {
            // Only bytes from 0x80 up get here, so 0xFF becomes U+DCFF.
            name.append(QChar(char16_t(0xDC00 + p[i])));
            ++i;
            continue;
        }
        name.append(QString::fromUtf8(reinterpret_cast<const char*>(p + i), length));
        i += length;
    }
    return name;
}

QByteArray encodeFileName(QStringView name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        // After a high surrogate the unit is half of a pair, as in U+1F480 (D83D DC80), and stays
        // in the text run.
        const bool escapedByte = u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !name[i - 1].isHighSurrogate());
        if (!escapedByte) continue;
        bytes += name.mid(runStart, i - runStart).toUtf8();
        bytes += char(u - 0xDC00);
        runStart = i + 1;
    }
    bytes += name.mid(runStart).toUtf8();
    return bytes;
}

} // namespace quelvar::core
