#include "platform/data/TSession.h"

#include "platform/data/TDatabase.h"

namespace {
QList<TSession*>& sessions() {
    static QList<TSession*> list;
    return list;
}
} // namespace

TSession::TSession(QObject* owner, const QString& sessionName) : QObject(owner), sessionName_(sessionName) {
    setObjectName(sessionName);
    sessions().append(this);
}

TSession::~TSession() {
    sessions().removeAll(this);
    for (TDatabase* db : std::as_const(databases_)) db->detachSession();
}

void TSession::SetActive(bool active) { active_ = active; }

void TSession::addDatabase(TDatabase* database) {
    if (!databases_.contains(database)) databases_.append(database);
}

void TSession::removeDatabase(TDatabase* database) { databases_.removeAll(database); }

TDatabase* TSession::FindDatabase(const QString& databaseName) const {
    for (TDatabase* db : databases_)
        if (db->DatabaseName().compare(databaseName, Qt::CaseInsensitive) == 0) return db;
    return nullptr;
}

TSession* TSession::find(const QString& sessionName) {
    for (TSession* s : sessions())
        if (s->SessionName().compare(sessionName, Qt::CaseInsensitive) == 0) return s;
    return nullptr;
}
