#pragma once

#include <QList>
#include <QString>

namespace quelvar::cli {

// One statement of a script and the sheet its rows go to.
struct ScriptStatement {
    QString sheetName; // from a "-- planilha: Nome" line just before it; empty when there is none
    QString sql;       // from its first word to its end, without the ';'
};

// Splits a script at each ';' that is outside quotes ('...', "...", `...`), comments (-- to the end of the
// line, /* ... */, nested as PostgreSQL nests them) and dollar-quoted bodies ($$...$$, $tag$...$tag$).
// A ';' inside BEGIN ... END (a block's body) does not end the statement either. Pieces holding only blanks
// and comments are no statements. A backslash escapes nothing.
QList<ScriptStatement> splitScript(const QString& script);

// Gives every statement its sheet's name: its own, else "PlanN" by its place (N from 1), the next free
// number when that is taken. Empty when all is well, else why a name cannot be a sheet's (31 characters
// at most, none of []:*?/\, not starting or ending with ', each name once, whatever its case); reserved
// names are taken by no statement.
QString nameSheets(QList<ScriptStatement>& statements, const QStringList& reserved = {});

} // namespace quelvar::cli
