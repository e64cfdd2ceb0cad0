#pragma once

#include "platform/data/TDataSet.h"
#include "platform/data/TDatabase.h"

#include <QPointer>
#include <QStringList>

namespace quelvar::data {

// A list of text lines with the platform's names for the usual operations.
class TStrings : public QStringList {
public:
    using QStringList::QStringList;
    void Clear() { clear(); }
    void Add(const QString& line) { append(line); }
    int Count() const { return int(size()); }
    // Every line followed by a carriage return and a line feed.
    QString Text() const;
};

// A statement run over a database of a session. Open keeps the rows it yields; ExecSQL keeps nothing.
class TQuery : public TDataSet, public DatabaseClient {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TQuery(QObject* owner = nullptr);
    ~TQuery() override;

    TStrings& SQL() { return sql_; }
    const TStrings& SQL() const { return sql_; }

    // The database is looked up by name in the session of that name ("Default" when empty) among the
    // components of the query's owner, unless one is set directly with SetDatabase.
    QString DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& name) { databaseName_ = name; }
    QString SessionName() const { return sessionName_; }
    void SetSessionName(const QString& name) { sessionName_ = name; }
    void SetDatabase(TDatabase* database) { database_ = database; }
    // The database the query runs over, opening nothing; nullptr when it cannot be found.
    TDatabase* Database() const;

    // Runs a statement that yields no result, closing the query first. Throws EDatabaseError.
    void ExecSQL();

    // Set by a caller that reads every row as soon as the query opens (the command-line export): a server
    // may then send them all in one stream instead of batch by batch as they are asked for.
    // Our own additions.
    void SetReadsEveryRow(bool readsEveryRow) { readsEveryRow_ = readsEveryRow; }

    void databaseClosing() override { Close(); }

protected:
    std::unique_ptr<RowSource> OpenCursor() override;
    void CursorClosed() override;

private:
    // The database, opened if it was closed. Throws EDatabaseError.
    TDatabase* connectedDatabase() const;
    TSession* ownerSession() const;
    void checkParameters() const;

    TStrings sql_;
    QString databaseName_;
    QString sessionName_;
    QPointer<TDatabase> database_;
    QPointer<TDatabase> openedOn_;
    bool readsEveryRow_ = false;
};

} // namespace quelvar::data
