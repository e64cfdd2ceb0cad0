/*
 * Cuts a SQL script into statements and settles which sheet each one's rows go to. splitScript
 * walks the text once, stepping over comments, quotes and dollar-quoted bodies as wholes, so that
 * a ';' inside them is never seen as an end. It also picks up the sheet names given in comments;
 * nameSheets then checks these and fills in the rest. Between the two, a null sheetName means that
 * no name was asked for, while an empty one means a marker without a name, which is refused.
 */
#include "cli/SqlScript.h"

#include <QRegularExpression>
#include <QSet>

namespace quelvar::cli {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The dollar quote that opens at text[i] ("$$", "$body$"), or an empty view when none does.
QStringView dollarTag(QStringView text, qsizetype i) {
    // A '$' right after a word character belongs to that word, as in a$b, and opens nothing.
    if (text[i] != u'$' || (i > 0 && isWordChar(text[i - 1]))) return {};
    qsizetype j = i + 1;
    // A tag may not begin with a digit, so $1 is no quote: j stays on the 1, which is not the
    // closing '$'.
    if (j < text.size() && (text[j].isLetter() || text[j] == u'_'))
        while (j < text.size() && (text[j].isLetterOrNumber() || text[j] == u'_'))
            ++j;
    if (j >= text.size() || text[j] != u'$') return {};
    return text.mid(i, j - i + 1);
}

// The sheet a "-- planilha: Nome" comment names, or a null string.
QString sheetMarker(QStringView comment) {
    static const QRegularExpression marker(QStringLiteral("^--\\s*planilha\\s*:\\s*(.*?)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = marker.match(comment.toString());
    // A marker with nothing after its colon gives an empty string that is not null, so it can be
    // told from an ordinary comment.
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QList<ScriptStatement> splitScript(const QString& script) {
    QList<ScriptStatement> statements;
    const QStringView text(script);
    const qsizetype n = text.size();
    qsizetype start = -1; // the current statement's first word, -1 before it
    int depth = 0;        // BEGIN and CASE not yet closed by their END
    QString marker;
    // Ends the current statement and resets what belongs to it. When no word came since the last
    // ';', nothing is added and a marker waiting there is dropped, so it does not pass to the next
    // statement.
    auto finish = [&](qsizetype end) {
        if (start >= 0) statements.append({marker, text.mid(start, end - start).trimmed().toString()});
        start = -1;
        depth = 0;
        marker.clear();
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            qsizetype end = text.indexOf(u'\n', i);
            if (end < 0) end = n;
            // Only a marker before the statement's first word names it.
            if (start < 0) {
                const QString name = sheetMarker(text.mid(i, end - i));
                // Of several markers before a statement, the last one counts.
                if (!name.isNull()) marker = name;
            }
            i = end;
            continue;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            // Counts open comments and hides the outer depth, which words inside a comment must
            // not change.
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (text[i] == u'/' && i + 1 < n && text[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (text[i] == u'*' && i + 1 < n && text[i + 1] == u'/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            continue;
        }
        if (c == u';' && depth == 0) {
            finish(i);
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Blanks and comments were passed above, so this is the statement's first character of its
        // own. Comments from here on stay in its text.
        if (start < 0) start = i;
        if (c == u'\'' || c == u'"' || c == u'`') {
            // A doubled quote stays inside; an unclosed one runs to the end, for the engine to refuse.
            ++i;
            while (i < n) {
                if (text[i] == c) {
                    if (i + 1 < n && text[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            i = std::min(i + 1, n);
            continue;
        }
        // Only the same tag closes the body: in $a$ x; $b$ y; $a$ both semicolons are inside.
        // Without a closing tag the body runs to the end of the script.
        if (const QStringView tag = dollarTag(text, i); !tag.isEmpty()) {
            const qsizetype close = text.indexOf(tag, i + tag.size());
            i = close < 0 ? n : close + tag.size();
            continue;
        }
        if (c.isLetter() || c == u'_') {
            // A block's body (Firebird's EXECUTE BLOCK ... BEGIN ... END) holds semicolons of its own; CASE
            // counts too, since its END would otherwise close the block.
            qsizetype end = i;
            while (end < n && isWordChar(text[end]))
                ++end;
            // Whole words are compared, so begin_date or weekend change nothing. In BEGIN x = CASE
            // WHEN a THEN 1 ELSE 2 END; END; the depth goes 1, 2, 1 and 0, so only the second ';'
            // ends the statement.
            const QStringView word = text.mid(i, end - i);
            if (word.compare(u"begin", Qt::CaseInsensitive) == 0 || word.compare(u"case", Qt::CaseInsensitive) == 0)
                ++depth;
            else if (word.compare(u"end", Qt::CaseInsensitive) == 0 && depth > 0)
                --depth;
            i = end;
            continue;
        }
        ++i;
    }
    // The last statement needs no ';', and one with an unclosed block ends here too.
    finish(n);
    return statements;
}

// All given names are checked before any number is handed out, so a refusal leaves the list
// unchanged and a "Plan1" given further down is already taken when an earlier statement needs a
// name.
QString nameSheets(QList<ScriptStatement>& statements, const QStringList& reserved) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QSet<QString> taken;
    for (const QString& name : reserved)
        taken.insert(name.toCaseFolded());
    for (const ScriptStatement& s : statements) {
        if (s.sheetName.isNull()) continue;
        const QString& name = s.sheetName;
        if (name.isEmpty()) return QStringLiteral("o comentário \"-- planilha:\" não dá nome à planilha");
        // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji,
        // counts as two.
        if (name.size() > 31)
            return QStringLiteral("o nome de planilha \"%1\" passa de 31 caracteres").arg(name);
        for (QChar c : name)
            if (forbidden.contains(c))
                return QStringLiteral("o nome de planilha \"%1\" tem o caractere %2, que uma planilha não "
                                      "aceita (nenhum de [ ] : * ? / \\)")
                    .arg(name, c);
        if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
            return QStringLiteral("o nome de planilha \"%1\" não pode começar nem terminar com apóstrofo")
                .arg(name);
        if (taken.contains(name.toCaseFolded()))
            return QStringLiteral("o nome de planilha \"%1\" aparece mais de uma vez").arg(name);
        taken.insert(name.toCaseFolded());
    }
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (!statements[i].sheetName.isNull()) continue;
        QString name;
        // The number starts at the statement's place. If "Plan2" is taken, a nameless second
        // statement becomes "Plan3", and a nameless third one then moves on to "Plan4".
        for (qsizetype n = i + 1; taken.contains((name = QStringLiteral("Plan%1").arg(n)).toCaseFolded()); ++n) {
        }
        statements[i].sheetName = name;
        taken.insert(name.toCaseFolded());
    }
    return {};
}

} // namespace quelvar::cli
