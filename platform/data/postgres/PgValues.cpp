/*
 * Turns PostgreSQL values into RowStore cells, and type numbers into the field types, declared
 * sizes and value kinds that describe a column. PgRowSource settles these once per column, then
 * writes each value that is not null through one of two paths: putPgValue for the server's text,
 * picked by value kind, or putPgBinary for its binary form, picked by type number. The binary path
 * is taken for a whole result only when pgReadsBinary accepts every column, so that list and the
 * cases of putPgBinary must agree. A value that does not fit its expected form is stored with
 * putText instead of being dropped. Apart from constants, no state is kept between calls.
 */
#include "platform/data/postgres/PgValues.h"

#include "platform/data/IsoDateText.h"
#include "platform/data/ServerTextValues.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <limits>

namespace quelvar::data {

namespace {

// Built-in type numbers of the server's catalog.
enum : unsigned {
    BoolOid = 16,
    ByteaOid = 17,
    CharOid = 18,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

void putText(RowStore& store, const char* text, qsizetype size) {
    store.putText(text, size);
}

// Only the single letters "t" and "f" become 1 and 0; anything else is kept as the text received.
void putBoolean(RowStore& store, const char* text, qsizetype size) {
    if (size == 1 && (text[0] == 't' || text[0] == 'f'))
        store.putInt(text[0] == 't');
    else
        putText(store, text, size);
}

// Returns -1 for a character that is not a hex digit, which putBytea tests before it joins two
// digits into a byte.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void putBytea(RowStore& store, const char* text, qsizetype size) {
    // The hex form is "\x" and two digits a byte: "\x4869" has size 6 and gives the 2 bytes 48 and
    // 69 in hex. A bare "\x" is an empty blob, not a null.
    if (size >= 2 && text[0] == '\\' && text[1] == 'x' && size % 2 == 0) {
        QByteArray bytes((size - 2) / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const int high = hexValue(text[2 + 2 * i]), low = hexValue(text[3 + 2 * i]);
            // One bad digit gives up the decoding before anything is stored, so the cell gets the
            // whole text and never half a blob.
            if (high < 0 || low < 0) return putText(store, text, size);
            bytes[i] = char(high << 4 | low);
        }
        store.putBlob(bytes.constData(), bytes.size());
        return;
    }
    // The older escaped form, when the session asks for it.
    const QByteArray zeroEnded(text, size);
    // libpq reads up to a zero byte, hence the copy above, and returns a buffer of its own that
    // PQfreemem must release. The length comes apart because the bytes may themselves contain
    // zeros.
    size_t length = 0;
    unsigned char* bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(zeroEnded.constData()), &length);
    if (!bytes) return putText(store, text, size);
    store.putBlob(bytes, qsizetype(length));
    PQfreemem(bytes);
}

// Reads p[0] and p[1] without knowing the length, so the caller must have checked it. On failure
// the value is left as it was.
bool twoDigits(const char* p, int& value) {
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
    value = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

// "+HH", "+HH:MM" or "+HH:MM:SS", as the server writes a zone's offset.
bool readOffset(const char* p, qsizetype size, int& seconds) {
    // These three lengths keep every read below inside the text. They also refuse an empty offset,
    // which is what arrives when no sign was found.
    if (size != 3 && size != 6 && size != 9) return false;
    int parts[3] = {0, 0, 0};
    for (int i = 0; i * 3 < size; ++i) {
        if (i > 0 && p[i * 3] != ':') return false;
        if (!twoDigits(p + i * 3 + 1, parts[i])) return false;
    }
    // The sign applies to the whole sum: "+05:30" gives 19800 and "-03" gives -10800.
    seconds = (parts[0] * 3600 + parts[1] * 60 + parts[2]) * (p[0] == '-' ? -1 : 1);
    return true;
}

// "2024-03-15 13:45:30.25+05:30": the wall clock of the session's zone and that zone's offset.
void putZonedTimestamp(RowStore& store, const char* text, qsizetype size) {
    // The date and whole seconds take 19 characters, so the search starts past them and cannot
    // take the date's hyphens for a sign. A year of five digits moves the space away from position
    // 10, and " BC" after the offset makes readOffset fail; both stay text.
    qsizetype zone = 19;
    while (zone < size && text[zone] != '+' && text[zone] != '-')
        ++zone;
    QDate date;
    QTime time;
    int offset = 0;
    if (size > 19 && text[10] == ' ' && parseIsoDate(text, 10, date) &&
        parseIsoTime(text + 11, zone - 11, time) && readOffset(text + zone, size - zone, offset)) {
        // The offset is not subtracted: the milliseconds count the wall clock from 1970-01-01, and
        // the offset is handed over beside them.
        store.putDateTime((date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400000 +
                              time.msecsSinceStartOfDay(),
                          offset);
        return;
    }
    putText(store, text, size);
}

// Reads exactly sizeof(T) bytes, so the size must be checked first. The bytes gather in an
// unsigned value, and the last conversion restores the sign: FF FE read as qint16 is 65534, then
// -2.
template <typename T> T bigEndian(const char* data) {
    std::make_unsigned_t<T> value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = std::make_unsigned_t<T>(value << 8 | static_cast<unsigned char>(data[i]));
    return T(value);
}

void putLatin1(RowStore& store, const char* text) {
    store.putText(text, qsizetype(std::strlen(text)));
}

// Values that are not finite go in as the words the server's text form uses, so both paths spell
// them alike.
void putBinaryFloat(RowStore& store, double value) {
    if (std::isnan(value))
        putLatin1(store, "NaN");
    else if (std::isinf(value))
        putLatin1(store, value > 0 ? "Infinity" : "-Infinity");
    else
        store.putDouble(value);
}

constexpr qint64 JulianDay2000 = 2451545; // the server counts days and times from 2000-01-01

// A date as the server writes it in ISO style: years before 1 with " BC", years past 9999 in full.
char* writeDate(char* p, qint64 days, bool& bc) {
    int y, m, d;
    QDate::fromJulianDay(days + JulianDay2000).getDate(&y, &m, &d);
    // QDate has no year 0: 1 BC is its year -1, so dropping the sign gives the BC year directly.
    // The caller adds " BC", since in a timestamp it follows the time.
    bc = y < 0;
    return p + std::sprintf(p, "%04d-%02d-%02d", bc ? -y : y, m, d);
}

constexpr qint64 DaysFrom1970To2000 = 10957;

// The days, counted from 2000, that a date cell holds: the years 1 to 9999 that a date text can name. Others
// stay the server's text.
bool isCellDay(qint64 days) {
    static const qint64 first = QDate(1, 1, 1).toJulianDay() - JulianDay2000;
    static const qint64 last = QDate(9999, 12, 31).toJulianDay() - JulianDay2000;
    return days >= first && days <= last;
}

void putBinaryDate(RowStore& store, qint32 days) {
    // The two ends of the range stand for the infinities and must be caught before they are
    // counted as days.
    if (days == std::numeric_limits<qint32>::max()) return putLatin1(store, "infinity");
    if (days == std::numeric_limits<qint32>::min()) return putLatin1(store, "-infinity");
    if (isCellDay(days)) return store.putDate(days + DaysFrom1970To2000);
    char text[32];
    bool bc;
    char* end = writeDate(text, days, bc);
    // strcpy returns where it began writing, so 3 moves the end past " BC" and leaves the closing
    // zero out of the stored length.
    if (bc) end = std::strcpy(end, " BC") + 3;
    store.putText(text, end - text);
}

void putBinaryTimestamp(RowStore& store, qint64 micros) {
    if (micros == std::numeric_limits<qint64>::max()) return putLatin1(store, "infinity");
    if (micros == std::numeric_limits<qint64>::min()) return putLatin1(store, "-infinity");
    constexpr qint64 MicrosPerDay = 86400000000;
    qint64 days = micros / MicrosPerDay, rest = micros % MicrosPerDay;
    // Division rounds toward zero, so a time before 2000 leaves a negative rest. For -1 the day
    // goes from 0 to -1 and the rest becomes 86399999999, which is 1999-12-31 23:59:59.999999.
    if (rest < 0) {
        rest += MicrosPerDay;
        --days;
    }
    // Kept as a date-time unless it is finer than the milliseconds a date-time holds.
    if (isCellDay(days) && micros % 1000 == 0)
        return store.putWallDateTime((days + DaysFrom1970To2000) * 86400000 + rest / 1000);
    char text[48];
    bool bc;
    char* p = writeDate(text, days, bc);
    const qint64 seconds = rest / 1000000;
    p += std::sprintf(p, " %02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
    if (int fraction = int(rest % 1000000)) {
        // Trailing zeros are dropped as in the server's text, while the width keeps the leading
        // ones: 250500 becomes 2505 with 4 digits, ".2505", and 500 becomes 5 with 4 digits,
        // ".0005".
        int digits = 6;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        p += std::sprintf(p, ".%0*d", digits, fraction);
    }
    if (bc) p = std::strcpy(p, " BC") + 3;
    store.putText(text, p - text);
}

} // namespace

// Matters only for results that come as text. A type not named here, such as one an extension
// adds, is read as plain text.
PgValueKind pgValueKind(unsigned typeOid) {
    switch (typeOid) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        return PgValueKind::Integer;
    case Float4Oid:
    case Float8Oid:
        return PgValueKind::Float;
    case NumericOid:
        return PgValueKind::Numeric;
    case BoolOid:
        return PgValueKind::Boolean;
    case ByteaOid:
        return PgValueKind::Bytea;
    case TimestampTzOid:
        return PgValueKind::ZonedTimestamp;
    default:
        // Dates and times are ISO text already; the field reads them, or keeps the text when it is not one.
        return PgValueKind::Text;
    }
}

void pgDeclaredSize(unsigned typeOid, int typeModifier, int& size, int& scale) {
    size = 0;
    scale = 0;
    // The modifier carries the header length of a varlena, 4, on top; -1 means nothing declared.
    constexpr int Header = 4;
    // Leaves size and scale at 0, which tells the caller that nothing was declared. A varchar(20)
    // arrives as 24 and gives 20.
    if (typeModifier < Header) return;
    const int declared = typeModifier - Header;
    switch (typeOid) {
    case BpcharOid:
    case VarcharOid:
        size = declared;
        break;
    case NumericOid:
        // The precision sits in the upper 16 bits: numeric(10,2) arrives as 655366, and without
        // the header gives 10 and 2. For a scale of -2 the low bits are 0x7fe, which the line
        // below turns into -2 and then 0.
        size = (declared >> 16) & 0xffff;
        // Eleven bits, signed since PostgreSQL 15: a negative scale rounds to tens and shows no decimals.
        scale = std::max(0, ((declared & 0x7ff) ^ 0x400) - 0x400);
        break;
    default:
        break;
    }
}

// Unknown type numbers become strings, in keeping with the text kind pgValueKind gives them.
TFieldType pgFieldType(unsigned typeOid) {
    switch (typeOid) {
    case BoolOid:
        return ftBoolean;
    case ByteaOid:
        return ftBlob;
    case CharOid:
    case BpcharOid:
        return ftFixedChar;
    case Int8Oid:
        return ftLargeint;
    case Int2Oid:
        return ftSmallint;
    case Int4Oid:
        return ftInteger;
    case TextOid:
        return ftMemo;
    case Float4Oid:
    case Float8Oid:
        return ftFloat;
    case DateOid:
        return ftDate;
    case TimeOid:
        return ftTime;
    case TimestampOid:
        return ftDateTime;
    case TimestampTzOid:
        return ftTimeStamp;
    case NumericOid:
        return ftBCD;
    case NameOid:
    case VarcharOid:
    default:
        return ftString;
    }
}

void putPgValue(RowStore& store, PgValueKind kind, const char* text, qsizetype size) {
    switch (kind) {
    case PgValueKind::Text:
        return putServerText(store, ServerTextKind::Text, text, size);
    case PgValueKind::Integer:
        return putServerText(store, ServerTextKind::Integer, text, size);
    case PgValueKind::Float:
        return putServerText(store, ServerTextKind::Float, text, size);
    case PgValueKind::Numeric:
        return putServerText(store, ServerTextKind::Numeric, text, size);
    case PgValueKind::Boolean:
        return putBoolean(store, text, size);
    case PgValueKind::Bytea:
        return putBytea(store, text, size);
    case PgValueKind::ZonedTimestamp:
        return putZonedTimestamp(store, text, size);
    }
}

// Numeric, time and timestamptz are absent, so a single such column makes PgRowSource read the
// whole result as text. A type added here needs a case in putPgBinary too, or its raw bytes are
// stored as text.
bool pgReadsBinary(unsigned typeOid) {
    switch (typeOid) {
    case BoolOid:
    case ByteaOid:
    case CharOid:
    case NameOid:
    case Int8Oid:
    case Int2Oid:
    case Int4Oid:
    case TextOid:
    case Float4Oid:
    case Float8Oid:
    case BpcharOid:
    case VarcharOid:
    case DateOid:
    case TimestampOid:
        return true;
    default:
        return false;
    }
}

// Nulls must be handled before this call, as both fetch paths of PgRowSource do. Each type of
// fixed width checks its size before reading, so a short value is never read past its end.
void putPgBinary(RowStore& store, unsigned typeOid, const char* data, qsizetype size) {
    auto fits = [size](qsizetype wanted) { return size == wanted; };
    switch (typeOid) {
    case BoolOid:
        if (fits(1)) return store.putInt(data[0] != 0);
        break;
    case Int2Oid:
        if (fits(2)) return store.putInt(bigEndian<qint16>(data));
        break;
    case Int4Oid:
        if (fits(4)) return store.putInt(bigEndian<qint32>(data));
        break;
    case Int8Oid:
        if (fits(8)) return store.putInt(bigEndian<qint64>(data));
        break;
    case Float4Oid:
        if (fits(4)) {
            const quint32 bits = bigEndian<quint32>(data);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            // The shortest text that reads back as this float, as the server writes it, then as a double.
            char text[32];
            // Widening 0.1f directly would give 0.10000000149011612; going through the text "0.1"
            // gives the double 0.1. NaN and the infinities skip this and go to putBinaryFloat.
            const auto end = std::to_chars(text, text + sizeof text, value).ptr;
            double widened;
            if (std::isfinite(value) && std::from_chars(text, end, widened).ec == std::errc())
                return store.putDouble(widened);
            return putBinaryFloat(store, double(value));
        }
        break;
    case Float8Oid:
        if (fits(8)) {
            const quint64 bits = bigEndian<quint64>(data);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return putBinaryFloat(store, value);
        }
        break;
    case DateOid:
        if (fits(4)) return putBinaryDate(store, bigEndian<qint32>(data));
        break;
    case TimestampOid:
        if (fits(8)) return putBinaryTimestamp(store, bigEndian<qint64>(data));
        break;
    case ByteaOid:
        return store.putBlob(data, size);
    default:
        return store.putText(data, size); // the text types: their binary form is their text
    }
    // Reached when a fixed-width type came with another size: its bytes are stored unchanged.
    store.putText(data, size);
}

} // namespace quelvar::data
