/*
 * Finds the first :name placeholder in an SQL text by one scan from left to right. At each
 * position the scan either jumps over a whole stretch where a colon means nothing (quoted text,
 * quoted name, comment, dollar string) or moves past what it has looked at. The helpers return the
 * index just after such a stretch, or the text's size when it is never closed, so an unclosed one
 * hides everything behind it.
 */
#include "platform/data/SqlParameters.h"

namespace quelvar::data {

namespace {

bool isNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isNamePart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Skips a quoted run that starts at i (on the opening quote); a doubled closing quote stays inside.
qsizetype skipQuoted(const QString& s, qsizetype i, QChar close) {
    // For 'it''s' the doubled quote in the middle is stepped over as a pair, and the index after
    // the last quote is returned.
    for (++i; i < s.size(); ++i) {
        if (s[i] != close) continue;
        if (i + 1 < s.size() && s[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return s.size();
}

// PostgreSQL's $tag$ ... $tag$ strings; returns i unchanged when no such string starts there.
qsizetype skipDollarQuoted(const QString& s, qsizetype i) {
    // The tag may be empty, as in $$...$$. A digit ends the search for it, so $1 is not taken for
    // the start of a string.
    qsizetype j = i + 1;
    while (j < s.size() && isNamePart(s[j]) && !s[j].isDigit())
        ++j;
    if (j >= s.size() || s[j] != QLatin1Char('$')) return i;
    // The tag is kept with both dollar signs, so that only the same complete tag closes the
    // string: inside $a$ ... $a$ a lone $$ is content.
    const QString tag = s.mid(i, j - i + 1);
    const qsizetype end = s.indexOf(tag, j + 1);
    return end < 0 ? s.size() : end + tag.size();
}

} // namespace

// Returns the name without its colon: "where id = :id and x = :y" gives "id". Every branch of the
// loop moves i forward or returns, which is what makes the scan end.
QString firstParameterName(const QString& sql) {
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            i = skipQuoted(sql, i, c);
        } else if (c == QLatin1Char('[')) {
            i = skipQuoted(sql, i, QLatin1Char(']'));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('$')) {
            const qsizetype end = skipDollarQuoted(sql, i);
            // An unchanged index means that no string starts here; the dollar sign must then be
            // passed by hand or the loop would stay on it.
            i = end == i ? i + 1 : end;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                // A cast, and any run of colons after it, is sent as typed.
                while (i < n && sql[i] == QLatin1Char(':'))
                    ++i;
            } else if (i + 1 < n && isNameStart(sql[i + 1])) {
                qsizetype end = i + 1;
                while (end < n && isNamePart(sql[end]))
                    ++end;
                return sql.mid(i + 1, end - i - 1);
            } else {
                // A colon followed by neither a colon nor a name start, as in := or :1, is
                // ordinary text.
                ++i;
            }
        } else {
            ++i;
        }
    }
    return QString();
}

} // namespace quelvar::data
