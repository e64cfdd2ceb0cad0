#include "platform/data/DeclaredType.h"

#include <QByteArray>

namespace quelvar::data {

TFieldType fieldTypeFromDeclaration(QByteArrayView declared) {
    const QByteArray d = declared.trimmed().toByteArray().toUpper();
    if (d.isEmpty()) return ftUnknown;
    auto has = [&d](const char* word) { return d.contains(word); };
    if (has("BOOL")) return ftBoolean;
    // SQLite gives any name containing INT integer affinity, so "POINT" is an integer here too.
    if (has("INT")) {
        if (has("BIGINT") || has("INT8") || has("UNSIGNED BIG")) return ftLargeint;
        if (has("SMALLINT") || has("TINYINT") || has("INT2")) return ftSmallint;
        return ftInteger;
    }
    if (has("DATETIME")) return ftDateTime;
    if (has("TIMESTAMP")) return ftTimeStamp;
    if (has("DATE")) return ftDate;
    if (has("TIME")) return ftTime;
    if (has("VARBINARY")) return ftVarBytes;
    if (has("BINARY")) return ftBytes;
    if (has("CHAR")) {
        const bool wide = d.startsWith('N') || has("NATIONAL");
        if (wide) return ftWideString;
        return has("VAR") ? ftString : ftFixedChar;
    }
    if (has("CLOB") || has("TEXT")) return ftMemo;
    if (has("BLOB") || has("BYTEA")) return ftBlob;
    if (has("REAL") || has("FLOA") || has("DOUB")) return ftFloat;
    if (has("MONEY") || has("CURRENCY")) return ftCurrency;
    if (has("NUMERIC") || has("DECIMAL")) return ftBCD;
    // Any other name: the values are shown as stored.
    return ftString;
}

namespace {
// The number that starts after position from (spaces before it skipped); 0 when none.
int numberAfter(QByteArrayView declared, qsizetype from) {
    int number = 0;
    for (qsizetype i = from; i < declared.size(); ++i) {
        const char c = declared[i];
        if (c == ' ' && number == 0) continue;
        if (c < '0' || c > '9') break;
        // Beyond any width a grid could show; keeps a silly declaration from overflowing.
        if (number > 1'000'000) return number;
        number = number * 10 + (c - '0');
    }
    return number;
}
} // namespace

int sizeFromDeclaration(QByteArrayView declared) {
    const qsizetype open = declared.indexOf('(');
    return open < 0 ? 0 : numberAfter(declared, open + 1);
}

int scaleFromDeclaration(QByteArrayView declared) {
    if (fieldTypeFromDeclaration(declared) != ftBCD) return 0;
    const qsizetype open = declared.indexOf('(');
    const qsizetype comma = declared.indexOf(',');
    return open < 0 || comma < open ? 0 : numberAfter(declared, comma + 1);
}

} // namespace quelvar::data
