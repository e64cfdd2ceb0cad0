#pragma once

#include <QString>
#include <QStringList>

namespace quelvar::cli {

// What the command line asks for.
struct ExportOptions {
    QString alias;
    QString sql;     // --sql, null when not given
    QString sqlFile; // --sql-file, null when not given
    QString output;
    QString user;
    QString timeout;      // --timeout as given, null when not given
    int timeoutSeconds = 0; // 0: none
    bool landscape = false;
    bool autoFit = false;
    bool quiet = false;
    bool progress = false; // draw the bar even when standard error is no terminal
    bool help = false;
    bool version = false;

    bool sqlFromStdin() const { return sql.isNull() && sqlFile.isNull(); }
};

struct ParsedOptions {
    ExportOptions options;
    QString error; // empty when the command line is usable
};

// arguments[0] is the program name, as in QCoreApplication::arguments().
ParsedOptions parseOptions(const QStringList& arguments);

QString usageText();
QString versionText();

} // namespace quelvar::cli
