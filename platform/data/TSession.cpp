/*
 * Keeps a list of databases it does not own and finds one by name for queries; on destruction it
 * detaches from those still listed.
 */
#include "platform/data/TSession.h"

#include "platform/data/TDatabase.h"

using namespace quelvar::engine;

namespace quelvar::data {

TSession::TSession(QObject* owner, const QString& sessionName, EngineSettings settings)
    : QObject(owner), sessionName_(sessionName), settings_(std::move(settings)) {
    setObjectName(sessionName);
}

TSession::~TSession() {
    for (TDatabase* db : std::as_const(databases_))
        db->detachSession();
}

void TSession::SetActive(bool active) {
    active_ = active;
}

void TSession::addDatabase(TDatabase* database) {
    // Adding a database twice leaves one entry.
    if (!databases_.contains(database)) databases_.append(database);
}

void TSession::removeDatabase(TDatabase* database) {
    databases_.removeAll(database);
}

TDatabase* TSession::FindDatabase(const QString& databaseName) const {
    // Case is ignored, and of two databases with the same name the one added first wins.
    for (TDatabase* db : databases_)
        if (db->DatabaseName().compare(databaseName, Qt::CaseInsensitive) == 0) return db;
    return nullptr;
}

} // namespace quelvar::data
