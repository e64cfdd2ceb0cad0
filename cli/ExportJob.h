#pragma once

#include "cli/ExitCode.h"
#include "cli/SqlScript.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace quelvar::engine {
struct AliasDefinition;
struct EngineSettings;
} // namespace quelvar::engine

namespace quelvar::cli {

// One run: the statements over the alias, the rows of each in a sheet of its own, saved as one workbook
// through the window's own exporter.
struct ExportRequest {
    QString alias;
    QList<ScriptStatement> statements; // named: see nameSheets
    QString output;
    QString user;        // empty: the alias's own USER NAME
    QByteArray password; // empty: libpq's password file
    bool landscape = false;
    bool autoFit = false;
    int timeoutSeconds = 0; // each statement and its reading are cancelled after that long; 0: never
    bool plain = false;
    bool withQuery = false; // a last sheet "Consulta" tells what ran
    std::function<void(quint64 done, quint64 total)> onProgress; // total UnknownTotal until the rows end
    // Once connected: the protocol that encrypts the connection ("TLSv1.3"), empty when it is not encrypted.
    std::function<void(const QString& encryption)> onConnected;
};

// The rows are read forward only, so their number is known only at the end.
constexpr quint64 UnknownTotal = ~quint64(0);

struct ExportResult {
    ExitCode code = ExitSaved;
    QString error; // one line, set when code is not ExitSaved
    QString warning; // one line: the file was saved, but texts were cut to what a cell holds
    quint64 rows = 0; // of every statement
};

// The name of the sheet --with-query adds.
inline QString querySheetName() {
    return QStringLiteral("Consulta");
}

// True when a password is read before the statement: whenever a user is named, by --user or by the alias,
// whatever the alias's type, so that a script's password line is never taken for the statement.
bool readsPasswordLine(const engine::AliasDefinition& alias, const QString& user);

// The window's text for a connection that failed, on one line.
QString connectionError(const QString& alias, const QString& reason);

// Needs a QCoreApplication and the spreadsheet application registered. The password goes to the connection
// only; request.password is wiped once the connection is made.
ExportResult runExport(const engine::EngineSettings& settings, ExportRequest& request);

// Messages of the engine may span lines; one error is one line on standard error.
QString oneLine(QString text);

} // namespace quelvar::cli
