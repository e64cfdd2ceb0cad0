#pragma once

#include "platform/data/RowSource.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

namespace quelvar::data {

// What the data sets ask of the engine under a connection. Each engine's reading code lives in its own folder
// here (sqlite/, postgres/, mysql/, firebird/, and driver/ for what Qt's drivers read); this is the one place
// that picks it for a connection.
struct Engine {
    // Runs the text; returns its rows, or nullptr when it yields none (it has still been run). Throws
    // EDatabaseError with the engine's text. readsEveryRow: the caller reads every row at once.
    std::unique_ptr<RowSource> (*open)(const QSqlDatabase& db, const QString& sql, bool readsEveryRow);
    // Runs every statement of the text.
    void (*exec)(const QSqlDatabase& db, const QString& sql);
    // See readOnlyRefusal (ReadOnlyStatement.h).
    QString (*readOnlyRefusal)(const QSqlDatabase& db, const QString& sql);
    // Begins a read-only transaction and returns what rolls it back; an empty function where none is needed.
    // Throws EDatabaseError when the transaction cannot begin.
    std::function<void()> (*beginReadOnly)(const QSqlDatabase& db);
};

const Engine& engineFor(const QSqlDatabase& db);

} // namespace quelvar::data
