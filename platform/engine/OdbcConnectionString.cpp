/*
 * Writes and reads ODBC connection strings, and works out what Qt's driver makes of a database
 * name. The parser undoes the bracing the writer applies, so a value added by odbcWithAttributes
 * comes back unchanged. qtOdbcDatabaseName tests its candidates against qtOdbcConnectionString, so
 * its answers are right only while that function matches the driver's rewriting.
 */
#include "platform/engine/OdbcConnectionString.h"

namespace quelvar::engine {

QString odbcBraced(const QString& value) {
    QString text = value;
    // Doubled before the outer braces go on, or the closing one would be doubled too: a}b gives
    // {a}}b}.
    text.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + text + QLatin1Char('}');
}

QString odbcWithAttributes(const QString& base, const QList<QPair<QString, QString>>& attributes) {
    QString text = base;
    for (const auto& [key, value] : attributes) {
        if (value.isEmpty()) continue;
        if (!text.isEmpty() && !text.endsWith(QLatin1Char(';'))) text += QLatin1Char(';');
        text += key + QLatin1Char('=') + odbcBraced(value);
    }
    return text;
}

std::optional<QList<QPair<QString, QString>>> parseOdbcConnectionString(const QString& text) {
    QList<QPair<QString, QString>> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), i);
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // A part with no '=' carries no attribute.
            if (semicolon < 0) break;
            i = semicolon + 1;
            continue;
        }
        const QString key = text.mid(i, equals - i).trimmed().toUpper();
        i = equals + 1;
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('{')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == QLatin1Char('}')) {
                    // A pair stands for one brace of the value and a single one ends it, so {a}}b}
                    // is read as a}b.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed) return std::nullopt;
            while (i < n && text[i] == QLatin1Char(' '))
                ++i;
            // Only spaces may stand between the closing brace and the next ';', so {a}b fails the
            // whole parse.
            if (i < n && text[i] != QLatin1Char(';')) return std::nullopt;
            ++i;
        } else {
            // The ';' found before the value was read still ends it, and further '=' signs belong
            // to it: PWD=a=b gives a=b.
            const qsizetype end = semicolon < 0 ? n : semicolon;
            value = text.mid(i, end - i).trimmed();
            i = end + 1;
        }
        pairs.append({key, value});
    }
    return pairs;
}

QString qtOdbcConnectionString(const QString& databaseName) {
    // Tested first, so a text holding both .dsn and DRIVER= still gets FILEDSN= in front.
    if (databaseName.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return QStringLiteral("FILEDSN=") + databaseName;
    if (databaseName.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        databaseName.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return databaseName;
    return QStringLiteral("DSN=") + databaseName;
}

std::optional<QString> qtOdbcDatabaseName(const QString& wanted) {
    if (qtOdbcConnectionString(wanted) == wanted) return wanted;
    // DSN=Sales would become DSN=DSN=Sales, but Sales alone comes out as wanted. DSN=a.dsn has no
    // such name, since a.dsn becomes FILEDSN=a.dsn.
    for (const QLatin1String prefix : {QLatin1String("DSN="), QLatin1String("FILEDSN=")}) {
        if (!wanted.startsWith(prefix)) continue;
        const QString rest = wanted.mid(prefix.size());
        if (qtOdbcConnectionString(rest) == wanted) return rest;
    }
    return std::nullopt;
}

} // namespace quelvar::engine
