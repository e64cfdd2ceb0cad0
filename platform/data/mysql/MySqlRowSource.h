#pragma once

#include "platform/data/RowSource.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <cstdint>
#include <memory>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace quelvar::data {

// Reads a MySQL or MariaDB result straight from the client library on the connection that Qt's driver opened.
// Rows stream from the server as they are asked for, rather than the whole result being copied first, and
// every value comes in the server's own text, so none is rounded on the way.
class MySqlRowSource : public RowSource {
public:
    MySqlRowSource(st_mysql* conn, st_mysql_res* result);
    ~MySqlRowSource() override;

    QList<ColumnInfo> columns() const override { return columns_; }
    bool fetch(RowStore& store) override;

private:
    enum class Kind : std::uint8_t { Text, Integer, Unsigned, Float, Decimal, Binary, Bits };
    void finish();

    st_mysql* conn_;
    st_mysql_res* result_;
    QList<ColumnInfo> columns_;
    std::vector<Kind> kinds_;
};

// The client library's connection under a Qt connection, or nullptr when it is not MySQL.
st_mysql* mysqlHandle(const QSqlDatabase& db);

// Runs the text; returns the rows of its first statement that yields any, or nullptr when none does (it has
// still been run). Throws EDatabaseError with the server's text.
std::unique_ptr<MySqlRowSource> mysqlOpen(st_mysql* conn, const QByteArray& sql);
// Runs every statement of the text.
void mysqlExec(st_mysql* conn, const QByteArray& sql);

} // namespace quelvar::data
