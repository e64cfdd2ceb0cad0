#pragma once

#include <QString>
#include <QStringList>

namespace quelvar::cli {

// What the command line asks for.
struct ExportOptions {
    QString alias;
    QStringList sql; // each --sql, in order
    QString sqlFile; // --sql-file, null when not given
    QString output;
    QString user;
    QString timeout;      // --timeout as given, null when not given
    int timeoutSeconds = 0; // 0: none
    bool landscape = false;
    bool autoFit = false;
    bool plain = false; // the sheet without bold frozen titles, autofilter or number formats
    bool withQuery = false; // a last sheet tells what ran
    bool quiet = false;
    bool verbose = false;  // says on standard error how the connection was made
    bool progress = false; // draw the bar even when standard error is no terminal
    bool help = false;
    bool version = false;

    bool sqlFromStdin() const { return sql.isEmpty() && sqlFile.isNull(); }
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
