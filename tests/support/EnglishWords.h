#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The English words that gave away messages written for developers among the Portuguese ones a user reads;
// none of them is also a Portuguese word, so a Portuguese text never holds one.
inline QStringList englishWordsIn(const QString& text) {
    static const QStringList words = {
        "an",       "and",    "beyond", "cannot", "cell",     "characters", "column", "columns",  "could",
        "database", "device", "does",   "empty",  "enough",   "error",      "exist",  "failed",   "file",
        "folder",   "format", "grew",   "has",    "holds",    "in",         "is",     "it",       "large",
        "left",     "longer", "memory", "name",   "not",      "of",         "only",   "password", "read",
        "save",     "sheet",  "space",  "text",   "than",     "the",        "to",     "too",      "type",
        "unknown",  "user",   "value",  "with",   "workbook", "write",      "written"};
    QStringList found;
    for (const QString& word : words) {
        const QRegularExpression whole(QStringLiteral("(?<![\\w.])%1(?![\\w])").arg(word),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
        if (whole.match(text).hasMatch()) found << word;
    }
    return found;
}
