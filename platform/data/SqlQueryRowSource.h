#pragma once

#include "platform/data/RowSource.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>

namespace quelvar::data {

// Reads a result through a forward-only QSqlQuery, for engines that have no reader of their own.
class SqlQueryRowSource : public RowSource {
public:
    explicit SqlQueryRowSource(QSqlQuery query);

    QList<ColumnInfo> columns() const override { return columns_; }
    bool fetch(RowStore& store) override;

private:
    QSqlQuery query_;
    QList<ColumnInfo> columns_;
    bool done_ = false;
};

// Runs the text; returns its result, or nullptr when it yields no rows (it has still been run).
// Throws EDatabaseError with the engine's text.
std::unique_ptr<SqlQueryRowSource> sqlQueryOpen(const QSqlDatabase& db, const QString& sql);
void sqlQueryExec(const QSqlDatabase& db, const QString& sql);

// The engine's text for a failed statement.
QString sqlErrorText(const QSqlError& error);

} // namespace quelvar::data
