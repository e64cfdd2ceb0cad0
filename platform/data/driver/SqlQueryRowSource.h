#pragma once

#include "platform/data/RowSource.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdint>
#include <memory>
#include <vector>

namespace quelvar::data {

// Reads a result through a forward-only QSqlQuery, for engines that have no reader of their own. The driver's
// column types decide how a value is kept where its QVariant alone would lose something.
class SqlQueryRowSource : public RowSource {
public:
    explicit SqlQueryRowSource(QSqlQuery query);

    // How a column's values are read beyond their QVariant.
    enum class Reading : std::uint8_t {
        Plain,
        ExactDecimal,
        ScaledInteger,
        SinglePrecision,
        TextBlob,
        PaddedChar,
        FloatText,
        TinyInteger
    };

    QList<ColumnInfo> columns() const override { return columns_; }
    bool fetch(RowStore& store) override;

private:
    QSqlQuery query_;
    QList<ColumnInfo> columns_;
    struct Column {
        Reading reading = Reading::Plain;
        int scale = 0; // decimals of a scaled integer; characters of a padded one
    };
    std::vector<Column> readings_;
    bool done_ = false;
};

// Runs the text; returns its result, or nullptr when it yields no rows (it has still been run).
// Throws EDatabaseError with the engine's text.
std::unique_ptr<SqlQueryRowSource> sqlQueryOpen(const QSqlDatabase& db, const QString& sql);
void sqlQueryExec(const QSqlDatabase& db, const QString& sql);

// The engine's text for a failed statement.
QString sqlErrorText(const QSqlError& error);

} // namespace quelvar::data
