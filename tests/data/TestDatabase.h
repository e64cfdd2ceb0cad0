#pragma once

#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "platform/data/TSession.h"

#include "platform/core/Exception.h"

#include <QTemporaryDir>
#include <memory>

using namespace quelvar::data;

// Runs f and returns the message of the EDatabaseError it throws, or "(no error)".
template <class F> QString errorOf(F&& f) {
    try {
        f();
    } catch (const quelvar::core::EDatabaseError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// A real SQLite file in a temporary folder, reached through its own alias, with the session, database and
// query the window would have.
class TestDatabase {
public:
    explicit TestDatabase(const char* script = "");

    // Runs SQL on a connection of its own, outside the components under test.
    void exec(const QString& sql) const;
    QString path() const { return dir_.filePath(QStringLiteral("test.db")); }

    TSession session{nullptr, QStringLiteral("Default")};
    TDatabase database{nullptr, &session};
    TQuery query;

    // Closes, sets the text and opens the query, as F2 does.
    void open(const QString& sql);

private:
    QTemporaryDir dir_;
};
